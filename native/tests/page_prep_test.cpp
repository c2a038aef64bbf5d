// Page preparation: nonce placeholders, the script hash list and the standard HTML serialisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_prep.h"

namespace {

// The list entry expected for a script element without inline text, such as one that only has a
// src. The single quotes belong to the value, as a Content-Security-Policy source expression is
// written with them.
constexpr const char* kEmptyHash = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

// Every tag the parser would otherwise imply is spelled out, so the frame comes through
// serialisation unchanged. That lets one helper build both the input and the expected output, and
// a difference can only come from the head or body fragment.
std::string page(const std::string& head, const std::string& body) {
  return "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
}

// The nonce attribute goes after the attributes already there, and an element that has a nonce
// keeps it untouched.
TEST(PagePreparation, NoncePlaceholders) {
  struct Case {
    const char* name;
    std::string head;
    std::string expected_head;
  };
  // Whether a script counts as remote depends on its src value starting with the letters "http",
  // not on a parsed URL: "http.js" gets the placeholder, while "/http.js" and "main.js" do not.
  // Fragments here are already in serialised form, with quoted attributes, so the nonce is the
  // only change that can show.
  const Case cases[] = {
      {"style gets the style placeholder", "<style id=\"animations\"></style>",
       "<style id=\"animations\" nonce=\"__HOST_STYLE_NONCE__\"></style>"},
      {"style keeps its own nonce", "<style nonce=\"own\">p{}</style>", "<style nonce=\"own\">p{}</style>"},
      {"remote script gets the script placeholder", "<script src=\"https://cdn.example/a.js\"></script>",
       "<script src=\"https://cdn.example/a.js\" nonce=\"__HOST_SCRIPT_NONCE__\"></script>"},
      {"the test is on the text alone: http.js", "<script src=\"http.js\"></script>",
       "<script src=\"http.js\" nonce=\"__HOST_SCRIPT_NONCE__\"></script>"},
      {"remote script keeps its own nonce", "<script nonce=\"abc\" src=\"http://x/a.js\"></script>",
       "<script nonce=\"abc\" src=\"http://x/a.js\"></script>"},
      {"local script gets none", "<script src=\"main.js\" type=\"module\"></script>",
       "<script src=\"main.js\" type=\"module\"></script>"},
      {"inline script gets none", "<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"src must begin with http", "<script src=\"/http.js\"></script>", "<script src=\"/http.js\"></script>"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing case under its traced name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assetgen::prepare_page(page(c.head, "")).text, page(c.expected_head, ""));
  }
}

// Each script element adds one entry, with or without a src, and the vectors are compared whole,
// so order and number both count.
TEST(PagePreparation, ScriptHashesInDocumentOrder) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> hashes;
  };
  // In the last case the parser turns CR LF into LF before the script text exists, so the hash
  // covers "a\nb", three characters, not the four in the source. A hash of the raw bytes would not
  // match the one the browser computes.
  const Case cases[] = {
      {"no scripts", page("<style></style>", "<p>x</p>"), {}},
      {"a script that loads a file hashes the empty text", page("<script src=\"a.js\"></script>", ""), {kEmptyHash}},
      {"inline text, then a loaded file",
       page("<script>alert(1)</script>", "<script defer src=\"b.js\"></script>"),
       {"'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='", kEmptyHash}},
      {"line ends normalised as the browser reads them", page("<script>a\r\nb</script>", ""),
       {"'sha256-fhj3NzEbLcOy8mndeDlrA1HxT7Zu+oefdoyyMYGIPHg='"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assetgen::prepare_page(c.html).script_hashes, c.hashes);
  }
}

// The expected text is the parsed tree written out again, not the source edited in place: "<p>a"
// gains html, head, body and its end tag.
TEST(PagePreparation, SerialisesByTheHtmlStandard) {
  struct Case {
    const char* name;
    std::string html;
    std::string expected;
  };
  // Values are always written in double quotes, so a quote inside a single-quoted source attribute
  // has to become &quot;. Script and style text must stay raw, because the parser decodes no
  // entities there and an escaped "&&" would change the program. The style case also expects a
  // nonce, since the same call adds the placeholders.
  const Case cases[] = {
      {"implied elements are written out", "<!doctype html><p>a", "<!DOCTYPE html><html><head></head><body><p>a</p></body></html>"},
      {"no doctype stays without one", "<p>a</p>", "<html><head></head><body><p>a</p></body></html>"},
      {"boolean attribute", page("", "<script defer src=a.js></script>"),
       page("", "<script defer=\"\" src=\"a.js\"></script>")},
      {"void elements have no end tag", page("<meta charset=utf-8><link rel=stylesheet href=s.css>", "<br><img src=i.png><input>"),
       page("<meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"s.css\">", "<br><img src=\"i.png\"><input>")},
      {"attribute values escape & nbsp and quotes, not < >", page("", "<p title='a&amp;b&nbsp;\"c\" <d>'></p>"),
       page("", "<p title=\"a&amp;b&nbsp;&quot;c&quot; <d>\"></p>")},
      {"text escapes & nbsp < >, not quotes", page("", "<p>&lt;a&gt; &amp; &nbsp; \"q\"</p>"),
       page("", "<p>&lt;a&gt; &amp; &nbsp; \"q\"</p>")},
      {"script and style text stays raw", page("<style>a > b { content: \"&\" }</style>", "<script>if (a < b && c) {}</script>"),
       page("<style nonce=\"__HOST_STYLE_NONCE__\">a > b { content: \"&\" }</style>", "<script>if (a < b && c) {}</script>")},
      {"comments are kept", page("", "<!-- note --><p>x</p>"), page("", "<!-- note --><p>x</p>")},
      {"textarea text is escaped", page("", "<textarea>a<b</textarea>"), page("", "<textarea>a&lt;b</textarea>")},
      {"svg keeps its mixed case", page("", "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject><use xlink:href=\"#a\"></use></svg>"),
       page("", "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject><use xlink:href=\"#a\"></use></svg>")},
      {"unknown elements keep their name, lower case", page("", "<My-Widget a=1></My-Widget>"),
       page("", "<my-widget a=\"1\"></my-widget>")},
      {"template content is written", page("", "<template><p>t</p></template>"), page("", "<template><p>t</p></template>")},
      {"non-ASCII text passes through", page("", "<p>caf\xC3\xA9 \xE2\x82\xAC</p>"), page("", "<p>caf\xC3\xA9 \xE2\x82\xAC</p>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the text is compared here; the hash list has its own test above.
    EXPECT_EQ(assetgen::prepare_page(c.html).text, c.expected);
  }
}

// The first pass does change this input, quoting the attributes and adding the style nonce, so the
// second result is compared with the first, not with the source. The second pass must find that
// nonce and leave it, and must write &amp; again rather than &amp;amp;.
TEST(PagePreparation, PreparingTwiceChangesNothing) {
  const std::string html = page("<meta charset=utf-8><style id=animations></style>",
                                "<p class=x>a &amp; b</p><script type=module src=main.js></script>");
  const std::string once = assetgen::prepare_page(html).text;
  EXPECT_EQ(assetgen::prepare_page(once).text, once);
}

}  // namespace

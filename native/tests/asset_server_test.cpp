// Serving a request path: decoding, the fallback order with its log lines, content types, page policy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app_config.h"
#include "asset_server.h"
#include "asset_table.h"
#include "counting_random.h"
#include "logger.h"

namespace {

// Holds a reference to the caller's vector, so that the test can read the records after the sink
// itself has moved into the logger. The vector must outlive the sink.
struct CapturingSink final : shell::LogSink {
  explicit CapturingSink(std::vector<shell::LogRecord>& into) : records(into) {}
  void write(const shell::LogRecord& record) override { records.push_back(record); }
  std::vector<shell::LogRecord>& records;
};

// Each fallback has a file that needs it: about exists only as about.html and docs only as
// docs/index.html. The attributes of the start page are unquoted on purpose of no test result but
// the quoted form, which appears once the page is serialised anew.
const std::vector<assetgen::SourceFile> kFiles = {
    {"/index.html",
     "<!DOCTYPE html><html><head><style id=animations></style></head>"
     "<body><script type=module src=main.js></script></body></html>"},
    {"/main.js", "export {};\n"},
    {"/lib/a b.js", "1;\n"},
    {"/lib/\xE2\x82\xAC.css", "p{}"},
    {"/about.html", "<p>about</p>"},
    {"/docs/index.html", "<p>docs</p>"},
    {"/folder.png", "PNG"},
};

// The test framework builds a new fixture for each test, so the random source starts over and the
// records start empty every time.
class AssetServer : public ::testing::Test {
 protected:
  AssetServer() {
    std::vector<std::unique_ptr<shell::LogSink>> sinks;
    sinks.push_back(std::make_unique<CapturingSink>(records));
    // The members are already constructed when this body runs, so the sink may refer to records.
    // As logger is declared after records it is destroyed first, together with the sink.
    logger.set_sinks(std::move(sinks));
  }

  // Uses the fixture's random source and logger, so nonces advance and records pile up over the
  // calls within one test.
  shell::ServedAsset serve(std::string_view path) {
    auto result = shell::serve_asset(assets, path, random, logger, moxel::kAssetLogTarget);
    if (!result.ok()) ADD_FAILURE() << result.error();
    return std::move(result).value();
  }

  std::unique_ptr<const assetgen::AssetTable> table = assetgen::AssetTable::build(kFiles, 1);
  // Needs table to be initialised, so it must stay declared below it.
  shell::AssetProvider assets = table->provider();
  testing_support::CountingRandom random;
  std::vector<shell::LogRecord> records;
  shell::Logger logger;
};

TEST(AssetPath, DecodesTheRequestPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/main.js", "main.js"},
      {"/main.js?v=2#top", "main.js"},
      {"/docs/", "docs"},
      {"/docs//", "docs/"},
      {"/lib/a%20b.js", "lib/a b.js"},
      {"/%20", " "},
      {"/lib/%E2%82%AC.css", "lib/\xE2\x82\xAC.css"},
      {"/100%25", "100%"},
      {"/%zz%4", "%zz%4"},
      {"/%FF", "\xEF\xBF\xBD"},
      {"/%2F", "/"},  // decoded after the trailing "/" is gone: "//" loses one "/"
  };
  // Query and fragment go first, then the leading "/" and one trailing "/", and percent escapes
  // are decoded last. So "/docs//" keeps one slash and gives "docs/". Malformed escapes such as
  // "%zz" stay as written, a byte that is not valid UTF-8 becomes U+FFFD, and an empty path means
  // index.html.
  for (const auto& [request, path] : cases) EXPECT_EQ(shell::decode_request_path(request), path) << request;
}

TEST(AssetPath, JoinsComponentsIntoAKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "/index.html"},
      {"lib\\a b.js", "/lib/a b.js"},
      {"lib//x/./y.js", "/lib/x/y.js"},
      {"docs/", "/docs"},
  };
  // Both kinds of slash separate components, and empty or "." components are dropped. Together
  // with the decoding above, "/lib%5Ca%20b.js" becomes "lib\a b.js" and then the key "/lib/a
  // b.js".
  for (const auto& [path, key] : cases) EXPECT_EQ(shell::asset_key_of(path), key) << path;
}

TEST(AssetPath, ContentTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/main.js", "text/javascript"},      {"/m.mjs", "text/javascript"},  {"/my.styles.css", "text/css"},
      {"/index.html", "text/html"},         {"/folder.png", "image/png"},   {"/a.svg", "image/svg+xml"},
      {"/d.json", "application/json"},      {"/thanks.txt", "text/plain"},  {"/UPPER.PNG", "image/png"},
      {"/noext", "application/octet-stream"}, {"/x.js.bak", "application/octet-stream"},
  };
  // Only the last extension counts, in either case: "/my.styles.css" is CSS, but "/x.js.bak" is
  // not a script. An unknown or absent extension falls back to application/octet-stream.
  for (const auto& [key, type] : cases) EXPECT_EQ(shell::content_type_for(key), type) << key;
}

TEST_F(AssetServer, ServesTheFirstCandidateThatExists) {
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"/main.js", "/main.js", "text/javascript"},
      {"/main.js?x=1", "/main.js", "text/javascript"},
      {"/Main.js", "/index.html", "text/html"},  // keys compare byte for byte
      {"/lib/a%20b.js", "/lib/a b.js", "text/javascript"},
      {"/lib%5Ca%20b.js", "/lib/a b.js", "text/javascript"},
      {"/lib/%E2%82%AC.css", "/lib/\xE2\x82\xAC.css", "text/css"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/folder.png", "/folder.png", "image/png"},
  };
  // The candidates are the path itself, the path with .html, the path with /index.html, and at
  // last the start page. The type follows the key that was found and not the request, so
  // "/no/such/file.js" is answered as text/html.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const shell::ServedAsset served = serve(c.request);
    EXPECT_EQ(served.key, c.key);
    EXPECT_EQ(served.content_type, c.type);
    // Only pages carry a policy. The string_view makes this a comparison of text; two const char
    // pointers would compare addresses.
    EXPECT_EQ(served.content_security_policy.has_value(), std::string_view(c.type) == "text/html");
  }
  const shell::Bytes script = serve("/main.js").body;
  EXPECT_EQ(std::string(script.begin(), script.end()), "export {};\n");
}

TEST_F(AssetServer, LogsEachMissAtDebugLevel) {
  struct Case {
    const char* request;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"/main.js", {}},
      {"/about", {"Asset `about` not found; fallback to about.html"}},
      {"/docs",
       {"Asset `docs` not found; fallback to docs.html", "Asset `docs` not found; fallback to docs/index.html"}},
      {"/x%20y",
       {"Asset `x y` not found; fallback to x y.html", "Asset `x y` not found; fallback to x y/index.html",
        "Asset `x y` not found; fallback to index.html"}},
  };
  // One message is due for each candidate that missed, naming the next one to try. For "/docs"
  // both docs and docs.html miss, which makes two messages, and the hit on docs/index.html adds
  // none. The messages show the decoded path, "x y" and not "x%20y".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // The sink appends to the same vector for the whole test, so the messages of the previous case
    // must go first.
    records.clear();
    serve(c.request);
    std::vector<std::string> messages;
    for (const shell::LogRecord& r : records) {
      EXPECT_EQ(r.level, shell::Level::debug);
      EXPECT_EQ(r.target, "moxel::assets");
      messages.push_back(r.message);
    }
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(AssetServer, PagesGetAFreshNonceAndThePolicyOnEveryLoad) {
  ASSERT_EQ(table->global_script_hashes().size(), 2u);
  std::string script_src = "script-src 'self'";
  // The policy text is compared exactly, so the hashes must follow in the provider's order: the
  // globals first, then those of the page.
  for (const std::string& h : table->global_script_hashes()) script_src += " " + h;
  script_src += " 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";  // the page's one script, loading a file

  // Two loads of the same page must give different nonces. Within one load the style element and
  // style-src must carry the same value, or a browser would refuse the style.
  for (const char* nonce : {"1", "2"}) {
    const shell::ServedAsset served = serve("/");
    const std::string body(served.body.begin(), served.body.end());
    EXPECT_NE(body.find(std::string("<style id=\"animations\" nonce=\"") + nonce + "\">"), std::string::npos) << body;
    EXPECT_EQ(body.find("__HOST_"), std::string::npos);
    EXPECT_EQ(*served.content_security_policy,
              "* ; " + script_src + "; style-src 'self' 'nonce-" + nonce + "'");
  }
  // A page without a style placeholder and without hashes of its own: the globals, no style-src.
  std::string globals_only = "script-src 'self'";
  for (const std::string& h : table->global_script_hashes()) globals_only += " " + h;
  EXPECT_EQ(*serve("/about").content_security_policy, "* ; " + globals_only);
}

TEST_F(AssetServer, FailsWhenNotEvenTheStartPageExists) {
  const auto bare = assetgen::AssetTable::build({{"/main.js", "1;"}}, 1);
  // Calls the function directly because serve() would report the expected error as a test failure.
  // The message names the decoded path.
  const auto result = shell::serve_asset(bare->provider(), "/nothing%20here", random, logger, moxel::kAssetLogTarget);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset not found: nothing here");
}

}  // namespace

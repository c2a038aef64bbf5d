// The HTTP service driven through its commands, against loopback servers that each test starts.
#include <brotli/encode.h>
#include <glib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/http_plugin.h"
#include "http_test_server.h"
#include "services_test_context.h"

namespace {

using http_test::LoopbackServer;
using http_test::ReceivedRequest;
using http_test::response;
using shell::json;

// Builds a scope from URL patterns, each wrapped as {"url": pattern} in the allow or deny list.
// With both lists empty it admits nothing, which the scope test relies on.
std::shared_ptr<const shell::ResolvedAccess> access_with(std::vector<std::string> allow,
                                                         std::vector<std::string> deny = {}) {
  auto access = std::make_shared<shell::ResolvedAccess>();
  for (auto& p : allow) access->command.allow.push_back({{"url", p}});
  for (auto& p : deny) access->command.deny.push_back({{"url", p}});
  return access;
}

// What the window's grant gives the four http commands.
std::shared_ptr<const shell::ResolvedAccess> any_http() {
  // No ftp or file URL matches these patterns, so the default access also serves the tests that
  // expect such URLs to be refused.
  return access_with({"http://**", "https://**", "http://*:*", "https://*:*"});
}

// The size is passed along, so NUL bytes are encoded like any others. Empty input gives empty
// text, which as `data` still means that a body is present, unlike null.
std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// Built from the byte range and not from a C string, so NUL bytes in a body survive the
// comparison.
std::string text_of(const shell::Answer& answer) { return std::string(answer.bytes.begin(), answer.bytes.end()); }

// Drives the plugin the way the page does, by command name and JSON arguments. start() sends a
// command and returns at once, wait() spins the main loop until a slot is filled, and call() does
// both. exchange() chains the three commands of a normal fetch, and failure() expects that chain
// to break off with an error. Tests of cancelling or overlapping commands use start() and wait()
// directly.
class HttpPluginTest : public ::testing::Test {
 protected:
  void SetUp() override { plugin.setup(context); }

  // Runs one command and spins the main loop until its answer has come back to the main thread.
  shell::Answer call(const std::string& command, json args,
                     std::shared_ptr<const shell::ResolvedAccess> access = any_http()) {
    // The slot may be a local because wait() does not return before the answer is in it.
    std::optional<shell::Answer> answer;
    start(command, std::move(args), answer, std::move(access));
    wait(answer);
    return *answer;
  }

  // The responder keeps a reference to the slot, so the slot must outlive the answer. Several
  // commands may be open at once as long as each has its own slot.
  void start(const std::string& command, json args, std::optional<shell::Answer>& slot,
             std::shared_ptr<const shell::ResolvedAccess> access = any_http()) {
    shell::Invocation inv;
    inv.command = "plugin:http|" + command;
    inv.payload.value = std::move(args);
    inv.access = std::move(access);
    // The answer is handed to the main thread before the slot is written. wait() reads the slot on
    // that thread without a lock, so writing it from a worker would be a data race.
    inv.responder = shell::Responder([this, &slot](shell::Answer a) {
      main.run_or_post([&slot, a = std::move(a)]() mutable { slot = std::move(a); });
    });
    plugin.invoke(command, std::move(inv));
  }

  // Each turn blocks until the main context has something to do, so waiting uses no processor
  // time. There is no timeout: a command that is never answered holds the test here.
  void wait(std::optional<shell::Answer>& slot) {
    while (!slot) g_main_context_iteration(nullptr, TRUE);
  }

  // An error from fetch or from fetch_send both land in head, so a test need not know which of the
  // two refused the request.
  struct Exchange {
    shell::Answer head;
    shell::Answer body;  // only when the head was answered
  };

  // fetch, fetch_send, fetch_read_body, as the page script calls them.
  Exchange exchange(json config, std::shared_ptr<const shell::ResolvedAccess> access = any_http()) {
    // Fills in null for the optional keys a test leaves out. The method and the URL are not filled
    // in, so a missing URL still reaches the service and can be tested.
    for (const char* key : {"headers", "data", "maxRedirections", "connectTimeout", "proxy"})
      if (!config.contains(key)) config[key] = nullptr;
    // The access goes to fetch alone; the later commands run with the default one. A redirect
    // refused during fetch_send is thus judged by the scope the request was created with.
    shell::Answer rid = call("fetch", {{"clientConfig", config}}, access);
    // Without an id there is nothing to send, so the refusal itself becomes the head.
    if (rid.kind != shell::Answer::Kind::value) return {rid, {}};
    shell::Answer head = call("fetch_send", {{"rid", rid.value}});
    if (head.kind != shell::Answer::Kind::value) return {head, {}};
    return {head, call("fetch_read_body", {{"rid", rid.value}})};
  }

  // Returns the error of fetch or fetch_send. An error that shows up in fetch_read_body alone does
  // not count here: the head has then been answered with a value and the expectation fails.
  std::string failure(json config, std::shared_ptr<const shell::ResolvedAccess> access = any_http()) {
    Exchange e = exchange(std::move(config), std::move(access));
    EXPECT_EQ(e.head.kind, shell::Answer::Kind::error) << e.head.value.dump();
    return e.head.error;
  }

  // The declaration order of these members matters. They are initialised from top to bottom, and
  // the context is built from the ones above it. They are destroyed in reverse, so the plugin goes
  // first, while the runtime, the main thread object and the log are still there.
  shell::MainThread main;
  shell::Logger log;
  shell::AppInfo app{"moxel2", "0.0.1", "org.quendal.moxel", "test"};
  shell::AppPaths paths;
  testing_support::RecordingEvents events;
  testing_support::RecordingWindow window;
  shell::AsyncRuntime runtime{log, 4};
  shell::PluginContext context{app, paths, log, main, runtime, events, window};
  plugins::HttpPlugin plugin;
};

// Sends the request body back as the response body, so one exchange shows both what arrived at the
// server and what came back through the plugin.
std::string echo(const ReceivedRequest& r) {
  return response(200, "OK", {{"X-Method", r.method}, {"Content-Type", "application/octet-stream"}}, r.body);
}

TEST_F(HttpPluginTest, SendsEveryMethodWithItsBody) {
  LoopbackServer server(echo);
  struct Case {
    std::string method;
    // No value leaves `data` null, while an empty string sends a body of length zero. POST is
    // tried with the latter, and both must arrive as an empty body.
    std::optional<std::string> body;
    std::string answered_body;
  };
  const std::vector<Case> cases = {
      {"GET", std::nullopt, ""},
      {"POST", "a=1&b=2", "a=1&b=2"},
      {"POST", "", ""},
      {"PUT", "{\"k\":true}", "{\"k\":true}"},
      {"PATCH", "patch", "patch"},
      {"DELETE", std::nullopt, ""},
      {"OPTIONS", std::nullopt, ""},
      {"PURGE", std::nullopt, ""},
      {"MKCOL", "custom with body", "custom with body"},
      {"HEAD", std::nullopt, ""},  // the echo's Content-Length is not waited for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    json config = {{"method", c.method}, {"url", server.url("/m")}};
    if (c.body) config["data"] = base64(*c.body);
    Exchange e = exchange(config);
    ASSERT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
    EXPECT_EQ(e.head.value["status"], 200);
    EXPECT_EQ(e.head.value["statusText"], "OK");
    EXPECT_EQ(text_of(e.body), c.answered_body);
    // Each case makes one request, so the last one recorded belongs to the case at hand.
    const ReceivedRequest got = server.requests().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, c.body.value_or(""));
  }
}

TEST_F(HttpPluginTest, SendsOnlyTheHeadersItIsGiven) {
  LoopbackServer server(echo);
  struct Case {
    std::string name;
    json config;
    std::vector<std::string> expected_names;  // as received, in order
  };
  const std::string big(2 * 1024 * 1024, 'x');  // large enough for curl to think of "Expect: 100-continue"
  // The expected names are the complete list, so anything curl adds by itself fails the
  // comparison, such as its default Accept or the form Content-Type it gives to posted data. Host
  // and Content-Length are the two additions allowed, the first in front and the second at the
  // end.
  const std::vector<Case> cases = {
      {"no headers, no body", {{"method", "GET"}}, {"Host"}},
      {"no headers, large body", {{"method", "POST"}, {"data", base64(big)}}, {"Host", "Content-Length"}},
      {"given headers keep order, spelling and empty values",
       {{"method", "POST"},
        {"data", base64("x")},
        {"headers", json::array({{"x-B", "2"}, {"Accept", "*/*"}, {"X-Empty", ""}, {"x-b", "3"}})}},
       {"Host", "x-B", "Accept", "X-Empty", "x-b", "Content-Length"}},
      {"a given Content-Length is replaced by the body's true length",
       {{"method", "PUT"}, {"data", base64("four")}, {"headers", json::array({{"Content-Length", "99"}})}},
       {"Host", "Content-Length"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json config = c.config;
    config["url"] = server.url("/h");
    Exchange e = exchange(config);
    ASSERT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
    const ReceivedRequest got = server.requests().back();
    EXPECT_EQ(got.names(), c.expected_names);
    // The case without a body has no length to compare. In the last case the header claims 99
    // while the body "four" must be announced as 4.
    if (!got.values("Content-Length").empty()) {
      EXPECT_EQ(got.values("Content-Length")[0], std::to_string(got.body.size()));
    }
  }
  // Requests are recorded in case order, so index 2 is the third case, the one with the given
  // headers.
  const ReceivedRequest given = server.requests()[2];
  EXPECT_EQ(given.values("X-Empty"), std::vector<std::string>{""});
  // The lookup ignores case, so it finds both x-B and x-b. They must arrive as two headers in the
  // given order, not joined into one.
  EXPECT_EQ(given.values("x-b"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(HttpPluginTest, BinaryBodyRoundTripsEveryByteValue) {
  LoopbackServer server(echo);
  std::string bytes;
  // Even rounds count up from 0 to 255 and odd rounds count down, which makes 4 * 256 = 1024
  // bytes. The values thus meet their neighbours in both orders, including line feed, carriage
  // return and NUL, which text handling on the way would change or stop at.
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(char(round % 2 ? 255 - b : b));
  Exchange e = exchange({{"method", "POST"}, {"url", server.url("/bin")}, {"data", base64(bytes)}});
  ASSERT_EQ(e.body.kind, shell::Answer::Kind::bytes) << e.head.error << e.body.error;
  EXPECT_EQ(server.requests().back().body, bytes);
  EXPECT_EQ(text_of(e.body), bytes);
}

TEST_F(HttpPluginTest, KeepsTheFinalResponseHeadersInReceivedOrderWithRepeats) {
  LoopbackServer server([](const ReceivedRequest&) {
    // An interim response first: its headers must not show.
    return "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n" +
           response(200, "Fine Thanks",
                    {{"Set-Cookie", "a=1; Path=/"}, {"X-Middle", "m"}, {"Set-Cookie", "b=2; HttpOnly"},
                     {"X-Latin", "caf\xe9"}},
                    "ok");
  });
  Exchange e = exchange({{"method", "GET"}, {"url", server.url("/c")}});
  ASSERT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
  // The order and the repeated Set-Cookie must survive, which is why this is a list of pairs and
  // not an object. The single byte E9 is é in ISO-8859-1 and becomes C3 A9, because JSON text has
  // to be valid UTF-8. The last two headers are added by the test server's response helper.
  const json expected = json::array({{"Set-Cookie", "a=1; Path=/"},
                                     {"X-Middle", "m"},
                                     {"Set-Cookie", "b=2; HttpOnly"},
                                     {"X-Latin", "caf\xc3\xa9"},  // header bytes read as ISO-8859-1
                                     {"Content-Length", "2"},
                                     {"Connection", "close"}});
  // Neither X-Interim nor the interim status text may appear in what is compared here; the head
  // starts afresh with the final response.
  EXPECT_EQ(e.head.value["headers"], expected);
  EXPECT_EQ(e.head.value["statusText"], "Fine Thanks");
  EXPECT_EQ(e.head.value["url"], server.url("/c"));
  EXPECT_EQ(e.head.value["rid"].is_number(), true);
}

std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  // Goes in as the room available, here the worst case for this input length, and comes out as the
  // bytes written. The resize below cuts off the unused rest.
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A list of characters keeps the NUL bytes in the string; built from a plain literal, it would end
// at the first of them.
const std::string kGzipped = {
    '\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x02', '\x03', '\xcb', '\xcd',
    '\xaf', '\x48', '\xcd', '\x51', '\x48', '\xaf', '\xca', '\x2c', '\x50', '\x48', '\xca', '\x4f',
    '\xa9', '\xd4', '\x51', '\xc8', '\x25', '\x20', '\xa0', '\x08', '\x00', '\x17', '\xa5', '\x5e',
    '\x08', '\x32', '\x00', '\x00', '\x00'};
const std::string kGzipPlain = "moxel gzip body, moxel gzip body, moxel gzip body!";

TEST_F(HttpPluginTest, DecodesTheEncodingsTheRequestOffers) {
  const std::string br_plain = "brotli body, brotli body, brotli body";
  // The server picks the encoding by path and pays no attention to what the request offers.
  // Whether a body is decoded therefore depends on the plugin alone, as the two different results
  // for /gzip show.
  LoopbackServer server([&](const ReceivedRequest& r) {
    if (r.target == "/gzip") return response(200, "OK", {{"Content-Encoding", "gzip"}}, kGzipped);
    if (r.target == "/br") return response(200, "OK", {{"Content-Encoding", "br"}}, brotli(br_plain));
    return response(200, "OK", {{"Content-Encoding", "gzip"}}, "this is not gzip");
  });
  struct Case {
    std::string path;
    std::optional<std::string> accept_encoding;
    std::string expected_body;
  };
  const std::vector<Case> cases = {
      {"/gzip", "gzip, deflate, br", kGzipPlain},
      {"/br", "gzip, deflate, br", br_plain},
      {"/br", "br", br_plain},
      {"/gzip", std::nullopt, kGzipped},  // nothing offered: the bytes stay as sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.accept_encoding.value_or("(none)"));
    json config = {{"method", "GET"}, {"url", server.url(c.path)}};
    if (c.accept_encoding) config["headers"] = json::array({{"Accept-Encoding", *c.accept_encoding}});
    Exchange e = exchange(config);
    ASSERT_EQ(e.body.kind, shell::Answer::Kind::bytes) << e.head.error;
    EXPECT_EQ(text_of(e.body), c.expected_body);
    // The offer must reach the server word for word, and a request without one must not gain one.
    const auto offered = server.requests().back().values("Accept-Encoding");
    EXPECT_EQ(offered, c.accept_encoding ? std::vector<std::string>{*c.accept_encoding} : std::vector<std::string>{});
  }

  // The header promises gzip but the body is plain text. The error is already expected in the
  // head, so the page does not get a successful status for a body it cannot read.
  const std::string broken = failure({{"method", "GET"},
                                      {"url", server.url("/broken")},
                                      {"headers", json::array({{"Accept-Encoding", "gzip"}})}});
  EXPECT_NE(broken.find("could not be decoded"), std::string::npos) << broken;
}

TEST_F(HttpPluginTest, AnswersNoContentAndNotModifiedWithEmptyBodies) {
  LoopbackServer server([](const ReceivedRequest& r) {
    if (r.target == "/204") return response(204, "No Content", {{"X-Kind", "none"}});
    return response(304, "Not Modified", {{"ETag", "\"v1\""}});
  });
  // The status doubles as the path, so 204 asks for /204 and gets that status back.
  for (int status : {204, 304}) {
    SCOPED_TRACE(status);
    Exchange e = exchange({{"method", "GET"}, {"url", server.url("/" + std::to_string(status))}});
    // An empty body is still an answer of kind bytes with nothing in it, not an error or a null
    // value.
    ASSERT_EQ(e.body.kind, shell::Answer::Kind::bytes) << e.head.error;
    EXPECT_EQ(e.head.value["status"], status);
    EXPECT_TRUE(e.body.bytes.empty());
  }
}

TEST_F(HttpPluginTest, FollowsRedirectsChangingTheMethodAsCurlDoes) {
  LoopbackServer server([](const ReceivedRequest& r) {
    // "/from/" is six characters long, so substr(6) of "/from/303" leaves "303", the status to
    // redirect with.
    if (r.target.rfind("/from/", 0) == 0)
      return response(std::stoi(r.target.substr(6)), "Moved", {{"Location", "/done"}, {"X-Hop", "first"}}, "moved");
    return response(200, "OK", {{"X-Hop", "final"}}, r.method + ":" + r.body);
  });
  struct Case {
    int status;
    std::string method;
    std::string final_request;  // method ":" body as the redirect target saw it
    bool content_type_kept;     // a body dropped by the redirect takes its Content-Type with it
  };
  // After 303, POST and PUT become GET and lose the body, while HEAD stays HEAD. After 301 and 302
  // this happens to POST, but a PUT answered with 302 stays as it is; 307 and 308 change nothing.
  // HEAD expects empty text because its response has no body, and it keeps its Content-Type
  // because there was no body to drop.
  const std::vector<Case> cases = {
      {303, "POST", "GET:", false},        {303, "PUT", "GET:", false},        {303, "HEAD", "", true},
      {301, "POST", "GET:", false},        {302, "POST", "GET:", false},       {302, "PUT", "PUT:data", true},
      {307, "POST", "POST:data", true},    {308, "PATCH", "PATCH:data", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    json config = {{"method", c.method},
                   {"url", server.url("/from/" + std::to_string(c.status))},
                   {"headers", json::array({{"Content-Type", "text/plain"}})}};
    // A HEAD request with data is refused before it is sent, so this one goes without.
    if (c.method != "HEAD") config["data"] = base64("data");
    Exchange e = exchange(config);
    ASSERT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
    EXPECT_EQ(e.head.value["status"], 200);
    EXPECT_EQ(e.head.value["url"], server.url("/done"));
    // The first hop sends an X-Hop header too. Finding "final" in first place shows that the
    // headers of the redirect itself are left out.
    EXPECT_EQ(e.head.value["headers"][0], json::array({"X-Hop", "final"}));
    EXPECT_EQ(text_of(e.body), c.final_request);
    // Content-Type describes the body, so sending it with a request that lost its body would be
    // misleading. It must arrive once or not at all.
    EXPECT_EQ(server.requests().back().values("Content-Type").size(), c.content_type_kept ? 1u : 0u);
  }
}

TEST_F(HttpPluginTest, RedirectLimits) {
  LoopbackServer server([](const ReceivedRequest& r) {
    // The number in the path counts the redirects still to come: /3 leads to /2, /1 and /0, which
    // answers 200 after three hops.
    const int n = std::stoi(r.target.substr(1));
    if (n == 0) return response(200, "OK", {}, "landed");
    return response(302, "Found", {{"Location", "/" + std::to_string(n - 1)}});
  });
  struct Case {
    int hops;
    json max;
    std::optional<int> status;  // nullopt: rejected
  };
  // Null means that the caller set no limit. A limit equal to the number of hops is enough, so 3
  // passes with 3 and fails with 2. With 0 the redirect is an ordinary answer, and the caller gets
  // the 302 itself.
  const std::vector<Case> cases = {
      {3, nullptr, 200}, {3, 3, 200}, {3, 2, std::nullopt}, {1, 0, 302},  // 0: not followed at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hops) + " hops, limit " + c.max.dump());
    Exchange e = exchange({{"method", "GET"}, {"url", server.url("/" + std::to_string(c.hops))}, {"maxRedirections", c.max}});
    if (c.status) {
      ASSERT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
      EXPECT_EQ(e.head.value["status"], *c.status);
    } else {
      // The wording can be fixed because the one rejected case has the limit 2.
      EXPECT_EQ(e.head.error, "too many redirects (more than 2)");
    }
  }
}

TEST_F(HttpPluginTest, RejectsATruncatedBody) {
  // Both answers stop early. /length announces 100 bytes and sends 10, and /chunked sends one
  // chunk of 5 without the zero-length chunk that ends such a body.
  LoopbackServer server([](const ReceivedRequest& r) {
    if (r.target == "/chunked")
      return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
  });
  for (const char* path : {"/length", "/chunked"}) {
    SCOPED_TRACE(path);
    // The error has to come with the head. By then the status line has arrived intact, so an
    // answer given as soon as the headers are in would look like success.
    const std::string error = failure({{"method", "GET"}, {"url", server.url(path)}});
    EXPECT_EQ(error.rfind("the response body was cut short: ", 0), 0u) << error;
  }
}

TEST_F(HttpPluginTest, RefusesBadRequestsBeforeSendingThem) {
  LoopbackServer server(echo);
  const std::string url = server.url("/x");
  // The shared start of the errors for arguments of the wrong shape. Values of the right shape
  // that are refused for their content, such as a bad header name, have messages without it.
  const std::string invalid = "invalid args `clientConfig` for command `plugin:http|fetch`: ";
  struct Case {
    std::string name;
    json config;
    std::string error;
  };
  // The strings with a NUL are built with an explicit length, since they would otherwise end at
  // the NUL and the case would test nothing. The header cases matter because a line break inside a
  // name or value would start a new header line on the wire. HEAD is refused even with empty
  // `data`, since present but empty still counts as a body.
  const std::vector<Case> cases = {
      {"CR LF in a value", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"X-A", "1\r\nX-Injected: 2"}})}},
       "invalid value for header X-A: CR, LF and NUL are not allowed"},
      {"LF in a value", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"X-A", "1\n"}})}},
       "invalid value for header X-A: CR, LF and NUL are not allowed"},
      {"NUL in a value", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"X-A", std::string("a\0b", 3)}})}},
       "invalid value for header X-A: CR, LF and NUL are not allowed"},
      {"CR LF in a name", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"X-A\r\nX-B", "1"}})}},
       "invalid header name: \"X-A\r\nX-B\""},
      {"colon in a name", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"X-A:", "1"}})}},
       "invalid header name: \"X-A:\""},
      {"empty name", {{"method", "GET"}, {"url", url}, {"headers", json::array({{"", "1"}})}},
       "invalid header name: \"\""},
      {"method with a space", {{"method", "GE T"}, {"url", url}}, "invalid HTTP method: \"GE T\""},
      {"method with CR LF", {{"method", "GET\r\n"}, {"url", url}}, "invalid HTTP method: \"GET\r\n\""},
      {"HEAD with a body", {{"method", "HEAD"}, {"url", url}, {"data", ""}}, "a HEAD request cannot have a body"},
      {"data not base64", {{"method", "POST"}, {"url", url}, {"data", "a b="}}, invalid + "`data` is not valid base64"},
      {"data as numbers", {{"method", "POST"}, {"url", url}, {"data", json::array({1, 2})}},
       invalid + "`data`: invalid type: sequence, expected base64 text"},
      {"no url", {{"method", "GET"}}, invalid + "missing field `url`"},
      {"url not text", {{"method", "GET"}, {"url", 5}}, invalid + "invalid type: integer `5`, expected a string"},
      {"negative redirect limit", {{"method", "GET"}, {"url", url}, {"maxRedirections", -1}},
       invalid + "invalid type: integer `-1`, expected u32"},
      {"headers not pairs", {{"method", "GET"}, {"url", url}, {"headers", json::array({"X-A: 1"})}},
       invalid + "each header must be a [name, value] pair of strings"},
      {"not a URL", {{"method", "GET"}, {"url", "no scheme here"}}, "invalid URL: no scheme here"},
      // Sent as "GET /x" before: the NUL ended the URL curl was given.
      {"NUL in the URL", {{"method", "GET"}, {"url", url + std::string("\0X", 2)}}, "invalid URL: control characters are not allowed"},
      {"CR LF in the URL", {{"method", "GET"}, {"url", url + "\r\nX-Injected: 1"}}, "invalid URL: control characters are not allowed"},
      {"DEL in the URL", {{"method", "GET"}, {"url", url + "\x7f"}}, "invalid URL: control characters are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.config), c.error);
  }
  // Checked once after the loop: a single request from any of the cases would show up here.
  EXPECT_TRUE(server.requests().empty());

  // Called directly because exchange() would wrap the arguments in clientConfig and so supply the
  // missing key.
  EXPECT_EQ(call("fetch", json::object()).error,
            "invalid args `clientConfig` for command `plugin:http|fetch`: command plugin:http|fetch missing required key clientConfig");
  EXPECT_EQ(call("fetch_send", {{"rid", "1"}}).error,
            "invalid args `rid` for command `plugin:http|fetch_send`: invalid type: string \"1\", expected u32");
  // Every fetch above was refused, so no request is open under this or any other id.
  EXPECT_EQ(call("fetch_read_body", {{"rid", 4242}}).error, "no fetch request with id 4242");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // Keeps the pointer to the name, so the name must outlive the object, as a string literal does.
  // The old value is copied before setenv, which may overwrite the storage getenv points into.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again; setting it to an empty string would
    // leave it defined for the tests that follow.
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(HttpPluginTest, GoesThroughTheGivenProxy) {
  ScopedEnv no_proxy("NO_PROXY", "127.0.0.1,localhost");  // a chosen proxy must not be bypassed
  // The origin reports the target it was given, which tells the two legs apart: the proxy is asked
  // for the full URL, the origin for the path and query.
  LoopbackServer origin([](const ReceivedRequest& r) { return response(200, "OK", {}, "origin saw " + r.target); });
  LoopbackServer proxy(http_test::relay);
  // The two entries cover both ways to name a proxy, for every scheme or for http alone, and an
  // address with and without its own scheme.
  for (const json& entry : {json{{"all", {{"url", "127.0.0.1:" + std::to_string(proxy.port())}}}},
                            json{{"http", {{"url", "http://127.0.0.1:" + std::to_string(proxy.port())}}}}}) {
    SCOPED_TRACE(entry.dump());
    Exchange e = exchange({{"method", "GET"}, {"url", origin.url("/via?q=1")}, {"proxy", entry}});
    ASSERT_EQ(e.body.kind, shell::Answer::Kind::bytes) << e.head.error;
    EXPECT_EQ(text_of(e.body), "origin saw /via?q=1");
    // The relay puts Via in front, so this shows that the answer really passed through it. The
    // body alone would look the same on a direct connection.
    EXPECT_EQ(e.head.value["headers"][0], json::array({"Via", "1.1 test-proxy"}));
    EXPECT_EQ(proxy.requests().back().target, origin.url("/via?q=1"));
  }
  // A proxy for the other scheme only leaves this request direct.
  Exchange direct = exchange({{"method", "GET"},
                              {"url", origin.url("/direct")},
                              {"proxy", {{"https", {{"url", "127.0.0.1:" + std::to_string(proxy.port())}}}}}});
  ASSERT_EQ(direct.body.kind, shell::Answer::Kind::bytes) << direct.head.error;
  // Still one request for each of the two entries above, so the direct request did not touch the
  // proxy.
  EXPECT_EQ(proxy.requests().size(), 2u);
}

TEST_F(HttpPluginTest, AdmitsOnlyUrlsInItsScope) {
  LoopbackServer server(echo);
  const std::string refused = "url not allowed on the configured scope: ";
  struct Case {
    std::string url;
    std::shared_ptr<const shell::ResolvedAccess> access;
    std::optional<std::string> error;  // nullopt: admitted and answered
  };
  // A missing access refuses just like an empty one, and a deny pattern wins over an allow pattern
  // that matches the same URL. The last case passes the scope and is stopped by a second check on
  // the scheme, which is why its message differs.
  const std::vector<Case> cases = {
      {server.url("/any/path?x=1"), any_http(), std::nullopt},
      {"file:///etc/passwd", any_http(), refused + "file:///etc/passwd"},
      {"ftp://127.0.0.1/x", any_http(), refused + "ftp://127.0.0.1/x"},
      {server.url("/x"), access_with({}), refused + server.url("/x")},
      {server.url("/x"), nullptr, refused + server.url("/x")},
      {server.url("/x"), access_with({"http://*:*"}, {"http://127.0.0.1:*"}), refused + server.url("/x")},
      {server.url("/x"), access_with({"https://*:*"}), refused + server.url("/x")},
      // Even a scope that admits every scheme leaves the service to http and https.
      {"ftp://127.0.0.1/x", access_with({"*://**"}), "only http and https URLs can be fetched: ftp://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Exchange e = exchange({{"method", "GET"}, {"url", c.url}}, c.access);
    if (c.error) {
      EXPECT_EQ(e.head.error, *c.error);
    } else {
      EXPECT_EQ(e.head.kind, shell::Answer::Kind::value) << e.head.error;
    }
  }
  // The admitted case is the one request the server may have seen; the refusals must happen before
  // a connection is used.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpPluginTest, ChecksEveryRedirectTargetBeforeRequestingIt) {
  LoopbackServer elsewhere(echo);
  // The two fixed targets leave http for another scheme, and any other path leads to the second
  // server.
  LoopbackServer server([&](const ReceivedRequest& r) {
    if (r.target == "/to-ftp") return response(302, "Found", {{"Location", "ftp://127.0.0.1/file"}});
    if (r.target == "/to-file") return response(301, "Moved", {{"Location", "file:///etc/passwd"}});
    return response(307, "Temporary", {{"Location", elsewhere.url("/secret")}});
  });
  const std::string refused = "url not allowed on the configured scope: ";
  // The message names the redirect target and not the URL that was asked for, so the caller can
  // see which step was refused.
  EXPECT_EQ(failure({{"method", "GET"}, {"url", server.url("/to-ftp")}}), refused + "ftp://127.0.0.1/file");
  EXPECT_EQ(failure({{"method", "GET"}, {"url", server.url("/to-file")}}), refused + "file:///etc/passwd");
  // A scope for one server only: the redirect to the other one is refused before it is sent.
  const auto one_server = access_with({"http://127.0.0.1:" + std::to_string(server.port())});
  EXPECT_EQ(failure({{"method", "GET"}, {"url", server.url("/to-other")}}, one_server), refused + elsewhere.url("/secret"));
  EXPECT_TRUE(elsewhere.requests().empty());
}

// Credentials meant for one origin never reach another: a redirect to a second server (another
// port is another origin) arrives there without Authorization, Cookie or the given Host, while a
// redirect within the same server keeps them.
TEST_F(HttpPluginTest, ARedirectToAnotherOriginDropsTheCredentials) {
  LoopbackServer second([](const ReceivedRequest&) { return response(200, "OK", {}, "second"); });
  LoopbackServer first([&](const ReceivedRequest& r) {
    if (r.target == "/away") return response(302, "Found", {{"Location", second.url("/landed")}});
    if (r.target == "/near") return response(307, "Temporary", {{"Location", "/landed"}});
    return response(200, "OK", {}, "first");
  });
  const std::string first_host = "127.0.0.1:" + std::to_string(first.port());
  // Host names the first server explicitly. If it were passed on, the second server would see a
  // port that is not its own. X-Other is the counterpart: an ordinary header has to cross to the
  // new origin.
  const json headers = json::array({{"Authorization", "Bearer s3cret-token"}, {"Cookie", "sid=abc123"},
                                    {"Host", first_host}, {"X-Other", "kept"}});
  Exchange away = exchange({{"method", "GET"}, {"url", first.url("/away")}, {"headers", headers}});
  ASSERT_EQ(away.body.kind, shell::Answer::Kind::bytes) << away.head.error;
  EXPECT_EQ(text_of(away.body), "second");
  // Has to stop the test when it fails, because front() on an empty list is undefined.
  ASSERT_EQ(second.requests().size(), 1u);
  const ReceivedRequest there = second.requests().front();
  EXPECT_TRUE(there.values("Authorization").empty());
  EXPECT_TRUE(there.values("Cookie").empty());
  EXPECT_EQ(there.values("Host"), std::vector<std::string>{"127.0.0.1:" + std::to_string(second.port())});
  EXPECT_EQ(there.values("X-Other"), std::vector<std::string>{"kept"});

  // A relative Location stays on the same scheme, address and port, so this redirect does not
  // leave the origin.
  Exchange near = exchange({{"method", "GET"}, {"url", first.url("/near")}, {"headers", headers}});
  ASSERT_EQ(near.body.kind, shell::Answer::Kind::bytes) << near.head.error;
  EXPECT_EQ(text_of(near.body), "first");
  const ReceivedRequest here = first.requests().back();
  EXPECT_EQ(here.target, "/landed");
  EXPECT_EQ(here.values("Authorization"), std::vector<std::string>{"Bearer s3cret-token"});
  EXPECT_EQ(here.values("Cookie"), std::vector<std::string>{"sid=abc123"});
  EXPECT_EQ(here.values("Host"), std::vector<std::string>{first_host});
}

TEST_F(HttpPluginTest, CancelEndsAPendingRequestAndItsWaiters) {
  std::promise<void> release;
  // A shared future can be copied into the handler and waited on by each call to it; a plain
  // future can neither be copied nor waited on again after its value is taken.
  std::shared_future<void> released = release.get_future().share();
  LoopbackServer server([released](const ReceivedRequest&) {
    released.wait();  // never answers until the test is done
    return response(200, "OK");
  });
  // Written out key by key because exchange() would go on to fetch_send and wait for an answer
  // that does not come until the request is cancelled.
  shell::Answer rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", server.url("/slow")}, {"headers", nullptr},
                                                       {"data", nullptr}, {"maxRedirections", nullptr},
                                                       {"connectTimeout", nullptr}, {"proxy", nullptr}}}});
  ASSERT_EQ(rid.kind, shell::Answer::Kind::value) << rid.error;
  std::optional<shell::Answer> pending;
  // Uses start() and not call(), since the main thread must stay free to send the cancel.
  start("fetch_send", {{"rid", rid.value}}, pending);
  EXPECT_EQ(call("fetch_cancel", {{"rid", rid.value}}).kind, shell::Answer::Kind::value);
  wait(pending);
  EXPECT_EQ(pending->error, "request cancelled");
  // Cancelling also removes the request, so its id is unknown afterwards instead of leading to an
  // empty body.
  EXPECT_EQ(call("fetch_read_body", {{"rid", rid.value}}).error,
            "no fetch request with id " + rid.value.dump());
  EXPECT_EQ(call("fetch_cancel", {{"rid", rid.value}}).kind, shell::Answer::Kind::value);  // already gone: fine
  // Lets the handler return before the server goes out of scope.
  release.set_value();
}

// The page asks for the head and the body at once; both answers come when the transfer ends, also
// when a failed transfer ends between the two asks.
TEST_F(HttpPluginTest, HeadAndBodyAskedForTogetherAreBothAnswered) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The paths decide how a transfer ends: /cut stops after 10 of 100 bytes, /slow hangs until the
  // release, and the rest answer normally.
  LoopbackServer server([released](const ReceivedRequest& r) {
    if (r.target == "/cut") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
    if (r.target == "/slow") released.wait();
    return response(200, "OK", {{"Content-Type", "text/plain"}}, "the body");
  });
  struct Case {
    const char* path;
    bool cancel;
    std::string error;  // empty: a head and the body's bytes
    bool body_asked_late = false;  // the transfer has ended (the head is answered) before the body is asked for
  };
  // /cut is there twice to cover both orders. With the late ask, the transfer has already failed
  // when the body is requested, so the service must have kept the error for it. /slow ends by the
  // cancel, with both asks still open.
  const std::vector<Case> cases = {
      {"/fine", false, ""},
      {"/cut", false, "the response body was cut short: "},
      {"/cut", false, "the response body was cut short: ", true},
      {"/slow", true, "request cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.body_asked_late ? ", body asked late" : ""));
    shell::Answer rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", server.url(c.path)}, {"headers", nullptr},
                                                         {"data", nullptr}, {"maxRedirections", nullptr},
                                                         {"connectTimeout", nullptr}, {"proxy", nullptr}}}});
    ASSERT_EQ(rid.kind, shell::Answer::Kind::value) << rid.error;
    std::optional<shell::Answer> head, body;
    start("fetch_send", {{"rid", rid.value}}, head);
    if (c.body_asked_late) wait(head);
    // Sent without waiting for the head unless the case asks late, so the two commands are
    // normally open together, each with its own slot.
    start("fetch_read_body", {{"rid", rid.value}}, body);
    if (c.cancel) {
      EXPECT_EQ(call("fetch_cancel", {{"rid", rid.value}}).kind, shell::Answer::Kind::value);
    }
    wait(head);
    wait(body);
    if (c.error.empty()) {
      ASSERT_EQ(head->kind, shell::Answer::Kind::value) << head->error;
      EXPECT_EQ(head->value["status"], 200);
      ASSERT_EQ(body->kind, shell::Answer::Kind::bytes) << body->error;
      EXPECT_EQ(std::string(body->bytes.begin(), body->bytes.end()), "the body");
    } else {
      EXPECT_EQ(head->error.rfind(c.error, 0), 0u) << head->error;
      // One transfer has one outcome, so both commands must report the same text.
      EXPECT_EQ(body->error, head->error);
    }
    // Once both asks are answered the id is gone, after a success as well as after a failure or a
    // cancel.
    EXPECT_EQ(call("fetch_send", {{"rid", rid.value}}).error, "no fetch request with id " + rid.value.dump());
  }
  release.set_value();
}

TEST_F(HttpPluginTest, ReleasesARequestOnceItsBodyIsRead) {
  LoopbackServer server(echo);
  shell::Answer rid = call("fetch", {{"clientConfig", {{"method", "GET"}, {"url", server.url("/once")}, {"headers", nullptr},
                                                       {"data", nullptr}, {"maxRedirections", nullptr},
                                                       {"connectTimeout", nullptr}, {"proxy", nullptr}}}});
  // Answering the head does not release the request yet; the body is still to be collected under
  // the same id.
  ASSERT_EQ(call("fetch_send", {{"rid", rid.value}}).kind, shell::Answer::Kind::value);
  ASSERT_EQ(call("fetch_read_body", {{"rid", rid.value}}).kind, shell::Answer::Kind::bytes);
  const std::string gone = "no fetch request with id " + rid.value.dump();
  // The id is now unknown to both commands. A second read must not return the body again or wait
  // for a new transfer.
  EXPECT_EQ(call("fetch_send", {{"rid", rid.value}}).error, gone);
  EXPECT_EQ(call("fetch_read_body", {{"rid", rid.value}}).error, gone);
}

TEST_F(HttpPluginTest, ReportsAConnectionFailureAsAnError) {
  int closed_port;
  {
    // The server lives just long enough to be given a port. After the block nothing listens there,
    // so the connection is refused at once and the test needs no timeout.
    LoopbackServer gone(echo);
    closed_port = gone.port();
  }
  const std::string error = failure({{"method", "GET"}, {"url", "http://127.0.0.1:" + std::to_string(closed_port) + "/"}});
  // Compared as a prefix because the rest is the transfer library's own description.
  EXPECT_EQ(error.rfind("error sending request: ", 0), 0u) << error;
}

// `openssl s_server` with a fresh self-signed certificate, stopped with the test.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer() {
    g_autofree gchar* openssl = g_find_program_in_path("openssl");
    if (!openssl) return;
    const std::string key = (dir_.root() / "key.pem").string(), cert = (dir_.root() / "cert.pem").string();
    // The -nodes option writes the key without a passphrase; otherwise openssl would ask for one
    // and the test would hang. The certificate is valid for one day and names the address the test
    // connects to.
    const std::string make_cert = std::string(openssl) + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                                  key + " -out " + cert + " 2>/dev/null";
    if (std::system(make_cert.c_str()) != 0) return;
    port_ = free_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {openssl, "s_server", "-quiet", "-accept", accept, "-cert", cert, "-key", key, "-www"};
    // The pointers lead into the strings of args, so args must stay unchanged until the process
    // has been started. The list ends with a null pointer, as g_spawn_async expects.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Without G_SPAWN_DO_NOT_REAP_CHILD the child would not be left for waitpid, which the loop
    // below and the destructor both depend on.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid_, nullptr))
      return;
    // Each round tries to connect, then looks whether the process has ended, then sleeps for 10
    // ms. Looking at the process too keeps the loop from running forever when openssl exits
    // without ever listening.
    while (!accepts()) {  // until it listens, or gives up
      // With WNOHANG the call returns 0 while the child still runs and its id once it has ended.
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // The child has been reaped, so its id may be given to another process. Clearing it keeps
        // the destructor from sending a signal there.
        pid_ = 0;
        return;
      }
      g_usleep(10000);
    }
  }
  ~SelfSignedTlsServer() {
    // After the signal the process is waited for, which leaves no zombie behind and ensures that
    // it is gone before the directory with its key and certificate goes.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the initialisation, which makes bind pick a free one; getsockname then
    // tells which. The socket is closed again so that openssl can bind the port itself.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The socket address holds the port in network byte order, and the command line needs the
    // plain number.
    return ntohs(address.sin_port);
  }
  // A successful connection is enough to know that the server listens, and it is closed at once
  // without a TLS handshake.
  bool accepts() const {
    const int fd = http_test::connect_loopback(port_);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }

  // Members are destroyed after the destructor body, so the files stay in place until the process
  // has ended.
  testing_support::TempTree dir_;
  int port_ = 0;
  GPid pid_ = 0;
};

TEST_F(HttpPluginTest, RefusesAServerWhoseCertificateDoesNotVerify) {
  SelfSignedTlsServer server;
  // Without a server there is nothing to verify, and a failed connection would give an error with
  // the same start as the one expected below.
  if (!server.running()) GTEST_SKIP() << "openssl is not available";
  const std::string error = failure({{"method", "GET"}, {"url", server.url()}});
  EXPECT_EQ(error.rfind("error sending request: ", 0), 0u) << error;
  // A refused connection also begins with "error sending request: ", so the word is needed to show
  // that it was the verification that failed.
  EXPECT_NE(error.find("certificate"), std::string::npos) << error;
}

}  // namespace

// A header line past curl's limit used to be reported as "Out of memory".
TEST_F(HttpPluginTest, NamesAResponseHeaderTooLargeToRead) {
  // Two ways to exceed the limits. /line sends a single header of 1 << 20 = 1048576 characters.
  // Any other path sends 5000 headers of 100 characters each, every line short but more than
  // 500000 bytes together, so it is their sum that is too large.
  LoopbackServer server([](const ReceivedRequest& r) {
    if (r.target == "/line") return response(200, "OK", {{"X-Big", std::string(1 << 20, 'a')}}, "x");
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 5000; ++i) many.push_back({"X-H" + std::to_string(i), std::string(100, 'b')});
    return response(200, "OK", many, "x");
  });
  EXPECT_EQ(failure({{"method", "GET"}, {"url", server.url("/line")}}),
            "the response has a header too large to read: a header line is longer than 100 KB");
  // The case of many small headers has a message of its own, since here no single line is too
  // long.
  const std::string many = failure({{"method", "GET"}, {"url", server.url("/many")}});
  EXPECT_EQ(many.rfind("error sending request: Too large response headers", 0), 0u) << many;
}

// The HTTP service's page script in the real web engine, with a stand-in for the bridge that
// records each command and answers it as the case says. Needs a display (skipped without one).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "plugin_scripts.h"

namespace {

using json = nlohmann::json;

// [[name, value], ...] as the service and the page exchange headers.
json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  // Every level is built with json::array on purpose. nlohmann turns a braced list of two-item
  // lists that start with a string into an object, which would lose repeated names and their
  // order. An empty list gives [], not null.
  json out = json::array();
  for (const auto& [name, value] : list) out.push_back(json::array({name, value}));
  return out;
}

// Records the calls; answers each command from window.__answers[command]: {value} or {reject}, and
// for fetch_read_body {text}, resolved as an ArrayBuffer as the bridge does for bytes.
constexpr const char* kFakeBridge = R"js(
window.__calls = [];
window.__answers = {};
window.__HOST__ = { core: { invoke(command, args) {
  // A body travels as bytes beside the arguments; the record keeps it as {bytes: [...]}.
  const bytes = (key, value) => (ArrayBuffer.isView(value) ? { bytes: Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength)) } : value);
  window.__calls.push([command, JSON.parse(JSON.stringify(args, bytes))]);
  const answer = window.__answers[command.split('|')[1]] || {};
  if ('reject' in answer) return Promise.reject(answer.reject);
  // A pending answer stays open until fetch_cancel, which rejects it as the service does.
  if (answer.pending) return new Promise((_, reject) => { window.__cancel_pending = () => reject('request cancelled'); });
  if (command === 'plugin:http|fetch_cancel' && window.__cancel_pending) window.__cancel_pending();
  if (command === 'plugin:http|fetch_read_body') return Promise.resolve(new TextEncoder().encode(answer.text || '').buffer);
  return Promise.resolve(answer.value);
} } };
)js";

// A response head as the service gives it.
constexpr const char* kAnswersFor = R"js(
function answer_with(status, extra) {
  window.__calls = [];
  window.__answers = Object.assign({
    fetch: { value: 7 },
    fetch_send: { value: { status, statusText: 'Status Text', url: 'http://127.0.0.1:9/final', rid: 7,
      headers: [['Set-Cookie', 'a=1; Path=/'], ['X-Mid', 'm'], ['Set-Cookie', 'b=2'], ['Content-Type', 'application/json']] } },
    fetch_read_body: { text: '{"ok":true}' },
  }, extra || {});
}
function config() { return window.__calls[0][1].clientConfig; }
function body_text() {
  const c = config();
  if (c.data === null) return null;
  if (!c.data || !Array.isArray(c.data.bytes)) return 'not bytes: ' + JSON.stringify(c.data);
  return String.fromCharCode.apply(null, c.data.bytes);
}
function commands() { return window.__calls.map((c) => c[0].split('|')[1]); }
)js";

// Each test gets its own page. SetUp leaves an empty document loaded, install() puts the scripts
// into it, and run() executes a test body there. WebKit answers through callbacks on the default
// main context, so each step spins that context on the test's own thread until its callback has
// fired.
class HttpPageScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a missing display instead of ending the process. The skip leaves
    // SetUp early and the test body is not run, but TearDown still is.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display for the web engine";
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    // The container takes over the view's floating reference, so destroying the window is enough
    // to let go of both.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    bool loaded = false;
    // The flag is a local of SetUp, so the handler must be disconnected before SetUp returns. The
    // signal also fires for the earlier stages of a load; waiting for FINISHED ensures that the
    // scripts go into the final document and not one about to be replaced. The plus sign turns the
    // lambda into the plain function pointer that G_CALLBACK can cast.
    const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer flag) {
      if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
    }), &loaded);
    // The last argument is the base URL, which gives the page an http address although nothing is
    // fetched from there.
    webkit_web_view_load_html(view_, "<!doctype html><html><body></body></html>", "http://127.0.0.1/");
    while (!loaded) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(view_, handler);
  }

  void TearDown() override {
    // Null when SetUp skipped for want of a display.
    if (window_) gtk_widget_destroy(window_);
  }

  // The order matters: the page script attaches itself to window.__HOST__ when it runs, so the
  // fake bridge has to be there first. Passing false leaves the bridge out, to see what the script
  // does on a page without a host.
  void install(bool with_host = true) {
    if (with_host) evaluate(kFakeBridge);
    evaluate(kAnswersFor);
    evaluate(std::string(plugin_scripts::http_js));
  }

  // Runs an async function body in the page; it returns a JSON-able value.
  json run(const std::string& body) {
    // The inner function lets a body use its own return and await. The result crosses to C++ as
    // one JSON string, so a body must return something JSON can hold: undefined would come back as
    // the text "undefined", which json::parse rejects. Bodies with nothing to report return null.
    const std::string wrapped = "const result = await (async () => {" + body + "})(); return JSON.stringify(result);";
    std::optional<std::string> out;
    // The callback has to be a lambda without captures to pass as a C function pointer, so the
    // result slot travels through the user data. It may live on the stack because the loop below
    // does not leave before the callback has filled it.
    struct Wait {
      std::optional<std::string>* out;
    } wait{&out};
    webkit_web_view_call_async_javascript_function(
        view_, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          auto& slot = *static_cast<Wait*>(data)->out;
          // An exception thrown in the page ends up here. It is turned into a JSON object so that
          // the loop still ends and the comparison in the test shows the script's message. No
          // value exists in this case, hence the early return.
          if (error) {
            slot = json{{"script_error", error->message}}.dump();
            g_error_free(error);
            return;
          }
          // WebKit hands over a newly allocated string; it is copied into the slot before being
          // freed.
          gchar* text = jsc_value_to_string(value);
          slot = text;
          g_free(text);
          g_object_unref(value);
        },
        &wait);
    while (!out) g_main_context_iteration(nullptr, TRUE);
    return json::parse(*out);
  }

 private:
  // For setup scripts whose value does not matter. A script error is recorded as a test failure
  // without stopping the test, and the flag is set on success and failure alike so that the wait
  // ends.
  void evaluate(const std::string& script) {
    bool done = false;
    // The line break closes a line comment the script might end with; otherwise the appended
    // statement would become part of it.
    const std::string with_plain_result = script + "\n;undefined;";  // a function result cannot come back
    webkit_web_view_evaluate_javascript(
        view_, with_plain_result.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error) {
            ADD_FAILURE() << "script failed: " << error->message;
            g_error_free(error);
          }
          if (value) g_object_unref(value);
          *static_cast<bool*>(flag) = true;
        },
        &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
  }

  // Starts as null so that TearDown can tell whether SetUp got as far as making a window.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(HttpPageScriptTest, BuildsTheServiceRequestLikeAFetch) {
  install();
  struct Case {
    std::string name;
    std::string call;  // the arguments of __HOST__.http.fetch
    json method;
    json headers;
    json body;  // the decoded `data`, or null
  };
  // Bodies are compared one character per byte. The é of 'héllo' is sent as the bytes C3 A9,
  // body_text() makes them U+00C3 and U+00A9, and those are C3 83 C2 A9 in the returned UTF-8. In
  // the binary case 255 becomes C3 BF in the same way, so four bytes give a string of five, whose
  // length is spelled out because it starts with NUL.
  const std::vector<Case> cases = {
      {"no options", "'http://127.0.0.1:9/a?b=1'", "GET", json::array(), nullptr},
      {"headers kept as written, Accept-Encoding and Connection included, case-insensitive names joined",
       "'http://127.0.0.1:9/', {headers: {'User-Agent': 'ua', 'Accept-Encoding': 'gzip, deflate, br', "
       "'Connection': 'keep-alive', 'user-agent': 'second', 'X-Trim': '  v  '}}",
       "GET",
       pairs({{"User-Agent", "ua, second"}, {"Accept-Encoding", "gzip, deflate, br"}, {"Connection", "keep-alive"}, {"X-Trim", "v"}}),
       nullptr},
      {"text body gets text/plain", "'http://127.0.0.1:9/', {method: 'post', body: 'héllo'}", "POST",
       pairs({{"Content-Type", "text/plain;charset=UTF-8"}}), "h\xc3\x83\xc2\xa9llo"},  // UTF-8 bytes, seen through atob
      {"a given Content-Type wins", "'http://127.0.0.1:9/', {method: 'PUT', headers: {'content-type': 'application/json'}, body: '{}'}",
       "PUT", pairs({{"content-type", "application/json"}}), "{}"},
      {"URLSearchParams body", "'http://127.0.0.1:9/', {method: 'POST', body: new URLSearchParams('a=1&b=x y')}", "POST",
       pairs({{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}}), "a=1&b=x+y"},
      {"binary body has no Content-Type", "'http://127.0.0.1:9/', {method: 'PURGE', body: new Uint8Array([0, 255, 10, 13])}",
       "PURGE", json::array(), std::string("\0\xc3\xbf\n\r", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // answer_with empties the call record, so config() reads this case's fetch command and not an
    // earlier one.
    json got = run("answer_with(200); await __HOST__.http.fetch(" + c.call + "); "
                   "return {method: config().method, headers: config().headers, body: body_text(), commands: commands()};");
    EXPECT_EQ(got["method"], c.method);
    EXPECT_EQ(got["headers"], c.headers);
    EXPECT_EQ(got["body"], c.body);
    // The body has been asked for by the time fetch resolves, although the test does not read it.
    EXPECT_EQ(got["commands"], json({"fetch", "fetch_send", "fetch_read_body"}));
  }

  // The engine picks a new boundary for each form, so the test takes it from the header and looks
  // for the same one in the body. A server could not split the parts if the two differed.
  json form = run("answer_with(200); const f = new FormData(); f.append('k', 'v'); "
                  "await __HOST__.http.fetch('http://127.0.0.1:9/', {method: 'POST', body: f}); "
                  "return {type: config().headers[0][1], body: body_text()};");
  const std::string type = form["type"];
  // Must hold before the boundary is cut out: without an equals sign, find gives npos, npos + 1
  // wraps to 0 and the whole type would count as the boundary.
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_NE(form["body"].get<std::string>().find("--" + boundary + "\r\nContent-Disposition: form-data; name=\"k\""),
            std::string::npos);

  // The proxy and the redirect limit are passed on unchanged, while an option called timeout does
  // not become the connectTimeout.
  json passed = run("answer_with(200); await __HOST__.http.fetch('http://127.0.0.1:9/', "
                    "{proxy: {all: {url: '127.0.0.1:8080'}}, timeout: 5, maxRedirections: 3}); return config();");
  EXPECT_EQ(passed["proxy"], json({{"all", {{"url", "127.0.0.1:8080"}}}}));
  EXPECT_EQ(passed["maxRedirections"], 3);
  EXPECT_EQ(passed["connectTimeout"], nullptr);
}

TEST_F(HttpPageScriptTest, ResolvesWithAResponseForEveryStatus) {
  install();
  struct Case {
    int status;
    std::string method;
    json body;  // text, or null for a null body
    bool ok;
  };
  // The web platform's Response constructor takes statuses from 200 to 599 and refuses a body for
  // 204, 205 and 304. The table therefore covers both sides of those limits: 101, 103 and 199 lie
  // below the range, 599 is its upper end. HEAD has a null body even though the bridge offers text
  // for it.
  const std::vector<Case> cases = {
      {200, "GET", "{\"ok\":true}", true}, {404, "GET", "{\"ok\":true}", false}, {599, "GET", "{\"ok\":true}", false},
      {200, "HEAD", nullptr, true},        {204, "GET", nullptr, true},          {205, "GET", nullptr, true},
      {304, "GET", nullptr, false},        {101, "GET", nullptr, false},         {103, "GET", nullptr, false},
      {199, "GET", "{\"ok\":true}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    // The request goes to /start while the bridge reports /final, so the URL checked below can
    // come from the answered head alone.
    json got = run("answer_with(" + std::to_string(c.status) + "); "
                   "const r = await __HOST__.http.fetch('http://127.0.0.1:9/start', {method: '" + c.method + "'}); "
                   "return {status: r.status, ok: r.ok, statusText: r.statusText, url: r.url, "
                   "cookies: r.headers.getSetCookie(), entries: Array.from(r.headers.entries()), "
                   "body: r.body === null ? null : await r.text()};");
    EXPECT_EQ(got["status"], c.status);
    EXPECT_EQ(got["ok"], c.ok);
    EXPECT_EQ(got["statusText"], "Status Text");
    EXPECT_EQ(got["url"], "http://127.0.0.1:9/final");
    EXPECT_EQ(got["cookies"], json({"a=1; Path=/", "b=2"}));
    // Headers iterate in lower case and sorted by name, with each Set-Cookie kept apart, although
    // the bridge gave them in another order.
    EXPECT_EQ(got["entries"], pairs({{"content-type", "application/json"}, {"set-cookie", "a=1; Path=/"},
                                     {"set-cookie", "b=2"}, {"x-mid", "m"}}));
    EXPECT_EQ(got["body"], c.body);
  }
}

TEST_F(HttpPageScriptTest, RejectsWithTheServiceTextOrTheWebPlatformError) {
  install();
  struct Case {
    std::string name;
    std::string prepare;  // JS run before the fetch
    std::string call;
    std::string rejection;
    json commands;  // what reached the bridge
  };
  const std::string refusal = "url not allowed on the configured scope: http://127.0.0.1:9/";
  // A refused fetch yields no request id, so nothing follows it. A failed send still shows
  // fetch_read_body, because the page does not wait for the head before asking for the body. The
  // remaining cases fail in the page and leave the record empty; an empty string counts as a body
  // there. The doubled backslashes let JavaScript see escapes, since a raw line break inside its
  // quotes would be a syntax error.
  const std::vector<Case> cases = {
      {"refused fetch", "answer_with(200, {fetch: {reject: '" + refusal + "'}});", "'http://127.0.0.1:9/'", refusal, {"fetch"}},
      {"failed send", "answer_with(200, {fetch_send: {reject: 'the response body was cut short: x'}});",
       "'http://127.0.0.1:9/'", "the response body was cut short: x", {"fetch", "fetch_send", "fetch_read_body"}},
      {"invalid URL", "answer_with(200);", "'https://'", "TypeError: \"https://\" cannot be parsed as a URL.", json::array()},
      {"body with GET", "answer_with(200);", "'http://127.0.0.1:9/', {body: ''}",
       "TypeError: Request with GET/HEAD method cannot have body.", json::array()},
      {"body with HEAD", "answer_with(200);", "'http://127.0.0.1:9/', {method: 'HEAD', body: 'x'}",
       "TypeError: Request with GET/HEAD method cannot have body.", json::array()},
      {"header value with a line break", "answer_with(200);", "'http://127.0.0.1:9/', {headers: {'X-A': 'a\\r\\nX-B: b'}}",
       "TypeError", json::array()},
      {"method that is not a token", "answer_with(200);", "'http://127.0.0.1:9/', {method: 'GE T'}",
       "TypeError: 'GE T' is not a valid HTTP method.", json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json got = run(c.prepare + " try { await __HOST__.http.fetch(" + c.call + "); return 'resolved'; } "
                   "catch (e) { return {text: typeof e === 'string' ? e : String(e), string: typeof e === 'string', "
                   "commands: commands()}; }");
    // A fetch that wrongly resolves returns a plain string, which has no keys to look up.
    ASSERT_TRUE(got.is_object()) << got.dump();
    // Compared as a prefix because the bad header value is expected to give just a TypeError,
    // whatever its wording.
    EXPECT_EQ(got["text"].get<std::string>().rfind(c.rejection, 0), 0u) << got["text"];
    EXPECT_EQ(got["commands"], c.commands);
  }
}

TEST_F(HttpPageScriptTest, AnAbortCancelsTheServiceRequest) {
  install();
  // The page polls until fetch_send has reached the bridge, so the abort hits a request already
  // under way; each zero timeout gives the page a turn to get there. The cancel is then the fourth
  // call, index 3, and must carry the id 7 that the bridge gave out. The caller sees an AbortError
  // and not the bridge's own rejection text.
  json aborted = run("answer_with(200, {fetch_send: {pending: true}}); const c = new AbortController(); "
                     "const p = __HOST__.http.fetch('http://127.0.0.1:9/', {signal: c.signal}); "
                     "while (!window.__calls.some((x) => x[0].endsWith('|fetch_send'))) await new Promise((r) => setTimeout(r, 0)); "
                     "c.abort(); try { await p; return 'resolved'; } "
                     "catch (e) { return {name: e.name, commands: commands(), rid: window.__calls[3][1].rid}; }");
  // The head and the body are asked for together; the cancel ends both.
  EXPECT_EQ(aborted, json({{"name", "AbortError"}, {"commands", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}}, {"rid", 7}}));

  // A signal aborted beforehand must stop the fetch before any command is sent, so there is no id
  // to cancel.
  json early = run("answer_with(200); const c = new AbortController(); c.abort(); "
                   "try { await __HOST__.http.fetch('http://127.0.0.1:9/', {signal: c.signal}); return 'resolved'; } "
                   "catch (e) { return {name: e.name, commands: commands()}; }");
  EXPECT_EQ(early, json({{"name", "AbortError"}, {"commands", json::array()}}));
}

TEST_F(HttpPageScriptTest, AttachesAReadOnlyModuleOnlyWhenTheHostExists) {
  install();
  json attached = run("const d = Object.getOwnPropertyDescriptor(__HOST__, 'http'); "
                      "return {writable: d.writable, configurable: d.configurable, fetch: typeof d.value.fetch};");
  EXPECT_EQ(attached, json({{"writable", false}, {"configurable", false}, {"fetch", "function"}}));

  // With the host gone, the script must neither throw, which evaluate() would record as a failure,
  // nor create a host of its own.
  run("delete window.__HOST__; return null;");
  install(false);
  EXPECT_EQ(run("return typeof window.__HOST__;"), "undefined");
}

}  // namespace

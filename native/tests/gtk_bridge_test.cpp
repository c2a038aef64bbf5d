// The command bridge end to end: the real window host, its web view, the injected bridge script and
// a stand-in service, with answers made on worker threads as real services make them. Needs a
// display (skipped without one).
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "acl_access_control.h"
#include "acl_main_window_grants.h"
#include "app_config.h"
#include "bridge.h"
#include "builder.h"
#include "fs/fs_plugin.h"
#include "gtk_host.h"
#include "held_bytes_limit.h"
#include "temp_tree.h"

namespace {

using shell::json;

// The byte at `i` of a "blob" answer; the page checks the same rule.
std::uint8_t pattern(std::size_t i, unsigned seed) { return static_cast<std::uint8_t>((i * 7 + seed) & 0xff); }

// Commands of the stand-in service "t":
//   blob {size, seed}  bytes answer of `size` pattern bytes, made on a worker thread
//   value {n}          value answer {n}, made on a worker thread
//   text {count}       string answer: "Grüße ✓ " `count` times, made on a worker thread
//   sum  (bytes)       {bytes, length, hash} of the bytes the call carried: its whole payload,
//                      or the attachment at {cfg: {data}}
//   throw              throws out of invoke, as a failed allocation in a service would
//   done {result}      records the page's result and ends the run
class TestService : public shell::Plugin {
 public:
  explicit TestService(shell::WindowControl* window) : window_(window) {}
  ~TestService() override {
    std::lock_guard lock(mutex_);
    for (auto& t : workers_) t.join();
  }
  std::string name() const override { return "t"; }
  bool provides(std::string_view c) const override {
    const auto all = commands();
    return std::find(all.begin(), all.end(), c) != all.end();
  }
  std::vector<std::string_view> commands() const override { return {"blob", "value", "text", "sum", "throw", "done"}; }
  void invoke(std::string_view command, shell::Invocation inv) override {
    if (command == "throw") throw std::runtime_error("the service broke");
    if (command == "done") {
      result = inv.payload.as_json().value("result", json());
      inv.responder.resolve(nullptr);
      window_->exit(0);
      return;
    }
    if (command == "sum") {
      std::optional<shell::Bytes> got;
      if (inv.payload.is_bytes()) got = inv.payload.as_bytes();
      else if (const json& a = inv.payload.as_json(); a.contains("cfg") && a["cfg"].contains("data"))
        got = inv.payload.take_attachment(a["cfg"]["data"]);
      ++sums;
      json out = {{"bytes", got.has_value()}};
      if (got) {
        const auto& b = *got;
        std::uint32_t hash = 2166136261u;
        for (auto c : b) hash = (hash ^ c) * 16777619u;
        out["length"] = b.size();
        out["hash"] = hash;
      }
      inv.responder.resolve(out);
      return;
    }
    const json args = inv.payload.is_bytes() ? json::object() : inv.payload.as_json();
    std::lock_guard lock(mutex_);
    workers_.emplace_back([command = std::string(command), args, responder = inv.responder] {
      if (command == "blob") {
        const std::size_t size = args.value("size", std::size_t{0});
        const unsigned seed = args.value("seed", 0u);
        shell::Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern(i, seed);
        responder.resolve_bytes(std::move(bytes));
      } else if (command == "text") {
        std::string text;
        for (int i = 0; i < args.value("count", 0); ++i) text += "Grüße ✓ ";
        responder.resolve(text);
      } else {
        responder.resolve(json{{"n", args.value("n", 0)}});
      }
    });
  }
  json result;
  int sums = 0;  // calls of "sum" that reached the service

 private:
  shell::WindowControl* window_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

// Also holds the bridge script's answer fetches back while the page sets `window.__holdAnswers`
// to a promise.
constexpr const char* kFetchSpy = R"js(
(() => {
  const real = window.fetch;
  window.fetch = function (url, init) {
    const key = init && init.headers && init.headers['X-Host-Key'];
    if (key) window.__leak = { url: String(url), key };
    if (key && window.__holdAnswers) return window.__holdAnswers.then(() => real.call(window, url, init));
    return real.apply(this, arguments);
  };
})();
)js";

// Helpers every test page gets, ahead of its own script.
constexpr const char* kPagePrelude = R"js(
const invoke = (c, a) => window.__HOST__.core.invoke('plugin:t|' + c, a);
function checkPattern(buffer, size, seed, every) {
  if (!(buffer instanceof ArrayBuffer)) return 'not an ArrayBuffer: ' + Object.prototype.toString.call(buffer);
  if (buffer.byteLength !== size) return 'length ' + buffer.byteLength + ' instead of ' + size;
  const b = new Uint8Array(buffer);
  for (let i = 0; i < size; i += every) if (b[i] !== ((i * 7 + seed) & 0xff)) return 'byte ' + i + ' differs';
  if (size && b[size - 1] !== (((size - 1) * 7 + seed) & 0xff)) return 'last byte differs';
  return 'ok';
}
function fnv(bytes) {
  let h = 2166136261;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
  return h;
}
function finish(result) { return invoke('done', { result }); }
function run(body) { body().then(finish, (e) => finish('threw: ' + String(e))); }
)js";

class GtkBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display for the web engine";
    paths_.web_data = temp_.root() / "web";
    paths_.local_data = temp_.root() / "data";
  }

  // Serves `page_script` in the start page, runs the window until the page calls `done` (or the
  // time runs out) and returns what it reported.
  // With `with_fs`, the real file service and its page module are there too, under the main
  // window's real grants.
  json run_page(const std::string& page_script, int timeout_seconds = 60, bool with_fs = false) {
    const std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" + std::string(kPagePrelude) + page_script +
                             "</script></body></html>";
    shell::AppContext context;
    context.app = {"bridge-test", "1.0.0", "org.example.bridgetest", "1"};
    context.identity = moxel::shell_identity();
    context.window.title = "bridge test";
    std::shared_ptr<const shell::AccessControl> acl = moxel::main_window_access_control();
    context.access = [acl](std::string_view key, std::string_view window, bool local) -> shell::AccessDecision {
      if (!key.starts_with("plugin:t|"))
        return acl->check(key, window, local ? shell::ExecutionContext::local() : shell::ExecutionContext::remote(""));
      if (local) return shell::AccessDecision::admit(std::make_shared<const shell::ResolvedAccess>());
      return {false, nullptr, "refused"};
    };
    context.assets = [html](std::string_view path, shell::Logger&) -> shell::Result<shell::ServedAsset> {
      if (path != "/index.html") return std::string("no such asset");
      return shell::ServedAsset{"/index.html", shell::Bytes(html.begin(), html.end()), "text/html", std::nullopt};
    };
    shell::GtkHost host(context, paths_, shell::ShellOptions{}, main_, log_);
    TestService service(&host);
    shell::AsyncRuntime runtime(log_, 2);
    plugins::FsPlugin fs(std::make_shared<plugins::PickedFiles>());
    shell::PluginContext plugin_context{context.app, paths_, log_, main_, runtime, host, host};
    if (with_fs) fs.setup(plugin_context);
    const shell::Bridge bridge(
        [&](std::string_view g) -> shell::Plugin* {
          if (g == "t") return &service;
          return with_fs && g == "fs" ? &fs : nullptr;
        },
        context.access, [](shell::Invocation) { return false; });
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(host.window()));
    // A spy that runs before the bridge script and records the last answer fetch's URL and key
    // header: what a leak would give an attacker.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    WebKitUserScript* spy = webkit_user_script_new(kFetchSpy, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, spy);
    webkit_user_script_unref(spy);
    host.set_page_scripts({with_fs ? fs.page_script() : std::string()});
    host.set_bridge(&bridge);
    // Which bridge paths of the scheme the page loaded, and how many bytes each response held.
    loads_.clear();
    g_signal_connect(view, "resource-load-started",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer self) {
                       g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* r, gpointer self) {
                                          const std::string uri = webkit_web_resource_get_uri(r);
                                          WebKitURIResponse* response = webkit_web_resource_get_response(r);
                                          const auto length = response ? webkit_uri_response_get_content_length(response) : 0;
                                          static_cast<GtkBridgeTest*>(self)->loads_.emplace_back(uri, length);
                                        }),
                                        self);
                     }),
                     this);
    const guint timer = g_timeout_add_seconds(
        timeout_seconds, +[](gpointer h) { static_cast<shell::GtkHost*>(h)->exit(124); return G_SOURCE_REMOVE; }, &host);
    const int code = host.run();
    if (code != 124) g_source_remove(timer);
    EXPECT_EQ(code, 0) << "the page did not finish in time";
    host.set_bridge(nullptr);
    sums_ = service.sums;
    return service.result;
  }

  testing_support::TempTree temp_;
  shell::AppPaths paths_;
  const shell::MainThread main_;
  shell::Logger log_;
  int sums_ = 0;
  std::vector<std::pair<std::string, guint64>> loads_;  // uri, response length
  // How many loads of `prefix` answered exactly `length` bytes.
  int loads_of(const std::string& prefix, guint64 length) const {
    int n = 0;
    for (const auto& [uri, got] : loads_) n += uri.starts_with(prefix) && got == length;
    return n;
  }
};

// Many big answers in flight at once, made on worker threads: each arrives whole, and the program
// survives (this pattern used to end the process within a few rounds).
TEST_F(GtkBridgeTest, ManyBigAnswersInFlightArriveWhole) {
  const json result = run_page(R"js(
run(async () => {
  const size = 5 * 1024 * 1024;
  for (let round = 0; round < 25; round++) {
    const calls = [];
    for (let k = 0; k < 4; k++) calls.push(invoke('blob', { size, seed: round + k }).then((b) => checkPattern(b, size, round + k, 4099)));
    for (let k = 0; k < 50; k++) calls.push(invoke('value', { n: k }).then((v) => v.n === k ? 'ok' : 'wrong value'));
    for (const r of await Promise.all(calls)) if (r !== 'ok') return 'round ' + round + ': ' + r;
  }
  return 'ok';
});
)js", 120);
  EXPECT_EQ(result, "ok");
}

// A 50 MB bytes answer crosses as bytes: an ArrayBuffer equal byte for byte to what the service
// made, and a request body of bytes arrives byte for byte, both as a whole payload and beside
// JSON arguments.
TEST_F(GtkBridgeTest, BytesCrossByteForByte) {
  const json result = run_page(R"js(
run(async () => {
  const out = {};
  const size = 50 * 1000 * 1000;
  out.answer = checkPattern(await invoke('blob', { size, seed: 11 }), size, 11, 1);
  out.empty = checkPattern(await invoke('blob', { size: 0, seed: 0 }), 0, 0, 1);
  const body = new Uint8Array(20 * 1000 * 1000 + 3);
  for (let i = 0; i < body.length; i++) body[i] = (i * 31 + (i >> 11)) & 0xff;
  const want = fnv(body);
  const whole = await invoke('sum', body);
  out.whole = whole.bytes && whole.length === body.length && whole.hash === want;
  const beside = await invoke('sum', { cfg: { data: body.subarray(1), other: 'x' } });
  out.beside = beside.bytes && beside.length === body.length - 1 && beside.hash === fnv(body.subarray(1));
  // Long text comes as its UTF-8 bytes, short text as JSON; both arrive as the same string.
  for (const count of [3, 100000]) {
    const text = await invoke('text', { count });
    out['text' + count] = text === 'Grüße ✓ '.repeat(count);
  }
  const buffer = await invoke('sum', { cfg: { data: new Uint8Array([0, 255, 10, 13]).buffer } });
  out.buffer = buffer.bytes && buffer.length === 4 && buffer.hash === fnv(new Uint8Array([0, 255, 10, 13]));
  return out;
});
)js");
  EXPECT_EQ(result, json({{"answer", "ok"}, {"empty", "ok"}, {"whole", true}, {"beside", true}, {"buffer", true},
                          {"text3", true}, {"text100000", true}}));
  EXPECT_EQ(loads_of("moxel://localhost/__host__/answer/", 100000u * std::string("Grüße ✓ ").size()), 1);
  // The 50 MB came as one response of exactly 50 MB (base64 text would be a third larger), and
  // each body went out as a call over the scheme.
  EXPECT_EQ(loads_of("moxel://localhost/__host__/answer/", 50u * 1000 * 1000), 1);
  EXPECT_EQ(loads_of("moxel://localhost/__host__/answer/", 0), 1);
  int calls = 0;
  for (const auto& load : loads_) calls += load.first == "moxel://localhost/__host__/call";
  EXPECT_EQ(calls, 3);
}

// The peak resident memory of this process (where the host reads bodies) since the last reset.
std::size_t peak_resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
  return 0;
}
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A body must have the length its header announces: the buffer grows with what arrives, so a false
// announcement is refused without holding what it claims. Four calls at once that announce as
// much as may be held (1 GiB here) and send 3 bytes used to zero-fill that much each.
TEST_F(GtkBridgeTest, ABodyMustHaveItsAnnouncedLength) {
  const std::uint64_t limit = shell::held_bytes_limit();
  std::string page = R"js(
run(async () => {
  await invoke('blob', { size: 10, seed: 0 });  // its answer fetch shows the key, for the forged calls below
  const key = window.__leak.key;
  const body = new Uint8Array(300001);
  for (let i = 0; i < body.length; i++) body[i] = (i * 31) & 0xff;
  const send = async (length, bytes) => {
    const headers = { 'X-Host-Key': key, 'X-Host-Call': encodeURIComponent(JSON.stringify({ k: key, c: 'plugin:t|sum' })) };
    if (length !== null) headers['X-Host-Length'] = length;
    const r = await fetch('/__host__/call', { method: 'POST', headers, body: bytes });
    const text = await r.text();
    if (r.headers.get('X-Host-Answer') === 'error') return 'refused: ' + text;
    const sum = JSON.parse(text).v;
    return sum.length === bytes.length && sum.hash === fnv(bytes) ? 'whole' : 'wrong bytes';
  };
  const out = {};
  for (const [name, length] of [['exact', '300001'], ['none', null], ['smaller', '10'], ['larger', '999999'],
                                ['text', '12abc'], ['negative', '-1'], ['empty', ''], ['pastLimit', '1000000000000']])
    out[name] = await send(length, body);
  out.emptyExact = await send('0', new Uint8Array(0));
  out.claimed = [...new Set(await Promise.all([0, 1, 2, 3].map(() => send('__LIMIT__', new Uint8Array(3)))))];
  out.after = await send('300001', body);
  return out;
});
)js";
  page.replace(page.find("__LIMIT__"), 9, std::to_string(limit));
  reset_peak_resident();
  const std::size_t before_kb = peak_resident_kb();
  const json result = run_page(page);
  // The kernel's counters lag a little: a peak read just after the reset may be above the next one.
  const std::size_t after_kb = peak_resident_kb();
  const std::size_t grown_mb = after_kb > before_kb ? (after_kb - before_kb) / 1024 : 0;
  ASSERT_TRUE(result.is_object()) << result.dump();
  const std::string mismatch = "refused: the request body does not have its announced length: ";
  EXPECT_EQ(result["exact"], "whole");
  EXPECT_EQ(result["none"], "whole");
  EXPECT_EQ(result["emptyExact"], "whole");
  EXPECT_EQ(result["after"], "whole");
  EXPECT_EQ(result["smaller"], mismatch + "10 bytes announced, more than 10 sent");
  EXPECT_EQ(result["larger"], mismatch + "999999 bytes announced, 300001 sent");
  for (const char* name : {"text", "negative", "empty"})
    EXPECT_EQ(result[name], "refused: the request body's announced length is not a byte count") << name;
  EXPECT_EQ(result["pastLimit"], "refused: the request body is larger than " + shell::megabytes_text(limit) + " MB");
  EXPECT_EQ(result["claimed"], json::array({mismatch + std::to_string(limit) + " bytes announced, 3 sent"}));
  EXPECT_LT(grown_mb, 256u) << "the window and four refused calls should not hold hundreds of megabytes";
}

// File contents travel as bytes both ways through the real file service and its page module.
TEST_F(GtkBridgeTest, FileBytesTravelThroughTheFileService) {
  const json result = run_page(R"js(
run(async () => {
  const fs = window.__HOST__.fs;
  const data = new Uint8Array(8 * 1000 * 1000 + 1);
  for (let i = 0; i < data.length; i++) data[i] = (i * 13 + (i >> 9)) & 0xff;
  await fs.writeFile('big.bin', data, { baseDir: fs.BaseDirectory.AppLocalData });
  await fs.writeFile('small.bin', [0, 1, 254, 255], { baseDir: fs.BaseDirectory.AppLocalData });
  const text = '{"name": "Grüße ✓"}\n'.repeat(10000);
  await fs.writeTextFile('long.json', text, { baseDir: fs.BaseDirectory.AppLocalData });
  await fs.writeTextFile('short.json', 'ü', { baseDir: fs.BaseDirectory.AppLocalData });
  const textBack = await fs.readTextFile('long.json', { baseDir: fs.BaseDirectory.AppLocalData });
  const shortBack = await fs.readTextFile('short.json', { baseDir: fs.BaseDirectory.AppLocalData });
  const back = await fs.readFile('big.bin', { baseDir: fs.BaseDirectory.AppLocalData });
  const small = await fs.readFile('small.bin', { baseDir: fs.BaseDirectory.AppLocalData });
  return { back: back instanceof Uint8Array && back.length === data.length && fnv(back) === fnv(data),
           small: Array.from(small), text: textBack === text, short: shortBack };
});
)js", 60, true);
  EXPECT_EQ(result, json({{"back", true}, {"small", {0, 1, 254, 255}}, {"text", true}, {"short", "ü"}}));
  std::string line = "{\"name\": \"Grüße ✓\"}\n", long_text;
  for (int i = 0; i < 10000; ++i) long_text += line;
  std::ifstream long_file(paths_.local_data / "long.json", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(long_file)), std::istreambuf_iterator<char>()), long_text);
  std::ifstream file(paths_.local_data / "big.bin", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(written.size(), 8u * 1000 * 1000 + 1);
  bool same = true;
  for (std::size_t i = 0; i < written.size() && same; ++i)
    same = static_cast<std::uint8_t>(written[i]) == static_cast<std::uint8_t>((i * 13 + (i >> 9)) & 0xff);
  EXPECT_TRUE(same);
  EXPECT_EQ(loads_of("moxel://localhost/__host__/answer/", 8u * 1000 * 1000 + 1), 1);
  // The long text went out and came back as bytes, not as JSON text.
  EXPECT_EQ(loads_of("moxel://localhost/__host__/answer/", long_text.size()), 1);
  int calls = 0;
  for (const auto& load : loads_) calls += load.first == "moxel://localhost/__host__/call";
  EXPECT_EQ(calls, 3);
}

// A service that throws while taking a call answers it with an error instead of ending the
// program, whether the call came as a message or with bytes over the scheme.
TEST_F(GtkBridgeTest, AThrowingServiceAnswersWithAnError) {
  const json result = run_page(R"js(
function settle(p) { return p.then((v) => 'answered: ' + JSON.stringify(v), (e) => 'refused: ' + String(e)); }
run(async () => ({
  message: await settle(invoke('throw', {})),
  bytes: await settle(invoke('throw', new Uint8Array([1, 2]))),
  after: (await invoke('value', { n: 5 })).n,
}));
)js");
  EXPECT_EQ(result, json({{"message", "refused: the call failed: the service broke"},
                          {"bytes", "refused: the call failed: the service broke"},
                          {"after", 5}}));
}

// Only our page's bridge script reaches the bridge: a wrong key is refused on every path, a frame
// of another origin gets nothing (no call reaches the service), and answer ids are not guessable.
TEST_F(GtkBridgeTest, RefusesWrongKeysAndOtherFrames) {
  const json result = run_page(R"js(
const wrong = '0'.repeat(64);
const handler = window.webkit.messageHandlers.__moxel_ipc;
function settle(p) { return p.then((v) => 'answered: ' + JSON.stringify(v), (e) => 'refused: ' + (e && e.message !== undefined ? e.message : String(e))); }
async function viaScheme(url, init) {
  try {
    const r = await fetch(url, init);
    return r.headers.get('X-Host-Answer') === 'error' ? 'refused: ' + await r.text() : 'answered: ' + r.status;
  } catch (e) { return 'refused: ' + String(e); }
}
// A frame of an opaque origin (scripts allowed) tries the message handler and both scheme paths,
// knowing a real key and answer URL.
function fromOtherFrame(key, url) {
  return new Promise((resolve) => {
    const source = `<script>(async () => {
      const out = {};
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__moxel_ipc;
      out.message = h ? await h.postMessage({ k: '${key}', c: 'plugin:t|sum', p: '{}' }).then(() => 'answered', (e) => 'refused') : 'no handler';
      out.call = await fetch('moxel://localhost/__host__/call', { method: 'POST', body: new Uint8Array(3),
        headers: { 'X-Host-Key': '${key}', 'X-Host-Call': encodeURIComponent(JSON.stringify({ k: '${key}', c: 'plugin:t|sum' })) } })
        .then((r) => 'answered ' + r.status, () => 'refused');
      out.answer = await fetch('${url}', { headers: { 'X-Host-Key': '${key}' } })
        .then((r) => 'answered ' + r.status, () => 'refused');
      parent.postMessage(out, '*');
    })();</` + `script>`;
    window.addEventListener('message', (e) => resolve(e.data), { once: true });
    const frame = document.createElement('iframe');
    frame.src = 'data:text/html,' + encodeURIComponent(source);
    document.body.appendChild(frame);
  });
}
run(async () => {
  const out = {};
  out.message = await settle(handler.postMessage({ k: wrong, c: 'plugin:t|sum', p: '{}' }));
  out.call = await viaScheme('/__host__/call', { method: 'POST', body: new Uint8Array([1, 2, 3]),
    headers: { 'X-Host-Key': wrong, 'X-Host-Call': encodeURIComponent(JSON.stringify({ k: wrong, c: 'plugin:t|sum' })) } });
  out.noHeader = await viaScheme('/__host__/call', { method: 'POST', body: new Uint8Array([1]) });
  out.answerWrongKey = await viaScheme('/__host__/answer/abc', { headers: { 'X-Host-Key': wrong } });
  out.answerNoKey = await viaScheme('/__host__/answer/abc');
  // The real bridge still works after all that; then its key and answer URL "leak".
  out.real = checkPattern(await invoke('blob', { size: 1000, seed: 1 }), 1000, 1, 1);
  const leak = window.__leak;
  out.leaked = typeof leak.key === 'string' && leak.key.length === 64 && leak.url.startsWith('moxel://localhost/__host__/answer/');
  out.again = await viaScheme(leak.url, { headers: { 'X-Host-Key': leak.key } });
  // A call's key goes in its own header, looked at before the call header, whatever its size.
  out.keyOnlyInCall = await viaScheme('/__host__/call', { method: 'POST', body: new Uint8Array([1]),
    headers: { 'X-Host-Call': encodeURIComponent(JSON.stringify({ k: leak.key, c: 'plugin:t|sum' })) } });
  out.hugeCall = await viaScheme('/__host__/call', { method: 'POST', body: new Uint8Array([1]),
    headers: { 'X-Host-Call': encodeURIComponent(JSON.stringify({ c: 'plugin:t|sum', p: 'x'.repeat(20e6) })) } });
  out.keyNoCall = await viaScheme('/__host__/call', { method: 'POST', body: new Uint8Array([1]), headers: { 'X-Host-Key': leak.key } });
  out.frame = await fromOtherFrame(leak.key, leak.url);
  return out;
});
)js");
  ASSERT_TRUE(result.is_object()) << result.dump();
  EXPECT_EQ(result["message"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["call"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["noHeader"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["keyOnlyInCall"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["hugeCall"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["keyNoCall"], "refused: malformed command message");
  EXPECT_EQ(result["answerWrongKey"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["answerNoKey"], "refused: command refused: invalid invoke key");
  EXPECT_EQ(result["real"], "ok");
  EXPECT_EQ(result["leaked"], true);
  EXPECT_EQ(result["again"], "refused: no such answer") << "an answer URL served twice";
  // With the real key, the other frame's message is let through by the handler (the signal cannot
  // tell frames apart) but its page check holds for scheme requests: Origin "null" is refused.
  EXPECT_EQ(result["frame"]["call"], "refused");
  EXPECT_EQ(result["frame"]["answer"], "refused");
  EXPECT_EQ(sums_, result["frame"]["message"] == "answered" ? 1 : 0) << "a refused call reached the service";
}

// A script message is read key first: one without the right key is refused whatever else it
// holds, a string or a 20 MB key included, and the arguments of one with the key are bounded in
// depth before they are parsed (ten million brackets used to cost seconds and most of a gigabyte).
TEST_F(GtkBridgeTest, ScriptMessagesAreReadKeyFirst) {
  const json result = run_page(R"js(
const handler = window.webkit.messageHandlers.__moxel_ipc;
const settle = (p) => p.then((v) => 'answered: ' + v, (e) => 'refused: ' + (e && e.message !== undefined ? e.message : String(e)));
run(async () => {
  await invoke('blob', { size: 10, seed: 0 });  // its answer fetch shows the key
  const k = window.__leak.key;
  const c = 'plugin:t|value';
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const out = {};
  const cases = {
    text: JSON.stringify({ k, c, p: { n: 1 } }),
    array: [k, c, '{}'],
    noKey: { c, p: '{"n":1}' },
    numberKey: { k: 7, c, p: '{"n":1}' },
    hugeKey: { k: 'x'.repeat(20e6), c, p: '{"n":1}' },
    noCommand: { k, p: '{"n":1}' },
    argsNotText: { k, c, p: { n: 1 } },
    argsNotJson: { k, c, p: '{"n":' },
    deepest: { k, c, p: '{"n":2,"d":' + deep(127) + '}' },
    tooDeep: { k, c, p: deep(129) },
    tenMillionDeep: { k, c, p: deep(1e7) },
    bracketsInText: { k, c, p: JSON.stringify({ n: 3, s: '['.repeat(1000) }) },
    noArgs: { k, c },
  };
  for (const [name, message] of Object.entries(cases)) out[name] = await settle(handler.postMessage(message));
  return out;
});
)js");
  ASSERT_TRUE(result.is_object()) << result.dump();
  const std::string deep = "refused: malformed command message: the arguments nest deeper than 128 levels";
  const std::pair<const char*, std::string> expected[] = {
      {"text", "refused: malformed command message"},
      {"array", "refused: malformed command message"},
      {"noKey", "refused: command refused: invalid invoke key"},
      {"numberKey", "refused: command refused: invalid invoke key"},
      {"hugeKey", "refused: command refused: invalid invoke key"},
      {"noCommand", "refused: malformed command message"},
      {"argsNotText", "refused: malformed command message"},
      {"argsNotJson", "refused: malformed command message"},
      {"deepest", R"(answered: {"v":{"n":2}})"},
      {"tooDeep", deep},
      {"tenMillionDeep", deep},
      {"bracketsInText", R"(answered: {"v":{"n":3}})"},
      {"noArgs", R"(answered: {"v":{"n":0}})"},
  };
  for (const auto& [name, answer] : expected) EXPECT_EQ(result[name], answer) << name;
}

// A navigation of the main frame that is refused leaves the page whole, its answers waiting to be
// fetched included.
TEST_F(GtkBridgeTest, ARefusedNavigationKeepsThePagesAnswers) {
  const json result = run_page(R"js(
run(async () => {
  let release;
  window.__holdAnswers = new Promise((r) => { release = r; });
  const answer = invoke('blob', { size: 100000, seed: 3 });
  await new Promise((r) => setTimeout(r, 300));  // the answer is kept, its fetch held back
  location.href = URL.createObjectURL(new Blob(['<p>elsewhere</p>'], { type: 'text/html' }));
  await new Promise((r) => setTimeout(r, 700));
  window.__holdAnswers = null;
  release();
  return { here: location.protocol, answer: checkPattern(await answer, 100000, 3, 1) };
});
)js");
  EXPECT_EQ(result, json({{"here", "moxel:"}, {"answer", "ok"}}));
}

}  // namespace

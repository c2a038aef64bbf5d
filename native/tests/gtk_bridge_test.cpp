// The command bridge end to end: the real window host, its web view, the injected bridge script and
// a stand-in service, with answers made on worker threads as real services make them. Needs a
// display (skipped without one).
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge.h"
#include "builder.h"
#include "gtk_host.h"
#include "temp_tree.h"

namespace {

using shell::json;

// The byte at `i` of a "blob" answer; the page checks the same rule.
std::uint8_t pattern(std::size_t i, unsigned seed) { return static_cast<std::uint8_t>((i * 7 + seed) & 0xff); }

// Commands of the stand-in service "t":
//   blob {size, seed}  bytes answer of `size` pattern bytes, made on a worker thread
//   value {n}          value answer {n}, made on a worker thread
//   sum  (bytes)       {length, hash} of the bytes the call carried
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
    return c == "blob" || c == "value" || c == "sum" || c == "done";
  }
  void invoke(std::string_view command, shell::Invocation inv) override {
    if (command == "done") {
      result = inv.payload.as_json().value("result", json());
      inv.responder.resolve(nullptr);
      window_->exit(0);
      return;
    }
    if (command == "sum") {
      json out = {{"bytes", inv.payload.is_bytes()}};
      if (inv.payload.is_bytes()) {
        const auto& b = inv.payload.as_bytes();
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
      } else {
        responder.resolve(json{{"n", args.value("n", 0)}});
      }
    });
  }
  json result;

 private:
  shell::WindowControl* window_;
  std::mutex mutex_;
  std::vector<std::thread> workers_;
};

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
  json run_page(const std::string& page_script, int timeout_seconds = 60) {
    const std::string html = "<!doctype html><html><body><script>" + std::string(kPagePrelude) + page_script +
                             "</script></body></html>";
    shell::AppContext context;
    context.app = {"bridge-test", "1.0.0", "org.example.bridgetest", "1"};
    context.window.title = "bridge test";
    context.access = [](std::string_view, std::string_view, bool local) -> shell::AccessVerdict {
      if (local) return std::make_shared<const shell::ResolvedAccess>();
      return std::string("refused");
    };
    context.assets = [html](std::string_view path, shell::Logger&) -> std::variant<shell::ServedResponse, std::string> {
      if (path != "/index.html") return std::string("no such asset");
      return shell::ServedResponse{shell::Bytes(html.begin(), html.end()), "text/html", std::nullopt};
    };
    shell::GtkHost host(context, paths_, shell::ShellOptions{}, main_, log_);
    TestService service(&host);
    const shell::Bridge bridge([&service](std::string_view g) -> shell::Plugin* { return g == "t" ? &service : nullptr; },
                               context.access, [](shell::Invocation) { return false; });
    host.set_page_scripts({});
    host.set_bridge(&bridge);
    const guint timer = g_timeout_add_seconds(
        timeout_seconds, +[](gpointer h) { static_cast<shell::GtkHost*>(h)->exit(124); return G_SOURCE_REMOVE; }, &host);
    const int code = host.run();
    if (code != 124) g_source_remove(timer);
    EXPECT_EQ(code, 0) << "the page did not finish in time";
    host.set_bridge(nullptr);
    return service.result;
  }

  testing_support::TempTree temp_;
  shell::AppPaths paths_;
  const shell::MainThread main_;
  shell::Logger log_;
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

}  // namespace

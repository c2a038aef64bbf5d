// The HTTP service's transfers against servers that hang, trickle, send too much or more than the
// process can hold, next to the file service on the same context.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <utility>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fs/fs_plugin.h"
#include "http/http_plugin.h"
#include "http/transfer_engine.h"
#include "http/url_scope.h"
#include "http_test_server.h"
#include "log_recorder.h"
#include "services_test_context.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shell::Answer;
using testing_support::error_of;
using testing_support::granted;

// Long enough for a loaded machine; the faults these tests show make the wait endless.
constexpr auto kGenerous = 10s;
constexpr int kAppLocalData = 15;

// Starts a call as the bridge makes it; the future gets its one answer, from whichever thread.
std::future<Answer> start(shell::Plugin& plugin, const std::string& command, json args) {
  const std::string key = "plugin:" + plugin.name() + "|" + command;
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  shell::Invocation inv{key, shell::Payload{std::move(args)},
                        shell::Responder([promise](Answer a) { promise->set_value(std::move(a)); }), granted(key)};
  plugin.invoke(command, std::move(inv));
  return answer;
}

bool answered(std::future<Answer>& answer, std::chrono::milliseconds wait = kGenerous) {
  return answer.wait_for(wait) == std::future_status::ready;
}

// Polls `condition` until it holds or the generous wait is over.
bool eventually(const std::function<bool()>& condition) {
  for (auto until = std::chrono::steady_clock::now() + kGenerous; !condition();) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

json get(const std::string& url, json headers = nullptr) {
  return {{"clientConfig",
           {{"method", "GET"}, {"url", url}, {"headers", std::move(headers)}, {"data", nullptr},
            {"maxRedirections", nullptr}, {"connectTimeout", nullptr}, {"proxy", nullptr}}}};
}

// fetch, then fetch_send: the rid and the future head.
struct Sent {
  json rid;
  std::future<Answer> head;
};

Sent send(plugins::HttpPlugin& http, const std::string& url, json headers = nullptr) {
  auto rid = start(http, "fetch", get(url, std::move(headers)));
  if (!answered(rid)) return {};
  const Answer started = rid.get();
  if (started.kind != Answer::Kind::value) return {};
  return {started.value, start(http, "fetch_send", {{"rid", started.value}})};
}

class HttpEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.setup(ctx.context);
    http.setup(ctx.context);
  }

  testing_support::ServiceContext ctx;
  plugins::FsPlugin fs{std::make_shared<plugins::PickedFiles>()};
  plugins::HttpPlugin http;
};

TEST_F(HttpEngineTest, HungTransfersHoldUpNeitherFileCommandsNorOtherRequests) {
  http_test::SilentServer hung;
  constexpr std::size_t kHung = 50;
  std::vector<Sent> sent;
  for (std::size_t i = 0; i < kHung; ++i) {
    sent.push_back(send(http, hung.url("/" + std::to_string(i))));
    ASSERT_TRUE(sent.back().head.valid()) << "fetch " << i << " was not started";
  }
  // Every request reached the server, which will never answer: all fifty are in flight.
  EXPECT_TRUE(eventually([&] { return hung.accepted() == kHung; })) << hung.accepted() << " connections";

  auto write = start(fs, "write_text_file",
                     {{"path", "saved.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppLocalData}}}});
  ASSERT_TRUE(answered(write)) << "the file write waits behind the hung transfers";
  EXPECT_EQ(error_of(write.get()), "");
  // Nor do they hold up another request to a server that answers.
  http_test::LoopbackServer answering([](const http_test::ReceivedRequest&) { return http_test::response(200, "OK"); });
  Sent quick = send(http, answering.url("/quick"));
  ASSERT_TRUE(quick.head.valid());
  ASSERT_TRUE(answered(quick.head)) << "a request to a live server waits behind the hung ones";
  EXPECT_EQ(quick.head.get().value["status"], 200);
  for (auto& s : sent) EXPECT_FALSE(answered(s.head, 0ms)) << "a hung transfer was answered";

  for (auto& s : sent) EXPECT_EQ(start(http, "fetch_cancel", {{"rid", s.rid}}).get().kind, Answer::Kind::value);
  for (auto& s : sent) {
    ASSERT_TRUE(answered(s.head));
    EXPECT_EQ(s.head.get().error, "request cancelled");
  }
  EXPECT_TRUE(eventually([&] { return hung.closed() == kHung; })) << hung.closed() << " connections closed";
}

TEST_F(HttpEngineTest, CancelEndsAPendingAndATricklingTransferAtOnce) {
  http_test::SilentServer hung;
  // No length: the body goes on, a byte every 50 ms, until the client hangs up.
  http_test::StreamingServer trickling("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", "x", 50ms);
  struct Case {
    std::string name;
    std::string url;
    std::function<bool()> under_way;  // the server has the request (and has begun the body)
    std::function<bool()> hung_up;    // the server saw the client close the connection
  };
  const std::vector<Case> cases = {
      {"pending: no answer yet", hung.url("/p"), [&] { return hung.accepted() == 1; },
       [&] { return hung.closed() == 1; }},
      {"trickling: mid-body", trickling.url("/t"), [&] { return trickling.pieces_sent() >= 3; },
       [&] { return trickling.dropped() == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sent s = send(http, c.url);
    ASSERT_TRUE(s.head.valid());
    ASSERT_TRUE(eventually(c.under_way));
    EXPECT_FALSE(answered(s.head, 0ms));

    EXPECT_EQ(start(http, "fetch_cancel", {{"rid", s.rid}}).get().kind, Answer::Kind::value);
    ASSERT_TRUE(answered(s.head));
    EXPECT_EQ(s.head.get().error, "request cancelled");
    EXPECT_TRUE(eventually(c.hung_up)) << "the transfer went on after its cancel";
    auto body = start(http, "fetch_read_body", {{"rid", s.rid}});
    EXPECT_EQ(body.get().error, "no fetch request with id " + s.rid.dump());
  }
}

// A sink that fails its first hand-over, as one that runs out of memory on the way does.
shell::Responder failing_first(std::shared_ptr<std::promise<Answer>> promise) {
  return shell::Responder([promise, failed = std::make_shared<bool>(false)](Answer a) {
    if (!std::exchange(*failed, true)) throw std::bad_alloc();
    promise->set_value(std::move(a));
  });
}

TEST_F(HttpEngineTest, AnAnswerWhoseHandOverThrowsIsAnsweredWithAnErrorAndLogged) {
  // The response comes a little later, so that both commands wait on the engine's hand-over.
  http_test::LoopbackServer slow([](const http_test::ReceivedRequest&) {
    std::this_thread::sleep_for(200ms);
    return http_test::response(200, "OK", {}, "body");
  });
  for (const std::string failing : {"fetch_send", "fetch_read_body"}) {
    SCOPED_TRACE(failing + " fails its hand-over");
    auto rid = start(http, "fetch", get(slow.url("/x")));
    ASSERT_TRUE(answered(rid));
    const json id = rid.get().value;
    std::map<std::string, std::future<Answer>> answers;
    for (const std::string command : {"fetch_send", "fetch_read_body"}) {
      auto promise = std::make_shared<std::promise<Answer>>();
      answers[command] = promise->get_future();
      const std::string key = "plugin:http|" + command;
      auto responder = command == failing ? failing_first(promise)
                                          : shell::Responder([promise](Answer a) { promise->set_value(std::move(a)); });
      http.invoke(command, shell::Invocation{key, shell::Payload{json{{"rid", id}}}, responder, granted(key)});
    }
    for (auto& [command, answer] : answers) ASSERT_TRUE(answered(answer)) << command << " never settled";
    EXPECT_EQ(error_of(answers[failing].get()), shell::kHandOverFailed);
    const std::string other = failing == "fetch_send" ? "fetch_read_body" : "fetch_send";
    EXPECT_EQ(error_of(answers[other].get()), "") << "the other command still gets its answer";
  }
  EXPECT_TRUE(eventually([&] { return ctx.logged.logged_error("std::bad_alloc"); }));
}

TEST(TransferEngine, AnOutcomeThatCannotBeHandedOverIsFollowedByTheShortError) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  http_test::LoopbackServer server([](const http_test::ReceivedRequest&) { return http_test::response(200, "OK"); });
  shell::Logger log;
  const testing_support::LogRecorder logged(log);
  std::vector<std::string> heard;  // engine thread only, until `second` is set
  std::promise<void> second;
  plugins::http::TransferEngine engine(
      [&](std::uint32_t id, plugins::http::TransferResult result) {
        heard.push_back(std::to_string(id) + ": " + (result.ok() ? "a response" : result.error()));
        if (heard.size() == 1) throw std::bad_alloc();  // the first hand-over runs out of memory
        second.set_value();
      },
      log);
  plugins::http::RequestSpec spec;
  spec.method = "GET";
  spec.url = server.url("/");
  auto url = plugins::http::parse_url(spec.url);
  auto target = plugins::http::describe_url(url.get());
  ASSERT_TRUE(target);
  engine.start(7, std::make_unique<plugins::http::Transfer>(std::move(spec), std::move(url), *target,
                                                            granted("plugin:http|fetch"), 1 << 20,
                                                            std::make_shared<std::atomic<bool>>(false)));
  ASSERT_EQ(second.get_future().wait_for(kGenerous), std::future_status::ready) << "nobody heard the request end";
  EXPECT_EQ(heard, (std::vector<std::string>{"7: a response", std::string("7: ") + shell::kHandOverFailed}));
  EXPECT_TRUE(logged.logged_error("handing over the outcome of a request failed"));
}

// `size` zero bytes in zlib format, which is HTTP's "deflate" coding, fed in pieces so the test
// never holds the decoded size itself.
std::string deflated_zeros(std::size_t size) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (std::size_t fed = 0; fed < size;) {
    const std::size_t piece = std::min(zeros.size(), size - fed);
    fed += piece;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = uInt(piece);
    const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

TEST_F(HttpEngineTest, StopsABodyThatGrowsPastTheLimit) {
  constexpr std::size_t kLimit = 1'000'000;
  plugins::HttpPlugin limited{kLimit};
  limited.setup(ctx.context);

  const std::string bomb = deflated_zeros(64u << 20);
  http_test::LoopbackServer sized([&](const http_test::ReceivedRequest& r) {
    if (r.target == "/bomb") return http_test::response(200, "OK", {{"Content-Encoding", "deflate"}}, bomb);
    const std::size_t length = r.target == "/exact" ? kLimit : kLimit + 1;
    return http_test::response(200, "OK", {}, std::string(length, 'b'));
  });
  const std::string chunk(1 << 16, 'c');
  http_test::StreamingServer endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000\r\n" + chunk + "\r\n");

  const std::string stopped = "the response body is larger than 1 MB; the transfer was stopped";
  struct Case {
    std::string name;
    std::string url;
    json headers;
    std::string error;  // "": answered whole
  };
  const std::vector<Case> cases = {
      {"exactly the limit", sized.url("/exact"), nullptr, ""},
      {"one byte more", sized.url("/over"), nullptr, stopped},
      {"an endless chunked body", endless.url("/endless"), nullptr, stopped},
      {"a deflate bomb, counted decoded", sized.url("/bomb"), json::array({{"Accept-Encoding", "deflate"}}), stopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sent s = send(limited, c.url, c.headers);
    ASSERT_TRUE(s.head.valid());
    ASSERT_TRUE(answered(s.head)) << "the transfer was not stopped";
    const Answer head = s.head.get();
    EXPECT_EQ(error_of(head), c.error);
    if (!c.error.empty()) continue;
    auto body = start(limited, "fetch_read_body", {{"rid", s.rid}});
    ASSERT_TRUE(answered(body));
    EXPECT_EQ(body.get().bytes.size(), kLimit);
  }
  EXPECT_TRUE(eventually([&] { return endless.dropped() == 1; })) << "the endless body was not hung up on";
}

// The bytes this process has mapped now.
std::uint64_t address_space_in_use() {
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

struct ChildEnd {
  int status = 0;      // as waitpid gives it
  std::string report;  // what the child wrote before it exited
};

// Runs `body` in a child process: what it returned and how the child ended. A crash in the child
// shows as its signal instead of taking the test program down.
ChildEnd run_in_child(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return {-1, "no pipe"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const std::string report = body();
    ::write(channel[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  ChildEnd end;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) end.report.append(buffer, std::size_t(n));
  ::close(channel[0]);
  ::waitpid(pid, &end.status, 0);
  return end;
}

TEST(HttpMemoryLimit, ABodyTooLargeToHoldIsAnErrorAndTheProcessLivesOn) {
  constexpr std::uint64_t kHeadroom = 256u << 20;
  const std::string megabyte(1 << 20, 'm');
  // Bodies that never end: the child runs out of address space long before the 1 GiB body limit.
  http_test::StreamingServer unsized("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", megabyte);
  http_test::StreamingServer announced("HTTP/1.1 200 OK\r\nContent-Length: 900000000\r\n\r\n", megabyte);
  http_test::LoopbackServer small([](const http_test::ReceivedRequest&) { return http_test::response(200, "OK", {}, "small"); });
  struct Case {
    std::string name;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"no length: the buffer grows until an allocation fails", unsized.url("/grow")},
      {"a length larger than what is left", announced.url("/length")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildEnd end = run_in_child([&] {
      testing_support::ServiceContext ctx;
      plugins::HttpPlugin http{std::uint64_t(1) << 30};
      http.setup(ctx.context);
      const rlim_t cap = rlim_t(address_space_in_use() + kHeadroom);
      const rlimit limit{cap, cap};  // from here on, allocations past the headroom fail
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");

      Sent big = send(http, c.url);
      if (!big.head.valid()) return std::string("not started");
      if (!answered(big.head, 30s)) return std::string("no answer");
      const std::string report = big.head.get().error;
      // The service still works after the failure.
      Sent after = send(http, small.url("/after"));
      if (!after.head.valid() || !answered(after.head)) return report + " | no answer after";
      auto body = start(http, "fetch_read_body", {{"rid", after.rid}});
      if (!answered(body)) return report + " | no body after";
      const Answer got = body.get();
      return report + " | " + std::string(got.bytes.begin(), got.bytes.end());
    });
    ASSERT_TRUE(WIFEXITED(end.status)) << "the child died of signal " << WTERMSIG(end.status);
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(end.report, "the response is too large to hold in memory | small");
  }
}

}  // namespace

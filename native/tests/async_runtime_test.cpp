// The worker pool: a task that throws costs that task only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "async_runtime.h"
#include "log_recorder.h"

namespace {

using namespace std::chrono_literals;

TEST(AsyncRuntime, ATaskThatThrowsIsReportedLoggedAndTheWorkerGoesOn) {
  shell::Logger log;
  const testing_support::LogRecorder logged(log);
  shell::AsyncRuntime runtime{log, 1};  // one worker: a worker lost to an exception would stop everything
  struct Case {
    std::string name;
    std::function<void()> task;
    std::string heard;
  };
  const std::vector<Case> cases = {
      {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
      {"an error with a text", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
      {"something that is no exception", [] { throw 42; }, "the task failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<std::string> heard;
    auto what = heard.get_future();
    runtime.spawn(c.task, [&heard](const std::string& w) { heard.set_value(w); });
    ASSERT_EQ(what.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(what.get(), c.heard);
    EXPECT_TRUE(logged.logged_error("a task on the worker pool failed: " + c.heard));
  }

  // Without anyone to tell, and with a teller that throws itself, the next task still runs.
  runtime.spawn([] { throw std::bad_alloc(); });
  runtime.spawn([] { throw std::bad_alloc(); }, [](const std::string&) { throw std::runtime_error("again"); });
  std::promise<void> ran;
  auto done = ran.get_future();
  runtime.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(logged.logged_error("telling the caller of a failed task failed: again"));
}

}  // namespace

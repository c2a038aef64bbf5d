#include "async_runtime.h"

#include <exception>
#include <new>
#include <string_view>

#include "caught_failure.h"

namespace shell {

namespace {
constexpr std::string_view kLogTarget = "worker pool";
}  // namespace

AsyncRuntime::AsyncRuntime(Logger& log, unsigned workers) : log_(log) {
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void AsyncRuntime::spawn(std::function<void()> task, Failure on_failure) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(task), std::move(on_failure)});
  }
  wake_.notify_one();
}

void AsyncRuntime::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    run(job);
  }
}

// An exception leaving a thread's function ends the whole program, so none may: a task that runs
// out of memory on one large file must cost that one call, not every open tab.
void AsyncRuntime::run(Job& job) noexcept {
  std::string what;
  try {
    job.task();
    return;
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (const std::exception& e) {
    try {
      what = e.what();
    } catch (...) {  // the copy of the text did not fit; what the task threw is logged below
      what = "out of memory";
    }
  } catch (...) {
    what = "the task failed";
  }
  log_failure(log_, kLogTarget, "a task on the worker pool failed", what);
  if (!job.on_failure) return;
  try {
    job.on_failure(what);
  } catch (...) {
    // Its call has had the short hand-over error from the responder, if it got as far as answering.
    log_caught(log_, kLogTarget, "telling the caller of a failed task failed");
  }
}

}  // namespace shell

#include "async_runtime.h"

#include <exception>
#include <new>

namespace shell {

AsyncRuntime::AsyncRuntime(unsigned workers) {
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
    } catch (...) {
      what = "out of memory";
    }
  } catch (...) {
    what = "the task failed";
  }
  if (!job.on_failure) return;
  try {
    job.on_failure(what);
  } catch (...) {
    // Nothing is left to tell; the worker carries on with the next task.
  }
}

}  // namespace shell

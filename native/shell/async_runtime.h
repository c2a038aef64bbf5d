// A pool of worker threads for blocking work (file I/O and the like). Results go back to the page
// through MainThread. Network transfers do not belong here: a stuck peer would hold a worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logger.h"

namespace shell {

class AsyncRuntime {
 public:
  // Told what a task threw: "out of memory" for std::bad_alloc, the exception's text otherwise.
  using Failure = std::function<void(const std::string& what)>;

  // What a task throws, and what its on_failure throws in turn, is logged to `log`.
  explicit AsyncRuntime(Logger& log, unsigned workers = 8);
  ~AsyncRuntime();  // finishes queued tasks, then joins
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs `task` on a worker. A task that throws does not end the program and the worker goes on;
  // `on_failure` hears what was thrown, so that the caller waiting on the task can still be answered.
  void spawn(std::function<void()> task, Failure on_failure = {});

 private:
  struct Job {
    std::function<void()> task;
    Failure on_failure;
  };

  void work();
  void run(Job& job) noexcept;

  Logger& log_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shell

// Worker threads on which services run their blocking work (HTTP transfers, file I/O).
// Results go back to the page through MainThread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned workers = 8);
  ~AsyncRuntime();  // finishes queued tasks, then joins
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shell

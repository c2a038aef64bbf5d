// The one place where work crosses from a worker thread to the main thread (the GLib main context,
// which also runs GTK and WebKit). Every GTK/WebKit call and every answer to the page goes through it.
#pragma once

#include <functional>
#include <thread>

namespace shell {

class MainThread {
 public:
  // Must be constructed on the thread that runs the default GLib main context.
  MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == id_; }
  // Queues `task` to run on the main thread, in posting order. Safe from any thread.
  void post(std::function<void()> task) const;
  // Runs `task` now when already on the main thread, otherwise queues it.
  void run_or_post(std::function<void()> task) const;

 private:
  std::thread::id id_;
};

}  // namespace shell

// The one place where work crosses from a worker thread to the main thread (the GLib main context,
// which also runs GTK and WebKit). Every GTK/WebKit call and every answer to the page goes through it.
#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace shell {

// A handle: copies post to the same main thread within the same scope, so a task or a callback
// keeps a copy and never a reference to an object that may go before it runs.
class MainThread {
 public:
  // Must be constructed on the thread that runs the default GLib main context.
  MainThread();

  bool is_current() const { return std::this_thread::get_id() == id_; }
  // Queues `task` to run on the main thread, in posting order. Safe from any thread. What the task
  // throws is caught there and written to standard error; the loop runs on.
  void post(std::function<void()> task) const;
  // Runs `task` now when already on the main thread, otherwise queues it.
  void run_or_post(std::function<void()> task) const;

  // A handle for the work of one owner: its tasks run while this handle's scope and the new one
  // are both open. The owner closes it before it goes.
  MainThread scope() const;
  // Main thread only. Ends this scope: its tasks that have not run yet, and those posted later,
  // never run (they are destroyed unrun), and neither do those of the scopes made from it. So a
  // task that captured its owner and arrives after the owner is gone does nothing.
  void close() const;
  // Main thread only: whether this scope's tasks still run. For callbacks that GLib calls on the
  // main thread itself, on behalf of an owner, without passing here.
  bool is_open() const;

 private:
  struct Scope {
    std::shared_ptr<const Scope> parent;
    bool open = true;  // main thread only
  };
  static bool open(const Scope& scope);

  std::thread::id id_;
  std::shared_ptr<Scope> scope_;
};

}  // namespace shell

#include "main_thread.h"

#include <cstdio>

#include <glib.h>

#include "caught_failure.h"

namespace shell {

MainThread::MainThread() : id_(std::this_thread::get_id()), scope_(std::make_shared<Scope>()) {}

bool MainThread::open(const Scope& scope) {
  for (const Scope* s = &scope; s; s = s->parent.get())
    if (!s->open) return false;
  return true;
}

void MainThread::post(std::function<void()> task) const {
  struct Posted {
    std::shared_ptr<const Scope> scope;
    std::function<void()> task;
  };
  auto* boxed = new Posted{scope_, std::move(task)};  // owned by the idle source until it runs
  // Always queued on the default context: invoking it directly would run the task on the calling
  // thread whenever that thread can acquire the context (between two loop iterations).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<Posted*>(data);
        if (!open(*posted->scope)) return G_SOURCE_REMOVE;
        try {
          posted->task();
        } catch (...) {
          // Unwound into GLib's loop, it would end the program. The handle reaches no log; standard
          // error is where a failure the log cannot take goes too.
          std::fprintf(stderr, "[main thread][ERROR] a posted task failed: %s\n", caught_text());
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<Posted*>(data); });
}

void MainThread::run_or_post(std::function<void()> task) const {
  if (!is_current()) return post(std::move(task));
  if (is_open()) task();
}

MainThread MainThread::scope() const {
  MainThread child(*this);
  child.scope_ = std::make_shared<Scope>(Scope{scope_, true});
  return child;
}

void MainThread::close() const { scope_->open = false; }

bool MainThread::is_open() const { return open(*scope_); }

}  // namespace shell

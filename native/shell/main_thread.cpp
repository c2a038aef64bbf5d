#include "main_thread.h"

#include <memory>

#include <glib.h>

namespace shell {

MainThread::MainThread() : id_(std::this_thread::get_id()) {}

void MainThread::post(std::function<void()> task) const {
  auto* boxed = new std::function<void()>(std::move(task));  // owned by the idle source until it runs
  // Always queued on the default context: invoking it directly would run the task on the calling
  // thread whenever that thread can acquire the context (between two loop iterations).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void MainThread::run_or_post(std::function<void()> task) const {
  if (is_current()) {
    task();
  } else {
    post(std::move(task));
  }
}

}  // namespace shell

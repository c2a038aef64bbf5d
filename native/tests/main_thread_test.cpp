// Posting to the main thread queues the task on the default main context; it never runs on the
// posting thread, even when that thread could take the context (the loop is between iterations).
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>
#include <vector>

#include "main_thread.h"

namespace {

void run_pending() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThread, PostedTasksRunOnTheMainThreadInPostingOrder) {
  const shell::MainThread main;
  std::vector<std::pair<int, std::thread::id>> ran;

  // From the main thread, outside any loop iteration: queued, not run at once.
  main.post([&] { ran.emplace_back(0, std::this_thread::get_id()); });
  EXPECT_TRUE(ran.empty());

  // From a worker while no one holds the default context.
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) main.post([&ran, i] { ran.emplace_back(i, std::this_thread::get_id()); });
  });
  worker.join();
  EXPECT_TRUE(ran.size() <= 1u) << "a task ran on the posting thread";
  run_pending();

  ASSERT_EQ(ran.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ran[i].first, i);
    EXPECT_EQ(ran[i].second, std::this_thread::get_id()) << "task " << i;
  }
}

}  // namespace

// Posting to the main thread queues the task on the default main context; it never runs on the
// posting thread, even when that thread could take the context (the loop is between iterations).
#include <gtest/gtest.h>

#include <glib.h>

#include <memory>
#include <stdexcept>
#include <string>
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

// An owner that goes while tasks posted for it are still queued, as answers from workers are when
// the loop ends: none of them runs after it, nor any posted later, on a loop that runs on; the
// tasks of other scopes still do.
TEST(MainThread, TasksPostedForAnOwnerThatIsGoneNeverRun) {
  const shell::MainThread main;
  std::vector<std::string> ran;
  struct Owner {
    std::vector<std::string>& ran;
  };
  auto owner = std::make_unique<Owner>(Owner{ran});
  const shell::MainThread owners = main.scope();
  const shell::MainThread nested = owners.scope();

  std::thread early([&, o = owner.get()] {
    owners.post([o] { o->ran.push_back("owner's"); });
    nested.post([o] { o->ran.push_back("nested"); });
    main.post([&ran] { ran.push_back("outside"); });
  });
  early.join();
  owners.close();
  owner.reset();
  std::thread late([&] { owners.post([&ran] { ran.push_back("posted after the close"); }); });
  late.join();
  owners.run_or_post([&ran] { ran.push_back("run on the main thread after the close"); });
  EXPECT_FALSE(owners.is_open());
  EXPECT_FALSE(nested.is_open());
  EXPECT_TRUE(main.is_open());

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  main.post([loop] { g_main_loop_quit(loop); });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(ran, std::vector<std::string>{"outside"});
}

// A task that throws (out of memory handing an answer over) must not unwind into GLib's loop,
// which ends the program: the loop goes on with the next task.
TEST(MainThread, ATaskThatThrowsLeavesTheLoopRunning) {
  const shell::MainThread main;
  std::vector<std::string> ran;
  std::thread worker([&] {
    main.post([] { throw std::runtime_error("out of memory"); });
    main.post([&ran] { ran.push_back("next"); });
  });
  worker.join();
  EXPECT_NO_THROW(run_pending());
  EXPECT_EQ(ran, std::vector<std::string>{"next"});
}

}  // namespace

// The list of the files chosen in the open dialog: kept for the next run by a worker, never on the
// caller's thread, and never through a link put in place of the store or its directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "picked_files.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

class RecordingSink : public shell::LogSink {
 public:
  void write(const shell::LogRecord& record) override {
    std::lock_guard lock(mutex_);
    lines_ += record.message + "\n";
  }
  std::string lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::string lines_;
};

struct Fixture {
  testing_support::TempTree tree;
  shell::Logger log;
  RecordingSink* sink = nullptr;
  const fs::path state = tree.root() / "state";
  const fs::path store = state / "picked-files";
  const fs::path chosen = tree.root() / "body.bin";

  Fixture() {
    auto owned = std::make_unique<RecordingSink>();
    sink = owned.get();
    std::vector<std::unique_ptr<shell::LogSink>> sinks;
    sinks.push_back(std::move(owned));
    log.set_sinks(std::move(sinks));
    std::ofstream(chosen) << "x";
  }
};

void persist_and_wait(plugins::PickedFiles& picked) {
  std::promise<void> kept;
  picked.persist([&kept] { kept.set_value(); });
  kept.get_future().wait();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// With the only worker held, adding and asking to keep return at once and the choice counts in
// this run; the store is written when a worker is free, by that worker.
TEST(PickedFiles, TheStoreIsWrittenByAWorkerNotTheCaller) {
  Fixture f;
  shell::AsyncRuntime runtime(f.log, 1);
  std::promise<void> release;
  runtime.spawn([held = release.get_future().share()] { held.wait(); });
  plugins::PickedFiles picked;
  picked.keep_in(f.store, f.log, runtime);

  picked.add(f.chosen);
  std::promise<std::thread::id> kept_by;
  picked.persist([&kept_by] { kept_by.set_value(std::this_thread::get_id()); });
  EXPECT_TRUE(picked.contains(f.chosen));
  EXPECT_FALSE(fs::exists(f.store)) << "written before the worker was free";

  release.set_value();
  EXPECT_NE(kept_by.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(slurp(f.store), f.chosen.string() + std::string(1, '\0'));
  EXPECT_EQ(mode_of(f.store), 0600u);

  plugins::PickedFiles next;
  next.keep_in(f.store, f.log, runtime);
  EXPECT_TRUE(next.contains(f.chosen));
}

// Later additions asked to be kept one after another: whatever order the workers take them in,
// the store ends with the last list.
TEST(PickedFiles, WritesNeverOvertakeEachOther) {
  Fixture f;
  shell::AsyncRuntime runtime(f.log, 4);
  plugins::PickedFiles picked;
  picked.keep_in(f.store, f.log, runtime);
  std::vector<std::promise<void>> kept(20);
  for (int i = 0; i < 20; ++i) {
    picked.add(f.tree.root() / ("f" + std::to_string(i)));
    picked.persist([&kept, i] { kept[i].set_value(); });
  }
  for (auto& k : kept) k.get_future().wait();
  plugins::PickedFiles next;
  next.keep_in(f.store, f.log, runtime);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(next.contains(f.tree.root() / ("f" + std::to_string(i)))) << i;
}

// A link in place of the store, or of its directory, is neither read (what it points at does not
// become readable) nor written through (its target keeps its bytes and its mode); the choices of
// the run still count, and the log says why they are not kept.
TEST(PickedFiles, ALinkedStoreOrDirectoryIsNeitherReadNorWritten) {
  for (const bool link_the_directory : {false, true}) {
    Fixture f;
    shell::AsyncRuntime runtime(f.log, 1);
    const fs::path elsewhere = f.tree.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms(0755));
    const fs::path secret = f.tree.root() / "secret";
    std::ofstream(secret) << "s";
    const std::string planted = secret.string() + std::string(1, '\0');
    std::ofstream(elsewhere / "picked-files", std::ios::binary) << planted;
    fs::permissions(elsewhere / "picked-files", fs::perms(0644));
    if (link_the_directory) {
      fs::create_directory_symlink(elsewhere, f.state);
    } else {
      fs::create_directories(f.state);
      fs::create_symlink(elsewhere / "picked-files", f.store);
    }
    const fs::path link = link_the_directory ? f.state : f.store;

    plugins::PickedFiles picked;
    picked.keep_in(f.store, f.log, runtime);
    EXPECT_FALSE(picked.contains(secret)) << link_the_directory;
    picked.add(f.chosen);
    persist_and_wait(picked);

    EXPECT_TRUE(picked.contains(f.chosen));
    EXPECT_TRUE(fs::is_symlink(link)) << link_the_directory;
    EXPECT_EQ(slurp(elsewhere / "picked-files"), planted) << link_the_directory;
    EXPECT_EQ(mode_of(elsewhere / "picked-files"), 0644u) << link_the_directory;
    EXPECT_EQ(mode_of(elsewhere), 0755u) << link_the_directory;
    const std::string refused = link.string() + " is a symbolic link, which is not followed";
    EXPECT_NE(f.sink->lines().find("the list of chosen files is not used: " + refused), std::string::npos)
        << f.sink->lines();
    EXPECT_NE(f.sink->lines().find("the chosen file is readable in this run only: " + refused), std::string::npos)
        << f.sink->lines();
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "fs/file_io.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

// Names as the atomic write leaves them, and neighbours that only look alike: a user's dot files
// among them.
TEST(StaleTemporaries, OnlyOurOldTemporariesGo) {
  testing_support::TempTree tree;
  const fs::path dir = tree.root();
  const auto started = std::chrono::system_clock::now();
  auto file = [&](const std::string& name, bool old) {
    std::ofstream(dir / name) << "x";
    if (old) fs::last_write_time(dir / name, fs::last_write_time(dir / name) - std::chrono::hours(1));
  };
  const struct { const char* name; bool old; bool removed; } cases[] = {
      {".tmp_1.json.moxel-save-aB3xYz09QwEr", true, true},
      {".opened_tabs.json.moxel-save-000000000000", true, true},
      {".r.json.moxel-save-aB3xYz09QwEr", false, false},  // changed after the start: a write going on now
      {".r.json.moxel-save-aB3xYz09QwE", true, false},    // eleven characters
      {".r.json.moxel-save-aB3xYz0-QwEr", true, false},   // not letters or digits
      {"r.json.moxel-save-aB3xYz09QwEr", true, false},    // no leading dot
      {"..moxel-save-aB3xYz09QwEr", true, false},         // no name
      {".r.json.moxel-savE-aB3xYz09QwEr", true, false},   // another mark
      // A user's own files, and the temporaries of earlier versions, which are named alike.
      {".notes.backup", true, false},
      {".env.local1", true, false},
      {".tmp_1.json.aB3xYz", true, false},
      {".keep.json", true, false},
      {"tmp_1.json", true, false},
  };
  for (const auto& c : cases) file(c.name, c.old);
  fs::create_directory(dir / ".folder.moxel-save-aB3xYz09QwEr");
  fs::create_symlink(dir / "tmp_1.json", dir / ".link.moxel-save-aB3xYz09QwEr");
  fs::create_directory(dir / "sub");
  file("sub/.tmp_2.json.moxel-save-aB3xYz09QwEr", true);

  EXPECT_EQ(plugins::remove_stale_temporaries(dir, started), 2u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".folder.moxel-save-aB3xYz09QwEr"));
  EXPECT_TRUE(fs::is_symlink(dir / ".link.moxel-save-aB3xYz09QwEr"));
  EXPECT_TRUE(fs::exists(dir / "sub/.tmp_2.json.moxel-save-aB3xYz09QwEr")) << "only the directory itself is cleaned";
  EXPECT_EQ(plugins::remove_stale_temporaries(dir / "missing", started), 0u);
}

}  // namespace

// A save of a file whose name is as long as a name may be still finds room for its temporary, and
// leaves nothing behind.
TEST(StaleTemporaries, TheLongestNameStillSaves) {
  testing_support::TempTree tree;
  const fs::path target = tree.root() / std::string(255, 'n');
  const shell::Bytes data{'{', '}'};
  ASSERT_TRUE(plugins::file_io::write_file(target, target.filename(), data, {}).ok());
  EXPECT_EQ(fs::file_size(target), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.root()), fs::directory_iterator()), 1);
}

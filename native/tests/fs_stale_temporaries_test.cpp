#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "fs/file_io.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

// Names as the atomic write leaves them, and neighbours that only look alike.
TEST(StaleTemporaries, OnlyOurOldTemporariesGo) {
  testing_support::TempTree tree;
  const fs::path dir = tree.root();
  const auto started = std::chrono::system_clock::now();
  auto file = [&](const std::string& name, bool old) {
    std::ofstream(dir / name) << "x";
    if (old) fs::last_write_time(dir / name, fs::last_write_time(dir / name) - std::chrono::hours(1));
  };
  const struct { const char* name; bool old; bool removed; } cases[] = {
      {".tmp_1.json.aB3xYz", true, true},
      {".opened_tabs.json.000000", true, true},
      {".r.json.aB3xYz", false, false},   // changed after the start: a write going on now
      {".r.json.aB3xY", true, false},     // five characters
      {".r.json.aB3-Yz", true, false},    // not letters or digits
      {"r.json.aB3xYz", true, false},     // no leading dot
      {"..aB3xYz", true, false},          // no name
      {".keep.json", true, false},
      {"tmp_1.json", true, false},
  };
  for (const auto& c : cases) file(c.name, c.old);
  fs::create_directory(dir / ".folder.aB3xYz");
  fs::create_symlink(dir / "tmp_1.json", dir / ".link.aB3xYz");
  fs::create_directory(dir / "sub");
  file("sub/.tmp_2.json.aB3xYz", true);

  EXPECT_EQ(plugins::remove_stale_temporaries(dir, started), 2u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".folder.aB3xYz"));
  EXPECT_TRUE(fs::is_symlink(dir / ".link.aB3xYz"));
  EXPECT_TRUE(fs::exists(dir / "sub/.tmp_2.json.aB3xYz")) << "only the directory itself is cleaned";
  EXPECT_EQ(plugins::remove_stale_temporaries(dir / "missing", started), 0u);
}

}  // namespace

// Reading the front-end directory: walk order, keys, every regular file taken.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "asset_walk.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

TEST(AssetWalk, OrdersNamesByUpperCaseFolding) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"code_editors.js", "lib", true},     {"lib", "main.js", true},        {"B.js", "a.js", false},
      {"a.js", "B.js", true},               {"js-beautify", "jshint@2.13.2.js", true},
      {"_x", "a", false},                   // '_' folds above the letters: "_" > "A"
      {"A", "a", true},                     {"a", "A", false},               {"ab", "abc", true},
  };
  // Names compare by their upper-case form, so "a.js" precedes "B.js". Folding to lower case would
  // instead put "_" (0x5F) before "a" (0x61). Names that fold alike are decided by their bytes,
  // which puts "A" before "a".
  for (const Case& c : cases) EXPECT_EQ(assetgen::walk_order_less(c.a, c.b), c.less) << c.a << " vs " << c.b;
}

TEST(AssetWalk, ReadsEveryFileInWalkOrder) {
  const testing_support::TempTree tree;
  const fs::path& dir = tree.root();
  const char* files[] = {"main.js", "Code.js", "lib/z.js", "lib/A b.css", "lib/sub/index.html", "a.test.js",
                         "lib/x.test.mjs", ".hidden", ".git/config", "icons.png"};
  for (const char* name : files) {
    fs::create_directories((dir / name).parent_path());
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the walk reads it.
    std::ofstream(dir / name, std::ios::binary) << "content of " << name;
  }
  fs::create_directories(dir / "empty");
  // Opening a pipe for reading waits for a writer, so a walk that tried it would hang here.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // not a regular file: never opened

  std::vector<std::string> keys;
  for (const assetgen::SourceFile& f : assetgen::read_front_end(dir)) {
    keys.push_back(f.key);
    // The key is the path below the root with a leading "/", which substr(1) removes: "/lib/z.js"
    // holds "content of lib/z.js".
    EXPECT_EQ(f.bytes, "content of " + f.key.substr(1));
  }
  // Hidden files and directories and test-named scripts are files like any other.
  EXPECT_EQ(keys, (std::vector<std::string>{"/.git/config", "/.hidden", "/a.test.js", "/Code.js", "/icons.png",
                                            "/lib/A b.css", "/lib/sub/index.html", "/lib/x.test.mjs", "/lib/z.js",
                                            "/main.js"}));
}

TEST(AssetWalk, MissingDirectoryIsAnError) {
  // A wrong path must not pass for an empty front end. Exceptions derived from runtime_error, such
  // as filesystem_error, satisfy the check too.
  EXPECT_THROW(assetgen::read_front_end("/nonexistent/moxel/src"), std::runtime_error);
}

}  // namespace

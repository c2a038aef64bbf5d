// The table compiled into the program holds the front-end directory as it is on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "asset_provider.h"
#include "asset_walk.h"

namespace {

TEST(EmbeddedAssets, HoldsEveryFrontEndFile) {
  const char* source_dir = std::getenv("MOXEL_SOURCE_DIR");
  if (!source_dir) GTEST_SKIP() << "MOXEL_SOURCE_DIR is not set";
  const auto files = assetgen::read_front_end(std::filesystem::path(source_dir) / "src");
  const shell::AssetProvider assets = shell::embedded_assets();

  EXPECT_EQ(assets.iterate().size(), files.size());
  for (const assetgen::SourceFile& file : files) {
    SCOPED_TRACE(file.key);
    const auto got = assets.get(file.key);
    ASSERT_TRUE(got);
    // Pages are stored prepared; everything else byte for byte.
    if (!file.key.ends_with(".html")) {
      EXPECT_TRUE(std::string(got->begin(), got->end()) == file.bytes);
    }
  }
  EXPECT_TRUE(assets.get("/index.html"));
  EXPECT_FALSE(assets.get(""));
  EXPECT_FALSE(assets.get("/"));
}

}  // namespace

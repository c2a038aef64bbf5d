// The provider over a table built in memory: decoding on get, slot order, the page hash lists.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "asset_provider.h"
#include "asset_table.h"
#include "brotli_encode.h"
#include "csp_digest.h"

namespace {

// Copies by iterator range, so zero bytes inside a file survive the conversion.
std::string text_of(const shell::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Tests refer to entries 0 and 4 by index, so new files belong at the end. The image is given an
// explicit length of 10 because it ends in two zero bytes, at which a plain literal would be cut.
// The empty script tells an empty file from an absent one.
const std::vector<assetgen::SourceFile> kFiles = {
    {"/a.js", "console.log('a');\n"},
    {"/index.html", "<!DOCTYPE html><html><head></head><body><script>x()</script><script src=\"a.js\"></script></body></html>"},
    {"/lib/b.js", ""},
    {"/empty.html", "<p>no scripts</p>"},
    {"/img.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
};

TEST(AssetProvider, GetDecodesEachFileAndMissesAbsentKeys) {
  const auto table = assetgen::AssetTable::build(kFiles, 1);
  const shell::AssetProvider assets = table->provider();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/a.js", kFiles[0].bytes},
      {"/lib/b.js", ""},
      {"/img.png", kFiles[4].bytes},
      {"/A.js", std::nullopt},  // keys compare byte for byte
      {"/a.js/", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/lib", std::nullopt},
  };
  for (const auto& [key, expected] : cases) {
    SCOPED_TRACE(key);
    const auto got = assets.get(key);
    // Presence is compared before content: /lib/b.js must be found and be empty, while /lib must
    // not be found at all.
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (got) {
      EXPECT_EQ(text_of(*got), *expected);
    }
  }
  // Pages are stored prepared, that is serialised anew.
  EXPECT_EQ(text_of(*assets.get("/empty.html")), "<html><head></head><body><p>no scripts</p></body></html>");
}

TEST(AssetProvider, IterateGivesEveryCompressedStreamInSlotOrder) {
  const auto table = assetgen::AssetTable::build(kFiles, 1);
  const auto all = table->provider().iterate();
  ASSERT_EQ(all.size(), kFiles.size());
  for (std::size_t slot = 0; slot < all.size(); ++slot) {
    EXPECT_EQ(all[slot].first, table->assets()[slot].key);
    // The streams come out still compressed. The check is on the optional and not on its content,
    // so the empty script passes too.
    EXPECT_TRUE(shell::brotli_decode(all[slot].second)) << all[slot].first;
  }
}

TEST(AssetProvider, PageHashesAreTheGlobalsThenThePagesOwn) {
  const auto table = assetgen::AssetTable::build(kFiles, 1);
  const shell::AssetProvider assets = table->provider();
  const std::string a = assetgen::sha256_source(kFiles[0].bytes), b = assetgen::sha256_source("");
  const std::string x = assetgen::sha256_source("x()");
  // The globals are the hashes of the script files, a.js before b.js. The start page adds its
  // inline x() and then b again: a script element with a src has empty text, which hashes like the
  // empty b.js. Repeats are therefore kept. A key that is no page, or does not exist, gets the
  // globals alone.
  const std::map<std::string, std::vector<std::string>> cases = {
      {"/index.html", {a, b, x, b}},
      {"/empty.html", {a, b}},
      {"/a.js", {a, b}},
      {"/missing.html", {a, b}},
  };
  for (const auto& [key, expected] : cases) {
    SCOPED_TRACE(key);
    std::vector<std::string> got;
    for (const shell::CspHash& h : assets.page_hashes(key)) {
      EXPECT_EQ(h.kind, shell::CspHash::Kind::script);
      got.emplace_back(h.source);
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(AssetProvider, DamagedStreamsGiveNothing) {
  const std::string good = assetgen::brotli_encode("hello", 5);
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", "not brotli at all"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"bytes after the stream", good + "x"},
      {"empty", ""},
  };
  // An empty stream counts as damaged as well. It differs from an empty file, whose stream has
  // content and decodes to nothing.
  for (const auto& [name, stream] : cases) {
    SCOPED_TRACE(name);
    const shell::Displacement pairs[] = {{0, 0}};
    const shell::AssetEntry entries[] = {{"/x", stream}};
    const shell::AssetProvider assets({shell::kAssetHashKey, pairs, entries, {}, shell::kAssetHashKey, {}, {}});
    EXPECT_FALSE(assets.get("/x"));
  }
  // The counterpart to the loop: the same one-entry table with an intact stream gives the text
  // back, which shows that the failures above come from the streams and not from a missed lookup.
  const shell::Displacement pairs[] = {{0, 0}};
  const shell::AssetEntry entries[] = {{"/x", good}};
  const shell::AssetProvider assets({shell::kAssetHashKey, pairs, entries, {}, shell::kAssetHashKey, {}, {}});
  EXPECT_EQ(text_of(*assets.get("/x")), "hello");
}

TEST(AssetProvider, LargeFileRoundTrips) {
  std::string big;
  for (int i = 0; big.size() < 3'000'000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  const auto table = assetgen::AssetTable::build({{"/big.js", big}}, 1);
  const auto got = table->provider().get("/big.js");
  ASSERT_TRUE(got);
  // Compares the full text of at least 3,000,000 bytes, so output that stops early or is joined
  // wrongly between chunks would show, which the short files cannot reveal.
  EXPECT_EQ(text_of(*got), big);
}

}  // namespace

// Perfect-hash generation: every key found where the generator put it, the displacement rules held.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "asset_table.h"
#include "phf.h"

namespace {

std::vector<std::string> random_keys(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(1, 40), byte(0x20, 0x7e);
  std::set<std::string> keys;
  while (keys.size() < count) {
    std::string key = "/k";
    for (int i = length(rng); i > 0; --i) key += static_cast<char>(byte(rng));
    keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

std::vector<std::string_view> views(const std::vector<std::string>& keys) { return {keys.begin(), keys.end()}; }

TEST(PhfGenerate, RoundTripOverRandomKeySets) {
  for (std::size_t count : {1u, 2u, 9u, 57u, 700u}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> keys = random_keys(count, static_cast<unsigned>(count));
    const auto keyed = assetgen::generate_layout(views(keys));
    const shell::PhfLayout& layout = keyed.layout;
    ASSERT_EQ(layout.pairs.size(), shell::phf_bucket_count(count));
    ASSERT_EQ(layout.order.size(), count);

    std::vector<std::size_t> sorted = layout.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "every key has exactly one slot";

    for (std::size_t i = 0; i < count; ++i) {
      const auto slot = shell::phf_candidate_slot(keys[i], keyed.hash_key, layout.pairs, count);
      ASSERT_TRUE(slot);
      EXPECT_EQ(layout.order[*slot], i) << keys[i];
    }
    // A key that is not in the set lands on a slot that holds another key.
    for (const std::string& stranger : {std::string("/not-a-key\x01"), std::string(), std::string("/")}) {
      const auto slot = shell::phf_candidate_slot(stranger, keyed.hash_key, layout.pairs, count);
      ASSERT_TRUE(slot);
      EXPECT_NE(keys[layout.order[*slot]], stranger);
    }
  }
}

TEST(PhfGenerate, EmptyMapHasNoPairsAndFindsNothing) {
  const auto layout = shell::phf_generate({}, shell::kAssetHashKey);
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->pairs.empty());
  EXPECT_TRUE(layout->order.empty());
  EXPECT_FALSE(shell::phf_candidate_slot("/index.html", shell::kAssetHashKey, layout->pairs, 0));
}

TEST(PhfGenerate, EmptyBucketKeepsTheZeroPair) {
  // 1000 keys make 200 buckets; leave out every key of buckets 0 and 57.
  std::vector<std::string> keys;
  for (int i = 0; keys.size() < 1000; ++i) {
    std::string key = "/file" + std::to_string(i) + ".js";
    const std::uint32_t bucket = shell::phf_hash(key, shell::kAssetHashKey).g % 200;
    if (bucket != 0 && bucket != 57) keys.push_back(key);
  }
  const auto layout = shell::phf_generate(views(keys), shell::kAssetHashKey);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->pairs.size(), 200u);
  EXPECT_EQ(layout->pairs[0], (shell::Displacement{0, 0}));
  EXPECT_EQ(layout->pairs[57], (shell::Displacement{0, 0}));
}

// Replays the search: buckets by size (largest first, ties by number), and each bucket's pair is
// the first (d1, then d2) that fits beside the buckets placed before it.
TEST(PhfGenerate, EachBucketTakesTheFirstFittingPairInBucketOrder) {
  const std::vector<std::string> keys = random_keys(300, 7);
  const auto layout = shell::phf_generate(views(keys), shell::kAssetHashKey);
  ASSERT_TRUE(layout);
  const std::size_t n = keys.size(), b = layout->pairs.size();
  std::vector<shell::PhfHashes> hashes;
  for (const std::string& key : keys) hashes.push_back(shell::phf_hash(key, shell::kAssetHashKey));
  std::vector<std::vector<std::size_t>> buckets(b);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % b].push_back(i);
  std::vector<std::size_t> order(b);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](auto x, auto y) { return buckets[x].size() > buckets[y].size(); });

  std::vector<bool> taken(n, false);
  auto fits = [&](const std::vector<std::size_t>& members, shell::Displacement d) {
    std::set<std::uint32_t> own;
    for (std::size_t k : members) {
      const auto slot = shell::phf_slot(hashes[k], d, n);
      if (taken[slot] || !own.insert(slot).second) return false;
    }
    return true;
  };
  for (std::size_t bucket : order) {
    if (buckets[bucket].empty()) continue;
    const shell::Displacement chosen = layout->pairs[bucket];
    ASSERT_TRUE(fits(buckets[bucket], chosen));
    for (std::uint32_t d1 = 0; d1 <= chosen.d1; ++d1) {
      for (std::uint32_t d2 = 0; d2 < (d1 == chosen.d1 ? chosen.d2 : n); ++d2) {
        EXPECT_FALSE(fits(buckets[bucket], {d1, d2})) << "bucket " << bucket << " skipped (" << d1 << ", " << d2 << ")";
      }
    }
    for (std::size_t k : buckets[bucket]) {
      const auto slot = shell::phf_slot(hashes[k], chosen, n);
      taken[slot] = true;
      EXPECT_EQ(layout->order[slot], k);
    }
  }
}

TEST(PhfGenerate, RepeatedKeyCannotBePlaced) {
  const std::vector<std::string_view> keys{"/same", "/same"};
  EXPECT_FALSE(shell::phf_generate(keys, shell::kAssetHashKey));
}

}  // namespace

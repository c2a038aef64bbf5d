// Perfect-hash generation: every key found where the generator put it, the map exact and repeatable.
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

// What the map must be, whatever search found it: each key is found at its own slot, every slot
// holds exactly one key, other keys land on a slot that holds a different key, every pair stays
// below the number of keys, and the same keys give the same table again, in whatever order they
// come.
TEST(PhfGenerate, TheMapIsExactAndTheSameKeysGiveTheSameTable) {
  const std::vector<std::string> keys = random_keys(300, 7);
  const std::size_t n = keys.size();
  const auto layout = shell::phf_generate(views(keys), shell::kAssetHashKey);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->pairs.size(), shell::phf_bucket_count(n));
  ASSERT_EQ(layout->order.size(), n);

  // slot -> key; each key once
  std::vector<std::string> at_slot(n);
  std::set<std::size_t> placed;
  for (std::size_t slot = 0; slot < n; ++slot) {
    ASSERT_LT(layout->order[slot], n);
    EXPECT_TRUE(placed.insert(layout->order[slot]).second) << "slot " << slot << " repeats a key";
    at_slot[slot] = keys[layout->order[slot]];
  }
  for (const std::string& key : keys) {
    const auto slot = shell::phf_candidate_slot(key, shell::kAssetHashKey, layout->pairs, n);
    ASSERT_TRUE(slot);
    EXPECT_EQ(at_slot[*slot], key);
  }
  const std::set<std::string> members(keys.begin(), keys.end());
  for (const std::string& stranger : random_keys(500, 8)) {
    if (members.contains(stranger)) continue;
    const auto slot = shell::phf_candidate_slot(stranger, shell::kAssetHashKey, layout->pairs, n);
    ASSERT_TRUE(slot);
    EXPECT_NE(at_slot[*slot], stranger);
  }
  for (const shell::Displacement& d : layout->pairs) {
    EXPECT_LT(d.d1, n);
    EXPECT_LT(d.d2, n);
  }

  // The same input, then the same keys reversed and shuffled: the same pairs and the same key in
  // every slot.
  const std::vector<std::string> reversed(keys.rbegin(), keys.rend());
  const std::vector<std::string> shuffled = [&] {
    std::vector<std::string> copy = keys;
    std::shuffle(copy.begin(), copy.end(), std::mt19937(11));
    return copy;
  }();
  for (const auto* again : {&keys, &reversed, &shuffled}) {
    const auto other = shell::phf_generate(views(*again), shell::kAssetHashKey);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pairs, layout->pairs);
    ASSERT_EQ(other->order.size(), n);
    for (std::size_t slot = 0; slot < n; ++slot) EXPECT_EQ((*again)[other->order[slot]], at_slot[slot]) << slot;
  }
}

TEST(PhfGenerate, RepeatedKeyCannotBePlaced) {
  const std::vector<std::string_view> keys{"/same", "/same"};
  EXPECT_FALSE(shell::phf_generate(keys, shell::kAssetHashKey));
}

}  // namespace

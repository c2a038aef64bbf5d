// The keyed hash and the lookup arithmetic, checked against the asset table's worked numbers.
#include <gtest/gtest.h>

#include "phf.h"
#include "siphash.h"

namespace {

TEST(SipHash13, ReproducesTheAssetTableVector) {
  const shell::SipHash128 h = shell::siphash13_128("/main.js", 0, shell::kAssetHashKey);
  EXPECT_EQ(h.h1, 0x60a5adb6b9b5438cULL);
  EXPECT_EQ(h.h2, 0x24b4512277d38afbULL);
}

// Both 64-bit words feed the lookup: g is the high half of h1, f1 is its low half, and f2 is the
// low half of h2. The high half of h2, 0x24b45122, appears in none of the three.
TEST(PhfHash, SplitsTheTwoWordsIntoGAndF) {
  const shell::PhfHashes h = shell::phf_hash("/main.js", shell::kAssetHashKey);
  EXPECT_EQ(h.g, 0x60a5adb6u);
  EXPECT_EQ(h.f1, 0xb9b5438cu);
  EXPECT_EQ(h.f2, 0x77d38afbu);
}

TEST(PhfLookup, PairAndSlotOfKnownKeys) {
  struct Case {
    const char* key;
    std::uint32_t pair_index;  // in a map of 539 pairs
    shell::Displacement pair;
    std::uint32_t slot;  // among 2,692 entries
  };
  const Case cases[] = {
      {"/main.js", 180, {0, 39}, 1814},
      {"/index.html", 293, {0, 0}, 932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const shell::PhfHashes h = shell::phf_hash(c.key, shell::kAssetHashKey);
    // For "/main.js" g is 1621470646, and 1621470646 % 539 = 180.
    EXPECT_EQ(h.g % 539, c.pair_index);
    // A first displacement of 0 cancels f1, so "/main.js" lands at (39 + 2010352379) % 2692 =
    // 1814.
    EXPECT_EQ(shell::phf_slot(h, c.pair, 2692), c.slot);
  }
}

TEST(PhfLookup, SlotSumWrapsAt32Bits) {
  struct Case {
    shell::PhfHashes h;
    shell::Displacement d;
    std::uint32_t entries;
    std::uint32_t slot;
  };
  const Case cases[] = {
      // 5 + 0xffffffff * 2 + 0xffffffff wraps to 2.
      {{0, 0xffffffffu, 0xffffffffu}, {2, 5}, 1000, 2},
      // (0x80000000 * 2) wraps to 0: only d2 and f2 remain.
      {{0, 0x80000000u, 7}, {2, 3}, 1000, 10},
      {{0, 1, 0xfffffffeu}, {1, 0}, 7, 0xffffffffu % 7},
  };
  // The wrap comes before the modulo. The last row just reaches 4294967295 without wrapping, and
  // 4294967295 % 7 = 3.
  for (const Case& c : cases) EXPECT_EQ(shell::phf_slot(c.h, c.d, c.entries), c.slot);
}

TEST(PhfLookup, BucketCountIsTheCeilingOfAFifth) {
  // 224 / 5 = 44.8 rounds up to 45, and 2692 / 5 = 538.4 to 539; no keys means no buckets.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {5, 1}, {6, 2}, {224, 45}, {2692, 539}};
  for (auto [keys, buckets] : cases) EXPECT_EQ(shell::phf_bucket_count(keys), buckets) << keys;
}

}  // namespace

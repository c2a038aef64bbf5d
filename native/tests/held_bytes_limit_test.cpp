/*
 * Checks the held-bytes limit derived from physical memory, and its megabyte text, around the cap
 * and rounding edges.
 */
#include <gtest/gtest.h>

#include "held_bytes_limit.h"

namespace {

TEST(HeldBytesLimit, SmallerOfOneGibAndAQuarterOfMemory) {
  struct Case {
    std::uint64_t physical;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {0, shell::kHeldBytesCeiling},                       // unknown: the ceiling
      {std::uint64_t(2) << 30, std::uint64_t(512) << 20},  // 2 GiB machine: 512 MiB
      {std::uint64_t(4) << 30, shell::kHeldBytesCeiling},  // exactly four times the ceiling
      {std::uint64_t(64) << 30, shell::kHeldBytesCeiling},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::held_bytes_limit(c.physical), c.limit) << c.physical;
  // With no argument the result may vary by machine, so only its bounds are checked.
  EXPECT_LE(shell::held_bytes_limit(), shell::kHeldBytesCeiling);
  EXPECT_GT(shell::held_bytes_limit(), 0u);
}

TEST(HeldBytesLimit, MegabytesAreWholeAndRoundedDown) {
  // Megabytes are decimal: 1073741824 / 1000000 is 1073.74, cut to 1073; dividing by 2^20 would
  // give 1024.
  EXPECT_EQ(shell::megabytes_text(shell::kHeldBytesCeiling), "1073");
  EXPECT_EQ(shell::megabytes_text(999999), "0");
  EXPECT_EQ(shell::megabytes_text(25000000), "25");
}

}  // namespace

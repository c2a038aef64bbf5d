// The policy of a served page: stored directives, nonces in place of the placeholders, the hashes.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "csp_policy.h"
#include "counting_random.h"

namespace {

using shell::CspHash;

// The texts carry their own single quotes because they go into the policy as they stand; the kind
// alone decides whether script-src or style-src receives them.
constexpr CspHash kScriptA{CspHash::Kind::script, "'sha256-A'"};
constexpr CspHash kScriptB{CspHash::Kind::script, "'sha256-B'"};
constexpr CspHash kStyleC{CspHash::Kind::style, "'sha256-C'"};

TEST(CspPolicy, AssemblesThePagePolicy) {
  struct Case {
    const char* name;
    std::string stored;
    std::string page;
    std::vector<CspHash> hashes;
    std::string expected_page;
    std::string expected_policy;
  };
  // The nonces in the expected texts show the order of the draws: script placeholders are filled
  // before style ones, so a page with the style placeholder first reads "2 1". A directive is
  // written as its name, a space and its sources, so the stored "*", which has no sources, comes
  // out as "* ".
  const Case cases[] = {
      {"style placeholder, no hashes: style-src only", "*", "<style nonce=\"__HOST_STYLE_NONCE__\">", {},
       "<style nonce=\"1\">", "* ; style-src 'self' 'nonce-1'"},
      {"empty hash list and no placeholder: the stored policy alone", "*", "<p>", {}, "<p>", "* "},
      {"hashes alone: script-src with 'self', repeated texts stay repeated", "*", "<p>", {kScriptA, kScriptB, kScriptA},
       "<p>", "* ; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-A'"},
      {"a nonce per occurrence, in page order, before the hashes", "*",
       "a=__HOST_SCRIPT_NONCE__ b=__HOST_SCRIPT_NONCE__", {kScriptA}, "a=1 b=2",
       "* ; script-src 'self' 'nonce-1' 'nonce-2' 'sha256-A'"},
      {"both kinds", "*", "__HOST_STYLE_NONCE__ __HOST_SCRIPT_NONCE__", {kScriptA, kStyleC}, "2 1",
       "* ; script-src 'self' 'nonce-1' 'sha256-A'; style-src 'self' 'nonce-2' 'sha256-C'"},
      {"an existing directive is extended, 'self' not repeated", " default-src 'none' ;script-src 'self'  https://x ", "<p>",
       {kScriptA}, "<p>", "default-src 'none'; script-src 'self' https://x 'sha256-A'"},
      {"empty parts of the stored policy are dropped", "*;;", "<p>", {}, "<p>", "* "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new source for each case restarts the count, so the first nonce drawn is 1 whatever the
    // earlier cases used.
    testing_support::CountingRandom random;
    const shell::PreparedPage page = shell::apply_page_policy(c.page, c.stored, c.hashes, random);
    EXPECT_EQ(page.text, c.expected_page);
    EXPECT_EQ(page.policy, c.expected_policy);
  }
}

TEST(CspPolicy, NonceIsTheLittleEndianNumberOfEightBytes) {
  struct FixedBytes final : shell::RandomSource {
    std::array<unsigned char, 8> bytes;
    // Copies all eight bytes whatever the length of `out`, so make_nonce has to ask for at least
    // eight.
    void fill(std::span<unsigned char> out) override { std::copy(bytes.begin(), bytes.end(), out.begin()); }
  };
  // Byte i weighs 256 to the power i: a 1 in the second byte gives 256, and eight bytes of 0xff
  // give 2^64 - 1, the largest nonce.
  const std::pair<std::array<unsigned char, 8>, const char*> cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{0, 1, 0, 0, 0, 0, 0, 0}, "256"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "18446744073709551615"},
  };
  for (const auto& [bytes, text] : cases) {
    FixedBytes random;
    random.bytes = bytes;
    EXPECT_EQ(shell::make_nonce(random), text);
  }
}

// Nonces from the system's source: plain decimal numbers, never repeated, and spread over all 64
// bits: each bit is set in about half of the draws.
TEST(CspPolicy, SystemRandomNoncesSpreadOverTheWholeRange) {
  constexpr int kDraws = 4000;
  shell::SystemRandom random;
  std::set<std::uint64_t> seen;
  std::array<int, 64> set_count{};
  for (int i = 0; i < kDraws; ++i) {
    const std::string nonce = shell::make_nonce(random);
    // Has to come before the leading-zero check, which reads nonce[0].
    ASSERT_FALSE(nonce.empty());
    ASSERT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos) << nonce;
    ASSERT_TRUE(nonce == "0" || nonce[0] != '0') << nonce;
    std::uint64_t value = 0;
    // from_chars reports a number that does not fit 64 bits as an error and stops at the first
    // character it cannot use, so `end` must also be the end of the text.
    const auto [end, error] = std::from_chars(nonce.data(), nonce.data() + nonce.size(), value);
    ASSERT_TRUE(error == std::errc() && end == nonce.data() + nonce.size()) << nonce;
    seen.insert(value);
    for (int bit = 0; bit < 64; ++bit) set_count[bit] += static_cast<int>((value >> bit) & 1);
  }
  // Two equal draws out of 4000 in 2^64 would come once in about 2^41 runs.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kDraws));
  // A fair bit is set 2000 times, give or take 32 (one standard deviation); 1600 and 2400 are more
  // than twelve deviations away.
  for (int bit = 0; bit < 64; ++bit) {
    // Multiplying before dividing matters in whole numbers: 4000 * 2 / 5 is 1600, while 2 / 5
    // alone would be 0.
    EXPECT_GT(set_count[bit], kDraws * 2 / 5) << "bit " << bit;
    EXPECT_LT(set_count[bit], kDraws * 3 / 5) << "bit " << bit;
  }
}

}  // namespace

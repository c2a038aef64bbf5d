// The policy of a served page: stored directives, nonces in place of the placeholders, the hashes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "csp_policy.h"
#include "counting_random.h"

namespace {

using shell::CspHash;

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
    testing_support::CountingRandom random;
    const shell::PreparedPage page = shell::apply_page_policy(c.page, c.stored, c.hashes, random);
    EXPECT_EQ(page.text, c.expected_page);
    EXPECT_EQ(page.policy, c.expected_policy);
  }
}

TEST(CspPolicy, NonceIsTheLittleEndianNumberOfEightBytes) {
  struct FixedBytes final : shell::RandomSource {
    std::array<unsigned char, 8> bytes;
    void fill(std::span<unsigned char> out) override { std::copy(bytes.begin(), bytes.end(), out.begin()); }
  };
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

TEST(CspPolicy, SystemRandomGivesDecimalNonces) {
  shell::SystemRandom random;
  const std::string nonce = shell::make_nonce(random);
  ASSERT_FALSE(nonce.empty());
  EXPECT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos) << nonce;
}

}  // namespace

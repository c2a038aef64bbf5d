// The content-security policy of a served page: the stored policy, the page's hashes and fresh nonces.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "csp_hash.h"

namespace shell {

// The configuration's stored policy, which the shell extends for every page.
inline constexpr std::string_view kStoredPolicy = "*";

inline constexpr std::string_view kScriptNoncePlaceholder = "__HOST_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__HOST_STYLE_NONCE__";

// Where nonces come from; tests hand in a fixed sequence.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills every byte or throws std::system_error.
  virtual void fill(std::span<unsigned char> out) = 0;
};

// The system's random source (getrandom).
class SystemRandom final : public RandomSource {
 public:
  void fill(std::span<unsigned char> out) override;
};

// The decimal text of an unsigned 64-bit number made of 8 random bytes, read little-endian.
std::string make_nonce(RandomSource& random);

struct PreparedPage {
  std::string text;    // the page with every placeholder replaced by its own nonce
  std::string policy;  // the Content-Security-Policy header value
};

PreparedPage apply_page_policy(std::string_view page, std::string_view stored_policy,
                               std::span<const CspHash> hashes, RandomSource& random);

}  // namespace shell

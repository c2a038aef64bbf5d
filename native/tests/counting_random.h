// A random source for tests: nonces 1, 2, 3, ... in turn.
#pragma once

#include <cstdint>
#include <span>

#include "csp_policy.h"

namespace testing_support {

class CountingRandom final : public shell::RandomSource {
 public:
  void fill(std::span<unsigned char> out) override {
    ++next_;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i < 8 ? static_cast<unsigned char>(next_ >> (8 * i)) : 0;
  }

 private:
  std::uint64_t next_ = 0;
};

}  // namespace testing_support

// SipHash-1-3 with 128-bit output, the keyed hash behind the asset table's perfect-hash maps.
#pragma once

#include <cstdint>
#include <string_view>

namespace shell {

struct SipHash128 {
  std::uint64_t h1;  // the first output word
  std::uint64_t h2;  // the second output word
};

// The 16-byte key is k0 then k1, each read little-endian.
SipHash128 siphash13_128(std::string_view data, std::uint64_t k0, std::uint64_t k1);

}  // namespace shell

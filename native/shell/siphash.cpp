#include "siphash.h"

namespace shell {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {  // one c-round
    v3 ^= m;
    round();
    v0 ^= m;
  }
  void finish_rounds() { round(); round(); round(); }  // three d-rounds
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  return word;
}

}  // namespace

SipHash128 siphash13_128(std::string_view data, std::uint64_t k0, std::uint64_t k1) {
  State s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1,
          0x6c7967656e657261ULL ^ k0, 0x7465646279746573ULL ^ k1};
  s.v1 ^= 0xee;  // the 128-bit variant's domain separation

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(bytes + i, 8));
  s.compress((std::uint64_t{data.size()} << 56) | load_le(bytes + whole, data.size() - whole));

  s.v2 ^= 0xee;
  s.finish_rounds();
  const std::uint64_t h1 = s.fold();
  s.v1 ^= 0xdd;
  s.finish_rounds();
  return {h1, s.fold()};
}

}  // namespace shell

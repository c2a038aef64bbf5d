// Perfect-hash maps by hash-and-displace: the hash split, the lookup arithmetic and the generator.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

// The hash key both of the program's maps are generated under.
inline constexpr std::uint64_t kAssetHashKey = 0xb33780d1db3dcb27ULL;

struct PhfHashes {
  std::uint32_t g;   // picks the bucket
  std::uint32_t f1;  // scaled by d1
  std::uint32_t f2;  // added as is
};

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
  friend bool operator==(const Displacement&, const Displacement&) = default;
};

PhfHashes phf_hash(std::string_view key, std::uint64_t hash_key);

// Slot of a key given its bucket's pair; the sum wraps at 2^32 before the final modulo.
std::uint32_t phf_slot(const PhfHashes& h, Displacement d, std::uint32_t entry_count);

// The smallest whole number not below n / 5.
std::size_t phf_bucket_count(std::size_t key_count);

// Where a key would sit if present: nullopt only for an empty map. The caller compares keys.
std::optional<std::uint32_t> phf_candidate_slot(std::string_view key, std::uint64_t hash_key,
                                                std::span<const Displacement> pairs,
                                                std::size_t entry_count);

struct PhfLayout {
  std::vector<Displacement> pairs;  // one per bucket
  std::vector<std::size_t> order;   // order[slot] = index of the input key placed there
};

// Generates the map for distinct keys; nullopt when some bucket finds no pair under this hash key.
std::optional<PhfLayout> phf_generate(std::span<const std::string_view> keys, std::uint64_t hash_key);

}  // namespace shell

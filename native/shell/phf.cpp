/*
 * Builds and reads perfect-hash maps in which n keys fill exactly n slots. A key's hash splits
 * into three parts: one picks a bucket, and the other two combine with that bucket's displacement
 * pair to give the slot. The generator searches for the pairs and the lookup repeats the same
 * arithmetic, so both need the same hash key, bucket count and entry count.
 */
#include "phf.h"

#include <algorithm>
#include <numeric>

#include "siphash.h"

namespace shell {

PhfHashes phf_hash(std::string_view key, std::uint64_t hash_key) {
  const SipHash128 h = siphash13_128(key, 0, hash_key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::uint32_t phf_slot(const PhfHashes& h, Displacement d, std::uint32_t entry_count) {
  // With f1 = 7, f2 = 5 and the pair (2, 3), the sum is 3 + 14 + 5 = 22, which is slot 2 of 10.
  const std::uint32_t mixed = d.d2 + h.f1 * d.d1 + h.f2;  // unsigned: wraps at 2^32
  return mixed % entry_count;
}

std::size_t phf_bucket_count(std::size_t key_count) { return (key_count + 4) / 5; }

std::optional<std::uint32_t> phf_candidate_slot(std::string_view key, std::uint64_t hash_key,
                                                std::span<const Displacement> pairs,
                                                std::size_t entry_count) {
  if (pairs.empty() || entry_count == 0) return std::nullopt;
  const PhfHashes h = phf_hash(key, hash_key);
  return phf_slot(h, pairs[h.g % pairs.size()], static_cast<std::uint32_t>(entry_count));
}

std::optional<PhfLayout> phf_generate(std::span<const std::string_view> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = phf_bucket_count(n);
  PhfLayout layout;
  layout.pairs.assign(bucket_count, Displacement{0, 0});  // an empty bucket keeps (0, 0)
  if (n == 0) return layout;

  std::vector<PhfHashes> hashes;
  hashes.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(phf_hash(keys[i], hash_key));
    buckets[hashes.back().g % bucket_count].push_back(i);
  }

  std::vector<std::size_t> bucket_order(bucket_count);
  std::iota(bucket_order.begin(), bucket_order.end(), 0);
  // Large buckets go first, while many slots are free, since all their keys must fit under one
  // pair. The stable sort keeps equal buckets in index order, so the same input gives the same
  // layout.
  std::stable_sort(bucket_order.begin(), bucket_order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> slot_owner(n, kFree);
  // Slots tried by the current pair, stamped with a try number so nothing needs clearing.
  std::vector<std::uint64_t> tried(n, 0);
  // Raised before each try, so the initial 0 stamps never match.
  std::uint64_t try_number = 0;
  std::vector<std::uint32_t> slots;
  const auto count = static_cast<std::uint32_t>(n);

  for (std::size_t bucket : bucket_order) {
    const auto& members = buckets[bucket];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < count && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < count && !placed; ++d2) {
        ++try_number;
        slots.clear();
        bool fits = true;
        for (std::size_t key : members) {
          const std::uint32_t slot = phf_slot(hashes[key], {d1, d2}, count);
          // A slot is refused when an earlier bucket owns it or another key of this bucket just
          // took it. Equal keys collide under every pair, so duplicates end in nullopt.
          if (slot_owner[slot] != kFree || tried[slot] == try_number) { fits = false; break; }
          tried[slot] = try_number;
          slots.push_back(slot);
        }
        if (!fits) continue;
        // Owners are written only once the whole bucket fits, so a failed try leaves nothing to
        // undo.
        for (std::size_t i = 0; i < members.size(); ++i) slot_owner[slots[i]] = members[i];
        layout.pairs[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  // All n keys now sit in n distinct slots, so no kFree is left.
  layout.order = std::move(slot_owner);
  return layout;
}

}  // namespace shell

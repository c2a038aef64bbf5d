// Read-only access to an asset table: the compressed files and their content-security hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "csp_hash.h"
#include "invocation.h"
#include "phf.h"

namespace shell {

// Entries sit in slot order; `data` is one brotli stream.
struct AssetEntry {
  std::string_view key;
  std::string_view data;
};

struct PageHashEntry {
  std::string_view key;
  std::span<const CspHash> hashes;
};

// Views over constant data, usually compiled in; nothing here is owned.
struct AssetTableData {
  std::uint64_t asset_hash_key = kAssetHashKey;
  std::span<const Displacement> asset_pairs;
  std::span<const AssetEntry> assets;
  std::span<const CspHash> global_script_hashes;  // walk order
  std::uint64_t page_hash_key = kAssetHashKey;
  std::span<const Displacement> page_pairs;
  std::span<const PageHashEntry> pages;
};

// Stateless: safe to call from any thread at once.
class AssetProvider {
 public:
  explicit AssetProvider(AssetTableData data) : data_(data) {}

  // Offered to the shell at start; there is nothing to set up.
  void setup() const {}

  // The file's bytes, decompressed afresh; nullopt for an absent key or a stream that fails to decode.
  std::optional<Bytes> get(std::string_view key) const;

  // Every (key, compressed stream) pair in slot order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iterate() const;

  // The global script hashes, then the page's own list (nothing more for a key that is no page).
  std::vector<CspHash> page_hashes(std::string_view key) const;

 private:
  AssetTableData data_;
};

// Decodes one whole brotli stream; nullopt when it is damaged, cut short or followed by other bytes.
std::optional<Bytes> brotli_decode(std::span<const std::uint8_t> stream);

// The program's own table, written by the asset table generator at build time.
AssetProvider embedded_assets();

}  // namespace shell

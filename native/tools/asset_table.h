// The asset table built in memory from the front-end files: what the emitter writes out and what
// tests serve from directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asset_provider.h"
#include "asset_walk.h"
#include "phf.h"

namespace assetgen {

class AssetTable {
 public:
  struct Asset {
    std::string key;
    std::string stream;  // brotli
  };
  struct Page {
    std::string key;
    std::vector<std::string> script_hashes;
  };

  // Prepares pages, compresses every file, hashes scripts and generates both maps.
  // Throws std::runtime_error on a repeated key or a page that cannot be prepared.
  static std::unique_ptr<const AssetTable> build(std::vector<SourceFile> files, int quality);

  // Views into this table: valid while it lives, hence no copy and no move.
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;

  shell::AssetProvider provider() const;

  std::uint64_t asset_hash_key() const { return asset_hash_key_; }
  std::uint64_t page_hash_key() const { return page_hash_key_; }
  const std::vector<shell::Displacement>& asset_pairs() const { return asset_pairs_; }
  const std::vector<shell::Displacement>& page_pairs() const { return page_pairs_; }
  const std::vector<Asset>& assets() const { return assets_; }  // slot order
  const std::vector<Page>& pages() const { return pages_; }     // slot order
  const std::vector<std::string>& global_script_hashes() const { return global_script_hashes_; }

 private:
  AssetTable() = default;
  void make_views();

  std::uint64_t asset_hash_key_ = shell::kAssetHashKey;
  std::uint64_t page_hash_key_ = shell::kAssetHashKey;
  std::vector<shell::Displacement> asset_pairs_;
  std::vector<shell::Displacement> page_pairs_;
  std::vector<Asset> assets_;
  std::vector<Page> pages_;
  std::vector<std::string> global_script_hashes_;

  std::vector<shell::AssetEntry> asset_views_;
  std::vector<shell::CspHash> global_views_;
  std::vector<std::vector<shell::CspHash>> page_hash_views_;
  std::vector<shell::PageHashEntry> page_views_;
};

// The maps' layout under the program's hash key, or under the first later key of a fixed sequence
// that places every bucket. Throws when none of them does.
struct KeyedLayout {
  std::uint64_t hash_key;
  shell::PhfLayout layout;
};
KeyedLayout generate_layout(const std::vector<std::string_view>& keys);

}  // namespace assetgen

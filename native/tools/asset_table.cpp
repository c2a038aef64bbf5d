/*
 * Turns the front-end files into two perfect-hash maps, one of compressed files and one of page
 * script hashes, and hands them out as views. Files are gathered in walk order, a layout is found
 * for each map, and the entries are then moved into slot order. The views are made last, because
 * they point into the finished vectors and a later change to those would leave them dangling.
 */
#include "asset_table.h"

#include <set>
#include <stdexcept>

#include "brotli_encode.h"
#include "csp_digest.h"
#include "page_prep.h"

namespace assetgen {
namespace {

// The next hash key to try when a bucket finds no pair (splitmix64), so a retry is reproducible.
std::uint64_t next_hash_key(std::uint64_t key) {
  // The arithmetic wraps modulo 2^64, and the mixed result is itself the input of the next step,
  // so the sequence depends on the starting key alone.
  std::uint64_t z = key + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

KeyedLayout generate_layout(const std::vector<std::string_view>& keys) {
  std::uint64_t hash_key = shell::kAssetHashKey;
  // The first attempt uses the program's own key. The limit makes a key set that cannot be placed
  // end in an error instead of an endless loop.
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (auto layout = shell::phf_generate(keys, hash_key)) return {hash_key, std::move(*layout)};
    hash_key = next_hash_key(hash_key);
  }
  throw std::runtime_error("no hash key places every key of the perfect-hash map");
}

std::unique_ptr<const AssetTable> AssetTable::build(std::vector<SourceFile> files, int quality) {
  std::unique_ptr<AssetTable> table(new AssetTable());
  std::set<std::string_view> seen;
  for (const SourceFile& file : files) {
    // The set holds views of the keys inside `files`, so those strings must stay in place while it
    // is in use.
    if (!seen.insert(file.key).second) throw std::runtime_error("repeated asset key " + file.key);
  }

  std::vector<Asset> assets;  // walk order until the map fixes the slots
  std::vector<Page> pages;
  for (SourceFile& file : files) {
    if (file.key.ends_with(".html")) {
      try {
        PreparedHtml page = prepare_page(file.bytes);
        // The prepared text replaces the file's bytes before compression, so the served page
        // matches the script hashes taken from it.
        file.bytes = std::move(page.text);
        pages.push_back({file.key, std::move(page.script_hashes)});
      } catch (const std::exception& e) {
        throw std::runtime_error("cannot prepare page " + file.key + ": " + e.what());
      }
    }
    if (file.key.ends_with(".js")) table->global_script_hashes_.push_back(sha256_source(file.bytes));
    assets.push_back({file.key, brotli_encode(file.bytes, quality)});
  }

  std::vector<std::string_view> asset_keys, page_keys;
  for (const Asset& a : assets) asset_keys.push_back(a.key);
  for (const Page& p : pages) page_keys.push_back(p.key);

  KeyedLayout asset_layout = generate_layout(asset_keys);
  KeyedLayout page_layout = generate_layout(page_keys);
  // Each map keeps the hash key that placed it; the two may differ if one needed more attempts.
  table->asset_hash_key_ = asset_layout.hash_key;
  table->asset_pairs_ = std::move(asset_layout.layout.pairs);
  // `order` gives the walk index for each slot: {2, 0, 1} would put the third file in slot 0. The
  // key views into `assets` must not be used after these moves.
  for (std::size_t index : asset_layout.layout.order) table->assets_.push_back(std::move(assets[index]));
  table->page_hash_key_ = page_layout.hash_key;
  table->page_pairs_ = std::move(page_layout.layout.pairs);
  for (std::size_t index : page_layout.layout.order) table->pages_.push_back(std::move(pages[index]));

  table->make_views();
  return table;
}

void AssetTable::make_views() {
  for (const Asset& a : assets_) asset_views_.push_back({a.key, a.stream});
  for (const std::string& h : global_script_hashes_) global_views_.push_back({shell::CspHash::Kind::script, h});
  for (const Page& p : pages_) {
    auto& hashes = page_hash_views_.emplace_back();
    for (const std::string& h : p.script_hashes) hashes.push_back({shell::CspHash::Kind::script, h});
  }
  // Runs once every inner vector is filled and the outer one has stopped growing, so the page
  // views refer to final storage.
  for (std::size_t i = 0; i < pages_.size(); ++i) page_views_.push_back({pages_[i].key, page_hash_views_[i]});
}

shell::AssetProvider AssetTable::provider() const {
  return shell::AssetProvider(shell::AssetTableData{asset_hash_key_, asset_pairs_, asset_views_, global_views_,
                                                    page_hash_key_, page_pairs_, page_views_});
}

}  // namespace assetgen

#include "asset_provider.h"

#include <brotli/decode.h>

#include <memory>

namespace shell {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One hash and one key comparison: the slot a key hashes to either holds it or it is absent.
template <typename Entry>
const Entry* find(std::string_view key, std::uint64_t hash_key, std::span<const Displacement> pairs,
                  std::span<const Entry> entries) {
  const auto slot = phf_candidate_slot(key, hash_key, pairs, entries.size());
  if (!slot) return nullptr;
  const Entry& entry = entries[*slot];
  return entry.key == key ? &entry : nullptr;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<Bytes> brotli_decode(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = 0;
    const std::size_t in_before = available_in;
    const std::size_t out_before = out.size();
    BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    // Drain what the decoder holds without an output buffer of ours to size in advance.
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), chunk, chunk + size);
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;  // cut short
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // NEEDS_MORE_OUTPUT: taken above, go on, unless the decoder made no progress at all.
    if (available_in == in_before && out.size() == out_before) return std::nullopt;
  }
}

std::optional<Bytes> AssetProvider::get(std::string_view key) const {
  const AssetEntry* entry = find(key, data_.asset_hash_key, data_.asset_pairs, data_.assets);
  if (!entry) return std::nullopt;
  return brotli_decode(as_bytes(entry->data));
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetProvider::iterate() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> all;
  all.reserve(data_.assets.size());
  for (const AssetEntry& entry : data_.assets) all.emplace_back(entry.key, as_bytes(entry.data));
  return all;
}

std::vector<CspHash> AssetProvider::page_hashes(std::string_view key) const {
  std::vector<CspHash> hashes(data_.global_script_hashes.begin(), data_.global_script_hashes.end());
  if (const PageHashEntry* page = find(key, data_.page_hash_key, data_.page_pairs, data_.pages)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace shell

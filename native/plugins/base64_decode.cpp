/*
 * Turns base64 text into bytes four characters at a time, through a lookup table built at compile
 * time, and returns nullopt at the first rule the text breaks.
 */
#include "base64_decode.h"

#include <array>

namespace plugins {

namespace {

// Bytes outside the alphabet, '=' included, stay at -1, so padding anywhere but at the very end is
// refused like a stray character.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> table{};
  for (auto& v : table) v = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = int(i);
  return table;
}

constexpr auto kTable = make_table();

}  // namespace

std::optional<shell::Bytes> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  shell::Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    // "TQ==" gives 19 and 16, so the group is 0x4D0000 and the single byte 0x4D comes out. "TR=="
    // gives 0x4D1000, whose low 16 bits are not zero, and is refused.
    std::uint32_t group = 0;
    for (int k = 0; k < 4; ++k) {
      int v = 0;
      if (k < 4 - pad) {
        v = kTable[static_cast<unsigned char>(text[i + k])];
        if (v < 0) return std::nullopt;
      }
      group = (group << 6) | std::uint32_t(v);
    }
    // Canonical form only: the bits under the padding must be zero.
    if ((pad == 1 && (group & 0xFF) != 0) || (pad == 2 && (group & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(std::uint8_t(group >> 16));
    if (pad < 2) out.push_back(std::uint8_t(group >> 8));
    if (pad < 1) out.push_back(std::uint8_t(group));
  }
  return out;
}

}  // namespace plugins

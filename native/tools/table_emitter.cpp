#include "table_emitter.h"

#include <cstdio>

namespace assetgen {
namespace {

constexpr std::size_t kBytesPerLine = 64;

std::string hex64(std::uint64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%016llxULL", static_cast<unsigned long long>(value));
  return buffer;
}

// A string_view with an explicit length, so embedded NUL bytes are kept.
std::string view_of(std::string_view bytes) {
  return "std::string_view{" + cpp_string_literal(bytes) + ", " + std::to_string(bytes.size()) + "}";
}

std::string pairs_array(const char* name, const std::vector<shell::Displacement>& pairs) {
  if (pairs.empty()) return "";
  std::string out = "constexpr shell::Displacement " + std::string(name) + "[] = {\n";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    out += (i % 8 == 0) ? "    " : " ";
    out += "{" + std::to_string(pairs[i].d1) + ", " + std::to_string(pairs[i].d2) + "},";
    if (i % 8 == 7 || i + 1 == pairs.size()) out += "\n";
  }
  return out + "};\n\n";
}

std::string hash_array(const std::string& name, const std::vector<std::string>& hashes) {
  std::string out = "constexpr shell::CspHash " + name + "[] = {\n";
  for (const std::string& h : hashes) out += "    {shell::CspHash::Kind::script, " + view_of(h) + "},\n";
  return out + "};\n\n";
}

}  // namespace

std::string cpp_string_literal(std::string_view bytes) {
  std::string out = "\"";
  std::size_t on_line = 0;
  for (unsigned char c : bytes) {
    if (on_line == kBytesPerLine) {
      out += "\"\n    \"";
      on_line = 0;
    }
    // Printable ASCII stays readable; everything else, and the characters a literal treats
    // specially, become three-digit octal escapes, which can never swallow a following digit.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
    ++on_line;
  }
  return out + "\"";
}

std::string emit_table_source(const AssetTable& table) {
  std::string out =
      "// Written by moxel-assetgen from the front-end directory at build time. Do not edit.\n"
      "#include \"asset_provider.h\"\n\n"
      "namespace {\n\n";

  out += pairs_array("kAssetPairs", table.asset_pairs());
  if (!table.assets().empty()) {
    out += "constexpr shell::AssetEntry kAssets[] = {\n";
    for (const AssetTable::Asset& a : table.assets()) {
      out += "    {" + view_of(a.key) + ",\n     " + view_of(a.stream) + "},\n";
    }
    out += "};\n\n";
  }
  if (!table.global_script_hashes().empty()) out += hash_array("kGlobalScriptHashes", table.global_script_hashes());

  const auto& pages = table.pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!pages[i].script_hashes.empty()) out += hash_array("kPageHashes" + std::to_string(i), pages[i].script_hashes);
  }
  out += pairs_array("kPagePairs", table.page_pairs());
  if (!pages.empty()) {
    out += "constexpr shell::PageHashEntry kPages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string hashes =
          pages[i].script_hashes.empty() ? "std::span<const shell::CspHash>{}" : "kPageHashes" + std::to_string(i);
      out += "    {" + view_of(pages[i].key) + ", " + hashes + "},\n";
    }
    out += "};\n\n";
  }

  auto or_empty = [](bool empty, const char* type, const char* name) {
    return empty ? std::string("std::span<const ") + type + ">{}" : std::string(name);
  };
  out += "constexpr shell::AssetTableData kTable{\n";
  out += "    " + hex64(table.asset_hash_key()) + ",\n";
  out += "    " + or_empty(table.asset_pairs().empty(), "shell::Displacement", "kAssetPairs") + ",\n";
  out += "    " + or_empty(table.assets().empty(), "shell::AssetEntry", "kAssets") + ",\n";
  out += "    " + or_empty(table.global_script_hashes().empty(), "shell::CspHash", "kGlobalScriptHashes") + ",\n";
  out += "    " + hex64(table.page_hash_key()) + ",\n";
  out += "    " + or_empty(table.page_pairs().empty(), "shell::Displacement", "kPagePairs") + ",\n";
  out += "    " + or_empty(pages.empty(), "shell::PageHashEntry", "kPages") + ",\n";
  out += "};\n\n";
  out += "}  // namespace\n\n";
  out += "shell::AssetProvider shell::embedded_assets() { return AssetProvider(kTable); }\n";
  return out;
}

}  // namespace assetgen

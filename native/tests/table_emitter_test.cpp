// The generated source: byte-exact literals, and no reference to arrays an empty table cannot have.
#include <gtest/gtest.h>

#include <string>

#include "asset_table.h"
#include "table_emitter.h"

namespace {

TEST(TableEmitter, StringLiteralsHoldExactlyTheBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "\"/index.html\""},
      {"a\"b\\c", "\"a\\042b\\134c\""},
      {std::string("?") + "?=", "\"\\077\\077=\""},  // no trigraph can form
      {std::string("\0" "7", 2), "\"\\0007\""},  // three-digit escapes never take the next digit
      {"\n\xC3\xA9", "\"\\012\\303\\251\""},
      {"", "\"\""},
  };
  for (const auto& [bytes, literal] : cases) EXPECT_EQ(assetgen::cpp_string_literal(bytes), literal);
}

TEST(TableEmitter, EmptyTableUsesEmptySpans) {
  const auto table = assetgen::AssetTable::build({}, 1);
  const std::string source = assetgen::emit_table_source(*table);
  EXPECT_EQ(source.find("kAssets"), std::string::npos);
  EXPECT_EQ(source.find("kPages"), std::string::npos);
  EXPECT_NE(source.find("std::span<const shell::AssetEntry>{}"), std::string::npos);
  EXPECT_NE(source.find("shell::embedded_assets()"), std::string::npos);
}

}  // namespace

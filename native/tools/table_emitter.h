// Writes an asset table as a C++ source file of constant data with the function embedded_assets().
#pragma once

#include <string>

#include "asset_table.h"

namespace assetgen {

std::string emit_table_source(const AssetTable& table);

// A C++ string literal (quotes included, split over lines when long) holding exactly these bytes.
std::string cpp_string_literal(std::string_view bytes);

}  // namespace assetgen

// Prepares an HTML page for the asset table: nonce placeholders in, script hashes out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct PreparedHtml {
  std::string text;                        // the serialised page
  std::vector<std::string> script_hashes;  // one per script element, document order
};

// Styles without a nonce get the style placeholder; scripts whose src begins with "http" and that
// have no nonce get the script placeholder; an existing nonce stays.
PreparedHtml prepare_page(std::string_view html);

}  // namespace assetgen

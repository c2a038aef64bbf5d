// Writes a document tree back as HTML by the HTML standard's serialisation algorithm.
#pragma once

#include <string>

#include "html_tree.h"

namespace assetgen {

// Serialises the node's children (for a document: the whole page).
std::string serialize_html(const HtmlNode& node);

}  // namespace assetgen

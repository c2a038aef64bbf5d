// Content-security hash sources: "'sha256-" + base64 of the SHA-256 digest + "'".
#pragma once

#include <string>
#include <string_view>

namespace assetgen {

std::string sha256_source(std::string_view bytes);

}  // namespace assetgen

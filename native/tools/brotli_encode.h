// One brotli stream per file, with the window every stream of the table shares.
#pragma once

#include <string>
#include <string_view>

namespace assetgen {

inline constexpr int kBrotliWindowBits = 22;
inline constexpr int kBrotliQuality = 9;  // close to the best size at a fraction of quality 11's time

std::string brotli_encode(std::string_view bytes, int quality = kBrotliQuality);

}  // namespace assetgen

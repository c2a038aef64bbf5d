// The icon group of the Windows executable: an ICO file whose small images are 32-bit bitmaps
// and whose 256 pixel image is a PNG, as the system's icon loader expects them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct IconImage {
  enum class Format { bitmap, png };
  Format format = Format::bitmap;
  int width = 0;
  int height = 0;
  // bitmap: width * height pixels, rows top to bottom, bytes red, green, blue, alpha (not
  // premultiplied). png: the PNG file as it is.
  std::string bytes;
};

// The width and height a PNG file's header gives; nothing when the bytes do not start like a PNG.
std::optional<std::pair<int, int>> png_size(std::string_view png);

// The ICO file holding `images` in the given order. A bitmap becomes a BITMAPINFOHEADER with
// twice the height, the pixels bottom-up as BGRA, then the AND mask (a set bit for each fully
// transparent pixel, rows padded to four bytes). Throws std::invalid_argument for a size outside
// 1..256 or pixel bytes that do not match it.
std::string write_icon_group(std::span<const IconImage> images);

}  // namespace assetgen

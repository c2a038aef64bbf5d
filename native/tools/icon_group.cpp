/*
 * Builds an icon file in memory from PNG files and raw pixel images. Each image is checked and
 * encoded first, because the directory at the front must state the size and offset of data that
 * follows it. The icon format is little-endian, while the PNG header read for the size check is
 * big-endian.
 */
#include "icon_group.h"

#include <stdexcept>

namespace assetgen {
namespace {

// Low byte first: 0x0128 is written as 28 01. Higher bits are dropped, which the 32-bit writer
// relies on.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::uint32_t be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. The caller
  // must ensure that four bytes exist at `at`.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Bytes of one row of the AND mask: a bit a pixel, padded to whole 32-bit words.
std::size_t mask_stride(int width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

std::string bitmap_image(const IconImage& image) {
  const auto w = static_cast<std::size_t>(image.width), h = static_cast<std::size_t>(image.height);
  // The loops below index by width and height alone, so the buffer must hold exactly four bytes a
  // pixel.
  if (image.bytes.size() != w * h * 4) {
    throw std::invalid_argument("icon bitmap of " + std::to_string(w) + "x" + std::to_string(h) + " needs " +
                                std::to_string(w * h * 4) + " pixel bytes, got " + std::to_string(image.bytes.size()));
  }
  const std::size_t stride = mask_stride(image.width);
  std::string out;
  put32(out, 40);                          // biSize
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(2 * h));  // the pixels and the mask, one above the other
  put16(out, 1);                           // biPlanes
  put16(out, 32);                          // biBitCount
  put32(out, 0);                           // biCompression: BI_RGB
  // For 16x16 this is 1024 pixel bytes plus 16 mask rows of 4 bytes, 1088; with the header the
  // image takes 1128.
  put32(out, static_cast<std::uint32_t>(w * h * 4 + stride * h));
  put32(out, 0);                           // biXPelsPerMeter
  put32(out, 0);                           // biYPelsPerMeter
  put32(out, 0);                           // biClrUsed
  put32(out, 0);                           // biClrImportant
  // The test comes before the decrement, so the body sees h - 1 down to 0 and the unsigned counter
  // ends the loop properly.
  for (std::size_t row = h; row-- > 0;) {  // bottom row first
    for (std::size_t x = 0; x < w; ++x) {
      // The bitmap stores blue first, so the first and third bytes change places and alpha stays
      // last.
      const char* p = image.bytes.data() + (row * w + x) * 4;
      out += p[2];
      out += p[1];
      out += p[0];
      out += p[3];
    }
  }
  for (std::size_t row = h; row-- > 0;) {
    std::string bits(stride, '\0');
    for (std::size_t x = 0; x < w; ++x) {
      // A set bit marks a fully transparent pixel, the leftmost in the highest bit: x = 10 sets
      // 0x20 in byte 1.
      if (image.bytes[(row * w + x) * 4 + 3] == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    out += bits;
  }
  return out;
}

}  // namespace

std::optional<std::pair<int, int>> png_size(std::string_view png) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // The signature, then the IHDR chunk: length 13, type, width, height.
  if (png.size() < 24 || !png.starts_with(kSignature) || png.substr(12, 4) != "IHDR") return std::nullopt;
  const std::uint32_t w = be32(png, 16), h = be32(png, 20);
  // PNG limits both sides to 2^31 - 1, which also lets them fit an int.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

std::string write_icon_group(std::span<const IconImage> images) {
  std::vector<std::string> data;
  for (const IconImage& image : images) {
    if (image.width < 1 || image.width > 256 || image.height < 1 || image.height > 256) {
      throw std::invalid_argument("icon images are 1 to 256 pixels a side, not " + std::to_string(image.width) + "x" +
                                  std::to_string(image.height));
    }
    if (image.format == IconImage::Format::png) {
      const auto size = png_size(image.bytes);
      // The directory repeats the declared size, so it must agree with the PNG's own header.
      if (!size || size->first != image.width || size->second != image.height) {
        throw std::invalid_argument("icon PNG is not a " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " PNG file");
      }
      data.push_back(image.bytes);
    } else {
      data.push_back(bitmap_image(image));
    }
  }
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Data starts after the 6-byte header and 16 bytes an image. With two images the first begins at
  // 38; if it takes 1128 bytes, the second begins at 1166.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out += static_cast<char>(images[i].width == 256 ? 0 : images[i].width);  // 0 stands for 256
    out += static_cast<char>(images[i].height == 256 ? 0 : images[i].height);
    out += '\0';    // no palette
    out += '\0';    // reserved
    put16(out, 1);  // planes
    put16(out, 32);  // bits a pixel
    put32(out, static_cast<std::uint32_t>(data[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(data[i].size());
  }
  // The data must follow in directory order, without gaps, for those offsets to hold.
  for (const std::string& d : data) out += d;
  return out;
}

}  // namespace assetgen

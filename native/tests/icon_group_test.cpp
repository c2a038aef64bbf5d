// The executable's icon group as the build makes it: four images, 16, 32 and 128 pixels as 32-bit
// bitmaps with their AND masks, 256 pixels as PNG, each the picture of its PNG source; the 16 pixel
// one is also the window's default icon.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_config.h"
#include "icon_group.h"
#include "tool_files.h"

namespace {

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

// The source PNG's pixels, RGBA rows top to bottom, as the system's image decoder reads them.
std::vector<std::uint8_t> png_pixels(const std::string& path) {
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr),
                                                               &g_object_unref);
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) throw std::runtime_error("cannot decode " + path);
  const int w = gdk_pixbuf_get_width(pixbuf.get()), h = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* p = gdk_pixbuf_read_pixels(pixbuf.get());
  std::vector<std::uint8_t> out;
  for (int y = 0; y < h; ++y) out.insert(out.end(), p + y * stride, p + y * stride + w * 4);
  return out;
}

struct Entry {
  int width, height;  // 0 in the directory stands for 256
  std::uint32_t colours, reserved, planes, bit_count, size, offset;
};

TEST(IconGroup, HoldsBitmapsOf16_32And128AndA256Png) {
  const std::string ico = assetgen::read_file(MOXEL_ICON_GROUP);
  const std::string dir = MOXEL_ICON_DIR;
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le(ico, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(le(ico, 4, 2), 4u);

  std::vector<Entry> entries;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = 6 + 16 * i;
    entries.push_back({static_cast<unsigned char>(ico.at(at)), static_cast<unsigned char>(ico.at(at + 1)),
                       le(ico, at + 2, 1), le(ico, at + 3, 1), le(ico, at + 4, 2), le(ico, at + 6, 2),
                       le(ico, at + 8, 4), le(ico, at + 12, 4)});
  }
  // The images follow the directory one after the other and fill the file.
  std::uint32_t next = 6 + 16 * 4;
  for (const Entry& e : entries) {
    EXPECT_EQ(e.offset, next);
    next += e.size;
  }
  ASSERT_EQ(next, ico.size());

  struct Expected {
    int size;
    const char* source;
    bool bitmap;
  };
  const Expected expected[] = {
      {16, "16x16.png", true}, {32, "32x32.png", true}, {128, "128x128.png", true}, {256, "128x128@2x.png", false}};
  for (std::size_t i = 0; i < 4; ++i) {
    const Entry& e = entries[i];
    const int n = expected[i].size;
    SCOPED_TRACE(n);
    EXPECT_EQ(e.width, n == 256 ? 0 : n);
    EXPECT_EQ(e.height, n == 256 ? 0 : n);
    EXPECT_EQ(e.colours, 0u);
    EXPECT_EQ(e.reserved, 0u);
    EXPECT_EQ(e.planes, 1u);
    EXPECT_EQ(e.bit_count, 32u);
    const std::string image = ico.substr(e.offset, e.size);
    const std::string source = assetgen::read_file(dir + "/" + expected[i].source);

    if (!expected[i].bitmap) {
      EXPECT_EQ(image, source) << "the 256 pixel image is the PNG file as it is";
      EXPECT_EQ(assetgen::png_size(image), (std::pair{256, 256}));
      continue;
    }
    // BITMAPINFOHEADER: twice the height for pixels and mask, one plane, 32 bits, BI_RGB.
    ASSERT_FALSE(image.starts_with("\x89PNG"));
    const std::size_t mask_stride = (n + 31) / 32 * 4;
    ASSERT_EQ(image.size(), 40 + std::size_t(n) * n * 4 + mask_stride * n);
    EXPECT_EQ(le(image, 0, 4), 40u);
    EXPECT_EQ(le(image, 4, 4), std::uint32_t(n));
    EXPECT_EQ(le(image, 8, 4), std::uint32_t(2 * n));
    EXPECT_EQ(le(image, 12, 2), 1u);
    EXPECT_EQ(le(image, 14, 2), 32u);
    EXPECT_EQ(le(image, 16, 4), 0u);
    EXPECT_EQ(le(image, 20, 4), std::uint32_t(n * n * 4 + mask_stride * n));
    for (std::size_t at = 24; at < 40; at += 4) EXPECT_EQ(le(image, at, 4), 0u);

    // Pixels bottom-up as BGRA, the same picture as the source; the mask marks the transparent ones.
    const std::vector<std::uint8_t> want = png_pixels(dir + "/" + expected[i].source);
    ASSERT_EQ(want.size(), std::size_t(n) * n * 4);
    std::vector<std::uint8_t> got;
    std::size_t transparent = 0, mismatched_mask = 0;
    for (int y = 0; y < n; ++y) {
      const std::size_t row = 40 + std::size_t(n - 1 - y) * n * 4;
      const std::size_t mask_row = 40 + std::size_t(n) * n * 4 + std::size_t(n - 1 - y) * mask_stride;
      for (int x = 0; x < n; ++x) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(image.data() + row + x * 4);
        got.insert(got.end(), {p[2], p[1], p[0], p[3]});
        const bool masked = (static_cast<unsigned char>(image[mask_row + x / 8]) >> (7 - x % 8)) & 1;
        transparent += p[3] == 0;
        mismatched_mask += masked != (p[3] == 0);
      }
      for (std::size_t pad = (n + 7) / 8; pad < mask_stride; ++pad) EXPECT_EQ(image[mask_row + pad], 0);
    }
    EXPECT_EQ(got, want);
    EXPECT_GT(transparent, 0u) << "the pictures have transparent corners";
    EXPECT_EQ(mismatched_mask, 0u);
    if (n == 16) {
      EXPECT_EQ(got, moxel::default_window_icon().rgba) << "the window icon is the same picture";
    }
  }
}

TEST(IconGroup, RefusesImagesItCannotHold) {
  using Format = assetgen::IconImage::Format;
  const std::string png16 = assetgen::read_file(std::string(MOXEL_ICON_DIR) + "/16x16.png");
  const assetgen::IconImage cases[] = {
      {Format::bitmap, 0, 16, ""},
      {Format::bitmap, 257, 1, std::string(257 * 4, '\0')},
      {Format::bitmap, 2, 2, std::string(15, '\0')},  // one byte short
      {Format::png, 32, 32, png16},                   // a PNG of another size
      {Format::png, 16, 16, "not a png file at all...."},
  };
  for (const auto& image : cases) {
    EXPECT_THROW(assetgen::write_icon_group({&image, 1}), std::invalid_argument) << image.width << "x" << image.height;
  }
}

}  // namespace

// moxel-icongen <out.ico> (bitmap|png) <file.png> ...: builds the executable's icon group from the
// PNG sources at build time. "bitmap" images are decoded and stored as 32-bit bitmaps, "png"
// images are stored as the file is.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon_group.h"
#include "tool_files.h"

namespace {

using PixbufPtr = std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)>;

// The PNG's pixels as RGBA rows, top to bottom, without the row padding the decoder may add.
assetgen::IconImage decode_png(const std::string& path) {
  GError* error = nullptr;
  PixbufPtr loaded(gdk_pixbuf_new_from_file(path.c_str(), &error), &g_object_unref);
  if (!loaded) {
    const std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot decode " + path + ": " + why);
  }
  // An image without alpha gets an opaque one, so every bitmap is 32-bit.
  PixbufPtr pixbuf(gdk_pixbuf_get_has_alpha(loaded.get()) ? PixbufPtr(std::move(loaded))
                                                           : PixbufPtr(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0),
                                                                       &g_object_unref));
  if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4) {
    throw std::runtime_error(path + " does not decode to 8-bit RGBA");
  }
  assetgen::IconImage image;
  image.width = gdk_pixbuf_get_width(pixbuf.get());
  image.height = gdk_pixbuf_get_height(pixbuf.get());
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const char*>(pixels + static_cast<std::size_t>(y) * rowstride);
    image.bytes.append(row, static_cast<std::size_t>(image.width) * 4);
  }
  return image;
}

assetgen::IconImage png_as_is(const std::string& path) {
  assetgen::IconImage image;
  image.format = assetgen::IconImage::Format::png;
  image.bytes = assetgen::read_file(path);
  const auto size = assetgen::png_size(image.bytes);
  if (!size) throw std::runtime_error(path + " is not a PNG file");
  image.width = size->first;
  image.height = size->second;
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::cerr << "usage: moxel-icongen <out.ico> (bitmap|png) <file.png> ...\n";
    return 2;
  }
  try {
    std::vector<assetgen::IconImage> images;
    for (int i = 2; i < argc; i += 2) {
      const std::string format = argv[i];
      if (format == "bitmap") images.push_back(decode_png(argv[i + 1]));
      else if (format == "png") images.push_back(png_as_is(argv[i + 1]));
      else throw std::runtime_error("unknown image format " + format + " (bitmap or png)");
    }
    assetgen::write_file_replacing(argv[1], assetgen::write_icon_group(images));
  } catch (const std::exception& e) {
    std::cerr << "moxel-icongen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

#include "app_config.h"

#include <cstdio>

namespace moxel {

SemanticVersion parse_version(const char* text) {
  SemanticVersion v;
  std::sscanf(text, "%u.%u.%u", &v.major, &v.minor, &v.patch);
  return v;
}

shell::AppInfo app_info() { return {kProductName, kVersion, kIdentifier, kHostVersion}; }

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 1242;
  w.height = 692;
  w.x = 68;
  w.y = 0;
  return w;
}

shell::WindowIcon default_window_icon() {
  // A rounded orange tile with a white "M" stroke pattern, drawn pixel by pixel.
  constexpr int size = 16;
  static constexpr const char* rows[size] = {
      "................", ".oooooooooooooo.", "oooooooooooooooo", "oooooooooooooooo",
      "ooowwooooooowwoo", "ooowwwoooooowwwo", "ooowwwwoooowwwwo", "ooowwowwoowwowwo",
      "ooowwoowwwwoowwo", "ooowwooowwooowwo", "ooowwoooooooowwo", "ooowwoooooooowwo",
      "oooooooooooooooo", "oooooooooooooooo", ".oooooooooooooo.", "................",
  };
  shell::WindowIcon icon;
  icon.width = icon.height = size;
  icon.rgba.reserve(size * size * 4);
  for (const char* row : rows) {
    for (int x = 0; x < size; ++x) {
      switch (row[x]) {
        case 'o': icon.rgba.insert(icon.rgba.end(), {0xe8, 0x6a, 0x1c, 0xff}); break;
        case 'w': icon.rgba.insert(icon.rgba.end(), {0xff, 0xff, 0xff, 0xff}); break;
        default: icon.rgba.insert(icon.rgba.end(), {0, 0, 0, 0}); break;
      }
    }
  }
  return icon;
}

}  // namespace moxel

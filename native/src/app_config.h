// The program's compiled-in configuration: product, window "main" and its icon.
#pragma once

#include "builder.h"

namespace moxel {

inline constexpr char kProductName[] = "moxel2";
inline constexpr char kVersion[] = "0.0.1";
inline constexpr char kIdentifier[] = "org.quendal.moxel";
inline constexpr char kHostVersion[] = "0.1.0";  // the window shell's own version
// The stored policy the shell adds its hash and nonce sources to.
inline constexpr char kContentSecurityPolicy[] = "*";

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};
// Parses "major.minor.patch" (no pre-release or build part).
SemanticVersion parse_version(const char* text);

shell::AppInfo app_info();
shell::WindowConfig main_window();
// The 16 by 16 RGBA default window icon.
shell::WindowIcon default_window_icon();

}  // namespace moxel

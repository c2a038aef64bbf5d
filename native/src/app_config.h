// The program's compiled-in configuration: product, the names the shell runs it under, window
// "main" and its icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "builder.h"

namespace moxel {

inline constexpr char kProductName[] = "moxel2";
inline constexpr char kVersion[] = "0.0.1";
inline constexpr char kIdentifier[] = "org.quendal.moxel";
inline constexpr char kHostVersion[] = "0.1.0";  // the window shell's own version
// The names the shell runs the program under: the pages' scheme and origin, the bridge's
// script-message handler, the log targets of the shell and of the asset server.
inline constexpr char kScheme[] = "moxel";
inline constexpr char kAppOrigin[] = "moxel://localhost";
inline constexpr char kMessageHandler[] = "__moxel_ipc";
inline constexpr char kShellLogTarget[] = "moxel::shell";
inline constexpr char kAssetLogTarget[] = "moxel::assets";
// The stored policy the shell adds its hash and nonce sources to.
inline constexpr char kContentSecurityPolicy[] = "*";

// A semantic version: "major.minor.patch", then optionally "-" and pre-release identifiers, then
// optionally "+" and build identifiers, the identifiers of each part separated by ".".
struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Reads the whole text as a semantic version, strictly: the three numbers are decimal digits with
// no sign and no leading zero, and fit 64 bits; identifiers are non-empty runs of [0-9A-Za-z-], and
// a numeric pre-release identifier has no leading zero; nothing may come before or after.
// Nothing when the text is not a semantic version.
std::optional<SemanticVersion> parse_version(std::string_view text);

// The package information. Its version text must read as a semantic version; when it does not,
// the answer is the error text to stop the start with.
shell::Result<shell::AppInfo> app_info(std::string_view version = kVersion);

shell::ShellIdentity shell_identity();
shell::WindowConfig main_window();
// The 16 by 16 RGBA default window icon.
shell::WindowIcon default_window_icon();

}  // namespace moxel

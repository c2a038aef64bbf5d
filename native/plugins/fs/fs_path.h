// Turns a path argument of the page into the real path a file operation may use, or the refusal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app_paths.h"

namespace plugins {

struct ResolvedPath {
  std::filesystem::path shown;  // the path as given, joined to its base: what refusals name
  std::filesystem::path real;   // absolute, normalised, symlinks resolved
};

enum class LastComponent {
  follow,     // resolve the whole path: operations on what the path points to
  no_follow,  // resolve the parent only: operations on a link itself (lstat, remove, rename)
  written,    // resolve the parent only: the name is written there and a link in its place is refused
};

// With a base directory the path must be relative and free of ".."; without one it must be
// absolute. Symlinks of the existing prefix are resolved; the rest is kept as given.
std::variant<ResolvedPath, std::string> resolve_fs_path(const std::string& given, std::optional<long long> base,
                                                        const shell::AppPaths& paths, LastComponent last);

}  // namespace plugins

/*
 * Resolves a page's path against an optional base directory, returning both the joined path for
 * messages and the real path for file operations. Text checks come first, then symlink resolution
 * on disk.
 */
#include "fs_path.h"

#include "builtin_path.h"

namespace plugins {

namespace fs = std::filesystem;

namespace {
fs::path real_of(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

fs::path without_trailing_slash(fs::path p) {
  p = p.lexically_normal();
  // "/a/b/" becomes "/a/b". With the slash kept, `filename()` would be empty and `parent_path()`
  // would be "/a/b", so a link at b would be resolved even for `no_follow`.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}
}  // namespace

std::variant<ResolvedPath, std::string> resolve_fs_path(const std::string& given, std::optional<long long> base,
                                                        const shell::AppPaths& paths, LastComponent last) {
  if (given.find('\0') != std::string::npos) return std::string("invalid path: it contains a NUL character");
  // Empty names the base directory itself; without a base there is nothing to name.
  if (given.empty() && !base) return std::string("invalid path: it is empty");
  const fs::path path(given);
  fs::path joined;
  if (base) {
    auto dir = shell::base_directory(*base, paths);
    if (auto* e = std::get_if<std::string>(&dir)) return *e;
    const fs::path& root = std::get<fs::path>(dir);
    if (path.is_absolute()) return "forbidden path: " + given;
    // Joining an empty path would append a trailing slash to the root.
    joined = given.empty() ? root : root / path;
    for (const auto& part : path) {
      if (part == "..") return "forbidden path: " + joined.string();
    }
  } else {
    if (!path.is_absolute()) return "invalid path: a path without a base directory must be absolute: " + given;
    joined = path;
  }
  const fs::path normal = without_trailing_slash(joined);
  fs::path real;
  // The root has no final name to split off, so it is resolved whole.
  if (last == LastComponent::follow || normal == normal.root_path()) {
    real = real_of(normal);
  } else {
    real = real_of(normal.parent_path()) / normal.filename();
  }
  return ResolvedPath{joined, real};
}

}  // namespace plugins

// The path check of the fs commands: a path argument of the page turned into the real path a file
// operation may use (or the refusal), and the file-system scope of one call that must admit it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_paths.h"
#include "builtin_path.h"
#include "invocation.h"
#include "picked_files.h"
#include "result.h"
#include "scope_glob.h"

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
shell::Result<ResolvedPath> resolve_fs_path(const std::string& given, std::optional<long long> base,
                                                        const shell::AppPaths& paths, LastComponent last);

// The scope of one call: the allow and deny patterns its grants gave it, with the base-directory
// variables replaced by the real (symlink-free) directories.
class PathScope {
 public:
  // Reads the `path` entries of the command and global scopes; entries of other shapes are ignored.
  PathScope(const shell::ResolvedAccess* access, const std::vector<shell::PathVariable>& variables);

  // `real_path` must be absolute, normalised and free of symlinks. Admitted when some allow pattern
  // matches and no deny pattern does; with no allow pattern nothing is admitted.
  bool admits(const std::filesystem::path& real_path) const;

 private:
  struct Pattern {
    std::string prefix;  // the directory a variable stood for, matched literally
    std::string glob;    // the rest of the pattern
  };
  static bool matches(const Pattern& pattern, const std::string& path);
  void add(const nlohmann::json& entry, const std::vector<shell::PathVariable>& variables, std::vector<Pattern>& to);

  std::vector<Pattern> allow_;
  std::vector<Pattern> deny_;
};

// One path argument as the page gave it, before the check.
struct PathArg {
  std::string given;
  std::optional<long long> base;
  LastComponent last = LastComponent::follow;
};

// The path resolved, then admitted by the call's scope or, when `picked` is given (the commands
// that read), as a file the user chose in the open dialog.
shell::Result<ResolvedPath> check_path(const PathArg& arg, const shell::AppPaths& paths,
                                                   const PathScope& scope, const PickedFiles* picked);

// The scope patterns' glob over "/"-separated paths: "*" and "?" stay within one component, "**"
// crosses components; every other character is literal.
inline bool glob_match(std::string_view pattern, std::string_view path) {
  return scope_glob_match(pattern, path, kPathGlob);
}

}  // namespace plugins

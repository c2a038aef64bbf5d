// The file-system scope of one call: the allow and deny patterns its grants gave it, with the
// base-directory variables replaced by the real (symlink-free) directories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "builtin_path.h"
#include "invocation.h"

namespace plugins {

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

}  // namespace plugins

/*
 * Turns the path text of a call into a real path and decides whether the call may use it.
 * resolve_fs_path joins the text to its base directory and resolves symlinks; check_path then puts
 * the resolved path, not the text given, to the call's PathScope and after that to the picked
 * files. PathScope expands its variables to real directories on construction, so that patterns and
 * paths are compared in the same form. Refusals travel back as the error text of the Result.
 */
#include "path_check.h"

#include <algorithm>

namespace plugins {

namespace fs = std::filesystem;

namespace {
fs::path real_of(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// Normalising "/a/b/" leaves an empty last component, and splitting that into parent and name
// would give "/a/b" and "". Dropping the slash gives "/a" and "b". The root keeps its slash, as it
// has no name to fall back on.
fs::path without_trailing_slash(fs::path p) {
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}
}  // namespace

shell::Result<ResolvedPath> resolve_fs_path(const std::string& given, std::optional<long long> base,
                                            const shell::AppPaths& paths, LastComponent last) {
  if (given.find('\0') != std::string::npos) return std::string("invalid path: it contains a NUL character");
  // Empty names the base directory itself; without a base there is nothing to name.
  if (given.empty() && !base) return std::string("invalid path: it is empty");
  const fs::path path(given);
  fs::path joined;
  if (base) {
    auto dir = shell::base_directory(*base, paths);
    if (!dir.ok()) return dir.error();
    const fs::path& root = dir.value();
    if (path.is_absolute()) return "forbidden path: " + given;
    joined = given.empty() ? root : root / path;
    // Checked on the components as given, because normalising later would fold ".." away. Whole
    // components are compared, so a name such as "..a" passes.
    for (const auto& part : path) {
      if (part == "..") return "forbidden path: " + joined.string();
    }
  } else {
    if (!path.is_absolute()) return "invalid path: a path without a base directory must be absolute: " + given;
    joined = path;
  }
  const fs::path normal = without_trailing_slash(joined);
  fs::path real;
  // The root has no last component to hold back, so it is resolved whole in every mode.
  if (last == LastComponent::follow || normal == normal.root_path()) {
    real = real_of(normal);
  } else {
    // With "/d/link" pointing to "/x", the result stays "/d/link": the scope is asked about the
    // link's own place, not its target.
    real = real_of(normal.parent_path()) / normal.filename();
  }
  return ResolvedPath{joined, real};
}

shell::Result<ResolvedPath> check_path(const PathArg& arg, const shell::AppPaths& paths,
                                       const PathScope& scope, const PickedFiles* picked) {
  auto resolved = resolve_fs_path(arg.given, arg.base, paths, arg.last);
  if (!resolved.ok()) return resolved.error();
  auto& path = resolved.value();
  if (scope.admits(path.real)) return path;
  // Only the chosen file itself, and only while it is a regular file; once gone, the page learns
  // that it is missing rather than a refusal.
  if (picked && picked->contains(path.real)) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link now standing where the chosen file was is
    // refused here.
    const auto type = fs::symlink_status(path.real, ec).type();
    if (type == fs::file_type::regular || type == fs::file_type::not_found) return path;
  }
  return "forbidden path: " + path.shown.string();
}

PathScope::PathScope(const shell::ResolvedAccess* access, const std::vector<shell::PathVariable>& variables) {
  // Without access both lists stay empty, and admits then refuses every path.
  if (!access) return;
  for (const auto* entries : {&access->command, &access->global}) {
    for (const auto& e : entries->allow) add(e, variables, allow_);
    for (const auto& e : entries->deny) add(e, variables, deny_);
  }
}

void PathScope::add(const nlohmann::json& entry, const std::vector<shell::PathVariable>& variables,
                    std::vector<Pattern>& to) {
  if (!entry.is_object()) return;
  auto it = entry.find("path");
  if (it == entry.end() || !it->is_string()) return;
  const std::string& text = it->get_ref<const std::string&>();
  Pattern pattern{"", text};
  if (!text.empty() && text[0] == '$') {
    // Longest variable name first, so "$APPLOCALDATA" is not read as "$APP..." of another.
    const shell::PathVariable* best = nullptr;
    for (const auto& v : variables) {
      if (text.compare(0, v.name.size(), v.name) != 0) continue;
      // The name must end at a "/" or at the end of the text: "$HOMEWORK/x" does not use a
      // variable named "$HOME", while "$HOME" alone does.
      const char next = text.size() > v.name.size() ? text[v.name.size()] : '/';
      if (next != '/') continue;
      if (!best || v.name.size() > best->name.size()) best = &v;
    }
    // A variable this system has no directory for admits nothing.
    if (!best) return;
    std::error_code ec;
    fs::path dir = fs::weakly_canonical(best->directory, ec);
    if (ec) dir = best->directory.lexically_normal();
    std::string prefix = dir.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    pattern = {prefix, text.substr(best->name.size())};
  }
  to.push_back(std::move(pattern));
}

bool PathScope::matches(const Pattern& pattern, const std::string& path) {
  // This is a plain text comparison: "/home/user/a" also starts with "/home/u". The rest, "ser/a",
  // then fails the glob, since what follows a variable is empty or starts with "/".
  if (path.compare(0, pattern.prefix.size(), pattern.prefix) != 0) return false;
  const std::string rest = path.substr(pattern.prefix.size());
  if (glob_match(pattern.glob, rest)) return true;
  // A pattern ending in "/" names the directory itself.
  return !pattern.glob.empty() && pattern.glob.back() == '/' && glob_match(pattern.glob, rest + "/");
}

bool PathScope::admits(const fs::path& real_path) const {
  const std::string path = real_path.string();
  auto hit = [&](const Pattern& p) { return matches(p, path); };
  return std::any_of(allow_.begin(), allow_.end(), hit) && std::none_of(deny_.begin(), deny_.end(), hit);
}

}  // namespace plugins

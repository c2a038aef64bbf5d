// The base-directory table: number, scope variable and where the directory lies on Linux.
#include <functional>

#include <glib.h>

#include "builtin_path.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

using Lookup = std::function<std::optional<fs::path>(const AppPaths&)>;

struct Entry {
  BaseDirectory number;
  const char* variable;
  Lookup lookup;
};

std::optional<fs::path> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (!dir || !*dir) return std::nullopt;
  return fs::path(dir);
}

std::optional<fs::path> present(const fs::path& p) {
  if (p.empty()) return std::nullopt;
  return p;
}

const std::vector<Entry>& table() {
  // A function-local constant: built once, never changed.
  static const std::vector<Entry> entries = {
      {BaseDirectory::audio, "$AUDIO", [](const AppPaths&) { return special(G_USER_DIRECTORY_MUSIC); }},
      {BaseDirectory::cache, "$CACHE", [](const AppPaths& p) { return present(p.cache.parent_path()); }},
      {BaseDirectory::config, "$CONFIG", [](const AppPaths& p) { return present(p.config.parent_path()); }},
      {BaseDirectory::data, "$DATA", [](const AppPaths& p) { return present(p.local_data.parent_path()); }},
      {BaseDirectory::local_data, "$LOCALDATA", [](const AppPaths& p) { return present(p.local_data.parent_path()); }},
      {BaseDirectory::document, "$DOCUMENT", [](const AppPaths&) { return special(G_USER_DIRECTORY_DOCUMENTS); }},
      {BaseDirectory::download, "$DOWNLOAD", [](const AppPaths&) { return special(G_USER_DIRECTORY_DOWNLOAD); }},
      {BaseDirectory::picture, "$PICTURE", [](const AppPaths&) { return special(G_USER_DIRECTORY_PICTURES); }},
      {BaseDirectory::public_dir, "$PUBLIC", [](const AppPaths&) { return special(G_USER_DIRECTORY_PUBLIC_SHARE); }},
      {BaseDirectory::video, "$VIDEO", [](const AppPaths&) { return special(G_USER_DIRECTORY_VIDEOS); }},
      {BaseDirectory::resource, "$RESOURCE", [](const AppPaths& p) { return present(p.executable_dir); }},
      {BaseDirectory::temp, "$TEMP", [](const AppPaths& p) { return present(p.temp); }},
      {BaseDirectory::app_config, "$APPCONFIG", [](const AppPaths& p) { return present(p.config); }},
      {BaseDirectory::app_data, "$APPDATA", [](const AppPaths& p) { return present(p.roaming_data); }},
      {BaseDirectory::app_local_data, "$APPLOCALDATA", [](const AppPaths& p) { return present(p.local_data); }},
      {BaseDirectory::app_cache, "$APPCACHE", [](const AppPaths& p) { return present(p.cache); }},
      {BaseDirectory::app_log, "$APPLOG", [](const AppPaths& p) { return present(p.log); }},
      {BaseDirectory::desktop, "$DESKTOP", [](const AppPaths&) { return special(G_USER_DIRECTORY_DESKTOP); }},
      // The per-user executable directory of the XDG layout. It is ~/.local/bin whatever
      // XDG_DATA_HOME says, so it cannot be derived from the data directory.
      {BaseDirectory::executable, "$EXE", [](const AppPaths& p) { return present(p.home / ".local" / "bin"); }},
      {BaseDirectory::font, "$FONT", [](const AppPaths& p) { return present(p.local_data.parent_path() / "fonts"); }},
      {BaseDirectory::home, "$HOME", [](const AppPaths& p) { return present(p.home); }},
      {BaseDirectory::runtime, "$RUNTIME",
       [](const AppPaths&) -> std::optional<fs::path> {
         const char* dir = g_getenv("XDG_RUNTIME_DIR");
         if (!dir || dir[0] != '/') return std::nullopt;
         return fs::path(dir);
       }},
      {BaseDirectory::template_dir, "$TEMPLATE", [](const AppPaths&) { return special(G_USER_DIRECTORY_TEMPLATES); }},
  };
  return entries;
}

}  // namespace

Result<fs::path> base_directory(long long number, const AppPaths& paths) {
  for (const auto& entry : table()) {
    if (static_cast<long long>(entry.number) != number) continue;
    if (auto dir = entry.lookup(paths)) return *dir;
    return "the base directory " + std::to_string(number) + " does not exist on this system";
  }
  return "unknown base directory: " + std::to_string(number);
}

std::vector<PathVariable> path_variables(const AppPaths& paths) {
  std::vector<PathVariable> out;
  for (const auto& entry : table()) {
    if (auto dir = entry.lookup(paths)) out.push_back({entry.variable, *dir});
  }
  // Two scope variables with no number of their own: the older names of the application's
  // config and log directories, which the fs permission families still use.
  if (auto dir = present(paths.config)) out.push_back({"$APP", *dir});
  if (auto dir = present(paths.log)) out.push_back({"$LOG", *dir});
  return out;
}

}  // namespace shell

// The per-user directories the shell and its services use, resolved once at start from the XDG
// variables and the application identifier.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "result.h"

namespace shell {

struct AppPaths {
  std::filesystem::path local_data;   // $XDG_DATA_HOME/<id>   ($APPLOCALDATA, base directory 15)
  std::filesystem::path roaming_data; // $XDG_CONFIG_HOME/<id> ($APPDATA)
  std::filesystem::path config;       // $XDG_CONFIG_HOME/<id> ($APPCONFIG)
  std::filesystem::path cache;        // $XDG_CACHE_HOME/<id>  ($APPCACHE)
  std::filesystem::path log;          // local_data/logs       ($APPLOG)
  std::filesystem::path web_data;     // WebKit's own data and caches: outside every file grant
  std::filesystem::path state;        // $XDG_STATE_HOME/<id>: the host's own records, outside every file grant
  std::filesystem::path home;
  std::filesystem::path temp;
  std::filesystem::path executable_dir;

  // `getenv` is injected so tests can resolve paths from a table of variables.
  static AppPaths resolve(const std::string& identifier,
                          const std::function<std::optional<std::string>(const char*)>& getenv);
  static AppPaths from_environment(const std::string& identifier);
};

// What `make_private_directory` does when `dir` itself is a symbolic link. The host's own records
// (the log, the chosen files) refuse one: a link there is not ours, and narrowing it would change
// the mode of whatever it points at. The local-data directory may have been moved elsewhere by
// its user through a link, and is followed; so are the cache directory and WebKit's data in it,
// which WebKit goes on using through a link either way: refusing would only leave them open.
enum class DirectoryLink { refuse, follow };

// Makes `dir` a directory only its user can enter: missing components are created 0700, and the
// directory itself, when it already exists with group or other access, is narrowed to 0700.
// With DirectoryLink::refuse, a `dir` that is a symbolic link is an error and nothing is changed.
Result<void> make_private_directory(const std::filesystem::path& dir, DirectoryLink link);

// Whether `path` itself is a symbolic link; a missing entry is none.
bool is_symbolic_link(const std::filesystem::path& path);
// How a link that is not followed is told: "<path> is a symbolic link, which is not followed".
std::string link_not_followed(const std::filesystem::path& path);

}  // namespace shell

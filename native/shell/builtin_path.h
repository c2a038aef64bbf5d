// The shell's `path` group: base-directory lookup and lexical path operations for the page.
// The base-directory table is shared with the file-system service, which joins its paths to them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_paths.h"
#include "command_table.h"
#include "plugin.h"
#include "result.h"

namespace shell {

// Numbered as the page's BaseDirectory enum numbers them.
enum class BaseDirectory {
  audio = 1, cache, config, data, local_data, document, download, picture, public_dir, video,
  resource, temp, app_config, app_data, app_local_data, app_cache, app_log, desktop, executable,
  font, home, runtime, template_dir,
};

// The directory behind a base-directory number, or the error text when the number is unknown or
// the directory does not exist on this system.
Result<std::filesystem::path> base_directory(long long number, const AppPaths& paths);

// The scope variables ("$APPLOCALDATA", ...) with the directories they stand for; those with no
// directory on this system are left out.
struct PathVariable {
  std::string name;  // with its "$"
  std::filesystem::path directory;
};
std::vector<PathVariable> path_variables(const AppPaths& paths);

// Lexical operations on "/"-separated paths, as the page's path module offers them.
namespace lexical_path {
std::string normalize(std::string_view path);  // "." and ".." folded, repeated "/" merged; "" -> "."
std::string join(const std::vector<std::string>& parts);
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd);
std::optional<std::string> dirname(std::string_view path);    // nullopt for "/" and ""
std::optional<std::string> extname(std::string_view path);    // nullopt when the name has none
std::optional<std::string> basename(std::string_view path, std::string_view ext);
bool is_absolute(std::string_view path);
}  // namespace lexical_path

class BuiltinPath : public Plugin {
 public:
  std::string name() const override { return "path"; }
  void setup(PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  std::vector<std::string_view> commands() const override { return table().names(); }
  void invoke(std::string_view command, Invocation inv) override;

 private:
  using Handler = void (*)(const BuiltinPath& group, const Invocation& inv);
  static const CommandTable<Handler>& table();
  void resolve_directory(const Invocation& inv) const;

  std::optional<AppPaths> paths_;
};

}  // namespace shell

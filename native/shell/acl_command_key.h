// Command keys as the page sends them: "plugin:" + group + "|" + command for the shell's groups and
// services, a bare name for the application's own commands.
#pragma once

#include <optional>
#include <string_view>

namespace shell {

struct PluginCommand {
  std::string_view group;    // "fs"
  std::string_view command;  // "read_text_file"; empty when the key has no "|"
};

// Nullopt for an application command (no byte-exact "plugin:" prefix). The group runs up to the
// first "|"; everything after it is the command.
std::optional<PluginCommand> split_command_key(std::string_view key);

// Glob over labels and URLs: "*" matches any run of characters, "?" one character.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace shell

// What the page asks of a dialog, read from a call's arguments, and the answer built from what the
// user chose. Kept apart from GTK so it can be checked without a display.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "picked_files.h"

namespace plugins::dialog {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for any
};

// `open` and `save`: {options: {title, defaultPath, filters, multiple, directory}}.
struct FileOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

enum class Kind { info, warning, error };

// `message`, `ask` and `confirm`: {message, title, kind, okLabel, cancelLabel}.
struct MessageOptions {
  std::string message;
  std::optional<std::string> title;
  Kind kind = Kind::info;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

shell::ArgResult<FileOptions> read_file_options(const shell::Invocation& inv);
shell::ArgResult<MessageOptions> read_message_options(const shell::Invocation& inv);

// The answer to `open`: null when nothing was chosen, {path, name} for one, a list when `multiple`.
// Chosen regular files are recorded (by their resolved path) as readable from now on.
nlohmann::json open_answer(const std::vector<std::filesystem::path>& chosen, bool multiple, PickedFiles& picked);

}  // namespace plugins::dialog

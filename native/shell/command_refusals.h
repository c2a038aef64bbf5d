// The two texts a page gets for a command it may not run: nothing here answers to the name, or
// the window's grants refuse it. Pages match on them, so every refusal builds them here.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline std::string command_not_found(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

inline std::string command_not_allowed(std::string_view key) {
  std::string text = "Command ";
  text.append(key).append(" not allowed by ACL");
  return text;
}

}  // namespace shell

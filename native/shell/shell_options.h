// The shell's own command-line switches (the program has none of its own).
#pragma once

#include <string>
#include <vector>

namespace shell {

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the window
};

ShellOptions parse_shell_options(const std::vector<std::string>& args);
// The process's own arguments, read from /proc/self/cmdline.
std::vector<std::string> process_arguments();

}  // namespace shell

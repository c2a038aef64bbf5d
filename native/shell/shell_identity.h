// The names under which the shell runs a program: its URL scheme, the script-message handler its
// bridge script posts to and its log targets. The program gives them; the shell names none itself.
#pragma once

#include <string>

namespace shell {

struct ShellIdentity {
  std::string scheme;            // the pages' URL scheme, served as <scheme>://localhost
  std::string message_handler;   // the web view's script-message handler of the bridge
  std::string log_target;        // the target of the shell's own log lines
  std::string asset_log_target;  // the target of the asset server's log lines

  // The origin of the program's own pages.
  std::string origin() const { return scheme + "://localhost"; }
};

}  // namespace shell

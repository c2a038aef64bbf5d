#include "shell_builtins.h"

namespace shell {

PluginStore make_shell_builtins() {
  PluginStore groups;
  return groups;
}

}  // namespace shell

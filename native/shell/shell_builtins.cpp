#include "shell_builtins.h"

#include "builtin_app.h"
#include "builtin_event.h"
#include "builtin_path.h"

namespace shell {

PluginStore make_shell_builtins() {
  PluginStore groups;
  groups.add(std::make_unique<BuiltinApp>());
  groups.add(std::make_unique<BuiltinEvent>());
  groups.add(std::make_unique<BuiltinPath>());
  return groups;
}

}  // namespace shell

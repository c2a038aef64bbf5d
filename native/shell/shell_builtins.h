// The shell's own command groups other than `window` (app, event, path).
#pragma once

#include "plugin_store.h"

namespace shell {

PluginStore make_shell_builtins();

}  // namespace shell

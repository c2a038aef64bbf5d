// The program's start routine: registers the services, installs the command handler and runs the
// shell with the compiled-in context.
#pragma once

#include <string>
#include <string_view>

#include "app_config.h"

namespace moxel {

// Does not return while the program runs. Returns the error when the program cannot start: the
// package version (the compiled-in text unless another is given) is not a semantic version, or
// the shell fails.
std::string run_application(std::string_view version = kVersion);

}  // namespace moxel

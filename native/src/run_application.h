// The program's start routine: registers the services, installs the command handler and runs the
// shell with the compiled-in context.
#pragma once

#include <string>

namespace moxel {

inline constexpr char kFailureMessage[] = "error while running the application";

// Does not return while the program runs. Returns the shell's error when it cannot start.
std::string run_application();

}  // namespace moxel

// The program's plugin services, made in one place: the start routine registers them, and the test
// of the commands against the grants walks the same list, so a service added here is checked there.
#pragma once

#include <memory>
#include <vector>

#include "plugin.h"

namespace moxel {

// The nine services with the program's settings, in the order they are registered and set up.
std::vector<std::unique_ptr<shell::Plugin>> make_services();

}  // namespace moxel

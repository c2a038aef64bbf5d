// The compiled-in grants of the window "main", and the access control the program runs with.
#pragma once

#include <memory>

#include "acl_access_control.h"
#include "acl_grants.h"
#include "acl_manifest.h"

namespace moxel {

// Built from the command lists of `manifests` (the groups' default sets and the fs bundles), which
// must be the built-in manifests.
shell::Grants main_window_grants(const shell::ManifestMap& manifests);

// The built-in manifests and the grants of the window "main".
std::unique_ptr<shell::AccessControl> main_window_access_control();

}  // namespace moxel

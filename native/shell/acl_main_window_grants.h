// The compiled-in grants of the window "main".
#pragma once

#include "acl_grants.h"
#include "acl_manifest.h"

namespace shell {

// Built from the command lists of `manifests` (the groups' default sets and the fs bundles), which
// must be the built-in manifests.
Grants main_window_grants(const ManifestMap& manifests);

}  // namespace shell

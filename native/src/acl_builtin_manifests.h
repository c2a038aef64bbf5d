// The permission manifests of the eighteen command groups the program opens to the page: the
// shell's own nine groups and the nine plugin services. Compiled-in data, built by rule.
#pragma once

#include "acl_manifest.h"

namespace moxel {

shell::ManifestMap builtin_manifests();

}  // namespace moxel

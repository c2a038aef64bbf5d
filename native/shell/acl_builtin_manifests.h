// The permission manifests of the eighteen command groups the shell can open to the page: its own
// nine groups and the nine plugin services. Compiled-in data, built by rule.
#pragma once

#include "acl_manifest.h"

namespace shell {

ManifestMap builtin_manifests();

}  // namespace shell

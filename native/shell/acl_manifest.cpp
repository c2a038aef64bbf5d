/*
 * Expands a permission or set name into a flat list of permissions, and turns such a list into
 * commands with their allow scopes. The pointers passed between the two steps refer into the
 * manifest, which must outlive them.
 */
#include "acl_manifest.h"

#include <set>
#include <stdexcept>

namespace shell {
namespace {

// Walks sets depth-first; `visiting` keeps a set that names itself (directly or not) from looping.
void collect(const PermissionManifest& manifest, std::string_view identifier,
             std::set<std::string, std::less<>>& visiting, std::set<const Permission*>& seen,
             std::vector<const Permission*>& out) {
  const PermissionSet* set = nullptr;
  // The dedicated default set takes precedence over a permission or set stored under the name
  // "default".
  if (identifier == "default" && manifest.default_set) {
    set = &*manifest.default_set;
  } else if (auto p = manifest.permissions.find(identifier); p != manifest.permissions.end()) {
    // Duplicates are detected by address, so a permission reached through two sets is listed once,
    // at its first position.
    if (seen.insert(&p->second).second) out.push_back(&p->second);
    return;
  } else if (auto s = manifest.permission_sets.find(identifier); s != manifest.permission_sets.end()) {
    set = &s->second;
  } else {
    // Also reached for a bad member deep inside a set, in which case the whole resolution fails.
    throw std::invalid_argument("unknown permission or permission set: " + std::string(identifier));
  }
  // Names are not removed afterwards, so a set shared by two parents is expanded only once as
  // well.
  if (!visiting.emplace(identifier).second) return;
  for (const auto& member : set->members) collect(manifest, member, visiting, seen, out);
}

}  // namespace

std::vector<const Permission*> resolve_permissions(const PermissionManifest& manifest,
                                                   std::string_view identifier) {
  std::set<std::string, std::less<>> visiting;
  std::set<const Permission*> seen;
  std::vector<const Permission*> out;
  collect(manifest, identifier, visiting, seen, out);
  return out;
}

std::vector<CommandScope> allowed_commands(const std::vector<const Permission*>& permissions) {
  std::vector<CommandScope> out;
  for (const Permission* p : permissions) {
    for (const auto& command : p->commands_allowed) {
      // One entry per permission and command, so a command may appear repeatedly with different
      // scopes. A permission without an allow scope gives an empty list.
      out.push_back({command, p->scope_allow.value_or(std::vector<json>{})});
    }
  }
  return out;
}

}  // namespace shell

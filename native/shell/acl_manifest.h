// Permission manifests: the access-control vocabulary of one command group (its permissions, the
// sets that gather them, its default set) and the resolution of a permission or set down to the
// permissions it stands for.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invocation.h"

namespace shell {

struct Permission {
  std::string identifier;  // equal to its key in the manifest's permission map
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;  // bare command names ("read_text_file")
  std::vector<std::string> commands_denied;
  std::optional<std::vector<json>> scope_allow;  // scope entries such as {"path": "$APPDATA/*"}
  std::optional<std::vector<json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint32_t> version;
};

// A named bundle; each member names a permission or another set of the same manifest.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // order kept
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;  // identifier "default"
  std::optional<json> global_scope_schema;   // JSON Schema of one scope entry of the group
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> permission_sets;
};

// Manifest key (the command-group name) -> manifest, ordered by the keys' bytes.
using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// The permissions that `identifier` stands for within `manifest`, in the order first reached, each
// once. "default" names the default set; otherwise a permission is looked up before a set.
// Throws std::invalid_argument for an identifier the manifest does not hold.
std::vector<const Permission*> resolve_permissions(const PermissionManifest& manifest,
                                                   std::string_view identifier);

// One command that a resolved permission allows, with that permission's scope allow entries.
struct CommandScope {
  std::string command;
  std::vector<json> allow;
};

// The commands allowed by `permissions`, one item per (permission, command), in order.
std::vector<CommandScope> allowed_commands(const std::vector<const Permission*>& permissions);

}  // namespace shell

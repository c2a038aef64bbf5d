// The access-control engine: decides every command call from a page against the permission
// manifests and the window grants.
//
// For the services that receive a ResolvedAccess: a call's entries are `command` (its records'
// command scopes) together with `global` (its group's scope). A path or URL is admitted when it
// matches an allow entry of either and no deny entry of either. An empty allow list admits
// nothing: no scope entry never means "anything".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "access_decision.h"
#include "acl_grants.h"
#include "acl_manifest.h"
#include "invocation.h"

namespace shell {

class AccessControl {
 public:
  // Throws std::invalid_argument when a grant record names a command scope `grants` lacks.
  AccessControl(ManifestMap manifests, Grants grants);

  // `key` as the page sent it ("plugin:fs|read_file", "send_request"); `window_label` of the
  // calling window, whose single webview carries the same label; `context` where the calling
  // page came from. Whether a service provides the command is the caller's question, asked first.
  AccessDecision check(std::string_view key, std::string_view window_label,
                       const ExecutionContext& context) const;

 private:
  mutable std::mutex mutex_;
  ManifestMap manifests_;
  Grants grants_;
};

// Whether a permission of the manifest of the key's group names the command, allowed or denied.
// Bare application command names are never listed.
bool manifests_list_command(const ManifestMap& manifests, std::string_view key);

// `command` and `global` entries of an admitted call together, each entry once, command first.
ScopeEntries combined_entries(const ResolvedAccess& access);

}  // namespace shell

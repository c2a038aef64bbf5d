/*
 * Decides whether a window may run a command and which scope entries go with the call. The
 * constructor checks the scope references of the grants, so that `check` can rely on them later.
 * `check` splits the key, lets denying records win over allowing ones, and merges the scopes of
 * every allowing record that matches. A service can then flatten the result with
 * `combined_entries`.
 */
#include "acl_access_control.h"

#include <algorithm>
#include <stdexcept>

#include "acl_command_key.h"

namespace shell {
namespace {

// The manifest key reserved for the application's own commands; while no manifest sits under it,
// bare command names pass without a grant.
constexpr std::string_view kAppManifestKey = "__app-acl__";

// For remote contexts the granted URL is the pattern and the caller's URL the text, so the
// argument order matters. Local contexts match on kind alone.
bool context_matches(const ExecutionContext& granted, const ExecutionContext& caller) {
  if (granted.kind != caller.kind) return false;
  return granted.kind == ExecutionContext::Kind::local || glob_matches(granted.url, caller.url);
}

// One match in either list is enough. A record with both lists empty matches no window.
bool label_matches(const GrantRecord& record, std::string_view label) {
  const auto matches = [&](const std::string& glob) { return glob_matches(glob, label); };
  return std::any_of(record.window_globs.begin(), record.window_globs.end(), matches) ||
         std::any_of(record.webview_globs.begin(), record.webview_globs.end(), matches);
}

// The returned pointers refer into `grants`, so they are valid only while its records stay
// unchanged.
std::vector<const GrantRecord*> matching_records(const CommandGrants& grants, std::string_view key,
                                                 std::string_view label, const ExecutionContext& caller) {
  std::vector<const GrantRecord*> out;
  const auto it = grants.find(key);
  if (it == grants.end()) return out;
  for (const auto& record : it->second) {
    if (context_matches(record.context, caller) && label_matches(record, label)) out.push_back(&record);
  }
  return out;
}

void append_unique(std::vector<json>& into, const std::vector<json>& entries) {
  for (const auto& entry : entries) {
    // Compares whole JSON values and keeps the first occurrence, so the stored order survives.
    if (std::find(into.begin(), into.end(), entry) == into.end()) into.push_back(entry);
  }
}

void append_unique(ScopeEntries& into, const ScopeEntries& entries) {
  append_unique(into.allow, entries.allow);
  append_unique(into.deny, entries.deny);
}

// Fails at construction on a dangling scope id; otherwise the `at` call in `check` would throw
// during a page's call.
void require_scopes(const CommandGrants& grants, const std::map<ScopeId, ScopeEntries>& scopes) {
  for (const auto& [key, records] : grants) {
    for (const auto& record : records) {
      if (record.command_scope && !scopes.contains(*record.command_scope)) {
        throw std::invalid_argument("grant of " + key + " names unknown command scope " +
                                    std::to_string(*record.command_scope));
      }
    }
  }
}

}  // namespace

AccessControl::AccessControl(ManifestMap manifests, Grants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {
  // Reads the members, because the parameters have already been moved from.
  require_scopes(grants_.allowed, grants_.command_scopes);
  require_scopes(grants_.denied, grants_.command_scopes);
}

AccessDecision AccessControl::check(std::string_view key, std::string_view window_label,
                                    const ExecutionContext& context) const {
  const auto plugin = split_command_key(key);
  std::lock_guard lock(mutex_);

  // Only bare names can pass here. "plugin:fs" without a bar still counts as a plugin key and
  // needs a grant.
  if (!plugin && !manifests_.contains(kAppManifestKey)) return AccessDecision::admit(nullptr);
  const std::string_view group = plugin ? plugin->group : kAppManifestKey;

  // Runs before the allowed lookup: a single matching denial refuses the call however many records
  // allow it.
  if (!matching_records(grants_.denied, key, window_label, context).empty()) return AccessDecision::refuse(key);
  const auto records = matching_records(grants_.allowed, key, window_label, context);
  if (records.empty()) return AccessDecision::refuse(key);

  auto access = std::make_shared<ResolvedAccess>();
  for (const GrantRecord* record : records) {
    // A record without a command scope still admits the call but adds no entries.
    if (record->command_scope) append_unique(access->command, grants_.command_scopes.at(*record->command_scope));
  }
  // Looked up by group, not by key: "plugin:fs|read_file" takes the global scope stored under
  // "fs".
  if (const auto global = grants_.global_scopes.find(group); global != grants_.global_scopes.end()) {
    access->global = global->second;
  }
  return AccessDecision::admit(std::move(access));
}

bool manifests_list_command(const ManifestMap& manifests, std::string_view key) {
  const auto plugin = split_command_key(key);
  // A key without a command, such as "plugin:fs" or "plugin:fs|", is never listed.
  if (!plugin || plugin->command.empty()) return false;
  const auto manifest = manifests.find(plugin->group);
  if (manifest == manifests.end()) return false;
  const auto names = [&](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), plugin->command) != list.end();
  };
  return std::any_of(manifest->second.permissions.begin(), manifest->second.permissions.end(), [&](const auto& entry) {
    return names(entry.second.commands_allowed) || names(entry.second.commands_denied);
  });
}

// With command entries [A] and global entries [A, B], the result is [A, B]. Allow and deny lists
// are merged separately.
ScopeEntries combined_entries(const ResolvedAccess& access) {
  ScopeEntries out = access.command;
  append_unique(out, access.global);
  return out;
}

}  // namespace shell

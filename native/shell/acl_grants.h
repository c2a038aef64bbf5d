// Resolved window grants: which command keys a window may call, from which context, and which
// scope entries each admitted command and each command group carry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "invocation.h"

namespace shell {

// Where the calling page came from: our own app origin, or a remote page (URL pattern in a grant,
// the page's URL in a call).
struct ExecutionContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url;  // remote only

  static ExecutionContext local() { return {}; }
  static ExecutionContext remote(std::string url) { return {Kind::remote, std::move(url)}; }
};

using ScopeId = std::uint64_t;

struct GrantRecord {
  ExecutionContext context;
  std::vector<std::string> window_globs;   // over window labels
  std::vector<std::string> webview_globs;  // over webview labels
  std::optional<ScopeId> command_scope;
};

// Command key ("plugin:fs|read_file") -> its records, in stored order.
using CommandGrants = std::map<std::string, std::vector<GrantRecord>, std::less<>>;

struct Grants {
  CommandGrants allowed;
  CommandGrants denied;
  std::map<ScopeId, ScopeEntries> command_scopes;
  std::map<std::string, ScopeEntries, std::less<>> global_scopes;  // by command-group name
};

}  // namespace shell

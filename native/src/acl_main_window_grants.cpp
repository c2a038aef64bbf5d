/*
 * Builds the grant table for window "main". Command names are resolved from the manifests group by
 * group, turned into keys such as "plugin:fs|exists", and given one record per listed scope. A
 * record holds just a scope number; the path and URL patterns behind the numbers are filled in at
 * the end, so both places have to agree. The finished table then moves into the access engine
 * together with the manifests it was built from.
 */
#include "acl_main_window_grants.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "acl_builtin_manifests.h"

namespace moxel {

using namespace shell;  // the grants and manifests are written in the shell's access-control terms

namespace {

using Scopes = std::initializer_list<std::optional<ScopeId>>;
// A record without a scope number still grants the command; it adds no entries to the command's
// scope.
constexpr std::optional<ScopeId> kNoScope;

// `group` must be a key of `manifests`, since the iterator from find is used directly.
std::vector<std::string> commands_of(const ManifestMap& manifests, std::string_view group,
                                     std::string_view identifier) {
  std::vector<std::string> out;
  for (const auto& c : allowed_commands(resolve_permissions(manifests.find(group)->second, identifier))) {
    out.push_back(c.command);
  }
  return out;
}

std::vector<std::string> minus(std::vector<std::string> a, const std::vector<std::string>& b) {
  std::erase_if(a, [&](const std::string& c) { return std::find(b.begin(), b.end(), c) != b.end(); });
  return a;
}

// Appends to the records a key already has, so a second call for the same command adds to the
// first. A scope listed twice gives two records, as for process exit.
void grant(Grants& g, std::string_view group, const std::vector<std::string>& commands, Scopes scopes) {
  for (const auto& command : commands) {
    auto& records = g.allowed["plugin:" + std::string(group) + "|" + command];
    for (const auto& scope : scopes) {
      records.push_back({ExecutionContext::local(), {"main"}, {}, scope});
    }
  }
}

json path(const char* pattern) { return json{{"path", pattern}}; }
json url(const char* pattern) { return json{{"url", pattern}}; }

}  // namespace

Grants main_window_grants(const ManifestMap& manifests) {
  Grants g;

  // Groups granted exactly their default set, one record per command without scope.
  for (const char* group : {"app", "dialog", "event", "image", "log", "menu", "path", "resources", "shell", "tray",
                            "websocket", "window"}) {
    grant(g, group, commands_of(manifests, group, "default"), {kNoScope});
  }
  grant(g, "process", {"exit"}, {kNoScope, kNoScope});
  grant(g, "process", {"restart"}, {kNoScope});
  grant(g, "http", commands_of(manifests, "http", "default"), {kNoScope, 10});
  grant(g, "os", {"arch", "os_type", "platform", "version"}, {kNoScope});
  grant(g, "clipboard-manager", {"write_text"}, {kNoScope});

  // fs: every command of read-all and write-all, scoped to the two application-data folders.
  const auto read_all = commands_of(manifests, "fs", "read-all");
  const auto read_meta = commands_of(manifests, "fs", "read-meta");
  grant(g, "fs", commands_of(manifests, "fs", "write-all"), {kNoScope, 2, 8, 9});
  // Taking read-meta out of read-all, and exists out of read-meta, keeps these three calls
  // disjoint: stat gets the six records of its own call without the four given here.
  grant(g, "fs", minus(read_all, read_meta), {kNoScope, 3, 6, 7});
  grant(g, "fs", minus(read_meta, {"exists"}), {kNoScope, 3, 4, 5, 6, 7});
  grant(g, "fs", {"exists"}, {kNoScope, kNoScope, 1, 3, 4, 5, 6, 7});

  // Write commands use 2, 8 and 9, read commands 1 and 3 to 7, so equal patterns such as 2 and 3
  // remain separate entries. A record naming a number absent here makes the AccessControl
  // constructor throw.
  g.command_scopes = {
      {1, {{path("$APPDATA/**")}, {}}},
      {2, {{path("$APPDATA/*")}, {}}},
      {3, {{path("$APPDATA/*")}, {}}},
      {4, {{path("$APPLOCALDATA/")}, {}}},
      {5, {{path("$APPLOCALDATA/**")}, {}}},
      {6, {{path("$APPLOCALDATA/*")}, {}}},
      {7, {{path("$APPLOCALDATA/**")}, {}}},
      {8, {{path("$APPLOCALDATA/*")}, {}}},
      {9, {{path("$APPLOCALDATA/**")}, {}}},
      {10, {{url("http://**"), url("https://**"), url("http://*:*"), url("https://*:*")}, {}}},
  };
  // Keyed by group, so these fs entries accompany each fs command's own scopes.
  g.global_scopes = {
      {"clipboard-manager", {}},
      {"fs", {{path("$APPLOCALDATA/*"), path("$APPLOCALDATA/"), path("$APPLOCALDATA/**")}, {}}},
  };
  return g;
}

std::unique_ptr<AccessControl> main_window_access_control() {
  ManifestMap manifests = builtin_manifests();
  // Reads the manifests by reference, so it has to run before they are moved into the engine.
  Grants grants = main_window_grants(manifests);
  return std::make_unique<AccessControl>(std::move(manifests), std::move(grants));
}

}  // namespace moxel

/*
 * Checks the access engine first with the real grants of window "main", then with small hand-made
 * grants for rules that window does not exercise, and finally tests the key splitter and the glob
 * matcher alone. The tests on the real grants share one engine and take most of their keys from
 * the grant table or the manifests, so fixed counts are there to expose a change in those sources.
 * Refusals are expected to name the full key in one fixed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl_access_control.h"
#include "acl_builtin_manifests.h"
#include "acl_command_key.h"
#include "acl_main_window_grants.h"

namespace shell {
namespace {

using moxel::builtin_manifests;
using moxel::main_window_grants;

using Strings = std::vector<std::string>;
using Entries = std::vector<json>;

// Built on first use and handed out as const, so the tests can share it.
const AccessControl& acl() {
  static const auto engine = moxel::main_window_access_control();
  return *engine;
}

const ExecutionContext kLocal = ExecutionContext::local();

json path(const char* p) { return json{{"path", p}}; }
json url(const char* u) { return json{{"url", u}}; }

// Rebuilds the grant table instead of asking the engine, so the engine's answers are compared with
// the input it was made from.
Strings all_granted_keys() {
  const ManifestMap manifests = builtin_manifests();
  Strings keys;
  for (const auto& [key, records] : main_window_grants(manifests).allowed) keys.push_back(key);
  return keys;
}

TEST(AclAccessControl, EveryGrantedKeyIsAdmittedForMainFromOurOrigin) {
  const Strings keys = all_granted_keys();
  // The loop below accepts whatever keys exist; this count is what notices a grant added or lost.
  ASSERT_EQ(keys.size(), 121u);
  for (const auto& key : keys) {
    const AccessDecision d = acl().check(key, "main", kLocal);
    EXPECT_TRUE(d.admitted) << key;
    // An admitted plugin command comes with an access object holding its scopes, even when those
    // scopes are empty.
    EXPECT_TRUE(d.access) << key;
    EXPECT_TRUE(d.error.empty()) << key;
  }
}

TEST(AclAccessControl, NothingIsAdmittedForARemotePageOrAnotherWindow) {
  struct Caller {
    const char* label;
    ExecutionContext context;
  };
  // Each row breaks one condition. The first two change the origin, an empty remote URL included;
  // the others change the label. "Main" and "main2" show that the label is compared with case and
  // as a whole.
  const Caller callers[] = {
      {"main", ExecutionContext::remote("https://example.com/")},
      {"main", ExecutionContext::remote("")},
      {"other", kLocal},
      {"Main", kLocal},
      {"", kLocal},
      {"main2", kLocal},
  };
  for (const auto& key : all_granted_keys()) {
    for (const Caller& c : callers) {
      const AccessDecision d = acl().check(key, c.label, c.context);
      EXPECT_FALSE(d.admitted) << key << " from " << c.label << " " << c.context.url;
      EXPECT_EQ(d.error, "Command " + key + " not allowed by ACL");
      EXPECT_FALSE(d.access);
    }
  }
}

TEST(AclAccessControl, UngrantedCommandsAreRefused) {
  const ManifestMap manifests = builtin_manifests();
  // The malformed keys matter as much as the ungranted ones: "plugin:fs" has no command but still
  // counts as a plugin key, so it is refused instead of passing as an application command, and a
  // trailing space makes "read_file " a different, ungranted command.
  Strings refused = {"plugin:clipboard-manager|read_text", "plugin:os|hostname", "plugin:os|exe_extension",
                     "plugin:os|family", "plugin:os|locale", "plugin:shell|execute", "plugin:app|app_hide",
                     "plugin:fs|unknown", "plugin:nosuchgroup|x", "plugin:fs", "plugin:|", "plugin:fs|read_file "};
  // Every webview command, and every window command that is not a getter (setters, close, ...).
  for (const std::string group : {"webview", "window"}) {
    for (const auto& [id, p] : manifests.at(group).permissions) {
      // Each "allow-" permission is expected to list at least one command; the first one gives the
      // key.
      if (!id.starts_with("allow-")) continue;
      const std::string key = "plugin:" + group + "|" + p.commands_allowed.front();
      // Any window command the engine admits is taken for a getter, so a setter granted by mistake
      // would silently drop out of the list. The count and the three named setters below catch
      // that.
      const bool getter = group == "window" && acl().check(key, "main", kLocal).admitted;
      if (!getter) refused.push_back(key);
    }
  }
  // The terms are the 12 fixed keys above, the webview commands and the window commands left
  // ungranted, 65 in all.
  EXPECT_EQ(refused.size(), 12u + 12u + 41u);
  for (const auto& key : refused) {
    const AccessDecision d = acl().check(key, "main", kLocal);
    EXPECT_FALSE(d.admitted) << key;
    EXPECT_EQ(d.error, "Command " + key + " not allowed by ACL");
  }
  for (const char* setter : {"plugin:window|set_title", "plugin:window|close", "plugin:window|set_size"}) {
    EXPECT_NE(std::find(refused.begin(), refused.end(), setter), refused.end()) << setter;
  }
}

TEST(AclAccessControl, ApplicationCommandsPassWithoutGrantOrScope) {
  // "not found" for unknown bare names is the bridge's answer, asked before the access check.
  for (const char* key : {"send_request", "other_command", "Plugin:fs|read_file", "plugin-fs|read_file"}) {
    const AccessDecision d = acl().check(key, "main", kLocal);
    EXPECT_TRUE(d.admitted) << key;
    EXPECT_FALSE(d.access) << key;
  }
}

TEST(AclAccessControl, AdmittedCommandsCarryTheirScopes) {
  const Entries fs_global = {path("$APPLOCALDATA/*"), path("$APPLOCALDATA/"), path("$APPLOCALDATA/**")};
  struct Row {
    const char* key;
    Entries command;  // union of the records' scopes, each entry once
    Entries global;
  };
  const Row rows[] = {
      {"plugin:fs|write_text_file", {path("$APPDATA/*"), path("$APPLOCALDATA/*"), path("$APPLOCALDATA/**")}, fs_global},
      {"plugin:fs|exists",
       {path("$APPDATA/**"), path("$APPDATA/*"), path("$APPLOCALDATA/"), path("$APPLOCALDATA/**"),
        path("$APPLOCALDATA/*")},
       fs_global},
      {"plugin:fs|read_text_file", {path("$APPDATA/*"), path("$APPLOCALDATA/*"), path("$APPLOCALDATA/**")}, fs_global},
      {"plugin:http|fetch", {url("http://**"), url("https://**"), url("http://*:*"), url("https://*:*")}, {}},
      {"plugin:clipboard-manager|write_text", {}, {}},
      {"plugin:dialog|open", {}, {}},
      {"plugin:process|exit", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const AccessDecision d = acl().check(row.key, "main", kLocal);
    ASSERT_TRUE(d.admitted);
    ASSERT_TRUE(d.access);
    EXPECT_EQ(d.access->command.allow, row.command);
    EXPECT_TRUE(d.access->command.deny.empty());
    EXPECT_EQ(d.access->global.allow, row.global);
    EXPECT_TRUE(d.access->global.deny.empty());
  }
  // Command entries come first, followed by the global ones not yet present. Of the three fs
  // globals just "$APPLOCALDATA/" is new, so it ends up last.
  const ScopeEntries both = combined_entries(*acl().check("plugin:fs|write_text_file", "main", kLocal).access);
  EXPECT_EQ(both.allow, (Entries{path("$APPDATA/*"), path("$APPLOCALDATA/*"), path("$APPLOCALDATA/**"),
                                 path("$APPLOCALDATA/")}));
}

// Small hand-made grants for the paths the window "main" never takes.
Grants fixture_grants() {
  // The local and the remote record of read_file name different scopes, so the returned entries
  // reveal which record matched. remove is both allowed and denied, and mkdir is matched by its
  // webview glob alone.
  Grants g;
  const GrantRecord local{ExecutionContext::local(), {"main"}, {}, 1};
  g.allowed["plugin:fs|read_file"] = {local, {ExecutionContext::remote("https://docs.example.com/*"), {"main"}, {}, 2}};
  g.allowed["plugin:fs|remove"] = {local};
  g.allowed["plugin:fs|stat"] = {{ExecutionContext::local(), {"tool-*"}, {}, std::nullopt}};
  g.allowed["plugin:fs|mkdir"] = {{ExecutionContext::local(), {}, {"main"}, std::nullopt}};
  g.allowed["report"] = {local};
  g.denied["plugin:fs|remove"] = {{ExecutionContext::local(), {"main"}, {}, std::nullopt}};
  g.command_scopes[1] = {{path("$APPDATA/*")}, {path("$APPDATA/secret")}};
  g.command_scopes[2] = {{path("$APPDATA/shared/*")}, {}};
  return g;
}

TEST(AclAccessControl, EngineRulesOnHandMadeGrants) {
  // The manifest map can stay empty: these decisions follow from the grants.
  const AccessControl engine(ManifestMap{}, fixture_grants());
  struct Row {
    const char* key;
    const char* label;
    ExecutionContext context;
    bool admitted;
    Entries allow;
  };
  // The two remote rows differ only in host. The one matching the record's pattern receives scope
  // 2 without the entries of the local record; the other is refused although key and label fit.
  const Row rows[] = {
      {"plugin:fs|read_file", "main", kLocal, true, {path("$APPDATA/*")}},
      {"plugin:fs|read_file", "main", ExecutionContext::remote("https://docs.example.com/a"), true,
       {path("$APPDATA/shared/*")}},
      {"plugin:fs|read_file", "main", ExecutionContext::remote("https://evil.example.com/a"), false, {}},
      {"plugin:fs|remove", "main", kLocal, false, {}},  // a matching deny record wins
      {"plugin:fs|stat", "tool-1", kLocal, true, {}},   // window glob
      {"plugin:fs|stat", "main", kLocal, false, {}},
      {"plugin:fs|mkdir", "main", kLocal, true, {}},  // the window's webview carries its label
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + row.label + " " + row.context.url);
    const AccessDecision d = engine.check(row.key, row.label, row.context);
    ASSERT_EQ(d.admitted, row.admitted);
    // A refusal carries no access object, so the scopes are read only after admission.
    if (d.admitted) {
      EXPECT_EQ(d.access->command.allow, row.allow);
    }
  }
  // Scope 1 also has a deny entry, which has to be returned beside the allow entry, not merged
  // into it.
  EXPECT_EQ(engine.check("plugin:fs|read_file", "main", kLocal).access->command.deny, Entries{path("$APPDATA/secret")});
}

TEST(AclAccessControl, AnApplicationManifestMakesBareCommandsNeedAGrant) {
  ManifestMap manifests;
  // The entry is empty, yet its presence alone puts bare names under the grant check: "report" has
  // a record and passes, "send_request" has none and is refused.
  manifests["__app-acl__"] = PermissionManifest{};
  const AccessControl engine(std::move(manifests), fixture_grants());
  EXPECT_TRUE(engine.check("report", "main", kLocal).admitted);
  const AccessDecision d = engine.check("send_request", "main", kLocal);
  EXPECT_FALSE(d.admitted);
  EXPECT_EQ(d.error, "Command send_request not allowed by ACL");
}

TEST(AclAccessControl, GrantNamingAMissingScopeIsRejectedAtConstruction) {
  Grants g;
  // The record names scope 7 while command_scopes is empty, so construction has to fail before any
  // call can be checked.
  g.allowed["plugin:fs|read_file"] = {{ExecutionContext::local(), {"main"}, {}, 7}};
  EXPECT_THROW(AccessControl(ManifestMap{}, std::move(g)), std::invalid_argument);
}

TEST(AclCommandKey, SplitsPluginKeys) {
  struct Row {
    const char* key;
    bool plugin;
    const char* group;
    const char* command;
  };
  // The first "|" after the prefix separates group from command, so "plugin:a|b|c" gives "a" and
  // "b|c". Without a "|" the rest is the group and the command is empty. A leading space or a
  // capital letter means it is no plugin key at all.
  const Row rows[] = {
      {"plugin:fs|read_text_file", true, "fs", "read_text_file"},
      {"plugin:clipboard-manager|write_text", true, "clipboard-manager", "write_text"},
      {"plugin:a|b|c", true, "a", "b|c"},
      {"plugin:fs", true, "fs", ""},
      {"plugin:|x", true, "", "x"},
      {"send_request", false, "", ""},
      {"Plugin:fs|read_file", false, "", ""},
      {" plugin:fs|read_file", false, "", ""},
      {"plugin", false, "", ""},
  };
  for (const Row& row : rows) {
    const auto split = split_command_key(row.key);
    ASSERT_EQ(split.has_value(), row.plugin) << row.key;
    if (!split) continue;
    EXPECT_EQ(split->group, row.group) << row.key;
    EXPECT_EQ(split->command, row.command) << row.key;
  }
}

TEST(AclCommandKey, GlobMatching) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A pattern has to cover the whole text. "*" also matches nothing, so "tool-*" accepts "tool-",
  // while "?" takes exactly one character, so "m?in" rejects "min". For "*a*b", the trailing "c"
  // of "xxaxxbc" is left over and the match fails.
  const Row rows[] = {
      {"main", "main", true},       {"main", "main2", false}, {"main", "mai", false}, {"main", "", false},
      {"*", "", true},              {"*", "anything", true},  {"tool-*", "tool-", true}, {"tool-*", "tool", false},
      {"m?in", "main", true},       {"m?in", "min", false},   {"*a*b", "xxaxxb", true}, {"*a*b", "xxaxxbc", false},
      {"https://*.example.com/*", "https://a.example.com/x", true},
      {"https://*.example.com/*", "https://a.example.org/x", false},
  };
  for (const Row& row : rows) EXPECT_EQ(glob_matches(row.pattern, row.text), row.matches) << row.pattern << " ~ " << row.text;
}

}  // namespace
}  // namespace shell

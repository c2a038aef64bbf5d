/*
 * Compares the grant table of window "main" with lists written out by hand, without going through
 * the access engine. kGranted fixes which commands are granted; the other tests fix the window and
 * origin of the records, their scope numbers in stored order, and the patterns behind those
 * numbers. Because the expected lists do not come from the manifests, a change to a group's
 * default set fails here until kGranted is changed as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "acl_builtin_manifests.h"
#include "acl_main_window_grants.h"

namespace shell {
namespace {

using moxel::builtin_manifests;
using moxel::main_window_grants;

using Strings = std::vector<std::string>;

const Grants& grants() {
  // Initialized before the grants, which are built from it during the same first call.
  static const ManifestMap manifests = builtin_manifests();
  static const Grants g = main_window_grants(manifests);
  return g;
}

// The granted commands of window "main", by group.
const std::map<std::string, Strings> kGranted = {
    {"app", {"name", "version", "host_version"}},
    {"clipboard-manager", {"write_text"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
            "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
            "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"}},
    {"http", {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"os", {"arch", "os_type", "platform", "version"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"websocket", {"connect", "send"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "inner_position", "inner_size",
                "internal_toggle_maximize", "is_closable", "is_decorated", "is_focused", "is_fullscreen",
                "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme",
                "title"}},
};

Strings granted_keys() {
  Strings keys;
  for (const auto& [group, commands] : kGranted) {
    for (const auto& c : commands) keys.push_back("plugin:" + group + "|" + c);
  }
  // The lists are not in key order, for example "version" stands before "host_version" under app,
  // while the comparison in AllowedKeysAreTheListedOnes depends on order and expects sorted keys.
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::optional<ScopeId>> scopes_of(const std::string& key) {
  std::vector<std::optional<ScopeId>> out;
  // `at` throws for a key without a grant, so a missing command fails the test instead of yielding
  // an empty list.
  for (const auto& r : grants().allowed.at(key)) out.push_back(r.command_scope);
  return out;
}

TEST(AclGrants, AllowedKeysAreTheListedOnes) {
  Strings keys;
  for (const auto& [key, records] : grants().allowed) keys.push_back(key);
  // Equality of the two vectors covers both directions: a granted key that is not listed fails,
  // and so does a listed key that is not granted.
  EXPECT_EQ(keys, granted_keys());
  EXPECT_EQ(keys.size(), 121u);
  EXPECT_TRUE(grants().denied.empty());
}

TEST(AclGrants, EveryRecordIsLocalToWindowMain) {
  size_t records = 0;
  for (const auto& [key, list] : grants().allowed) {
    // The loop below would pass an empty list without checking anything, so that case is ruled out
    // first.
    ASSERT_FALSE(list.empty()) << key;
    for (const auto& r : list) {
      EXPECT_EQ(r.context.kind, ExecutionContext::Kind::local) << key;
      EXPECT_EQ(r.window_globs, Strings{"main"}) << key;
      EXPECT_TRUE(r.webview_globs.empty()) << key;
      ++records;
    }
  }
  // The fs commands have 10*4 + 9*4 + 4*6 + 1*8 = 108 records, http 4*2 = 8 and exit 2. With one
  // record for each of the other 92 commands, that makes 210.
  EXPECT_EQ(records, 210u);
}

TEST(AclGrants, RecordsAndTheirScopesInStoredOrder) {
  constexpr std::optional<ScopeId> none;
  using Scopes = std::vector<std::optional<ScopeId>>;
  struct Row {
    Strings commands;
    Scopes scopes;
  };
  // The fs rows split the group's 24 commands by scope list into 10 + 9 + 4 + 1. Scopes are
  // compared element by element, so reordering the scope list of a grant call fails here even when
  // the set of scopes stays the same.
  const Row rows[] = {
      {{"fs|copy_file", "fs|create", "fs|ftruncate", "fs|mkdir", "fs|remove", "fs|rename", "fs|truncate", "fs|write",
        "fs|write_file", "fs|write_text_file"},
       {none, 2, 8, 9}},
      {{"fs|open", "fs|read", "fs|read_file", "fs|read_text_file", "fs|read_text_file_lines",
        "fs|read_text_file_lines_next", "fs|seek", "fs|unwatch", "fs|watch"},
       {none, 3, 6, 7}},
      {{"fs|fstat", "fs|lstat", "fs|read_dir", "fs|stat"}, {none, 3, 4, 5, 6, 7}},
      {{"fs|exists"}, {none, none, 1, 3, 4, 5, 6, 7}},
      {{"http|fetch", "http|fetch_cancel", "http|fetch_read_body", "http|fetch_send"}, {none, 10}},
      {{"process|exit"}, {none, none}},
  };
  size_t listed = 0;
  std::set<std::string> special;
  for (const Row& row : rows) {
    for (const auto& c : row.commands) {
      EXPECT_EQ(scopes_of("plugin:" + c), row.scopes) << c;
      special.insert("plugin:" + c);
      ++listed;
    }
  }
  // 10 + 9 + 4 + 1 + 4 + 1 commands from the rows above; taken from the 121 keys, they leave 92
  // for the loop below.
  EXPECT_EQ(listed, 29u);
  for (const auto& [key, list] : grants().allowed) {
    // Commands outside the rows must have exactly one record without scope, so a second record
    // added by a repeated grant fails here too.
    if (!special.contains(key)) {
      EXPECT_EQ(scopes_of(key), Scopes{none}) << key;  // the other 92
    }
  }
}

TEST(AclGrants, CommandAndGlobalScopes) {
  const auto path = [](const char* p) { return json{{"path", p}}; };
  const auto url = [](const char* u) { return json{{"url", u}}; };
  const std::map<ScopeId, std::vector<json>> expected = {
      {1, {path("$APPDATA/**")}},
      {2, {path("$APPDATA/*")}},
      {3, {path("$APPDATA/*")}},
      {4, {path("$APPLOCALDATA/")}},
      {5, {path("$APPLOCALDATA/**")}},
      {6, {path("$APPLOCALDATA/*")}},
      {7, {path("$APPLOCALDATA/**")}},
      {8, {path("$APPLOCALDATA/*")}},
      {9, {path("$APPLOCALDATA/**")}},
      {10, {url("http://**"), url("https://**"), url("http://*:*"), url("https://*:*")}},
  };
  // The loop visits just the expected numbers, so an additional scope in the table would be
  // noticed only by this size check.
  ASSERT_EQ(grants().command_scopes.size(), expected.size());
  for (const auto& [id, allow] : expected) {
    EXPECT_EQ(grants().command_scopes.at(id).allow, allow) << id;
    EXPECT_TRUE(grants().command_scopes.at(id).deny.empty()) << id;
  }

  ASSERT_EQ(grants().global_scopes.size(), 2u);
  // The group needs an entry even though both of its lists are empty; `at` would throw without it.
  const ScopeEntries& clipboard = grants().global_scopes.at("clipboard-manager");
  EXPECT_TRUE(clipboard.allow.empty() && clipboard.deny.empty());
  const ScopeEntries& fs = grants().global_scopes.at("fs");
  EXPECT_EQ(fs.allow, (std::vector<json>{path("$APPLOCALDATA/*"), path("$APPLOCALDATA/"), path("$APPLOCALDATA/**")}));
  EXPECT_TRUE(fs.deny.empty());
}

TEST(AclGrants, EveryGrantedCommandIsAManifestCommand) {
  const ManifestMap manifests = builtin_manifests();
  for (const auto& [group, commands] : kGranted) {
    for (const auto& c : commands) {
      // Permission ids use hyphens where command names use underscores, so "write_text_file" is
      // looked up as "allow-write-text-file".
      std::string id = "allow-" + c;
      std::replace(id.begin(), id.end(), '_', '-');
      EXPECT_TRUE(manifests.at(group).permissions.contains(id)) << group << "|" << c;
    }
  }
}

}  // namespace
}  // namespace shell

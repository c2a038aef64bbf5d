/*
 * Checks the built-in permission manifests and the code that turns a permission or set name into
 * the commands it opens. The tests share one map, built on first use, and reach it through small
 * helpers that look up a manifest, list its commands or resolve a name. Some count and cross-check
 * entries over all manifests; others compare chosen entries word for word. Resolution runs from a
 * name to a list of permissions, and from there to grants, which pair a command with its allowed
 * scope entries. One test builds its own small manifest to reach cycles and unknown names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "acl_builtin_manifests.h"

namespace shell {
namespace {

using moxel::builtin_manifests;

using Strings = std::vector<std::string>;

// The local static is built on the first call and shared afterwards, so no test depends on another
// having run. It is returned by reference because resolved permissions are held by pointer, and
// this map lives until the program ends.
const ManifestMap& manifests() {
  static const ManifestMap m = builtin_manifests();
  return m;
}

// at() throws on an absent key, so a misspelt manifest name fails the test at once.
const PermissionManifest& manifest(const std::string& key) { return manifests().at(key); }

// Commands a manifest knows: the ones its allow- permissions of rule 1 open.
std::set<std::string> commands_of(const PermissionManifest& m) {
  // A std::set gives the names sorted and without repeats; the comparison with whole default sets
  // relies on that order.
  std::set<std::string> out;
  for (const auto& [id, p] : m.permissions) {
    // An allow- permission that lists no command or several is passed over, since it stands for no
    // single command. In clipboard-manager, allow-write-text lists just write_text, so write_text
    // is added.
    if (id.starts_with("allow-") && p.commands_allowed.size() == 1) out.insert(p.commands_allowed.front());
  }
  return out;
}

// Keeps the order in which the grants come back and drops their scopes, so a comparison with a
// literal list checks the order as well.
Strings resolved_commands(const std::string& key, const std::string& identifier) {
  Strings out;
  for (const auto& c : allowed_commands(resolve_permissions(manifest(key), identifier))) out.push_back(c.command);
  return out;
}

Strings sorted(Strings v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The rows must stand in the byte order of the keys, because the loop steps through table and map
// side by side. A new manifest needs a row at its sorted place and new totals at the end.
TEST(AclManifests, EighteenManifestsWithTheirSizes) {
  struct Row {
    const char* key;
    size_t commands, permissions, sets;
    bool schema;
  };
  const Row rows[] = {
      {"app", 6, 12, 0, false},      {"clipboard-manager", 6, 12, 0, false}, {"dialog", 5, 10, 0, false},
      {"event", 4, 8, 0, false},     {"fs", 24, 134, 151, true},              {"http", 4, 8, 0, true},
      {"image", 5, 10, 0, false},    {"log", 1, 2, 0, false},                 {"menu", 22, 44, 0, false},
      {"os", 8, 16, 0, false},       {"path", 8, 16, 0, false},               {"process", 2, 4, 0, false},
      {"resources", 1, 2, 0, false}, {"shell", 5, 10, 0, true},               {"tray", 11, 22, 0, false},
      {"websocket", 2, 4, 0, false}, {"webview", 12, 24, 0, false},           {"window", 64, 128, 0, false},
  };
  // Has to stop the test on a mismatch: the iterator moves once per row and would run past the end
  // of a smaller map.
  ASSERT_EQ(manifests().size(), std::size(rows));
  auto it = manifests().begin();
  size_t commands = 0, permissions = 0, sets = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    ASSERT_EQ(it->first, row.key);  // byte order, each key once
    const PermissionManifest& m = it->second;
    EXPECT_EQ(commands_of(m).size(), row.commands);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    EXPECT_EQ(m.global_scope_schema.has_value(), row.schema);
    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_FALSE(m.default_set->description.empty());
    commands += commands_of(m).size();
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
    ++it;
  }
  // Column totals. Of the 190 commands fs has 24; the other 17 manifests have 166, with exactly
  // two permissions for each. That makes 332, and the 134 of fs bring it to 466.
  EXPECT_EQ(commands, 190u);
  EXPECT_EQ(permissions, 466u);
  EXPECT_EQ(sets, 151u);
  EXPECT_FALSE(manifests().contains("__app-acl__"));
}

TEST(AclManifests, EveryPermissionIsWellFormedAndEverySetMemberExists) {
  size_t scoped = 0;
  for (const auto& [key, m] : manifests()) {
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(p.identifier, id);
      EXPECT_TRUE(p.description && !p.description->empty());
      EXPECT_FALSE(p.scope_deny);
      EXPECT_FALSE(p.platforms);
      EXPECT_FALSE(p.version);
      if (p.scope_allow) ++scoped;
    }
    // A copy, because the shared map is const and the default set, kept in a field of its own, is
    // added here to go through the same checks.
    auto sets = m.permission_sets;
    sets.emplace("default", *m.default_set);
    for (const auto& [id, set] : sets) {
      EXPECT_EQ(set.identifier, id);
      for (const auto& member : set.members) {
        // Looks in the manifest and not in the copy, so the "default" entry added above does not
        // count as an existing member name.
        EXPECT_TRUE(m.permissions.contains(member) || m.permission_sets.contains(member)) << key << ":" << member;
      }
    }
  }
  EXPECT_EQ(scoped, 77u);  // 75 scope permissions and the two app-specific-dir bundles
}

TEST(AclManifests, EachCommandHasAnAllowAndADenyPermission) {
  struct Row {
    const char* key;
    const char* command;
    const char* allow;
    const char* deny;
  };
  const Row rows[] = {
      {"fs", "read_text_file_lines_next", "allow-read-text-file-lines-next", "deny-read-text-file-lines-next"},
      {"app", "host_version", "allow-host-version", "deny-host-version"},
      {"menu", "set_as_windows_menu_for_nsapp", "allow-set-as-windows-menu-for-nsapp",
       "deny-set-as-windows-menu-for-nsapp"},
      {"log", "log", "allow-log", "deny-log"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.allow);
    const auto& m = manifest(row.key);
    const Permission& allow = m.permissions.at(row.allow);
    const Permission& deny = m.permissions.at(row.deny);
    EXPECT_EQ(allow.commands_allowed, Strings{row.command});
    EXPECT_TRUE(allow.commands_denied.empty());
    EXPECT_EQ(*allow.description,
              std::string("Enables the ") + row.command + " command without any pre-configured scope.");
    EXPECT_EQ(deny.commands_denied, Strings{row.command});
    EXPECT_TRUE(deny.commands_allowed.empty());
    EXPECT_EQ(*deny.description, std::string("Denies the ") + row.command + " command without any pre-configured scope.");
    EXPECT_FALSE(allow.scope_allow);
    EXPECT_FALSE(deny.scope_allow);
  }
  // Outside fs the two per command are all there is: 2 x 166.
  size_t rule_one = 0;
  for (const auto& [key, m] : manifests()) {
    // commands_of() finds a command through its allow- permission, so that half is already proven
    // and only the deny- twin is looked up.
    for (const auto& command : commands_of(m)) {
      std::string id = command;
      // Identifiers use hyphens where commands use underscores: host_version becomes host-version
      // and is looked up as deny-host-version.
      std::replace(id.begin(), id.end(), '_', '-');
      EXPECT_TRUE(m.permissions.contains("deny-" + id)) << key << ":" << command;
      rule_one += 2;
    }
  }
  // Two for each of the 190 commands. The loop takes in fs too, whose 24 commands add 48 to the
  // 332 of the other manifests.
  EXPECT_EQ(rule_one, 380u);
}

TEST(AclManifests, FsScopePermissionsPerBaseDirectory) {
  struct Row {
    const char* id;
    const char* pattern;
    const char* description;
  };
  const Row rows[] = {
      {"scope-applocaldata", "$APPLOCALDATA/*",
       "This scope permits access to all files and list content of top level directories in the `$APPLOCALDATA`folder."},
      {"scope-appdata-recursive", "$APPDATA/**",
       "This scope permits recursive access to the complete `$APPDATA` folder, including sub directories and files."},
      {"scope-app-index", "$APP/", "This scope permits to list all files and folders in the `$APP`folder."},
      {"scope-audio", "$AUDIO/*", nullptr},
      {"scope-applog-recursive", "$APPLOG/**", nullptr},
      {"scope-localdata-index", "$LOCALDATA/", nullptr},
  };
  const auto& fs = manifest("fs");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const Permission& p = fs.permissions.at(row.id);
    EXPECT_TRUE(p.commands_allowed.empty());
    ASSERT_TRUE(p.scope_allow);
    EXPECT_EQ(*p.scope_allow, (std::vector<json>{json{{"path", row.pattern}}}));
    if (row.description) {
      EXPECT_EQ(*p.description, row.description);
    }
  }
  // The hyphen in the prefix keeps the bare "scope" permission, which carries no entry, out of the
  // count.
  const auto count = std::count_if(fs.permissions.begin(), fs.permissions.end(),
                                   [](const auto& kv) { return kv.first.starts_with("scope-"); });
  EXPECT_EQ(count, 75);
}

TEST(AclManifests, FsSetsPairABundleWithAScope) {
  struct Row {
    const char* id;
    Strings members;
  };
  const Row rows[] = {
      {"allow-appdata-read", {"read-all", "scope-appdata"}},
      {"allow-appdata-read-recursive", {"read-all", "scope-appdata-recursive"}},
      {"allow-applocaldata-write", {"write-all", "scope-applocaldata"}},
      {"allow-applocaldata-write-recursive", {"write-all", "scope-applocaldata-recursive"}},
      {"allow-home-meta", {"read-meta", "scope-home-index"}},
      {"allow-home-meta-recursive", {"read-meta", "scope-home-recursive"}},
      {"deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}},
  };
  const auto& fs = manifest("fs");
  // Member order counts here. Read and write sets take the plain scope of the directory, but a
  // non-recursive meta set takes the -index one: allow-home-meta goes with scope-home-index.
  for (const Row& row : rows) EXPECT_EQ(fs.permission_sets.at(row.id).members, row.members) << row.id;
  EXPECT_EQ(fs.permission_sets.at("allow-download-write").description,
            "This allows non-recursive write access to the `$DOWNLOAD` folder.");
}

TEST(AclManifests, DefaultSetsResolveToTheirCommands) {
  struct Row {
    const char* key;
    Strings commands;
  };
  const Row rows[] = {
      {"clipboard-manager", {}},
      {"app", {"version", "name", "host_version"}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
      {"shell", {"open"}},
      {"webview", {"webview_position", "webview_size", "internal_toggle_devtools"}},
      {"process", {"exit", "restart"}},
  };
  // Compared unsorted: app gives version, name, host_version, which is not alphabetical, so
  // resolution must keep the order of the set. The empty clipboard-manager row still needs a
  // default set, one that opens nothing.
  for (const Row& row : rows) EXPECT_EQ(resolved_commands(row.key, "default"), row.commands) << row.key;
  // Only an explicit permission opens a clipboard command.
  EXPECT_EQ(resolved_commands("clipboard-manager", "allow-write-text"), Strings{"write_text"});

  // Groups whose default set holds every command; window holds its 22 queries and one toggle.
  for (const char* key : {"dialog", "event", "http", "image", "log", "menu", "path", "resources", "tray", "websocket"}) {
    const auto all = commands_of(manifest(key));
    // Only the resolved side needs sorting, since commands_of() returns its names in order.
    EXPECT_EQ(sorted(resolved_commands(key, "default")), Strings(all.begin(), all.end())) << key;
  }
  // The manifest has 64 commands, so 41 of them stay closed until a permission names them.
  EXPECT_EQ(resolved_commands("window", "default").size(), 23u);
}

TEST(AclManifests, FsDefaultSetIsMkdirAndRecursiveReadingOfAppDirs) {
  const auto grants = allowed_commands(resolve_permissions(manifest("fs"), "default"));
  const std::vector<json> dirs = {{{"path", "$APPCONFIG"}}, {{"path", "$APPDATA"}}, {{"path", "$APPLOCALDATA"}},
                                  {{"path", "$APPCACHE"}}, {{"path", "$APPLOG"}}};
  const std::vector<json> below = {{{"path", "$APPCONFIG/**"}}, {{"path", "$APPDATA/**"}}, {{"path", "$APPLOCALDATA/**"}},
                                   {{"path", "$APPCACHE/**"}}, {{"path", "$APPLOG/**"}}};
  const Strings reading = {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                           "read_text_file_lines_next", "exists"};
  ASSERT_EQ(grants.size(), 7u);
  EXPECT_EQ(grants[0].command, "mkdir");
  EXPECT_EQ(grants[0].allow, dirs);
  // Offset by one because mkdir holds grant 0: read_dir is grant 1 and exists, the sixth reading
  // command, is grant 6.
  for (size_t i = 0; i < reading.size(); ++i) {
    EXPECT_EQ(grants[i + 1].command, reading[i]);
    EXPECT_EQ(grants[i + 1].allow, below);
  }
  // deny-default reaches two permissions that carry nothing.
  const auto deny = resolve_permissions(manifest("fs"), "deny-default");
  // Without this count an empty result would skip the loop and pass unnoticed.
  ASSERT_EQ(deny.size(), 2u);
  for (const Permission* p : deny) {
    EXPECT_TRUE(p->commands_allowed.empty() && p->commands_denied.empty());
    EXPECT_FALSE(p->scope_allow || p->scope_deny);
  }
}

TEST(AclManifests, FsBundles) {
  EXPECT_EQ(resolved_commands("fs", "read-dirs"), resolved_commands("fs", "read-meta"));
  Strings write_all = resolved_commands("fs", "write-all");
  // The erase below drops the first command, so mkdir has to be there for the rest to be
  // comparable with write-files.
  ASSERT_EQ(write_all.front(), "mkdir");
  write_all.erase(write_all.begin());
  EXPECT_EQ(resolved_commands("fs", "write-files"), write_all);
  EXPECT_EQ(resolved_commands("fs", "read-all").size(), 14u);
  EXPECT_EQ(resolved_commands("fs", "read-files").size(), 11u);

  // This permission can be named without effect on its own: it opens no command, denies none and
  // adds no allowed path.
  const Permission& scope = manifest("fs").permissions.at("scope");
  EXPECT_TRUE(scope.commands_allowed.empty() && scope.commands_denied.empty());
  EXPECT_FALSE(scope.scope_allow);

  // A set pairing a bundle with a scope reaches both permissions.
  const auto read = resolve_permissions(manifest("fs"), "allow-appdata-read");
  ASSERT_EQ(read.size(), 2u);
  // The permissions come in the order of the set's member list, the bundle before its scope.
  EXPECT_EQ(read[0]->identifier, "read-all");
  EXPECT_EQ(read[1]->identifier, "scope-appdata");
}

TEST(AclManifests, ResolutionOfUnknownAndCyclicSets) {
  PermissionManifest m;
  m.permissions["allow-x"] = Permission{"allow-x", "x", {"x"}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Resolving a leads to b, which names a again, and both sets list allow-x. The walk has to
  // notice that a was already visited, and must not add allow-x a second time when the other set
  // reaches it.
  m.permission_sets["a"] = PermissionSet{"a", "a", {"b", "allow-x"}};
  m.permission_sets["b"] = PermissionSet{"b", "b", {"a", "allow-x"}};
  const auto resolved = resolve_permissions(m, "a");
  ASSERT_EQ(resolved.size(), 1u);  // each permission once, and the cycle ends
  EXPECT_EQ(resolved[0]->identifier, "allow-x");
  EXPECT_THROW(resolve_permissions(m, "missing"), std::invalid_argument);
  // The name "default" is looked up in the default_set field, which m leaves empty, so it ends in
  // the same exception as an unknown name.
  EXPECT_THROW(resolve_permissions(m, "default"), std::invalid_argument);  // no default set here
}

TEST(AclManifests, GlobalScopeSchemas) {
  // In the size table only fs, http and shell have a schema, so these are the three optionals that
  // may be dereferenced.
  const json& fs = *manifest("fs").global_scope_schema;
  EXPECT_EQ(fs["$schema"], "http://json-schema.org/draft-07/schema#");
  EXPECT_EQ(fs["description"], "FS scope entry.");
  EXPECT_EQ(fs["anyOf"][0]["type"], "string");
  // An fs entry may be written as a plain string or as an object, and the object form cannot do
  // without its path. The http schema follows the same pattern with url.
  EXPECT_EQ(fs["anyOf"][1]["required"], json::array({"path"}));

  const json& http = *manifest("http").global_scope_schema;
  EXPECT_EQ(http["description"], "HTTP scope entry.");
  EXPECT_EQ(http["anyOf"][1]["required"], json::array({"url"}));

  const json& shell = *manifest("shell").global_scope_schema;
  EXPECT_EQ(shell["description"], "A command allowed to be executed by the webview API.");
  // Unlike the other two, a shell entry has no string form at the top level: it is one object in
  // which all four fields are required.
  EXPECT_EQ(shell["required"], json::array({"args", "cmd", "name", "sidecar"}));
  EXPECT_EQ(shell["properties"]["sidecar"]["type"], "boolean");
  EXPECT_NE(shell["properties"]["cmd"]["description"].get<std::string>().find("`$APPLOG`"), std::string::npos);
}

}  // namespace
}  // namespace shell

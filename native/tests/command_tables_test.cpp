// The main window's grants against the commands the host has handlers for: a command granted but
// handled nowhere, or handled but missing from its manifest, fails here instead of reaching the
// page as "Command ... not found" or staying unreachable. Builds the services and groups without
// a window: only their command tables are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "acl_builtin_manifests.h"
#include "acl_command_key.h"
#include "acl_main_window_grants.h"
#include "fs/fs_plugin.h"
#include "gtk_window_commands.h"
#include "services.h"
#include "shell_builtins.h"

namespace {

using Names = std::set<std::string>;

// Granted to the page but not provided by this host, as the README's "What it doesn't do" says:
// whole groups of the shell (no commands listed), and the file service's handle and watch commands,
// which it answers with a refusal.
struct NotProvided {
  std::string group;
  Names commands;  // empty: the whole group
};
const std::vector<NotProvided> kNotProvided = {
    {"image", {}},
    {"menu", {}},
    {"resources", {}},
    {"tray", {}},
    {"fs",
     {"create", "fstat", "ftruncate", "open", "read", "read_text_file_lines", "read_text_file_lines_next", "seek",
      "unwatch", "watch", "write"}},
};

bool listed_as_not_provided(const std::string& group, const std::string& command) {
  return std::any_of(kNotProvided.begin(), kNotProvided.end(), [&](const NotProvided& n) {
    return n.group == group && (n.commands.empty() || n.commands.count(command));
  });
}

// Each group's table, by the group name the bridge routes on: the commands with a handler and
// those it refuses. The services come from the list the start routine registers, the shell's own
// groups (app, event, path, and window, whose commands never touch the window before a call) from
// the shell; all are asked through the same command-table interface.
struct Tables {
  std::map<std::string, Names> handled;
  std::map<std::string, Names> refused;
};

void add(Tables& tables, const shell::Plugin& group) {
  auto& names = tables.handled[group.name()];
  for (auto c : group.commands()) names.emplace(c);
  if (const auto* fs = dynamic_cast<const plugins::FsPlugin*>(&group)) {
    for (auto c : fs->refused_commands()) tables.refused[group.name()].emplace(c);
  }
}

const Tables& command_tables() {
  static const Tables tables = [] {
    Tables t;
    for (const auto& service : moxel::make_services()) add(t, *service);
    const shell::PluginStore builtins = shell::make_shell_builtins();
    for (const auto& group : builtins.plugins()) add(t, *group);
    add(t, shell::WindowCommands(nullptr, "main"));
    return t;
  }();
  return tables;
}

const shell::ManifestMap& manifests() {
  static const shell::ManifestMap m = moxel::builtin_manifests();
  return m;
}

// The main window's granted commands, by group.
std::map<std::string, Names> granted() {
  std::map<std::string, Names> out;
  for (const auto& [key, records] : moxel::main_window_grants(manifests()).allowed) {
    auto parts = shell::split_command_key(key);
    EXPECT_TRUE(parts && !parts->command.empty()) << key;
    if (parts) out[std::string(parts->group)].emplace(parts->command);
  }
  return out;
}

TEST(CommandTables, EveryGrantedCommandReachesAHandlerOrIsListedAsNotProvided) {
  const auto& tables = command_tables();
  for (const auto& [group, commands] : granted()) {
    const auto handled = tables.handled.find(group);
    const auto refused = tables.refused.find(group);
    for (const auto& command : commands) {
      const bool has_handler = handled != tables.handled.end() && handled->second.count(command);
      const bool is_refused = refused != tables.refused.end() && refused->second.count(command);
      const std::string key = "plugin:" + group + "|" + command;
      if (listed_as_not_provided(group, command)) {
        EXPECT_FALSE(has_handler) << key << " has a handler: take it off the not-provided list";
        // A group that owns the commands answers these with its own refusal; a group nobody owns
        // gets the bridge's "not found".
        const bool owned = handled != tables.handled.end();
        EXPECT_EQ(is_refused, owned) << key << " should be in its service's table as refused";
      } else {
        EXPECT_TRUE(has_handler) << key << " is granted to the main window but nothing handles it";
        EXPECT_FALSE(is_refused) << key << " is refused by its service but not listed as not provided";
      }
    }
  }
}

TEST(CommandTables, EveryNotProvidedEntryIsGranted) {
  // A stale entry would hide a command that is no longer granted.
  const auto all = granted();
  for (const auto& n : kNotProvided) {
    const auto group = all.find(n.group);
    ASSERT_NE(group, all.end()) << "the group " << n.group << " is not granted";
    for (const auto& c : n.commands) EXPECT_TRUE(group->second.count(c)) << n.group << "|" << c << " is not granted";
  }
  for (const auto& [group, refused] : command_tables().refused) {
    for (const auto& c : refused) EXPECT_TRUE(listed_as_not_provided(group, c)) << group << "|" << c;
  }
}

TEST(CommandTables, EveryTableCommandIsInItsManifest) {
  // A handler the manifests do not know of can never be granted: the bridge refuses it. This holds
  // for the shell's own groups as for the services.
  const auto& tables = command_tables();
  for (const auto* by_group : {&tables.handled, &tables.refused}) {
    for (const auto& [group, commands] : *by_group) {
      const auto manifest = manifests().find(group);
      ASSERT_NE(manifest, manifests().end()) << "no manifest for the group " << group;
      Names listed;
      for (const auto& [id, permission] : manifest->second.permissions)
        listed.insert(permission.commands_allowed.begin(), permission.commands_allowed.end());
      for (const auto& c : commands) EXPECT_TRUE(listed.count(c)) << group << "|" << c << " is in no permission";
    }
  }
}

}  // namespace

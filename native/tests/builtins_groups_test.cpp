/*
 * Runs the shell's app, event and path groups against a test context and compares their values and
 * the exact text of their refusals. Each group gets the context through setup() before its first
 * command; the context also holds the directories and the recorded events that the results are
 * compared with. Two of the path tests go below the commands and check the numbered base
 * directories and the scope variables at their source, since the directory commands and the file
 * permissions depend on these agreeing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "acl_builtin_manifests.h"

#include "builtin_app.h"
#include "builtin_event.h"
#include "builtin_path.h"
#include "services_test_context.h"

namespace {

using nlohmann::json;
using testing_support::call;
using testing_support::error_of;

// The app's version and the host's version differ, so an answer taken from the wrong field would
// show.
TEST(AppGroup, AnswersFromTheAppInfo) {
  testing_support::ServiceContext ctx;
  shell::BuiltinApp app;
  app.setup(ctx.context);
  EXPECT_EQ(call(app, "name", json::object()).value, "moxel2");
  EXPECT_EQ(call(app, "version", json::object()).value, "0.0.1");
  EXPECT_EQ(call(app, "host_version", json::object()).value, "2.1.0");
}

TEST(EventGroup, EmitReachesTheSinkAndNamesAreChecked) {
  testing_support::ServiceContext ctx;
  shell::BuiltinEvent event;
  event.setup(ctx.context);
  // An empty text from error_of() means that the command was not refused; the tests below rely on
  // this too.
  EXPECT_EQ(error_of(call(event, "emit", {{"event", "tabs:saved"}, {"payload", {{"n", 1}}}})), "");
  // The sink is compared by event name and payload only, so this checks that a targeted emit
  // arrives, not where it was aimed.
  EXPECT_EQ(error_of(call(event, "emit_to", {{"target", "main"}, {"event", "ping"}})), "");
  const auto events = ctx.events.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "tabs:saved");
  EXPECT_EQ(events[0].second, (json{{"n", 1}}));
  EXPECT_EQ(events[1].first, "ping");
  // An emit without a payload is delivered with JSON null; the missing key is no reason to refuse
  // it.
  EXPECT_EQ(events[1].second, nullptr);

  // Two listeners to the same event get different ids, so that unlisten, which is given an id, can
  // end one and leave the other.
  const auto first = call(event, "listen", {{"event", "log://log"}, {"handler", 7}}).value;
  const auto second = call(event, "listen", {{"event", "log://log"}, {"handler", 8}}).value;
  EXPECT_NE(first, second);
  EXPECT_EQ(error_of(call(event, "unlisten", {{"event", "log://log"}, {"eventId", first}})), "");

  const std::string key = "plugin:event|emit";
  const std::vector<std::pair<json, std::string>> refused = {
      {{{"event", "bad name"}}, "invalid args `event` for command `" + key +
                                    "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"event", "');alert(1);//"}}, "invalid args `event` for command `" + key +
                                          "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {{{"event", ""}}, "invalid args `event` for command `" + key +
                            "`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {json::object(), "invalid args `event` for command `" + key + "`: command " + key + " missing required key event"},
  };
  for (const auto& [args, text] : refused) EXPECT_EQ(error_of(call(event, "emit", args)), text) << args.dump();
  // The two events are those accepted at the start of the test.
  EXPECT_EQ(ctx.events.events().size(), 2u) << "refused emits reach nobody";
}

// Watching an event must not consume it: the watcher is told in addition to the sink.
TEST(EventGroup, TheHostObservesTheEventsThePageEmitsItWatches) {
  testing_support::ServiceContext ctx;
  shell::BuiltinEvent event;
  event.setup(ctx.context);
  int declined = 0;
  // Registered before the emits. The callback receives no payload, so the host learns only that
  // the event happened.
  event.on_page_emit("window://close-declined", [&] { ++declined; });
  EXPECT_EQ(error_of(call(event, "emit", {{"event", "window://close-declined"}})), "");
  EXPECT_EQ(error_of(call(event, "emit", {{"event", "window://other"}})), "");
  // A refused name reaches neither the watcher nor the sink, so the counts below stay at one and
  // two.
  EXPECT_EQ(error_of(call(event, "emit", {{"event", "bad name"}})).empty(), false);
  EXPECT_EQ(declined, 1);
  EXPECT_EQ(ctx.events.events().size(), 2u) << "the page's own listeners still get both";
}

// The paths are worked out as text, so apart from the context's own directories none of them has
// to exist on the machine that runs the test.
TEST(PathGroup, LexicalOperations) {
  testing_support::ServiceContext ctx;
  shell::BuiltinPath path;
  path.setup(ctx.context);
  struct Case {
    std::string command;
    json args;
    // It is JSON and not a string because is_absolute answers with a boolean.
    json result;  // a string starting with "!" is the expected refusal
  };
  // A ".." cancels the part before it. In "a/../../b" one is left over and stays, giving "../b",
  // while at the root it is dropped, so "/../x" gives "/x". An absolute part restarts a join.
  // Below a base directory, "sub/.." ends at the base and is allowed, but "sub/../../x" climbs one
  // level further and is refused. In ".hidden" the leading dot starts no extension.
  const std::vector<Case> cases = {
      {"normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d"},
      {"normalize", {{"path", "a/../../b"}}, "../b"},
      {"normalize", {{"path", "/../x"}}, "/x"},
      {"normalize", {{"path", ""}}, "."},
      {"join", {{"paths", {"a", "b/../c", "d.json"}}}, "a/c/d.json"},
      {"join", {{"paths", {"a", "/abs", "x"}}}, "/abs/x"},
      {"dirname", {{"path", "/a/b/c.json"}}, "/a/b"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "c.json"}}, "."},
      {"dirname", {{"path", "/"}}, "!path has no parent: /"},
      {"basename", {{"path", "/a/b/c.json"}}, "c.json"},
      {"basename", {{"path", "/a/b/c.json"}, {"ext", ".json"}}, "c"},
      {"extname", {{"path", "/a/b/c.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/.hidden"}}, "!path has no extension: /a/.hidden"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a"}}, false},
      {"resolve", {{"paths", {"/base", "x", "../y"}}}, "/base/y"},
      {"resolve", {{"paths", {"x", "./y"}}}, (std::filesystem::current_path() / "x" / "y").string()},
      {"resolve_directory", {{"directory", 15}, {"path", ""}}, ctx.paths.local_data.string()},
      {"resolve_directory", {{"directory", 15}, {"path", "sub/./a.json"}}, (ctx.paths.local_data / "sub/a.json").string()},
      {"resolve_directory", {{"directory", 15}, {"path", "sub/.."}}, ctx.paths.local_data.string()},
      {"resolve_directory", {{"directory", 15}, {"path", "sub/../../x"}}, "!path leaves the base directory: sub/../../x"},
      {"resolve_directory", {{"directory", 15}, {"path", "/etc"}}, "!path must be relative to the base directory: /etc"},
      {"resolve_directory", {{"directory", 15}}, ctx.paths.local_data.string()},
      {"resolve_directory", {{"directory", 14}, {"path", "r.json"}}, (ctx.paths.roaming_data / "r.json").string()},
      {"resolve_directory", {{"directory", 17}}, ctx.paths.log.string()},
      {"resolve_directory", {{"directory", 15}, {"path", "../x"}}, "!path leaves the base directory: ../x"},
      {"resolve_directory", {{"directory", 0}}, "!unknown base directory: 0"},
      {"resolve_directory", {{"directory", "15"}},
       "!invalid args `directory` for command `plugin:path|resolve_directory`: invalid type: string \"15\", expected a "
       "base directory number"},
      {"join", {{"paths", "a"}},
       "!invalid args `paths` for command `plugin:path|join`: invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& c : cases) {
    const auto answer = call(path, c.command, c.args);
    // The mark is cut off before comparing, so "!path has no parent: /" expects the error "path
    // has no parent: /". A command whose real result starts with "!" could not be listed here.
    if (c.result.is_string() && c.result.get<std::string>().starts_with("!")) {
      EXPECT_EQ(error_of(answer), c.result.get<std::string>().substr(1)) << c.command << " " << c.args.dump();
    } else {
      // Checked before the value, so that an unexpected refusal shows its text and not just a
      // value that differs.
      EXPECT_EQ(error_of(answer), "") << c.command << " " << c.args.dump();
      EXPECT_EQ(answer.value, c.result) << c.command << " " << c.args.dump();
    }
  }
}

// Together the three loops cover every number from 1 to 23 and some outside that range.
TEST(PathGroup, BaseDirectoryTable) {
  testing_support::ServiceContext ctx;
  const auto& p = ctx.paths;
  // The context puts XDG_DATA_HOME outside HOME, so a directory derived from the wrong one shows.
  const std::vector<std::pair<long long, std::filesystem::path>> cases = {
      {2, p.cache.parent_path()}, {3, p.config.parent_path()}, {4, p.local_data.parent_path()},
      {5, p.local_data.parent_path()}, {11, p.executable_dir}, {12, p.temp}, {13, p.config},
      {14, p.roaming_data}, {15, p.local_data}, {16, p.cache}, {17, p.log},
      {19, p.home / ".local" / "bin"}, {20, p.local_data.parent_path() / "fonts"}, {21, p.home},
  };
  // The rows for 2 to 5 and 20 go up one level from the app's own directories, so they hold as
  // long as those lie directly inside the user's cache, config and data directories.
  for (const auto& [number, dir] : cases) {
    auto found = shell::base_directory(number, p);
    ASSERT_TRUE(found.ok()) << number;
    EXPECT_EQ(found.value(), dir) << number;
  }

  // The user's special folders and the runtime directory come from the desktop session: either an
  // absolute directory or the refusal that names the number.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The result depends on the machine: a folder that is not set up is a valid outcome, as long as
  // the refusal names it.
  for (long long number : {1, 6, 7, 8, 9, 10, 18, 22, 23}) {
    auto found = shell::base_directory(number, p);
    if (found.ok()) {
      EXPECT_TRUE(found.value().is_absolute()) << number << " " << found.value();
    } else {
      EXPECT_EQ(found.error(),
                "the base directory " + std::to_string(number) + " does not exist on this system");
    }
    // Number 22 is the runtime directory. The exact value is demanded only if the variable holds
    // an absolute path; if it is unset or relative, the general check above is all that applies.
    if (number == 22 && runtime && runtime[0] == '/') {
      ASSERT_TRUE(found.ok());
      EXPECT_EQ(found.value(), std::filesystem::path(runtime));
    }
  }

  // 0 and 24 are the direct neighbours of the valid range. 1 << 40 would turn into 0 if it were
  // cut to 32 bits, and the expected text, which repeats the full number, would then not match.
  for (long long number : {0LL, 24LL, -1LL, 1LL << 40}) {
    EXPECT_EQ(shell::base_directory(number, p).error(),
              "unknown base directory: " + std::to_string(number));
  }
}

// Compares both directions: each variable the shell defines must be used by the fs manifest, and
// each one the manifest uses must have a directory unless the desktop session may lack it.
TEST(PathGroup, ScopeVariablesAreTheOnesTheFsPermissionsUse) {
  testing_support::ServiceContext ctx;
  const auto& p = ctx.paths;
  // Every "$NAME" that starts a pattern of the fs manifest's scope permissions.
  const shell::ManifestMap manifests = moxel::builtin_manifests();
  // A set, because many patterns can start with the same variable.
  std::set<std::string> named;
  for (const auto& [id, permission] : manifests.at("fs").permissions) {
    // A permission without an allow scope counts as one with an empty list.
    for (const auto& entry : permission.scope_allow.value_or(std::vector<json>{})) {
      const std::string pattern = entry.at("path");
      // Keeps the part before the first slash: "$HOME/x" gives "$HOME". A pattern without a slash
      // is kept whole, since substr() then runs to its end.
      if (pattern.starts_with("$")) named.insert(pattern.substr(0, pattern.find('/')));
    }
  }
  // Also guards the checks below: had no pattern been read, the loop over the names would pass
  // without testing anything.
  ASSERT_EQ(named.size(), 25u);

  std::map<std::string, std::filesystem::path> found;
  for (const auto& v : shell::path_variables(p)) {
    EXPECT_TRUE(named.contains(v.name)) << v.name << " is not a variable of the fs permissions";
    // emplace() reports false for a name that is already there, which catches a variable defined
    // twice.
    EXPECT_TRUE(found.emplace(v.name, v.directory).second) << v.name << " twice";
  }
  // Only directories that the desktop session may lack can be missing.
  const std::set<std::string> session = {"$AUDIO", "$DESKTOP", "$DOCUMENT", "$DOWNLOAD", "$PICTURE",
                                         "$PUBLIC", "$RUNTIME", "$TEMPLATE", "$VIDEO"};
  for (const auto& name : named) {
    EXPECT_TRUE(found.contains(name) || session.contains(name)) << name << " has no directory";
  }

  // Some variables share a directory: $APP is the same as $APPCONFIG, and $LOG the same as
  // $APPLOG.
  const std::vector<std::pair<std::string, std::filesystem::path>> fixed = {
      {"$APPLOCALDATA", p.local_data}, {"$APPDATA", p.roaming_data}, {"$APPCONFIG", p.config},
      {"$APPCACHE", p.cache},          {"$APPLOG", p.log},           {"$APP", p.config},
      {"$LOG", p.log},                 {"$HOME", p.home},            {"$TEMP", p.temp},
      {"$EXE", p.home / ".local" / "bin"},
  };
  for (const auto& [name, dir] : fixed) {
    // Has to stop the test, because at() throws for a name that is missing.
    ASSERT_TRUE(found.contains(name)) << name;
    EXPECT_EQ(found.at(name), dir) << name;
  }
}

TEST(PathGroup, ResolveDirectoryBelowTheFilesystemRoot) {
  // With HOME unset the home directory is "/"; paths below it are still inside it.
  testing_support::ServiceContext ctx;
  // Changed before setup(), so that the group never sees the context's usual home directory.
  ctx.paths.home = "/";
  shell::BuiltinPath path;
  path.setup(ctx.context);
  // The base "/" already ends in a separator. A check that added another one and looked for "//"
  // at the start of the path would wrongly refuse "/etc/hosts".
  EXPECT_EQ(call(path, "resolve_directory", {{"directory", 21}, {"path", "etc/hosts"}}).value, "/etc/hosts");
  EXPECT_EQ(call(path, "resolve_directory", {{"directory", 21}}).value, "/");
}

}  // namespace

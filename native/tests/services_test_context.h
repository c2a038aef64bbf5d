// A service context for tests: a temporary XDG tree, real runtime, and a recording event sink and
// window. Calls go through the plugin as the bridge makes them and wait for the one answer.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "acl_access_control.h"
#include "acl_main_window_grants.h"
#include "log_recorder.h"
#include "plugin.h"
#include "temp_tree.h"

namespace testing_support {

class RecordingEvents : public shell::EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

class RecordingWindow : public shell::WindowControl {
 public:
  void exit(int code) override { exits.push_back(code); }
  void restart() override { ++restarts; }
  std::vector<int> exits;
  int restarts = 0;
};

// A fresh directory tree (TempTree) stands in for the user's home and XDG directories.
struct ServiceContext {
  TempTree tree;
  shell::AppInfo app{"moxel2", "0.0.1", "org.quendal.moxel", "2.1.0"};
  shell::AppPaths paths = shell::AppPaths::resolve("org.quendal.moxel", [this](const char* name) {
    const std::map<std::string, std::string> env = {{"HOME", (tree.root() / "home").string()},
                                                    {"XDG_DATA_HOME", (tree.root() / "data").string()},
                                                    {"XDG_CONFIG_HOME", (tree.root() / "config").string()},
                                                    {"XDG_CACHE_HOME", (tree.root() / "cache").string()},
                                                    {"TMPDIR", (tree.root() / "tmp").string()}};
    auto it = env.find(name);
    return it == env.end() ? std::optional<std::string>{} : std::optional<std::string>{it->second};
  });
  shell::Logger log;
  LogRecorder logged{log};
  shell::MainThread main;
  shell::AsyncRuntime runtime{log, 2};
  RecordingEvents events;
  RecordingWindow window;
  shell::PluginContext context{app, paths, log, main, runtime, events, window};
};

// The scopes the window "main" grants `key`, as the bridge hands them to the service.
inline std::shared_ptr<const shell::ResolvedAccess> granted(const std::string& key) {
  static const auto acl = moxel::main_window_access_control();
  return acl->check(key, "main", shell::ExecutionContext::local()).access;
}

// Calls `command` of `plugin` with JSON arguments and waits for its answer.
inline shell::Answer call(shell::Plugin& plugin, const std::string& command, nlohmann::json args,
                          std::shared_ptr<const shell::ResolvedAccess> access = nullptr) {
  const std::string key = "plugin:" + plugin.name() + "|" + command;
  if (!access) access = granted(key);
  auto promise = std::make_shared<std::promise<shell::Answer>>();
  auto answer = promise->get_future();
  shell::Invocation inv{key, shell::Payload{std::move(args)},
                        shell::Responder([promise](shell::Answer a) { promise->set_value(std::move(a)); }),
                        access};
  plugin.invoke(command, std::move(inv));
  return answer.get();
}

inline std::string error_of(const shell::Answer& a) {
  return a.kind == shell::Answer::Kind::error ? a.error : "";
}

}  // namespace testing_support

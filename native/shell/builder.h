// The shell's application builder and the compiled-in context it runs with.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "asset_server.h"
#include "bridge.h"
#include "logger.h"
#include "plugin.h"
#include "plugin_store.h"
#include "result.h"
#include "shell_identity.h"

namespace shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<int> x;
  std::optional<int> y;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
};

struct WindowIcon {
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  int width = 0;
  int height = 0;
};

// Answers a request path of the app origin, or gives the error text.
using AssetServe = std::function<Result<ServedAsset>(std::string_view path, Logger& log)>;

// Everything the shell is told about the program it runs; the shell itself names none of it.
struct AppContext {
  AppInfo app;
  ShellIdentity identity;
  WindowConfig window;
  AccessCheck access;
  // Whether the program's manifests list a "plugin:" key, granted or not: such a command that
  // nothing provides is the grants' to refuse. Unset: every unprovided command is "not found".
  KnownCommand known_command;
  AssetServe assets;
  WindowIcon icon;
};

class ShellBuilder {
 public:
  ShellBuilder& plugin(std::unique_ptr<Plugin> service) {
    store_.add(std::move(service));
    return *this;
  }
  ShellBuilder& invoke_handler(AppCommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }
  const PluginStore& store() const { return store_; }

  // Builds and runs the application. While the event loop runs this does not return: when the
  // loop ends, the process exits with its code. Returns the error when the shell cannot start.
  std::string run(AppContext context) &&;

 private:
  PluginStore store_;
  AppCommandHandler handler_ = [](Invocation) { return false; };  // takes no call
};

}  // namespace shell

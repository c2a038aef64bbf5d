// A service of the shell: known by name, set up once, with a page script and a command dispatcher.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app_paths.h"
#include "async_runtime.h"
#include "events.h"
#include "invocation.h"
#include "logger.h"
#include "main_thread.h"

namespace shell {

struct AppInfo {
  std::string name;          // the product name
  std::string version;       // a semantic version, "1.2.3"
  std::string identifier;    // reverse-domain, "org.example.product": names the data directories
  std::string host_version;  // the shell's own version
};

// The window-level operations services may ask for.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void exit(int code) = 0;   // ends the event loop; the process exits with `code`
  virtual void restart() = 0;
};

// What a service gets at set-up and keeps for its commands. Everything outlives the services.
struct PluginContext {
  const AppInfo& app;
  const AppPaths& paths;
  Logger& log;
  const MainThread& main;
  AsyncRuntime& runtime;
  EventSink& events;
  WindowControl& window;
};

// Thrown by a service whose set-up fails; the shell then does not start.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string name() const = 0;
  // Called once, in store order, before the window opens. May throw SetupError.
  virtual void setup(PluginContext& context) { (void)context; }
  // Script that attaches the service's module to __HOST__ (run in the top frame at document start).
  virtual std::string page_script() const { return {}; }
  // Script the shell runs in every page, after the page scripts.
  virtual std::string init_script() const { return {}; }
  // Whether `command` (the bare name after "|") is one of this service's commands.
  virtual bool provides(std::string_view command) const = 0;
  // The commands it has a handler for, as its command table declares them.
  virtual std::vector<std::string_view> commands() const = 0;
  // Runs an admitted call. Must answer through inv.responder exactly once, now or later.
  // Called on the main thread.
  virtual void invoke(std::string_view command, Invocation inv) = 0;
};

}  // namespace shell

// Runs the application: services, window, bridge and event loop.
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <memory>

#include <gtk/gtk.h>

#include "builder.h"
#include "builtin_event.h"
#include "glib_log_writer.h"
#include "gtk_host.h"
#include "gtk_window_close_request.h"
#include "gtk_window_commands.h"
#include "shell_builtins.h"
#include "shell_options.h"

namespace shell {

std::string ShellBuilder::run(AppContext context) && {
  const ShellOptions options = parse_shell_options(process_arguments());
  if (!options.automation) {
    // A stray environment must not open an inspector port.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display (GTK could not be initialised)";

  // The process ends with _exit below; should this ever return instead, the order of these owners
  // is what keeps it sound. Each one outlives what may still reach it from another thread:
  // destroyed in reverse, the workers are joined first (while the services, host and log they
  // answer and write through still stand), then the services go (the HTTP engine's thread with
  // them), then the log's page target, then the host (which closes its main-thread scope, so no
  // task posted for it runs later), and the log last.
  const MainThread main;
  const auto log = std::make_shared<Logger>();
  route_glib_log(log);
  const AppPaths paths = AppPaths::from_environment(context.app.identifier);

  GtkHost host(context, paths, options, main, *log);
  // The log's page target speaks through the host: the log is emptied of its targets first.
  const struct SinksDetached {
    Logger& log;
    ~SinksDetached() { log.set_sinks({}); }
  } sinks_detached{*log};
  PluginStore services = std::move(store_);
  // The shell's own groups come first, then the registered services in store order.
  PluginStore groups = make_shell_builtins();
  groups.add(std::make_unique<WindowCommands>(host.window(), context.window.label));
  AsyncRuntime runtime(*log);
  PluginContext plugin_context{context.app, paths, *log, main, runtime, host, host};
  try {
    groups.setup_all(plugin_context);
    services.setup_all(plugin_context);
  } catch (const SetupError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("a service failed to start: ") + e.what();
  }

  std::vector<std::string> scripts;
  for (const auto& p : groups.plugins()) scripts.push_back(p->page_script());
  std::vector<const Plugin*> by_name;
  for (const auto& p : services.plugins()) by_name.push_back(p.get());
  std::sort(by_name.begin(), by_name.end(), [](const Plugin* a, const Plugin* b) { return a->name() < b->name(); });
  for (const Plugin* p : by_name) scripts.push_back(p->page_script());
  for (const auto& p : groups.plugins()) scripts.push_back(p->init_script());
  for (const auto& p : services.plugins()) scripts.push_back(p->init_script());
  host.set_page_scripts(scripts);

  const Bridge bridge(
      [&](std::string_view name) -> Plugin* {
        if (Plugin* g = groups.find(name)) return g;
        return services.find(name);
      },
      context.access, handler_, context.known_command);
  host.set_bridge(&bridge);

  // The window's close asks the page first. The page saves for at most two seconds and then
  // answers (it ends the program, or declines the close); three seconds bound the wait for a page
  // that never answers.
  auto* events = dynamic_cast<BuiltinEvent*>(groups.find("event"));
  WindowCloseRequest close_request(
      host.window(), host, [events] { return events && events->has_listener(kCloseRequestedEvent); },
      std::chrono::seconds(3));
  // The process ends inside this function (_exit below), so the observer never outlives close_request.
  if (events) events->on_page_emit(kCloseDeclinedEvent, [&close_request] { close_request.decline(); });

  const int code = host.run();
  // The shell ends the process itself; workers still busy with a transfer are not waited for.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace shell

// Runs the application: services, window, bridge and event loop.
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <memory>

#include <gtk/gtk.h>

#include "builder.h"
#include "builtin_event.h"
#include "gtk_host.h"
#include "gtk_window_close_request.h"
#include "gtk_window_commands.h"
#include "shell_builtins.h"
#include "shell_options.h"

namespace shell {

namespace {
// Routes GLib, GTK and WebKit messages into the shell's log.
GLogWriterOutput write_glib_log(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer data) {
  auto* log = static_cast<Logger*>(data);
  std::string domain = "glib";
  std::string message;
  for (gsize i = 0; i < n; ++i) {
    const std::string_view key = fields[i].key;
    if (fields[i].length >= 0) continue;  // binary field
    if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
    if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
  }
  Level level = Level::debug;
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) level = Level::error;
  else if (flags & G_LOG_LEVEL_WARNING) level = Level::warn;
  else if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) level = Level::info;
  if (level == Level::debug && g_log_writer_default_would_drop(flags, domain.c_str())) return G_LOG_WRITER_HANDLED;
  log->log(level, domain, std::move(message));
  return G_LOG_WRITER_HANDLED;
}
}  // namespace

std::string ShellBuilder::run(AppContext context) && {
  const ShellOptions options = parse_shell_options(process_arguments());
  if (!options.automation) {
    // A stray environment must not open an inspector port.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!gtk_init_check(nullptr, nullptr)) return "cannot open the display (GTK could not be initialised)";

  const MainThread main;
  Logger log;
  AsyncRuntime runtime(log);
  const AppPaths paths = AppPaths::from_environment(context.app.identifier);
  g_log_set_writer_func(&write_glib_log, &log, nullptr);

  GtkHost host(context, paths, options, main, log);
  PluginContext plugin_context{context.app, paths, log, main, runtime, host, host};

  // The shell's own groups come first, then the registered services in store order.
  PluginStore groups = make_shell_builtins();
  groups.add(std::make_unique<WindowCommands>(host.window(), context.window.label));
  try {
    groups.setup_all(plugin_context);
    store_.setup_all(plugin_context);
  } catch (const SetupError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("a service failed to start: ") + e.what();
  }

  std::vector<std::string> scripts;
  for (const auto& p : groups.plugins()) scripts.push_back(p->page_script());
  std::vector<const Plugin*> by_name;
  for (const auto& p : store_.plugins()) by_name.push_back(p.get());
  std::sort(by_name.begin(), by_name.end(), [](const Plugin* a, const Plugin* b) { return a->name() < b->name(); });
  for (const Plugin* p : by_name) scripts.push_back(p->page_script());
  for (const auto& p : groups.plugins()) scripts.push_back(p->init_script());
  for (const auto& p : store_.plugins()) scripts.push_back(p->init_script());
  host.set_page_scripts(scripts);

  const Bridge bridge(
      [&](std::string_view name) -> Plugin* {
        if (Plugin* g = groups.find(name)) return g;
        return store_.find(name);
      },
      context.access, handler_, context.known_command);
  host.set_bridge(&bridge);

  // The window's close asks the page first; about two seconds bound the wait.
  const auto* events = dynamic_cast<const BuiltinEvent*>(groups.find("event"));
  const WindowCloseRequest close_request(
      host.window(), host, [events] { return events && events->has_listener(kCloseRequestedEvent); },
      std::chrono::seconds(2));

  const int code = host.run();
  // The shell ends the process itself; workers still busy with a transfer are not waited for.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace shell

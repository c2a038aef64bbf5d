/*
 * Answers each command of the group with one string picked from the AppInfo that setup stored;
 * invoke finds the function in the table and resolves with its result.
 */
#include "builtin_app.h"

#include "shell_scripts.h"

namespace shell {

std::string BuiltinApp::page_script() const { return std::string(shell_scripts::host_app_js); }

const CommandTable<BuiltinApp::Handler>& BuiltinApp::table() {
  static const CommandTable<Handler> commands = {
      {"name", [](const AppInfo& app) { return app.name; }},
      {"version", [](const AppInfo& app) { return app.version; }},
      {"host_version", [](const AppInfo& app) { return app.host_version; }},
  };
  return commands;
}

void BuiltinApp::invoke(std::string_view command, Invocation inv) {
  const Handler* handler = table().find_or_refuse(command, inv);
  // The lookup has already refused an unknown command, so answering here would be a second answer.
  if (!handler) return;
  if (!app_) return (void)inv.responder.reject("the app group is not set up");
  inv.responder.resolve((*handler)(*app_));
}

}  // namespace shell

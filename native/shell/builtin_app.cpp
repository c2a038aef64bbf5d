#include "builtin_app.h"

#include "command_refusals.h"
#include "shell_scripts.h"

namespace shell {

std::string BuiltinApp::page_script() const { return std::string(shell_scripts::host_app_js); }

bool BuiltinApp::provides(std::string_view command) const {
  return command == "name" || command == "version" || command == "host_version";
}

void BuiltinApp::invoke(std::string_view command, Invocation inv) {
  if (!app_) return (void)inv.responder.reject("the app group is not set up");
  if (command == "name") return (void)inv.responder.resolve(app_->name);
  if (command == "version") return (void)inv.responder.resolve(app_->version);
  if (command == "host_version") return (void)inv.responder.resolve(app_->host_version);
  inv.responder.reject(command_not_found(inv.command));
}

}  // namespace shell

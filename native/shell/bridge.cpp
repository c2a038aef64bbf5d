#include "bridge.h"

#include "acl_command_key.h"
#include "command_refusals.h"

namespace shell {

bool is_app_origin(std::string_view uri, std::string_view app_origin) {
  if (!uri.starts_with(app_origin)) return false;
  const auto rest = uri.substr(app_origin.size());
  return rest.empty() || rest[0] == '/';
}

Bridge::Bridge(GroupLookup groups, AccessCheck access, AppCommandHandler app_handler, KnownCommand known)
    : groups_(std::move(groups)), access_(std::move(access)), app_handler_(std::move(app_handler)),
      known_(std::move(known)) {}

void Bridge::dispatch(Invocation invocation, bool local) const {
  const auto key = split_command_key(invocation.command);
  if (!key) {
    // The bridge keeps its own handle on the call: a declined call is rejected through it.
    const Responder own = invocation.responder;
    const std::string name = invocation.command;
    const bool taken = app_handler_ && app_handler_(std::move(invocation));
    if (!taken) own.reject(command_not_found(name));
    return;
  }

  Plugin* group = key->command.empty() ? nullptr : groups_(key->group);
  if (!group || !group->provides(key->command)) {
    // A command the manifests list but nothing provides (webview commands, window setters) is
    // still the grants' to refuse: the page learns it is not allowed, not that it does not exist.
    if (known_ && known_(invocation.command)) {
      auto decision = access_(invocation.command, invocation.window_label, local);
      if (!decision.admitted) {
        invocation.responder.reject(std::move(decision.error));
        return;
      }
    }
    invocation.responder.reject(command_not_found(invocation.command));
    return;
  }
  auto decision = access_(invocation.command, invocation.window_label, local);
  if (!decision.admitted) {
    invocation.responder.reject(std::move(decision.error));
    return;
  }
  invocation.access = std::move(decision.access);
  const std::string command(key->command);  // the key's text moves with the invocation
  group->invoke(command, std::move(invocation));
}

}  // namespace shell

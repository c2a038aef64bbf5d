/*
 * Runs the page's exit and restart commands: `invoke` looks the command up in a static table and
 * calls its handler, which answers the page and then acts on the window borrowed in `setup`.
 */
#include "process_plugin.h"

#include <climits>

#include "arguments.h"
#include "plugin_scripts.h"

namespace plugins {

std::string ProcessPlugin::page_script() const { return std::string(plugin_scripts::process_js); }

const shell::CommandTable<ProcessPlugin::Handler>& ProcessPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"exit", [](ProcessPlugin& p, shell::Invocation& inv) { p.exit(inv); }},
      {"restart",
       [](ProcessPlugin& p, shell::Invocation& inv) {
         // The answer goes out before the restart, since the page waiting for it may not survive
         // the call.
         inv.responder.resolve(nullptr);
         p.window_->restart();
       }},
  };
  return commands;
}

void ProcessPlugin::invoke(std::string_view command, shell::Invocation inv) {
  // `window_` is null until `setup` has run, and both handlers dereference it without a check of
  // their own.
  if (!window_) return (void)inv.responder.reject("the process service is not set up");
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(*this, inv);
}

void ProcessPlugin::exit(shell::Invocation& inv) {
  auto code = shell::read_member(inv, "code");
  if (!code.ok()) return (void)inv.responder.reject(code.error());
  const shell::json* value = code.value();
  // The range is tested on the wide type before the narrowing cast, so 2147483648 is refused
  // rather than wrapped. 1.0 is refused too, as a non-integer.
  if (!value->is_number_integer() || value->get<long long>() < INT_MIN || value->get<long long>() > INT_MAX)
    return (void)inv.responder.reject(shell::invalid_args("code", inv.command, shell::wrong_type_cause(*value, "i32")));
  // Answer first: the page may still be waiting when the loop ends.
  inv.responder.resolve(nullptr);
  window_->exit(static_cast<int>(value->get<long long>()));
}

}  // namespace plugins

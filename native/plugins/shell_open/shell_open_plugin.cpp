/*
 * Hands an address from the page to an external opener program. `invoke` finds the handler in the
 * static table; `open` reads the "path" argument, has `open_refusal` screen it, and only then
 * spawns the opener. Each way out of `open` answers the page once.
 */
#include "shell_open_plugin.h"

#include <glib.h>

#include <memory>

#include "arguments.h"
#include "open_address.h"
#include "plugin_scripts.h"

namespace plugins {

std::string ShellOpenPlugin::page_script() const { return std::string(plugin_scripts::shell_js); }

const shell::CommandTable<ShellOpenPlugin::Handler>& ShellOpenPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"open", [](ShellOpenPlugin& p, shell::Invocation& inv) { p.open(inv); }},
  };
  return commands;
}

void ShellOpenPlugin::invoke(std::string_view command, shell::Invocation inv) {
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(*this, inv);
}

void ShellOpenPlugin::open(shell::Invocation& inv) {
  auto path = shell::read_string(inv, "path");
  if (!path.ok()) return (void)inv.responder.reject(path.error());
  const std::string address(path.value());
  if (auto refusal = open_refusal(address)) return (void)inv.responder.reject("cannot open the address: " + *refusal);

  // An argument vector, never a shell line: the address cannot become a command. Without
  // DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left behind.
  std::string program = opener_;
  std::string arg = address;
  // GLib wants mutable, null-terminated C strings, hence the local copies, which stay alive across
  // the spawn call.
  char* argv[] = {program.data(), arg.data(), nullptr};
  GError* raw_error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  // Success means that the opener was started. Its exit status is not observed, so a later failure
  // inside it does not reach the page.
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &raw_error)) {
    std::unique_ptr<GError, decltype(&g_error_free)> error(raw_error, g_error_free);
    if (g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
      return (void)inv.responder.reject("cannot open the address: " + opener_ + " was not found");
    return (void)inv.responder.reject("cannot open the address: " + std::string(error->message));
  }
  inv.responder.resolve(nullptr);
}

}  // namespace plugins

/*
 * Answers the page's questions about the operating system from os_info, by command and through the
 * init script. A command is looked up in one static table, which also backs the service's list of
 * commands, and its handler resolves the call directly.
 */
#include "os_plugin.h"

#include <cstdlib>

#include "command_refusals.h"
#include "os_info.h"
#include "plugin_scripts.h"

namespace plugins {

std::string OsPlugin::page_script() const { return std::string(plugin_scripts::os_js); }

std::string OsPlugin::init_script() const { return os_info::init_script(); }

namespace {

// One of the facts the init script also gives the page.
void page_value(std::string_view command, shell::Invocation& inv) {
  // The command name doubles as the key, so a command routed here needs an entry of the same name
  // in page_values. "eol" has an entry but no command, and reaches the page through the script
  // only.
  const auto values = os_info::page_values();
  auto it = values.find(std::string(command));
  if (it == values.end()) return (void)inv.responder.reject(shell::command_not_found(inv.command));
  inv.responder.resolve(*it);
}

}  // namespace

const shell::CommandTable<OsPlugin::Handler>& OsPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"platform", page_value},
      {"arch", page_value},
      {"os_type", page_value},
      {"version", page_value},
      {"family", page_value},
      {"hostname", [](std::string_view, shell::Invocation& inv) { inv.responder.resolve(os_info::hostname()); }},
      {"locale",
       [](std::string_view, shell::Invocation& inv) {
         // getenv gives null for an unset variable, which locale_tag skips.
         auto tag = os_info::locale_tag(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
         inv.responder.resolve(tag ? shell::json(*tag) : shell::json(nullptr));
       }},
      {"exe_extension", page_value},
  };
  return commands;
}

void OsPlugin::invoke(std::string_view command, shell::Invocation inv) {
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(command, inv);
}

}  // namespace plugins

#include "os_plugin.h"

#include <cstdlib>

#include "os_info.h"
#include "plugin_scripts.h"

namespace plugins {

std::string OsPlugin::page_script() const { return std::string(plugin_scripts::os_js); }

std::string OsPlugin::init_script() const { return os_info::init_script(); }

bool OsPlugin::provides(std::string_view command) const {
  for (auto c : {"platform", "arch", "os_type", "version", "family", "hostname", "locale", "exe_extension"}) {
    if (command == c) return true;
  }
  return false;
}

void OsPlugin::invoke(std::string_view command, shell::Invocation inv) {
  if (command == "hostname") return (void)inv.responder.resolve(os_info::hostname());
  if (command == "locale") {
    auto tag = os_info::locale_tag(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return (void)inv.responder.resolve(tag ? shell::json(*tag) : shell::json(nullptr));
  }
  const auto values = os_info::page_values();
  auto it = values.find(std::string(command));
  if (it == values.end()) return (void)inv.responder.reject("Command " + inv.command + " not found");
  inv.responder.resolve(*it);
}

}  // namespace plugins

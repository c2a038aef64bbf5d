#include "plugin_store.h"

#include <algorithm>

namespace shell {

void PluginStore::add(std::unique_ptr<Plugin> plugin) {
  const std::string name = plugin->name();
  std::erase_if(plugins_, [&](const std::unique_ptr<Plugin>& p) { return p->name() == name; });
  plugins_.push_back(std::move(plugin));
}

Plugin* PluginStore::find(std::string_view name) const {
  for (const auto& p : plugins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void PluginStore::setup_all(PluginContext& context) {
  for (const auto& p : plugins_) p->setup(context);
}

}  // namespace shell

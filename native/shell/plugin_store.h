// The builder's ordered list of services. Registering a name that is already there removes the
// old service and appends the new one at the end.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "plugin.h"

namespace shell {

class PluginStore {
 public:
  void add(std::unique_ptr<Plugin> plugin);
  Plugin* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  // Sets every service up once, in store order. Throws the first SetupError.
  void setup_all(PluginContext& context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace shell

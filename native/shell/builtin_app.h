// The shell's `app` group: the application's name and version and the shell's own version.
#pragma once

#include <optional>

#include "command_table.h"
#include "plugin.h"

namespace shell {

class BuiltinApp : public Plugin {
 public:
  std::string name() const override { return "app"; }
  void setup(PluginContext& context) override { app_ = context.app; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  std::vector<std::string_view> commands() const override { return table().names(); }
  void invoke(std::string_view command, Invocation inv) override;

 private:
  using Handler = std::string (*)(const AppInfo& app);
  static const CommandTable<Handler>& table();

  std::optional<AppInfo> app_;
};

}  // namespace shell

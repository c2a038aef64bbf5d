// The process service ("process"): ending or restarting the program at the page's request.
#pragma once

#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace plugins {

class ProcessPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "process"; }
  void setup(shell::PluginContext& context) override { window_ = &context.window; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  using Handler = void (*)(ProcessPlugin&, shell::Invocation&);
  static const shell::CommandTable<Handler>& table();
  void exit(shell::Invocation& inv);

  shell::WindowControl* window_ = nullptr;  // not owned: the context outlives the service
};

}  // namespace plugins

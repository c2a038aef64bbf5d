// The process service ("process"): ending or restarting the program at the page's request.
#pragma once

#include "plugin.h"

namespace plugins {

class ProcessPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "process"; }
  void setup(shell::PluginContext& context) override { window_ = &context.window; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return command == "exit" || command == "restart"; }
  void invoke(std::string_view command, shell::Invocation inv) override;

 private:
  shell::WindowControl* window_ = nullptr;  // not owned: the context outlives the service
};

}  // namespace plugins

// The shell-open service ("shell"): opens web, mail and telephone addresses in the desktop's
// handler for them.
#pragma once

#include "plugin.h"

namespace plugins {

class ShellOpenPlugin : public shell::Plugin {
 public:
  // `opener` is the program given the address as its one argument.
  explicit ShellOpenPlugin(std::string opener = "xdg-open") : opener_(std::move(opener)) {}

  std::string name() const override { return "shell"; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return command == "open"; }
  void invoke(std::string_view command, shell::Invocation inv) override;

 private:
  std::string opener_;
};

}  // namespace plugins

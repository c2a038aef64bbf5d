// The shell-open service ("shell"): opens web, mail and telephone addresses in the desktop's
// handler for them.
#pragma once

#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace plugins {

class ShellOpenPlugin : public shell::Plugin {
 public:
  // `opener` is the program given the address as its one argument.
  explicit ShellOpenPlugin(std::string opener = "xdg-open") : opener_(std::move(opener)) {}

  std::string name() const override { return "shell"; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  using Handler = void (*)(ShellOpenPlugin&, shell::Invocation&);
  static const shell::CommandTable<Handler>& table();
  void open(shell::Invocation& inv);

  std::string opener_;
};

}  // namespace plugins

// The OS-information service ("os"): platform facts, also put into every page by its init script so
// the page can read the constant ones synchronously.
#pragma once

#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace plugins {

class OsPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "os"; }
  std::string page_script() const override;
  std::string init_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  // Gets the command's own name: the constant facts share one handler.
  using Handler = void (*)(std::string_view command, shell::Invocation& inv);
  static const shell::CommandTable<Handler>& table();
};

}  // namespace plugins

// The OS-information service ("os"): platform facts, also put into every page by its init script so
// the page can read the constant ones synchronously.
#pragma once

#include "plugin.h"

namespace plugins {

class OsPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "os"; }
  std::string page_script() const override;
  std::string init_script() const override;
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, shell::Invocation inv) override;
};

}  // namespace plugins

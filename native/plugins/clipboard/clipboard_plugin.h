// The clipboard service ("clipboard-manager"): text on the desktop's CLIPBOARD selection.
#pragma once

#include "plugin.h"

namespace plugins {

class ClipboardPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, shell::Invocation inv) override;
};

}  // namespace plugins

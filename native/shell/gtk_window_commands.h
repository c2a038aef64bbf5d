// The shell's `window` group: read-only queries about the window the page lives in.
#pragma once

#include <gtk/gtk.h>

#include "plugin.h"

namespace shell {

class WindowCommands : public Plugin {
 public:
  WindowCommands(GtkWindow* window, std::string label) : window_(window), label_(std::move(label)) {}

  std::string name() const override { return "window"; }
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, Invocation inv) override;

 private:
  GtkWindow* window_;  // not owned: the shell's window outlives its commands
  std::string label_;
};

}  // namespace shell

// The shell's `window` group: read-only queries about the window the page lives in.
#pragma once

#include <gtk/gtk.h>

#include "command_table.h"
#include "plugin.h"

namespace shell {

class WindowCommands : public Plugin {
 public:
  WindowCommands(GtkWindow* window, std::string label) : window_(window), label_(std::move(label)) {}

  std::string name() const override { return "window"; }
  bool provides(std::string_view command) const override { return table().contains(command); }
  std::vector<std::string_view> commands() const override { return table().names(); }
  void invoke(std::string_view command, Invocation inv) override;

  // What every query reads of the window, looked up once per call.
  struct State {
    GtkWindow* window;
    GtkWidget* widget;
    GdkWindow* gdk;  // null before the window is realised
    int scale;
    GdkWindowState flags;
    GdkDisplay* display;
  };

 private:
  using Handler = json (*)(const State& window, const Invocation& inv);
  static const CommandTable<Handler>& table();

  GtkWindow* window_;  // not owned: the shell's window outlives its commands
  std::string label_;
};

}  // namespace shell

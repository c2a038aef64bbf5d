// The clipboard service ("clipboard-manager"): text on the desktop's CLIPBOARD selection.
#pragma once

#include <vector>

#include "command_table.h"
#include "plugin.h"

struct _GtkClipboard;  // GTK's GtkClipboard, kept out of this header

namespace plugins {

class ClipboardPlugin : public shell::Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  // Gets the desktop's CLIPBOARD selection, looked up for each call.
  using Handler = void (*)(_GtkClipboard* clipboard, shell::Invocation& inv);
  static const shell::CommandTable<Handler>& table();
};

}  // namespace plugins

// The native dialog service ("dialog"): file open and save choosers and message boxes, shown
// without blocking the main loop; each call is answered from the dialog's response.
#pragma once

#include <memory>
#include <vector>

#include "command_table.h"
#include "picked_files.h"
#include "plugin.h"

namespace plugins {

class DialogPlugin : public shell::Plugin {
 public:
  // Files chosen in `open` are recorded in `picked`, which the fs service reads.
  explicit DialogPlugin(std::shared_ptr<PickedFiles> picked) : picked_(std::move(picked)) {}

  std::string name() const override { return "dialog"; }
  // Loads the files chosen in earlier runs and keeps the list in the host's state directory.
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  using Handler = void (*)(DialogPlugin& plugin, shell::Invocation& inv);
  static const shell::CommandTable<Handler>& table();

  std::shared_ptr<PickedFiles> picked_;
};

}  // namespace plugins

// The native dialog service ("dialog"): file open and save choosers and message boxes, shown
// without blocking the main loop; each call is answered from the dialog's response.
#pragma once

#include <memory>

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
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, shell::Invocation inv) override;

 private:
  std::shared_ptr<PickedFiles> picked_;
};

}  // namespace plugins

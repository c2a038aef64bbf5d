// The logging service: builds the log targets at set-up and takes records from the page.
#pragma once

#include <cstdint>
#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace plugins {

enum class LogTarget { stdout_stream, log_dir, webview };

struct LogSettings {
  std::vector<LogTarget> targets{LogTarget::stdout_stream, LogTarget::log_dir};
  std::uintmax_t max_file_size = 40000;
};

class LogPlugin : public shell::Plugin {
 public:
  explicit LogPlugin(LogSettings settings) : settings_(std::move(settings)) {}

  std::string name() const override { return "log"; }
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  using Handler = void (LogPlugin::*)(shell::Invocation&);
  static const shell::CommandTable<Handler>& table();
  void log(shell::Invocation& inv);

  LogSettings settings_;
  shell::Logger* log_ = nullptr;  // not owned: the shell's logger outlives the service
};

}  // namespace plugins

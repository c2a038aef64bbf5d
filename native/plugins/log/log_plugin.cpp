#include "log_plugin.h"

#include <variant>

#include "arguments.h"
#include "log_sinks.h"
#include "plugin_scripts.h"

namespace plugins {

namespace {
constexpr std::string_view kTarget = "log";
}  // namespace

void LogPlugin::setup(shell::PluginContext& context) {
  std::vector<std::unique_ptr<shell::LogSink>> sinks;
  bool without_file = false;
  for (LogTarget target : settings_.targets) {
    switch (target) {
      case LogTarget::stdout_stream: sinks.push_back(std::make_unique<StdoutSink>()); break;
      case LogTarget::log_dir:
        // The log directory sits in the local-data directory, which this may be the first to make:
        // it is made private here as the file service would.
        if (auto made = shell::make_private_directory(context.paths.local_data, shell::DirectoryLink::follow); !made.ok())
          throw shell::SetupError("cannot create the local-data directory: " + made.error());
        // A link in place of the log directory is not ours to write through or to narrow; the
        // program runs on with the other targets and says why the file is missing.
        if (shell::is_symbolic_link(context.paths.log)) {
          without_file = true;
          break;
        }
        sinks.push_back(std::make_unique<FileSink>(context.paths.log / (context.app.name + ".log"),
                                                   settings_.max_file_size));
        break;
      case LogTarget::webview: sinks.push_back(std::make_unique<WebviewSink>(context.events)); break;
    }
  }
  context.log.set_sinks(std::move(sinks));
  log_ = &context.log;
  if (without_file)
    context.log.warn(kTarget, "no log file is written in this run: the log directory " +
                                  shell::link_not_followed(context.paths.log));
}

std::string LogPlugin::page_script() const { return std::string(plugin_scripts::log_js); }

const shell::CommandTable<LogPlugin::Handler>& LogPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"log", &LogPlugin::log},
  };
  return commands;
}

void LogPlugin::invoke(std::string_view command, shell::Invocation inv) {
  if (const Handler* handler = table().find_or_refuse(command, inv)) (this->**handler)(inv);
}

void LogPlugin::log(shell::Invocation& inv) {
  auto message = shell::read_string(inv, "message");
  if (!message.ok()) {
    inv.responder.reject(std::move(message).error());
    return;
  }
  auto level_arg = shell::read_optional_member(inv, "level");
  int level = 3;
  if (level_arg.ok() && level_arg.value() && (*level_arg.value())->is_number_integer())
    level = (*level_arg.value())->get<int>();
  if (level < 1 || level > 5) level = 3;
  std::string target = "webview";
  if (auto loc = shell::read_optional_member(inv, "location"); loc.ok()) {
    auto& l = loc.value();
    if (l && (*l)->is_string()) target = "webview:" + (*l)->get<std::string>();
  }
  if (log_) log_->log(static_cast<shell::Level>(level), target, std::string(message.value()));
  inv.responder.resolve(nullptr);
}

}  // namespace plugins

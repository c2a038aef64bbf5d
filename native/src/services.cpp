/*
 * Builds the plugin services with their settings: the log service gets its three targets, and the
 * dialog and file services share one record of picked files.
 */
#include "services.h"

#include "clipboard/clipboard_plugin.h"
#include "dialog/dialog_plugin.h"
#include "fs/fs_plugin.h"
#include "http/http_plugin.h"
#include "log/log_plugin.h"
#include "os/os_plugin.h"
#include "picked_files.h"
#include "process/process_plugin.h"
#include "shell_open/shell_open_plugin.h"
#include "websocket/websocket_plugin.h"

namespace moxel {

std::vector<std::unique_ptr<shell::Plugin>> make_services() {
  plugins::LogSettings log_settings;
  log_settings.targets = {plugins::LogTarget::stdout_stream, plugins::LogTarget::log_dir, plugins::LogTarget::webview};
  // The files chosen in the dialog become readable through the file service.
  auto picked = std::make_shared<plugins::PickedFiles>();

  // The caller takes ownership; run_application moves the services into the builder one by one, so
  // the order of the lines below is the registration order.
  std::vector<std::unique_ptr<shell::Plugin>> services;
  services.push_back(std::make_unique<plugins::LogPlugin>(log_settings));
  services.push_back(std::make_unique<plugins::OsPlugin>());
  services.push_back(std::make_unique<plugins::ClipboardPlugin>());
  services.push_back(std::make_unique<plugins::DialogPlugin>(picked));
  services.push_back(std::make_unique<plugins::WebsocketPlugin>());
  services.push_back(std::make_unique<plugins::ProcessPlugin>());
  services.push_back(std::make_unique<plugins::HttpPlugin>());
  // Has to receive the same pointer as DialogPlugin: with an object of its own, it would not see
  // the files chosen there.
  services.push_back(std::make_unique<plugins::FsPlugin>(picked));
  services.push_back(std::make_unique<plugins::ShellOpenPlugin>());
  return services;
}

}  // namespace moxel

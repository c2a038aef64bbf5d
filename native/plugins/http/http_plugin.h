// The HTTP client service: `fetch` starts a request on the service's transfer engine and returns its id,
// `fetch_send` answers the final response's head, `fetch_read_body` its body bytes, and
// `fetch_cancel` stops it. Request bodies come from the page script as base64 text in `data`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"
#include "held_bytes_limit.h"
#include "plugin.h"

namespace plugins {

namespace http {
class FetchRegistry;
class TransferEngine;
}

class HttpPlugin : public shell::Plugin {
 public:
  // A response body whose decoded size passes `body_limit` bytes ends its transfer with an error.
  explicit HttpPlugin(std::uint64_t body_limit = shell::held_bytes_limit());
  ~HttpPlugin() override;  // cancels the transfers still running

  std::string name() const override { return "http"; }
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

 private:
  using Handler = void (HttpPlugin::*)(shell::Invocation& inv);
  static const shell::CommandTable<Handler>& table();
  void fetch(shell::Invocation& inv);
  // The commands on a started fetch, named by its `rid`.
  void fetch_send(shell::Invocation& inv);
  void fetch_read_body(shell::Invocation& inv);
  void fetch_cancel(shell::Invocation& inv);

  std::uint64_t body_limit_;
  // Shared with the engine's thread, which reports transfers' ends into it.
  std::shared_ptr<http::FetchRegistry> registry_;
  std::unique_ptr<http::TransferEngine> engine_;  // from setup on
  shell::Logger* log_ = nullptr;                  // from setup on; not owned, the shell's logger outlives the service
};

}  // namespace plugins

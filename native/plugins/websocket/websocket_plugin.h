// The WebSocket client service ("websocket"): connections made with libsoup on the main loop, with
// certificate checks on; incoming messages reach the page as the event "websocket://<id>".
#pragma once

#include <memory>
#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace plugins {

class WebsocketPlugin : public shell::Plugin {
 public:
  WebsocketPlugin();
  ~WebsocketPlugin() override;

  std::string name() const override { return "websocket"; }
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  void invoke(std::string_view command, shell::Invocation inv) override;
  std::vector<std::string_view> commands() const override { return table().names(); }

  struct State;  // connections and the session; callbacks hold it weakly

 private:
  using Handler = void (WebsocketPlugin::*)(shell::Invocation&);
  static const shell::CommandTable<Handler>& table();
  void connect(shell::Invocation& inv);
  void send(shell::Invocation& inv);

  std::shared_ptr<State> state_;
};

}  // namespace plugins

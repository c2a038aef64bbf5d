// The HTTP client service: `fetch` starts a request on the async runtime and returns its id,
// `fetch_send` answers the final response's head, `fetch_read_body` its body bytes, and
// `fetch_cancel` stops it. Request bodies come from the page script as base64 text in `data`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "plugin.h"

namespace plugins {

namespace http {
class FetchRegistry;
}

class HttpPlugin : public shell::Plugin {
 public:
  HttpPlugin();
  ~HttpPlugin() override;  // cancels the transfers still running

  std::string name() const override { return "http"; }
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, shell::Invocation inv) override;

 private:
  void fetch(shell::Invocation inv);

  // Shared with the workers, which may finish after the service is gone.
  std::shared_ptr<http::FetchRegistry> registry_;
  shell::AsyncRuntime* runtime_ = nullptr;
};

}  // namespace plugins

// Events from native code to the page ("log://log", WebSocket messages, page-emitted events).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Safe from any thread: delivery to the page happens on the main thread. Must not log.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace shell

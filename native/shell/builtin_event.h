// The shell's `event` group: the page's listener registrations and events the page emits, which
// come back to the page through the shell's event sink.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "command_table.h"
#include "plugin.h"

namespace shell {

// Event names are kept to a small alphabet so they can never break the delivery script.
bool is_valid_event_name(std::string_view name);

class BuiltinEvent : public Plugin {
 public:
  std::string name() const override { return "event"; }
  void setup(PluginContext& context) override { events_ = &context.events; }
  std::string page_script() const override;
  bool provides(std::string_view command) const override { return table().contains(command); }
  std::vector<std::string_view> commands() const override { return table().names(); }
  void invoke(std::string_view command, Invocation inv) override;
  // Whether the page has registered a listener for `event` (main thread).
  bool has_listener(std::string_view event) const;
  // Runs `observer` on the main thread each time the page emits `event`, after the event has gone
  // to the page's own listeners. The observer must outlive the group's use.
  void on_page_emit(std::string event, std::function<void()> observer);

 private:
  using Handler = void (BuiltinEvent::*)(Invocation& inv);
  static const CommandTable<Handler>& table();
  void emit(Invocation& inv);
  void emit_to(Invocation& inv);
  void listen(Invocation& inv);
  void unlisten(Invocation& inv);

  EventSink* events_ = nullptr;  // not owned: the context outlives the group
  // Registered listeners by id, touched on the main thread only.
  std::map<long long, std::string> listeners_;
  long long next_id_ = 1;
  // The host's own observers of events the page emits, touched on the main thread only.
  std::vector<std::pair<std::string, std::function<void()>>> observers_;
};

}  // namespace shell

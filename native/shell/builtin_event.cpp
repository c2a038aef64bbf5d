#include "builtin_event.h"

#include "arguments.h"
#include "command_refusals.h"
#include "shell_scripts.h"

namespace shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {
const char kNameRule[] =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Reads the `event` argument and checks its alphabet; the rejection text otherwise. The name is a
// view into the call's payload, as read_string gives it.
ArgResult<std::string_view> read_event_name(const Invocation& inv) {
  auto name = read_string(inv, "event");
  if (std::holds_alternative<std::string>(name)) return name;
  if (!is_valid_event_name(std::get<std::string_view>(name))) return invalid_args("event", inv.command, kNameRule);
  return name;
}
}  // namespace

std::string BuiltinEvent::page_script() const { return std::string(shell_scripts::host_event_js); }

bool BuiltinEvent::provides(std::string_view command) const {
  return command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to";
}

void BuiltinEvent::emit(Invocation& inv) {
  auto event = read_event_name(inv);
  if (auto* e = std::get_if<std::string>(&event)) return (void)inv.responder.reject(*e);
  auto payload = read_optional_member(inv, "payload");
  if (auto* e = std::get_if<std::string>(&payload)) return (void)inv.responder.reject(*e);
  auto value = std::get<std::optional<const json*>>(payload);
  if (!events_) return (void)inv.responder.reject("the event group is not set up");
  events_->emit(std::string(std::get<std::string_view>(event)), value ? **value : json(nullptr));
  inv.responder.resolve(nullptr);
}

bool BuiltinEvent::has_listener(std::string_view event) const {
  for (const auto& [id, name] : listeners_) {
    if (name == event) return true;
  }
  return false;
}

void BuiltinEvent::invoke(std::string_view command, Invocation inv) {
  const auto& r = inv.responder;
  if (command == "emit") return emit(inv);
  if (command == "emit_to") {
    // One window: every target label reaches the same page.
    auto target = read_member(inv, "target");
    if (auto* e = std::get_if<std::string>(&target)) return (void)r.reject(*e);
    return emit(inv);
  }
  auto event = read_event_name(inv);
  if (auto* e = std::get_if<std::string>(&event)) return (void)r.reject(*e);
  if (command == "listen") {
    auto handler = read_member(inv, "handler");
    if (auto* e = std::get_if<std::string>(&handler)) return (void)r.reject(*e);
    const long long id = next_id_++;
    listeners_.emplace(id, std::get<std::string_view>(event));
    return (void)r.resolve(id);
  }
  if (command == "unlisten") {
    auto id = read_member(inv, "eventId");
    if (auto* e = std::get_if<std::string>(&id)) return (void)r.reject(*e);
    const json* value = std::get<const json*>(id);
    if (!value->is_number_integer())
      return (void)r.reject(invalid_args("eventId", inv.command, wrong_type_cause(*value, "u32")));
    // Unknown ids are fine: the listener may already be gone.
    listeners_.erase(value->get<long long>());
    return (void)r.resolve(nullptr);
  }
  r.reject(command_not_found(inv.command));
}

}  // namespace shell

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
  if (!name.ok()) return name;
  if (!is_valid_event_name(name.value())) return invalid_args("event", inv.command, kNameRule);
  return name;
}
}  // namespace

std::string BuiltinEvent::page_script() const { return std::string(shell_scripts::host_event_js); }

bool BuiltinEvent::provides(std::string_view command) const {
  return command == "listen" || command == "unlisten" || command == "emit" || command == "emit_to";
}

void BuiltinEvent::emit(Invocation& inv) {
  auto event = read_event_name(inv);
  if (!event.ok()) return (void)inv.responder.reject(event.error());
  auto payload = read_optional_member(inv, "payload");
  if (!payload.ok()) return (void)inv.responder.reject(payload.error());
  auto value = payload.value();
  if (!events_) return (void)inv.responder.reject("the event group is not set up");
  const std::string name(event.value());
  events_->emit(name, value ? **value : json(nullptr));
  inv.responder.resolve(nullptr);
  for (const auto& [watched, observer] : observers_) {
    if (watched == name) observer();
  }
}

void BuiltinEvent::on_page_emit(std::string event, std::function<void()> observer) {
  observers_.emplace_back(std::move(event), std::move(observer));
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
    if (!target.ok()) return (void)r.reject(target.error());
    return emit(inv);
  }
  auto event = read_event_name(inv);
  if (!event.ok()) return (void)r.reject(event.error());
  if (command == "listen") {
    auto handler = read_member(inv, "handler");
    if (!handler.ok()) return (void)r.reject(handler.error());
    const long long id = next_id_++;
    listeners_.emplace(id, event.value());
    return (void)r.resolve(id);
  }
  if (command == "unlisten") {
    auto id = read_member(inv, "eventId");
    if (!id.ok()) return (void)r.reject(id.error());
    const json* value = id.value();
    if (!value->is_number_integer())
      return (void)r.reject(invalid_args("eventId", inv.command, wrong_type_cause(*value, "u32")));
    // Unknown ids are fine: the listener may already be gone.
    listeners_.erase(value->get<long long>());
    return (void)r.resolve(nullptr);
  }
  r.reject(command_not_found(inv.command));
}

}  // namespace shell

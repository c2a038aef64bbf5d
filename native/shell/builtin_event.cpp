/*
 * Records which events the page listens to and passes the events it emits to the shell's sink. A
 * call enters through invoke, which picks a member function from the table; that function checks
 * its arguments, acts and answers. Emitting does not consult the listener record, which serves
 * has_listener. Setup must run before an emit can succeed, while listen and unlisten work without
 * it.
 */
#include "builtin_event.h"

#include "arguments.h"
#include "shell_scripts.h"

namespace shell {

// Compares against ASCII ranges, so the locale plays no part: "app:ready" passes, "app.ready"
// fails on the dot.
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

const CommandTable<BuiltinEvent::Handler>& BuiltinEvent::table() {
  static const CommandTable<Handler> commands = {
      {"listen", &BuiltinEvent::listen},
      {"unlisten", &BuiltinEvent::unlisten},
      {"emit", &BuiltinEvent::emit},
      {"emit_to", &BuiltinEvent::emit_to},
  };
  return commands;
}

void BuiltinEvent::emit(Invocation& inv) {
  auto event = read_event_name(inv);
  if (!event.ok()) return (void)inv.responder.reject(event.error());
  auto payload = read_optional_member(inv, "payload");
  if (!payload.ok()) return (void)inv.responder.reject(payload.error());
  auto value = payload.value();
  if (!events_) return (void)inv.responder.reject("the event group is not set up");
  // The event name is a view into the call's payload; the copy gives the sink and the observers'
  // comparison a string of its own.
  const std::string name(event.value());
  events_->emit(name, value ? **value : json(nullptr));
  inv.responder.resolve(nullptr);
  // The call is answered before the observers run. An observer must not call on_page_emit, since
  // growing the vector would invalidate this loop.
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
  if (const Handler* handler = table().find_or_refuse(command, inv)) (this->**handler)(inv);
}

// The target has to be present, but its value is not used; emit then does the work and gives the
// answer.
void BuiltinEvent::emit_to(Invocation& inv) {
  // One window: every target label reaches the same page.
  auto target = read_member(inv, "target");
  if (!target.ok()) return (void)inv.responder.reject(target.error());
  emit(inv);
}

void BuiltinEvent::listen(Invocation& inv) {
  const auto& r = inv.responder;
  auto event = read_event_name(inv);
  if (!event.ok()) return (void)r.reject(event.error());
  auto handler = read_member(inv, "handler");
  if (!handler.ok()) return (void)r.reject(handler.error());
  // Ids are not reused, so two registrations for one event get, say, 1 and 2 and can be removed
  // separately.
  const long long id = next_id_++;
  listeners_.emplace(id, event.value());
  r.resolve(id);
}

void BuiltinEvent::unlisten(Invocation& inv) {
  const auto& r = inv.responder;
  auto event = read_event_name(inv);
  if (!event.ok()) return (void)r.reject(event.error());
  auto id = read_member(inv, "eventId");
  if (!id.ok()) return (void)r.reject(id.error());
  const json* value = id.value();
  // Signed and unsigned integers both pass; 3.0 is refused because JSON stores it as a float.
  if (!value->is_number_integer())
    return (void)r.reject(invalid_args("eventId", inv.command, wrong_type_cause(*value, "u32")));
  // Unknown ids are fine: the listener may already be gone.
  listeners_.erase(value->get<long long>());
  r.resolve(nullptr);
}

}  // namespace shell

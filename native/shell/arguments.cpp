/*
 * Reads named arguments out of a call's payload and builds the rejection texts a caller gets when
 * that fails. The cause builders supply the inner sentence and invalid_args wraps it with the key
 * and command, so a failed read already carries the complete text. Successful reads hand back
 * pointers or views into the invocation's payload, not copies, so they must not outlive it or a
 * change to it.
 */
#include "arguments.h"

namespace shell {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(cause);
  return text;
}

std::string missing_key_cause(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string bytes_payload_cause(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" expected a value for key ").append(key)
      .append(" but the IPC call used a bytes payload");
  return text;
}

namespace {
// Names the found value the way the rejection text shows it: scalars with their value, such as
// integer `5`, but arrays and objects by kind alone, so a large argument is not echoed back.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}
}  // namespace

std::string wrong_type_cause(const json& found, std::string_view expected) {
  std::string text = "invalid type: ";
  text.append(describe(found)).append(", expected ").append(expected);
  return text;
}

ArgResult<const json*> read_member(const Invocation& inv, std::string_view key) {
  if (inv.payload.is_bytes()) return invalid_args(key, inv.command, bytes_payload_cause(inv.command, key));
  const json& args = inv.payload.as_json();
  if (!args.is_object()) return invalid_args(key, inv.command, missing_key_cause(inv.command, key));
  auto it = args.find(std::string(key));
  // A member that is present but null passes here, so read_string rejects it for its type instead
  // of reporting a missing key.
  if (it == args.end()) return invalid_args(key, inv.command, missing_key_cause(inv.command, key));
  return &*it;
}

ArgResult<std::string_view> read_string(const Invocation& inv, std::string_view key) {
  auto member = read_member(inv, key);
  // The error is already wrapped by read_member; passing it through invalid_args again would
  // repeat the prefix.
  if (!member.ok()) return std::move(member).error();
  const json* value = member.value();
  if (!value->is_string()) return invalid_args(key, inv.command, wrong_type_cause(*value, "a string"));
  return std::string_view(value->get_ref<const std::string&>());
}

ArgResult<std::optional<const json*>> read_optional_member(const Invocation& inv, std::string_view key) {
  if (inv.payload.is_bytes()) return invalid_args(key, inv.command, bytes_payload_cause(inv.command, key));
  const json& args = inv.payload.as_json();
  // A payload that is not an object holds no members, so here the argument counts as absent, where
  // read_member rejects the call.
  if (!args.is_object()) return std::optional<const json*>{};
  auto it = args.find(std::string(key));
  if (it == args.end() || it->is_null()) return std::optional<const json*>{};
  return std::optional<const json*>{&*it};
}

}  // namespace shell

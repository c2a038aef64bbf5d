/*
 * Turns a script message into a WireCall through checks that each gate the next: message shape,
 * key, command, then arguments. Small helpers fetch a property as an owned value, measure a string
 * inside the script engine and copy it out as text. The first check that fails ends the reading
 * with its refusal text.
 */
#include "gtk_script_message.h"

#include <optional>
#include <string>

#include "gtk_object.h"
#include "held_bytes_limit.h"

namespace shell {

namespace {

GObjectPtr<JSCValue> property(JSCValue* object, const char* name) {
  return GObjectPtr<JSCValue>(jsc_value_object_get_property(object, name));
}

// A string's length in UTF-16 units, read without converting the string; nullopt for a value that
// is no string.
std::optional<double> string_length(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  const GObjectPtr<JSCValue> length = property(value, "length");
  if (!length || !jsc_value_is_number(length.get())) return std::nullopt;
  return jsc_value_to_double(length.get());
}

std::string text_of(JSCValue* value) {
  const GCharPtr text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

}  // namespace

Result<WireCall> read_script_message(JSCValue* message, std::string_view invoke_key, std::uint64_t most_argument_chars) {
  const std::string malformed = "malformed command message";
  // An array also counts as an object in JavaScript, hence the second test.
  if (!jsc_value_is_object(message) || jsc_value_is_array(message)) return malformed;
  // The key is made of ASCII letters: as many UTF-16 units as bytes.
  const GObjectPtr<JSCValue> key = property(message, "k");
  const auto key_length = string_length(key.get());
  // Bounds the copy below: only a string exactly as long as the real key is ever converted.
  if (!key_length || *key_length != static_cast<double>(invoke_key.size()))
    return std::string("command refused: invalid invoke key");
  WireCall call;
  call.key = text_of(key.get());
  if (!same_invoke_key(invoke_key, call.key)) return std::string("command refused: invalid invoke key");

  const GObjectPtr<JSCValue> command = property(message, "c");
  if (!command || !jsc_value_is_string(command.get())) return malformed;
  call.command = text_of(command.get());

  const GObjectPtr<JSCValue> arguments = property(message, "p");
  // A missing "p" reads as undefined and means no arguments; an explicit null is no string and is
  // refused as malformed.
  if (!arguments || jsc_value_is_undefined(arguments.get())) {
    call.payload.value = json::object();
    return call;
  }
  const auto length = string_length(arguments.get());
  if (!length) return malformed;
  // Counts UTF-16 units, and a length equal to the limit passes. The UTF-8 copy can take up to
  // three bytes per unit.
  if (*length > static_cast<double>(most_argument_chars))
    return "the call's arguments are larger than " + megabytes_text(most_argument_chars) + " MB";
  auto parsed = decode_wire_arguments(text_of(arguments.get()));
  if (!parsed.ok()) return std::move(parsed).error();
  call.payload.value = std::move(parsed).value();
  return call;
}

}  // namespace shell

/*
 * Turns the non-path arguments of an fs call into checked values, or into a rejection text for the
 * page. `options` is meant to run first: its pointer, possibly null, is handed to `base` and
 * `flag`, which treat a null object, a missing key and a JSON null alike as "not given". `data`
 * reads its own member instead and accepts an attachment, base64 text or an array of bytes.
 */
#include "fs_args.h"

#include "base64_decode.h"

namespace plugins::fs_args {

using shell::invalid_args;
using shell::wrong_type_cause;

ArgResult<const json*> options(const shell::Invocation& inv) {
  auto member = shell::read_optional_member(inv, "options");
  if (auto* e = std::get_if<std::string>(&member)) return *e;
  auto value = std::get<std::optional<const json*>>(member);
  if (!value) return static_cast<const json*>(nullptr);
  if (!(*value)->is_object()) return invalid_args("options", inv.command, wrong_type_cause(**value, "a map"));
  return *value;
}

ArgResult<std::optional<long long>> base(const shell::Invocation& inv, const json* options, const char* key) {
  if (!options) return std::optional<long long>{};
  auto it = options->find(key);
  if (it == options->end() || it->is_null()) return std::optional<long long>{};
  if (!it->is_number_integer())
    return invalid_args("options", inv.command, wrong_type_cause(*it, "a base directory number"));
  return std::optional<long long>{it->get<long long>()};
}

ArgResult<bool> flag(const shell::Invocation& inv, const json* options, const char* key, bool fallback) {
  if (!options) return fallback;
  auto it = options->find(key);
  if (it == options->end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return invalid_args("options", inv.command, wrong_type_cause(*it, "a boolean"));
  return it->get<bool>();
}

ArgResult<shell::Bytes> data(const shell::Invocation& inv, const char* key) {
  auto member = shell::read_member(inv, key);
  if (auto* e = std::get_if<std::string>(&member)) return *e;
  const json* v = std::get<const json*>(member);
  // Attachments are tried before the JSON forms; a value without one falls through to the text and
  // array cases.
  if (auto attached = inv.payload.take_attachment(*v)) return std::move(*attached);
  if (v->is_string()) {
    auto bytes = decode_base64(v->get_ref<const std::string&>());
    if (!bytes) return invalid_args(key, inv.command, "the data is not valid base64");
    return std::move(*bytes);
  }
  if (!v->is_array()) return invalid_args(key, inv.command, wrong_type_cause(*v, "a sequence of bytes"));
  shell::Bytes out;
  out.reserve(v->size());
  for (const auto& b : *v) {
    // The range is tested on the wide integer, before the cast below narrows it to one byte: 256
    // would otherwise become 0. 255 passes, -1 and 1.5 are refused.
    if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
      return invalid_args(key, inv.command, wrong_type_cause(b, "u8"));
    out.push_back(static_cast<std::uint8_t>(b.get<unsigned>()));
  }
  return out;
}

}  // namespace plugins::fs_args

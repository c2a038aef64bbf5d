// The bridge's argument reader: takes one named argument out of a call's payload, with the bridge's
// fixed rejection texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "invocation.h"
#include "result.h"

namespace shell {

// Either the argument's value or the whole rejection text. The services still name it so.
template <class T>
using ArgResult = Result<T>;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view cause);
std::string missing_key_cause(std::string_view command, std::string_view key);
std::string bytes_payload_cause(std::string_view command, std::string_view key);
// The JSON reader's text for a value of the wrong kind: "invalid type: null, expected a string".
std::string wrong_type_cause(const json& found, std::string_view expected);

// Reads member `key` of the payload object. A bytes payload, a missing member and a member of the
// wrong kind each give the rejection text.
ArgResult<const json*> read_member(const Invocation& inv, std::string_view key);
ArgResult<std::string_view> read_string(const Invocation& inv, std::string_view key);
// A member that may be absent or null: nullopt then.
ArgResult<std::optional<const json*>> read_optional_member(const Invocation& inv, std::string_view key);

}  // namespace shell

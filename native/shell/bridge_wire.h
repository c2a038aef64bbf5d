// The text form of calls and answers between the page's bridge script and the native bridge.
// A call is JSON {"k": invoke key, "c": command, "p": JSON arguments} or {"k", "c", "b": base64 bytes}.
// A successful answer is JSON {"v": value} or {"b": base64 bytes}; a rejection travels as its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "invocation.h"

namespace shell {

struct WireCall {
  std::string key;
  std::string command;
  Payload payload;
};

// Parses a call; the string is the rejection text when the message is malformed.
std::variant<WireCall, std::string> decode_wire_call(std::string_view text);

// The success text for a value or bytes answer (not for errors).
std::string encode_wire_answer(const Answer& answer);

// Compares invoke keys without an early exit.
bool same_invoke_key(std::string_view expected, std::string_view given);

// A fresh random key for one run (hex of 32 random bytes).
std::string make_invoke_key();

std::string base64_encode(const Bytes& bytes);
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace shell

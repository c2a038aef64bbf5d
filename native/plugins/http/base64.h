// Strict base64 (RFC 4648, standard alphabet, padded) for request bodies sent by the page script.
#pragma once

#include <optional>
#include <string_view>

#include "invocation.h"

namespace plugins::http {

// nullopt when the text is not canonical padded base64 (wrong length, stray character, bad padding).
std::optional<shell::Bytes> decode_base64(std::string_view text);

}  // namespace plugins::http

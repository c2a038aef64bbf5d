// Strict base64 (RFC 4648, standard alphabet, padded): how the page scripts send bytes as text
// (HTTP request bodies, file data).
#pragma once

#include <optional>
#include <string_view>

#include "invocation.h"

namespace plugins {

// nullopt when the text is not canonical padded base64 (wrong length, stray character, bad padding).
std::optional<shell::Bytes> decode_base64(std::string_view text);

}  // namespace plugins

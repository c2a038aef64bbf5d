// Reading the fs commands' arguments: paths, the options object and its members, and file data.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "arguments.h"

namespace plugins::fs_args {

using shell::ArgResult;
using shell::json;

// The `options` object, or nullptr when absent or null.
ArgResult<const json*> options(const shell::Invocation& inv);
// A base-directory number in the options (`baseDir`, `fromPathBaseDir`, ...), absent when not given.
ArgResult<std::optional<long long>> base(const shell::Invocation& inv, const json* options, const char* key);
ArgResult<bool> flag(const shell::Invocation& inv, const json* options, const char* key, bool fallback);
// File data: a base64 text or a list of byte values.
ArgResult<shell::Bytes> data(const shell::Invocation& inv, const char* key);

}  // namespace plugins::fs_args

// The bridge script's calls as script messages: {k: invoke key, c: command, p: the JSON text of
// the arguments}.
//
// When the signal runs, WebKit has already copied the message into this process (that much no
// handler can refuse). Reading it then converts nothing but the key until the key is found right:
// a message without it (from a sub-frame, or sent past the bridge script) is refused after the key's
// length is looked at, however large or deep the rest. The arguments are read only for a call
// with the right key, and only up to a size and a depth.
#pragma once

#include <cstdint>
#include <string_view>

#include <jsc/jsc.h>

#include "bridge_wire.h"

namespace shell {

// The call `message` carries, or the refusal text. `most_argument_chars` bounds the arguments' text.
Result<WireCall> read_script_message(JSCValue* message, std::string_view invoke_key, std::uint64_t most_argument_chars);

}  // namespace shell

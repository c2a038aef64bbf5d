// What a catch-all caught, told to the log. A handler that catches everything keeps a failure from
// its caller (a thread that must live on, a callback that must not unwind into C), never from
// whoever reads the log.
#pragma once

#include <string_view>

#include "logger.h"

namespace shell {

// The text of the exception being handled: its what(), or a fixed text for one that is no
// std::exception. Call only inside a catch block; the text lives as long as the handler.
const char* caught_text() noexcept;

// Writes an error record of `target`, "<doing>: <what>". When the record cannot be written (out of
// memory on the way), the line goes to standard error instead.
void log_failure(Logger& log, std::string_view target, std::string_view doing, std::string_view what) noexcept;

// Inside a catch block: log_failure with the text of what was caught.
void log_caught(Logger& log, std::string_view target, std::string_view doing) noexcept;

}  // namespace shell

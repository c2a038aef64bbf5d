// The one line format of every log record: "[2026-12-31][08:05:09][target][INFO] message", in UTC.
// Line ends and other control characters of the target and message are escaped ("\n", "\r",
// "\x1b"), so one record is always one line; so are "[" and "]" in the target ("\x5b", "\x5d"),
// so its field always ends where the target ends.
#pragma once

#include <string>

#include "logger.h"

namespace plugins {

std::string format_log_line(const shell::LogRecord& record);

}  // namespace plugins

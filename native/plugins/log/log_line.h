// The one line format of every log record: "[2026-12-31][08:05:09][target][INFO] message", in UTC.
#pragma once

#include <string>

#include "logger.h"

namespace plugins {

std::string format_log_line(const shell::LogRecord& record);

}  // namespace plugins

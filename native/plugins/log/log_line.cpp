#include "log_line.h"

#include <ctime>
#include <cstdio>

namespace plugins {

std::string format_log_line(const shell::LogRecord& record) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string line = stamp;
  line.append("[").append(record.target).append("][").append(shell::level_name(record.level)).append("] ");
  line.append(record.message);
  return line;
}

}  // namespace plugins

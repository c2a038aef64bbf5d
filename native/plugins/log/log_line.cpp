#include "log_line.h"

#include <ctime>
#include <cstdio>

namespace plugins {

namespace {
// Control characters are written as escapes, so text from the page or the network can never end
// a record early and start one of its own. Inside a bracketed field the brackets are escaped too:
// a target of "x][ERROR" must not close its field and read as a record of another level.
enum class Field { bracketed, last };

void append_escaped(std::string& line, std::string_view text, Field field) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool bracket = field == Field::bracketed && (c == '[' || c == ']');
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else if (u < 0x20 || u == 0x7f || bracket) line.append("\\x").append(1, kHex[u >> 4]).append(1, kHex[u & 15]);
    else line += c;
  }
}
}  // namespace

std::string format_log_line(const shell::LogRecord& record) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string line = stamp;
  line.append("[");
  append_escaped(line, record.target, Field::bracketed);
  line.append("][").append(shell::level_name(record.level)).append("] ");
  append_escaped(line, record.message, Field::last);
  return line;
}

}  // namespace plugins

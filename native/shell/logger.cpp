#include "logger.h"

namespace shell {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  return "TRACE";
}

void Logger::set_sinks(std::vector<std::unique_ptr<LogSink>> sinks) {
  std::lock_guard lock(mutex_);
  sinks_ = std::move(sinks);
}

void Logger::log(Level level, std::string_view target, std::string message) {
  if (writing_.load() == std::this_thread::get_id()) return;
  LogRecord record{level, std::string(target), std::move(message), std::chrono::system_clock::now()};
  std::lock_guard lock(mutex_);
  writing_.store(std::this_thread::get_id());
  for (auto& sink : sinks_) sink->write(record);
  writing_.store(std::thread::id{});
}

}  // namespace shell

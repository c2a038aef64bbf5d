#include "logger.h"

#include <exception>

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
  // Cleared however the sinks end: a mark left behind would drop every later record of this thread.
  writing_.store(std::this_thread::get_id());
  const struct Unmark {
    std::atomic<std::thread::id>& writing;
    ~Unmark() { writing.store(std::thread::id{}); }
  } unmark{writing_};
  // A sink that fails keeps the record from no other sink; the caller still learns of the first
  // failure (it may have a way left to tell it, standard error at least).
  std::exception_ptr failed;
  for (auto& sink : sinks_) {
    try {
      sink->write(record);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace shell

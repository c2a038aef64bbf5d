// The shell's log facade. Every component writes records here; the log service decides where they go.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Numbered as the page's log event carries them.
enum class Level { trace = 1, debug = 2, info = 3, warn = 4, error = 5 };

std::string_view level_name(Level level);  // "TRACE" ... "ERROR"

struct LogRecord {
  Level level;
  std::string target;  // the component that wrote it
  std::string message;
  std::chrono::system_clock::time_point time;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

class Logger {
 public:
  // Records written before the sinks are set are dropped.
  void set_sinks(std::vector<std::unique_ptr<LogSink>> sinks);
  void log(Level level, std::string_view target, std::string message);

  void error(std::string_view target, std::string m) { log(Level::error, target, std::move(m)); }
  void warn(std::string_view target, std::string m) { log(Level::warn, target, std::move(m)); }
  void info(std::string_view target, std::string m) { log(Level::info, target, std::move(m)); }
  void debug(std::string_view target, std::string m) { log(Level::debug, target, std::move(m)); }
  void trace(std::string_view target, std::string m) { log(Level::trace, target, std::move(m)); }

 private:
  // One lock for all sinks, so a line reaches every target whole and in the same order.
  std::mutex mutex_;
  std::vector<std::unique_ptr<LogSink>> sinks_;
  // The thread inside a sink right now: a record it writes while there is dropped, so a sink
  // that logs can neither deadlock nor loop.
  std::atomic<std::thread::id> writing_{};
};

}  // namespace shell

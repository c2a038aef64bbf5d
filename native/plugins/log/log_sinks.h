// The log service's three targets: standard output, the log file and the page.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "events.h"
#include "logger.h"

namespace plugins {

class StdoutSink : public shell::LogSink {
 public:
  void write(const shell::LogRecord& record) override;
};

// Appends to `<dir>/<name>.log`. The size rule runs once, when the sink opens the file.
class FileSink : public shell::LogSink {
 public:
  // Creates the directory with its parents (0700, narrowing an existing one), deletes a file larger
  // than `max_size`, opens for appending (0600, narrowing an existing file). Throws
  // shell::SetupError when any step fails; a directory or file that is a symbolic link is refused
  // unchanged.
  FileSink(const std::filesystem::path& file, std::uintmax_t max_size);
  void write(const shell::LogRecord& record) override;

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

// Sends each line to the page as the event "log://log" with `message` and numeric `level`.
class WebviewSink : public shell::LogSink {
 public:
  explicit WebviewSink(shell::EventSink& events) : events_(events) {}
  void write(const shell::LogRecord& record) override;

 private:
  shell::EventSink& events_;
};

}  // namespace plugins

#include "log_sinks.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "log_line.h"
#include "plugin.h"

namespace plugins {

namespace fs = std::filesystem;

void StdoutSink::write(const shell::LogRecord& record) {
  const std::string line = format_log_line(record) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

FileSink::FileSink(const fs::path& file, std::uintmax_t max_size) : file_(nullptr, &std::fclose) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw shell::SetupError("cannot create the log directory " + file.parent_path().string() + ": " + ec.message());
  const auto size = fs::file_size(file, ec);
  if (!ec && size > max_size) {
    fs::remove(file, ec);
    if (ec) throw shell::SetupError("cannot delete the log file " + file.string() + ": " + ec.message());
  }
  file_.reset(std::fopen(file.c_str(), "a"));
  if (!file_) throw shell::SetupError("cannot open the log file " + file.string() + ": " + std::strerror(errno));
}

void FileSink::write(const shell::LogRecord& record) {
  const std::string line = format_log_line(record) + "\n";
  std::fwrite(line.data(), 1, line.size(), file_.get());
  std::fflush(file_.get());
}

void WebviewSink::write(const shell::LogRecord& record) {
  events_.emit("log://log", {{"message", format_log_line(record)}, {"level", static_cast<int>(record.level)}});
}

}  // namespace plugins

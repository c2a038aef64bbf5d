/*
 * Writes log records to standard output, a file and the page, each as the line that
 * format_log_line builds. The two stream sinks add the line end themselves and flush after each
 * record, so that lines do not wait in the stdio buffer. The file sink does its checks in the
 * constructor, and its writes rely on the stream opened there.
 */
#include "log_sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (auto made = shell::make_private_directory(file.parent_path(), shell::DirectoryLink::refuse); !made.ok())
    throw shell::SetupError("cannot create the log directory " + file.parent_path().string() + ": " + made.error());
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // A missing file sets `ec` and skips the deletion. With a limit of 40000, a file of 40000 bytes
  // is kept and one of 40001 is deleted.
  if (!ec && size > max_size) {
    fs::remove(file, ec);
    if (ec) throw shell::SetupError("cannot delete the log file " + file.string() + ": " + ec.message());
  }
  auto refuse = [&](const std::string& why) { return shell::SetupError("cannot open the log file " + file.string() + ": " + why); };
  // Not through a link and never blocking on a FIFO put in its place.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) throw refuse(std::strerror(errno));
  struct stat st {};
  // Asks the descriptor, not the path, so the answer concerns the very file that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw refuse("it is not a regular file");
  }
  // Mode 0644 has group and other bits (044) and becomes 0600.
  if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  file_.reset(::fdopen(fd, "a"));
  if (!file_) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    throw refuse(std::strerror(err));
  }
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

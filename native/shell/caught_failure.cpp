#include "caught_failure.h"

#include <cstdio>
#include <exception>
#include <string>

namespace shell {

const char* caught_text() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is no std::exception";
  }
}

void log_failure(Logger& log, std::string_view target, std::string_view doing, std::string_view what) noexcept {
  try {
    std::string message(doing);
    message.append(": ").append(what);
    log.error(target, std::move(message));
  } catch (...) {
    // The log itself failed: standard error needs no allocation of ours.
    std::fprintf(stderr, "[%.*s][ERROR] %.*s: %.*s (not logged: %s)\n", int(target.size()), target.data(),
                 int(doing.size()), doing.data(), int(what.size()), what.data(), caught_text());
  }
}

void log_caught(Logger& log, std::string_view target, std::string_view doing) noexcept {
  log_failure(log, target, doing, caught_text());
}

}  // namespace shell

#include "glib_log_writer.h"

#include <string>
#include <string_view>

namespace shell {

GLogWriterOutput write_glib_log(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer data) noexcept {
  try {
    const std::shared_ptr<Logger> log = static_cast<const std::weak_ptr<Logger>*>(data)->lock();
    if (!log) return G_LOG_WRITER_UNHANDLED;
    std::string domain = "glib";
    std::string message;
    for (gsize i = 0; i < n; ++i) {
      const std::string_view key = fields[i].key;
      if (fields[i].length >= 0) continue;  // binary field
      if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
      if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
    }
    Level level = Level::debug;
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) level = Level::error;
    else if (flags & G_LOG_LEVEL_WARNING) level = Level::warn;
    else if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) level = Level::info;
    if (level == Level::debug && g_log_writer_default_would_drop(flags, domain.c_str())) return G_LOG_WRITER_HANDLED;
    log->log(level, domain, std::move(message));
    return G_LOG_WRITER_HANDLED;
  } catch (...) {
    // An exception must not unwind through GLib's C frames; what a sink did take stays taken.
    return G_LOG_WRITER_UNHANDLED;
  }
}

void route_glib_log(const std::shared_ptr<Logger>& log) {
  // Kept for the process, as the writer it is handed to is.
  g_log_set_writer_func(&write_glib_log, new std::weak_ptr<Logger>(log), nullptr);
}

}  // namespace shell

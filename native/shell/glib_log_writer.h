// GLib, GTK and WebKit messages routed into the shell's log.
#pragma once

#include <memory>

#include <glib.h>

#include "logger.h"

namespace shell {

// Makes `log` the writer of every GLib message of the process, from any thread. The writer is set
// once for the process and outlives the log, so it holds the log weakly: once the log is gone,
// GLib writes its messages to standard error itself.
void route_glib_log(const std::shared_ptr<Logger>& log);

// The writer that route_glib_log installs; `data` is a `const std::weak_ptr<Logger>*`. Called by
// GLib, so nothing is thrown out of it: a message the log cannot take (a sink that failed) is left
// unhandled, and GLib then writes it to standard error.
GLogWriterOutput write_glib_log(GLogLevelFlags flags, const GLogField* fields, gsize n, gpointer data) noexcept;

}  // namespace shell

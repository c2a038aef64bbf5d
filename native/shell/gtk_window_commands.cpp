#include "gtk_window_commands.h"

#include <array>

namespace shell {

namespace {
constexpr std::array kCommands = {
    "available_monitors", "current_monitor", "cursor_position", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_closable", "is_decorated", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title",
};

json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"scaleFactor", scale}};
}
}  // namespace

bool WindowCommands::provides(std::string_view command) const {
  for (const char* c : kCommands) {
    if (command == c) return true;
  }
  return false;
}

void WindowCommands::invoke(std::string_view command, Invocation inv) {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  GdkDisplay* display = gtk_widget_get_display(widget);
  json result;
  if (command == "title") {
    const char* t = gtk_window_get_title(window_);
    result = t ? t : "";
  } else if (command == "inner_size") {
    GtkAllocation a{};
    gtk_widget_get_allocation(widget, &a);
    result = {{"width", a.width * scale}, {"height", a.height * scale}};
  } else if (command == "outer_size") {
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    if (gdk) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      w = frame.width;
      h = frame.height;
    }
    result = {{"width", w * scale}, {"height", h * scale}};
  } else if (command == "inner_position" || command == "outer_position") {
    int x = 0, y = 0;
    if (gdk && command == "inner_position") {
      gdk_window_get_origin(gdk, &x, &y);
    } else {
      gtk_window_get_position(window_, &x, &y);
    }
    result = {{"x", x * scale}, {"y", y * scale}};
  } else if (command == "scale_factor") {
    result = scale;
  } else if (command == "is_fullscreen") {
    result = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  } else if (command == "is_minimized") {
    result = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  } else if (command == "is_maximized") {
    result = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  } else if (command == "is_focused") {
    result = gtk_window_is_active(window_) != 0;
  } else if (command == "is_decorated") {
    result = gtk_window_get_decorated(window_) != 0;
  } else if (command == "is_resizable" || command == "is_maximizable") {
    result = gtk_window_get_resizable(window_) != 0;
  } else if (command == "is_minimizable") {
    result = true;
  } else if (command == "is_closable") {
    result = gtk_window_get_deletable(window_) != 0;
  } else if (command == "is_visible") {
    result = gtk_widget_get_visible(widget) != 0;
  } else if (command == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    result = dark ? "dark" : "light";
  } else if (command == "current_monitor") {
    result = gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk)) : json(nullptr);
  } else if (command == "primary_monitor") {
    result = monitor_json(gdk_display_get_primary_monitor(display));
  } else if (command == "available_monitors") {
    result = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      result.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  } else if (command == "monitor_from_point") {
    const json& args = inv.payload.is_bytes() ? json() : inv.payload.as_json();
    const int x = args.is_object() ? args.value("x", 0) : 0;
    const int y = args.is_object() ? args.value("y", 0) : 0;
    result = monitor_json(gdk_display_get_monitor_at_point(display, x / scale, y / scale));
  } else if (command == "cursor_position") {
    int x = 0, y = 0;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    result = {{"x", x * scale}, {"y", y * scale}};
  } else if (command == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(window_)) {
      if (state & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(window_); else gtk_window_maximize(window_);
    }
    result = nullptr;
  }
  inv.responder.resolve(std::move(result));
}

}  // namespace shell

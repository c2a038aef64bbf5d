/*
 * Answers the page's window queries from one static table that maps command names to captureless
 * lambdas. Each invoke reads the window's handles, scale and state flags once into a State, runs
 * the handler on it and resolves the call with the JSON it returns. GTK and GDK work in logical
 * units, so sizes and positions are multiplied by the scale on the way out, and an incoming point
 * is divided by it. One command, internal_toggle_maximize, changes the window instead of reading
 * it.
 */
#include "gtk_window_commands.h"

namespace shell {

namespace {

// Null becomes JSON null, so GDK's result can be passed in unchecked, as when no primary monitor
// is set. The monitor's own scale applies, not the window's: at scale 2, a 1920x1080 area at x
// 1920 gives 3840x2160 at x 3840.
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

json point(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }
json extent(int width, int height, int scale) { return {{"width", width * scale}, {"height", height * scale}}; }

}  // namespace

const CommandTable<WindowCommands::Handler>& WindowCommands::table() {
  using W = const State&;
  using Inv = const Invocation&;
  static const CommandTable<Handler> commands = {
      {"title",
       [](W w, Inv) -> json {
         // GTK returns null for an unset title. The json return type is spelled out because a
         // lambda deduced to return const char* would not convert to Handler.
         const char* t = gtk_window_get_title(w.window);
         return t ? t : "";
       }},
      {"inner_size",
       [](W w, Inv) {
         GtkAllocation a{};
         gtk_widget_get_allocation(w.widget, &a);
         return extent(a.width, a.height, w.scale);
       }},
      {"outer_size",
       [](W w, Inv) {
         int width = 0, height = 0;
         gtk_window_get_size(w.window, &width, &height);
         // gtk_window_get_size leaves out the window manager's frame, so its result stands only
         // while there is no GDK window to ask for the frame extents.
         if (w.gdk) {
           GdkRectangle frame{};
           gdk_window_get_frame_extents(w.gdk, &frame);
           width = frame.width;
           height = frame.height;
         }
         return extent(width, height, w.scale);
       }},
      {"inner_position",
       [](W w, Inv) {
         int x = 0, y = 0;
         // The origin is the GDK window's own corner in root coordinates; before realisation the
         // GTK position has to serve.
         if (w.gdk) gdk_window_get_origin(w.gdk, &x, &y);
         else gtk_window_get_position(w.window, &x, &y);
         return point(x, y, w.scale);
       }},
      {"outer_position",
       [](W w, Inv) {
         int x = 0, y = 0;
         gtk_window_get_position(w.window, &x, &y);
         return point(x, y, w.scale);
       }},
      {"scale_factor", [](W w, Inv) { return json(w.scale); }},
      {"is_fullscreen", [](W w, Inv) { return json((w.flags & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"is_minimized", [](W w, Inv) { return json((w.flags & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"is_maximized", [](W w, Inv) { return json((w.flags & GDK_WINDOW_STATE_MAXIMIZED) != 0); }},
      {"is_focused", [](W w, Inv) { return json(gtk_window_is_active(w.window) != 0); }},
      {"is_decorated", [](W w, Inv) { return json(gtk_window_get_decorated(w.window) != 0); }},
      {"is_resizable", [](W w, Inv) { return json(gtk_window_get_resizable(w.window) != 0); }},
      {"is_maximizable", [](W w, Inv) { return json(gtk_window_get_resizable(w.window) != 0); }},
      {"is_minimizable", [](W, Inv) { return json(true); }},
      {"is_closable", [](W w, Inv) { return json(gtk_window_get_deletable(w.window) != 0); }},
      {"is_visible", [](W w, Inv) { return json(gtk_widget_get_visible(w.widget) != 0); }},
      {"theme",
       [](W, Inv) {
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
         return json(dark ? "dark" : "light");
       }},
      {"current_monitor",
       [](W w, Inv) { return w.gdk ? monitor_json(gdk_display_get_monitor_at_window(w.display, w.gdk)) : json(nullptr); }},
      {"primary_monitor", [](W w, Inv) { return monitor_json(gdk_display_get_primary_monitor(w.display)); }},
      {"available_monitors",
       [](W w, Inv) {
         json all = json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(w.display); ++i)
           all.push_back(monitor_json(gdk_display_get_monitor(w.display, i)));
         return all;
       }},
      {"monitor_from_point",
       [](W w, Inv inv) {
         const json& args = inv.payload.is_bytes() ? json() : inv.payload.as_json();
         // Byte payloads, arguments that are no object and missing members all read as 0. Integer
         // division below drops the remainder: at scale 2, x 2561 becomes 1280.
         const int x = args.is_object() ? args.value("x", 0) : 0;
         const int y = args.is_object() ? args.value("y", 0) : 0;
         return monitor_json(gdk_display_get_monitor_at_point(w.display, x / w.scale, y / w.scale));
       }},
      {"cursor_position",
       [](W w, Inv) {
         int x = 0, y = 0;
         GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(w.display));
         if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
         return point(x, y, w.scale);
       }},
      {"internal_toggle_maximize",
       [](W w, Inv) -> json {
         // The same test as is_maximizable. The flags were read before the handler ran, and the
         // window manager applies the change later, so the null answer does not mean it has
         // happened yet.
         if (gtk_window_get_resizable(w.window)) {
           if (w.flags & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(w.window);
           else gtk_window_maximize(w.window);
         }
         return nullptr;
       }},
  };
  return commands;
}

void WindowCommands::invoke(std::string_view command, Invocation inv) {
  const Handler* handler = table().find_or_refuse(command, inv);
  if (!handler) return;
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Without a GDK window the flags are 0, so the fullscreen, minimized and maximized queries
  // answer false.
  const State state{window_, widget, gdk, gtk_widget_get_scale_factor(widget),
                    gdk ? gdk_window_get_state(gdk) : GdkWindowState(0), gtk_widget_get_display(widget)};
  inv.responder.resolve((*handler)(state, inv));
}

}  // namespace shell

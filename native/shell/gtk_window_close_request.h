// A close of the window (its close button, the window manager's close) goes through the page
// first, so the page can store what it has not stored yet. The window's delete-event is held and
// the page gets the event kCloseRequestedEvent; the page then ends the program itself, or
// declines the close (kCloseDeclinedEvent, when what it holds could not be stored) and the window
// stays open until the next close. A timer closes the window anyway when the page gives neither
// answer in time, so a stuck page never keeps the program from ending. A page that does not
// listen for the request is not waited for.
#pragma once

#include <chrono>
#include <functional>

#include <gtk/gtk.h>

#include "events.h"

namespace shell {

inline constexpr char kCloseRequestedEvent[] = "window://close-requested";
inline constexpr char kCloseDeclinedEvent[] = "window://close-declined";

class WindowCloseRequest {
 public:
  // `page_listens` is asked at each close whether the page has a listener for the request.
  WindowCloseRequest(GtkWindow* window, EventSink& events, std::function<bool()> page_listens,
                     std::chrono::milliseconds wait);
  ~WindowCloseRequest();
  WindowCloseRequest(const WindowCloseRequest&) = delete;
  WindowCloseRequest& operator=(const WindowCloseRequest&) = delete;

  // The page's answer that the window stays open: the pending close is dropped and its timer
  // stopped. Nothing happens when no close is pending.
  void decline();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_wait_over(gpointer self);

  GtkWindow* window_;  // not owned; set to null by GLib when the window is finalised
  EventSink& events_;
  std::function<bool()> page_listens_;
  std::chrono::milliseconds wait_;
  gulong handler_ = 0;
  guint timer_ = 0;  // the running wait, 0 when no close is pending
};

}  // namespace shell

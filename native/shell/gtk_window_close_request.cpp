#include "gtk_window_close_request.h"

#include <nlohmann/json.hpp>

namespace shell {

WindowCloseRequest::WindowCloseRequest(GtkWindow* window, EventSink& events, std::function<bool()> page_listens,
                                       std::chrono::milliseconds wait)
    : window_(window), events_(events), page_listens_(std::move(page_listens)), wait_(wait) {
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  handler_ = g_signal_connect(window_, "delete-event", G_CALLBACK(&WindowCloseRequest::on_delete), this);
}

WindowCloseRequest::~WindowCloseRequest() {
  if (timer_) g_source_remove(timer_);
  if (!window_) return;
  g_signal_handler_disconnect(window_, handler_);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

gboolean WindowCloseRequest::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowCloseRequest*>(data);
  // A second close while the page works on the first one waits for the same answer or timer.
  if (self->timer_) return TRUE;
  if (!self->page_listens_ || !self->page_listens_()) return FALSE;  // closes now
  self->timer_ = g_timeout_add(static_cast<guint>(self->wait_.count()), &WindowCloseRequest::on_wait_over, self);
  self->events_.emit(kCloseRequestedEvent, nullptr);
  return TRUE;  // held: the page ends the program, or the timer closes the window
}

void WindowCloseRequest::decline() {
  if (!timer_) return;
  g_source_remove(timer_);
  timer_ = 0;
}

gboolean WindowCloseRequest::on_wait_over(gpointer data) {
  auto* self = static_cast<WindowCloseRequest*>(data);
  self->timer_ = 0;
  if (self->window_) gtk_widget_destroy(GTK_WIDGET(self->window_));
  return G_SOURCE_REMOVE;
}

}  // namespace shell

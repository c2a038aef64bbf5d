// A close of the window asked of the page first: held and announced once while the page
// listens, closed when the wait is over; kept open when the page declines it; closed at once when
// no page listens.
// Needs an X display (run under xvfb-run), skipped without one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gtk_window_close_request.h"

namespace {

struct RecordedEvents : shell::EventSink {
  std::vector<std::string> names;
  void emit(const std::string& event, const nlohmann::json&) override { names.push_back(event); }
};

// Runs the main loop until `done` or about two seconds have passed.
template <typename F>
void run_until(F done) {
  const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
}

struct Window {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  bool destroyed = false;
  Window() {
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) { *static_cast<bool*>(self) = true; }),
                     &destroyed);
    gtk_widget_show(widget);
  }
  ~Window() {
    if (!destroyed) gtk_widget_destroy(widget);
  }
  // What the window manager's close button does: a delete event.
  void close() { gtk_window_close(GTK_WINDOW(widget)); }
};

TEST(WindowCloseRequest, HeldForAListeningPageUntilTheWaitIsOver) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Window window;
  RecordedEvents events;
  shell::WindowCloseRequest request(GTK_WINDOW(window.widget), events, [] { return true; },
                                    std::chrono::milliseconds(300));
  const gint64 start = g_get_monotonic_time();
  window.close();
  run_until([&] { return !events.names.empty(); });
  EXPECT_EQ(events.names, std::vector<std::string>{shell::kCloseRequestedEvent});
  EXPECT_FALSE(window.destroyed) << "held while the page works";
  window.close();  // a second close waits for the same answer
  run_until([&] { return window.destroyed; });
  EXPECT_TRUE(window.destroyed) << "the wait's end closes the window";
  EXPECT_GE(g_get_monotonic_time() - start, 300 * 1000);
  EXPECT_EQ(events.names.size(), 1u);
}

TEST(WindowCloseRequest, DeclinedByThePageTheWindowStaysOpenAndTheNextCloseAsksAgain) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Window window;
  RecordedEvents events;
  shell::WindowCloseRequest request(GTK_WINDOW(window.widget), events, [] { return true; },
                                    std::chrono::milliseconds(200));
  window.close();
  run_until([&] { return !events.names.empty(); });
  request.decline();
  const gint64 past_wait = g_get_monotonic_time() + 500 * 1000;
  run_until([&] { return window.destroyed || g_get_monotonic_time() > past_wait; });
  EXPECT_FALSE(window.destroyed) << "the wait's end does not close a declined window";
  window.close();  // the user's next close is asked of the page again
  run_until([&] { return events.names.size() == 2; });
  EXPECT_EQ(events.names.size(), 2u);
  run_until([&] { return window.destroyed; });
  EXPECT_TRUE(window.destroyed) << "an unanswered second close ends with the wait";
  request.decline();  // nothing pending: nothing happens
}

TEST(WindowCloseRequest, ClosesAtOnceWhenNoPageListens) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  Window window;
  RecordedEvents events;
  shell::WindowCloseRequest request(GTK_WINDOW(window.widget), events, [] { return false; },
                                    std::chrono::seconds(30));
  window.close();
  run_until([&] { return window.destroyed; });
  EXPECT_TRUE(window.destroyed);
  EXPECT_TRUE(events.names.empty());
}

}  // namespace

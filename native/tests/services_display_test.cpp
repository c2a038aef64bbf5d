// Needs an X display (run under xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "clipboard/clipboard_plugin.h"
#include "gtk_window_commands.h"
#include "services_test_context.h"

namespace {

using nlohmann::json;

// Runs a program to its end while the main loop keeps serving (it may ask us for the selection).
std::string run_with_loop(std::vector<std::string> argv_text) {
  // These pointers refer into the strings of argv_text, which is taken by value and so outlives
  // the spawn. GLib needs the closing null to find the end.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  gint out_fd = -1;
  GError* error = nullptr;
  // The child must stay unreaped, or the watch below could not collect its exit.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                nullptr, &pid, nullptr, &out_fd, nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return "spawn failed: " + message;
  }
  bool done = false;
  // The watch runs on the default main context, the one iterated below, and writes to a local. The
  // function therefore must not return before done is set.
  g_child_watch_add(pid, [](GPid p, gint, gpointer d) { *static_cast<bool*>(d) = true; g_spawn_close_pid(p); }, &done);
  std::string output;
  GIOChannel* channel = g_io_channel_unix_new(out_fd);
  g_io_channel_set_close_on_unref(channel, TRUE);
  // With an empty pipe a read now returns at once instead of blocking. A blocking read could hang
  // for good: the child would wait for the selection from this process while this process waited
  // for the child's output.
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  while (!done) {
    g_main_context_iteration(nullptr, TRUE);
    gchar buffer[256];
    gsize n = 0;
    while (g_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr) == G_IO_STATUS_NORMAL && n > 0)
      output.append(buffer, n);
  }
  gchar buffer[256];
  gsize n = 0;
  while (g_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr) == G_IO_STATUS_NORMAL && n > 0)
    output.append(buffer, n);
  // Also closes out_fd, because of the close-on-unref flag.
  g_io_channel_unref(channel);
  return output;
}

TEST(ClipboardService, WrittenTextIsOnTheClipboard) {
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  testing_support::ServiceContext ctx;
  plugins::ClipboardPlugin clipboard;
  clipboard.setup(ctx.context);
  const std::string secret = "Zm1qOjTiNFAzQFZ1Vis6QP+/";
  auto answer = testing_support::call(clipboard, "write_text", {{"text", secret}});
  ASSERT_EQ(testing_support::error_of(answer), "");
  // The comparison is exact, so an added line end would fail it too.
  EXPECT_EQ(run_with_loop({"xclip", "-o", "-selection", "clipboard"}), secret);
  EXPECT_EQ(testing_support::error_of(testing_support::call(clipboard, "write_text", json::object())),
            "invalid args `text` for command `plugin:clipboard-manager|write_text`: command "
            "plugin:clipboard-manager|write_text missing required key text");
}

// The shell's window group on a real window: each command answers from its own entry, and a name
// the group does not list is "not found" rather than an empty success.
TEST(WindowCommands, AnswerFromTheWindowAndRefuseWhatTheyDoNotList) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "moxel2");
  // Accounts for two of the expected values: is_resizable and is_maximizable are false, while
  // is_minimizable stays true.
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  shell::WindowCommands commands(GTK_WINDOW(window), "main");
  struct Case {
    std::string command;
    json value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"title", "moxel2", ""},
      {"is_resizable", false, ""},
      {"is_maximizable", false, ""},
      {"is_minimizable", true, ""},
      {"internal_toggle_maximize", nullptr, ""},
      {"set_title", nullptr, "Command plugin:window|set_title not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The empty access is passed explicitly because call() looks up the grants of the main window
    // when it gets null.
    const auto answer = testing_support::call(commands, c.command, json::object(), std::make_shared<shell::ResolvedAccess>());
    EXPECT_EQ(testing_support::error_of(answer), c.error);
    // A refused command has no value to compare, so the null listed for set_title is not looked
    // at.
    if (c.error.empty()) {
      EXPECT_EQ(answer.value, c.value);
    }
  }
  // commands was given this raw pointer, so the window goes only after the last call.
  gtk_widget_destroy(window);
}

}  // namespace

// Opens the real file chooser and answers it; needs an X display (run under xvfb-run), skipped
// without one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <fstream>

#include "dialog/dialog_plugin.h"
#include "fs/fs_plugin.h"
#include "services_test_context.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The chooser window the dialog service opened, found by its title.
GtkWidget* find_chooser(const std::string& title) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    const char* t = gtk_window_get_title(GTK_WINDOW(w));
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w) && t && title == t) found = w;
  }
  g_list_free(all);
  return found;
}

// Opens the dialog and answers it as a user would: waits until the chooser shows `pick` selected
// (or at once when `pick` is empty), then presses Open or Cancel.
shell::Answer open_and_answer(plugins::DialogPlugin& dialog, const json& options, const std::string& pick, bool accept) {
  std::optional<shell::Answer> answer;
  dialog.invoke("open", shell::Invocation{"plugin:dialog|open", shell::Payload{json{{"options", options}}},
                                          shell::Responder([&](shell::Answer a) { answer = std::move(a); }), nullptr});
  const std::string title = options["title"].get<std::string>();
  bool answered = false;
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!answer && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    GtkWidget* chooser = answered ? nullptr : find_chooser(title);
    if (!chooser) { g_usleep(10000); continue; }
    if (!pick.empty()) {
      g_autofree char* current = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      if (!current || pick != current) { g_usleep(10000); continue; }
    }
    gtk_dialog_response(GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    answered = true;
  }
  if (!answer) return shell::Answer::fail("the chooser did not answer in time");
  return *answer;
}

class DialogDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    dialog.setup(ctx.context);
    fs_plugin.setup(ctx.context);
    dir = ctx.tree.root() / "home";
    fs::create_directories(dir);
    std::ofstream(dir / "body.bin") << "payload";
    std::ofstream(dir / "other.bin") << "other";
  }
  testing_support::ServiceContext ctx;
  std::shared_ptr<plugins::PickedFiles> picked = std::make_shared<plugins::PickedFiles>();
  plugins::DialogPlugin dialog{picked};
  plugins::FsPlugin fs_plugin{picked};
  fs::path dir;
};

TEST_F(DialogDisplayTest, ChosenFileIsAnsweredAndBecomesReadable) {
  const std::string chosen = (dir / "body.bin").string();
  // The default path selects the file, so accepting the dialog chooses it.
  const json options = {{"title", "Pick a body file"}, {"multiple", false}, {"directory", false}, {"defaultPath", chosen}};
  auto answer = open_and_answer(dialog, options, chosen, true);
  ASSERT_EQ(testing_support::error_of(answer), "");
  EXPECT_EQ(answer.value, (json{{"path", chosen}, {"name", "body.bin"}}));

  auto read = testing_support::call(fs_plugin, "read_file", {{"path", chosen}});
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "payload");
  EXPECT_EQ(testing_support::error_of(testing_support::call(fs_plugin, "read_file", {{"path", (dir / "other.bin").string()}})),
            "forbidden path: " + (dir / "other.bin").string());
}

// The services of a later run read the list the first run kept: the chosen file is still
// readable, its neighbour still is not.
TEST_F(DialogDisplayTest, AChosenFileStaysReadableAfterARestart) {
  const std::string chosen = (dir / "body.bin").string();
  const json options = {{"title", "Pick a body file"}, {"defaultPath", chosen}};
  ASSERT_EQ(testing_support::error_of(open_and_answer(dialog, options, chosen, true)), "");

  auto next_picked = std::make_shared<plugins::PickedFiles>();
  plugins::DialogPlugin next_dialog{next_picked};
  plugins::FsPlugin next_fs{next_picked};
  next_dialog.setup(ctx.context);
  next_fs.setup(ctx.context);
  auto read = testing_support::call(next_fs, "read_file", {{"path", chosen}});
  EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "payload") << testing_support::error_of(read);
  EXPECT_EQ(testing_support::error_of(testing_support::call(next_fs, "read_file", {{"path", (dir / "other.bin").string()}})),
            "forbidden path: " + (dir / "other.bin").string());
}

TEST_F(DialogDisplayTest, CancelAnswersNull) {
  const json options = {{"title", "Pick nothing"}};
  auto answer = open_and_answer(dialog, options, "", false);
  ASSERT_EQ(testing_support::error_of(answer), "");
  EXPECT_EQ(answer.value, nullptr);
}

}  // namespace

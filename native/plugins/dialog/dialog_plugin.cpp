/*
 * Shows GTK file choosers and message boxes for page calls and answers each valid call when the
 * user responds. invoke finds the command's handler, which parses the arguments, rejects bad ones,
 * and otherwise shows a dialog and returns without waiting. The responder travels in a
 * heap-allocated Pending tied to the dialog's response signal; the response handler uses it and
 * then destroys the dialog. Files picked by `open` go into the shared PickedFiles, and that answer
 * is sent from the callback given to persist.
 */
#include "dialog_plugin.h"

#include <gtk/gtk.h>

#include "dialog_options.h"
#include "plugin_scripts.h"

namespace plugins {

namespace {

using dialog::FileOptions;
using dialog::MessageOptions;

// What a pending dialog answers with; freed by GLib when the dialog goes away.
struct Pending {
  shell::Responder responder;
  // Null for message boxes, whose response handler does not touch it.
  std::shared_ptr<PickedFiles> picked;
  bool multiple = false;
  bool save = false;
};

// GLib calls this when the signal closure is finalized, so a response handler must not delete its
// Pending itself; that would free it twice.
void free_pending(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }

void apply_file_options(GtkFileChooser* chooser, const FileOptions& o) {
  for (const auto& f : o.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    // "png" becomes the pattern "*.png", while "*" stands alone, since "*.*" would leave out names
    // without a dot. The temporary string lives until the call ends.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (o.default_path) {
    // A folder is opened and an existing file is preselected. Otherwise, for "/home/u/new.txt"
    // with no such file, the chooser opens "/home/u" if that folder exists and, for a save, fills
    // in "new.txt".
    if (g_file_test(o.default_path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path->c_str());
    } else if (g_file_test(o.default_path->c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, o.default_path->c_str());
    } else {
      // A name that does not exist yet: its folder, and the name itself for a save.
      g_autofree char* dir = g_path_get_dirname(o.default_path->c_str());
      g_autofree char* base = g_path_get_basename(o.default_path->c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_current_name(chooser, base);
    }
  }
}

void on_file_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Any response but ACCEPT leaves this empty, which both branches below answer with null.
  std::vector<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* it = files; it; it = it->next) chosen.emplace_back(static_cast<char*>(it->data));
    // The list and its strings belong to the caller. The paths in `chosen` hold their own copies,
    // so both can be freed here.
    g_slist_free_full(files, g_free);
  }
  if (pending->save) {
    // A save answers with a bare path string and leaves PickedFiles untouched.
    pending->responder.resolve(chosen.empty() ? shell::json(nullptr) : shell::json(chosen.front().string()));
  } else {
    // The callback below holds its own responder and answer, because Pending may be freed before
    // it runs.
    shell::json answer = dialog::open_answer(chosen, pending->multiple, *pending->picked);
    // The page hears of the choice once it is kept for the next run; the keeping is a worker's.
    pending->picked->persist([responder = pending->responder, answer = std::move(answer)] { responder.resolve(answer); });
  }
  gtk_native_dialog_destroy(native);
  g_object_unref(native);  // the reference taken at creation; the handler's data goes with it
}

void show_file_chooser(const FileOptions& o, bool save, shell::Responder responder,
                       std::shared_ptr<PickedFiles> picked) {
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = o.title.value_or(save ? "Save File" : o.directory ? "Open Folder" : "Open File");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), nullptr, action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(native);
  // Several choices make sense only when opening; a save has one target.
  gtk_file_chooser_set_select_multiple(chooser, !save && o.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  apply_file_options(chooser, o);
  auto* pending = new Pending{std::move(responder), std::move(picked), o.multiple, save};  // owned by the signal
  g_signal_connect_data(native, "response", G_CALLBACK(on_file_response), pending, free_pending, GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void on_message_response(GtkDialog* box, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Closing the window without pressing a button arrives as a different response, so it counts as
  // false, just like No or Cancel.
  pending->responder.resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  gtk_widget_destroy(GTK_WIDGET(box));  // drops the handler and its data
}

enum class Buttons { ok, ok_cancel, yes_no };

void show_message(const MessageOptions& o, Buttons buttons, shell::Responder responder) {
  // Warning and error keep their type whatever the buttons are. With kind info, a box with one
  // button is shown as information and a box with two as a question.
  const GtkMessageType type = o.kind == dialog::Kind::error     ? GTK_MESSAGE_ERROR
                              : o.kind == dialog::Kind::warning ? GTK_MESSAGE_WARNING
                              : buttons == Buttons::ok          ? GTK_MESSAGE_INFO
                                                                : GTK_MESSAGE_QUESTION;
  // The text goes in as an argument, never as the format.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), o.title.value_or("moxel2").c_str());
  auto* dlg = GTK_DIALOG(box);
  // The box was created without buttons so that the page's labels can replace the defaults. An
  // underscore marks the access key, in the page's labels too.
  switch (buttons) {
    case Buttons::ok:
      gtk_dialog_add_button(dlg, o.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
    case Buttons::ok_cancel:
      gtk_dialog_add_button(dlg, o.cancel_label.value_or("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(dlg, o.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
    case Buttons::yes_no:
      gtk_dialog_add_button(dlg, o.cancel_label.value_or("_No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(dlg, o.ok_label.value_or("_Yes").c_str(), GTK_RESPONSE_YES);
      break;
  }
  auto* pending = new Pending{std::move(responder), nullptr, false, false};  // owned by the signal
  g_signal_connect_data(box, "response", G_CALLBACK(on_message_response), pending, free_pending, GConnectFlags(0));
  gtk_widget_show_all(box);
}

}  // namespace

void DialogPlugin::setup(shell::PluginContext& context) {
  picked_->keep_in(context.paths.state / "picked-files", context.log, context.runtime);
}

std::string DialogPlugin::page_script() const { return std::string(plugin_scripts::dialog_js); }

namespace {

// Options are read before any GTK object is made, so a bad call is rejected without a dialog
// appearing.
template <bool save>
void file_chooser(std::shared_ptr<PickedFiles> picked, shell::Invocation& inv) {
  auto options = dialog::read_file_options(inv);
  if (!options.ok()) return (void)inv.responder.reject(options.error());
  show_file_chooser(options.value(), save, inv.responder, std::move(picked));
}

template <Buttons buttons>
void message_box(shell::Invocation& inv) {
  auto options = dialog::read_message_options(inv);
  if (!options.ok()) return (void)inv.responder.reject(options.error());
  show_message(options.value(), buttons, inv.responder);
}

}  // namespace

// The lambdas capture nothing, so they convert to the plain function pointers that Handler needs.
// Being written inside a member function, they may read the private picked_, which file_chooser
// could not reach and so receives as an argument. The table is built on the first call and then
// shared by provides, commands and invoke.
const shell::CommandTable<DialogPlugin::Handler>& DialogPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"open", [](DialogPlugin& p, shell::Invocation& inv) { file_chooser<false>(p.picked_, inv); }},
      {"save", [](DialogPlugin& p, shell::Invocation& inv) { file_chooser<true>(p.picked_, inv); }},
      {"message", [](DialogPlugin&, shell::Invocation& inv) { message_box<Buttons::ok>(inv); }},
      {"ask", [](DialogPlugin&, shell::Invocation& inv) { message_box<Buttons::yes_no>(inv); }},
      {"confirm", [](DialogPlugin&, shell::Invocation& inv) { message_box<Buttons::ok_cancel>(inv); }},
  };
  return commands;
}

void DialogPlugin::invoke(std::string_view command, shell::Invocation inv) {
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(*this, inv);
}

}  // namespace plugins

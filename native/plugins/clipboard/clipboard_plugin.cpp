/*
 * Serves page calls that write, read and clear text on the desktop clipboard. invoke looks up the
 * clipboard, rejects the call if there is none, then runs the handler that the table pairs with
 * the command name. Writing and clearing answer before they return, while reading is answered from
 * a GTK callback.
 */
#include "clipboard_plugin.h"

#include <gtk/gtk.h>

#include "arguments.h"
#include "plugin_scripts.h"

namespace plugins {

std::string ClipboardPlugin::page_script() const { return std::string(plugin_scripts::clipboard_manager_js); }

namespace {

void write_text(GtkClipboard* clipboard, shell::Invocation& inv) {
  auto text = shell::read_string(inv, "text");
  if (!text.ok()) return (void)inv.responder.reject(text.error());
  const auto value = text.value();
  // The length is passed explicitly, so the text need not end in a NUL.
  gtk_clipboard_set_text(clipboard, value.data(), static_cast<gint>(value.size()));
  inv.responder.resolve(nullptr);
}

void clear(GtkClipboard* clipboard, shell::Invocation& inv) {
  gtk_clipboard_clear(clipboard);
  inv.responder.resolve(nullptr);
}

// Answered when the owner of the selection replies.
void read_text(GtkClipboard* clipboard, shell::Invocation& inv) {
  // inv is gone once invoke returns, so the callback needs a responder copy of its own. GTK runs
  // the callback once, with null text on failure.
  auto* responder = new shell::Responder(inv.responder);  // freed in the callback
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<shell::Responder> r(static_cast<shell::Responder*>(data));
        if (text) r->resolve(std::string(text));
        else r->reject("the clipboard holds no text");
      },
      responder);
}

}  // namespace

const shell::CommandTable<ClipboardPlugin::Handler>& ClipboardPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"write_text", write_text},
      {"read_text", read_text},
      {"clear", clear},
  };
  return commands;
}

void ClipboardPlugin::invoke(std::string_view command, shell::Invocation inv) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return (void)inv.responder.reject("the clipboard is not available");
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(clipboard, inv);
}

}  // namespace plugins

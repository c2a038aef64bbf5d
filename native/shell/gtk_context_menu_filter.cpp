#include "gtk_context_menu_filter.h"

#include <algorithm>
#include <array>
#include <vector>

namespace shell {

namespace {
constexpr char kTarget[] = "shell::context-menu";

constexpr std::array kNavigating = {
    WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
    WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
    WEBKIT_CONTEXT_MENU_ACTION_STOP,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
};

bool navigates(WebKitContextMenuItem* item) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  return std::find(kNavigating.begin(), kNavigating.end(), action) != kNavigating.end();
}

// A copy of the menu's list: removing an item changes the menu's own list.
std::vector<WebKitContextMenuItem*> items_of(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(l->data));
  return items;
}

std::string action_name(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return "separator";
  const auto action = webkit_context_menu_item_get_stock_action(item);
  auto* type = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  const GEnumValue* value = g_enum_get_value(type, action);
  std::string name = value ? value->value_nick : std::to_string(static_cast<int>(action));
  g_type_class_unref(type);
  return name;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer report) {
  remove_navigation_entries(menu);
  const bool empty = webkit_context_menu_get_n_items(menu) == 0;
  if (report) {
    static_cast<Logger*>(report)->debug(kTarget, "context menu offered: [" + describe_entries(menu) + "]" +
                                                     (empty ? " (not shown)" : ""));
  }
  return empty ? TRUE : FALSE;  // TRUE: nothing is shown
}
}  // namespace

void remove_navigation_entries(WebKitContextMenu* menu) {
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (navigates(item)) webkit_context_menu_remove(menu, item);
  }
  bool after_entry = false;  // a separator is kept only between two entries
  WebKitContextMenuItem* pending_separator = nullptr;
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!webkit_context_menu_item_is_separator(item)) {
      pending_separator = nullptr;
      after_entry = true;
      continue;
    }
    if (!after_entry || pending_separator) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    pending_separator = item;
  }
  if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
}

std::string describe_entries(WebKitContextMenu* menu) {
  std::string out;
  for (WebKitContextMenuItem* item : items_of(menu)) {
    if (!out.empty()) out += ", ";
    out += action_name(item);
  }
  return out;
}

void filter_context_menus(WebKitWebView* view, Logger* report) {
  g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), report);
}

}  // namespace shell

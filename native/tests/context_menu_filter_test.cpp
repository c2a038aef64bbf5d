// The web view's context-menu filter on menus built from the engine's own stock entries: the
// navigating entries go, the editing ones stay, and no separator is left at an end or doubled.
// Needs an X display (run under xvfb-run), skipped without one.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gtk_context_menu_filter.h"

namespace {

constexpr auto kSep = WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;  // stands for a separator below

WebKitContextMenu* menu_of(const std::vector<WebKitContextMenuAction>& actions) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (auto action : actions) {
    webkit_context_menu_append(menu, action == kSep ? webkit_context_menu_item_new_separator()
                                                    : webkit_context_menu_item_new_from_stock_action(action));
  }
  return menu;
}

TEST(ContextMenuFilter, KeepsEditingEntriesAndDropsNavigation) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  struct Case {
    const char* name;
    std::vector<WebKitContextMenuAction> menu;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"the page's own menu",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       ""},
      {"the page's menu with the developer tools' entry",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSep,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
       "inspect-element"},
      {"a text box",
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, kSep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
       "cut, copy, paste, delete, separator, select-all"},
      {"a link",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
       "copy-link-to-clipboard"},
      {"separators left doubled and at both ends",
       {kSep, WEBKIT_CONTEXT_MENU_ACTION_COPY, kSep, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, kSep,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, kSep, WEBKIT_CONTEXT_MENU_ACTION_STOP},
       "copy, separator, select-all"},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_of(c.menu);
    shell::remove_navigation_entries(menu);
    EXPECT_EQ(shell::describe_entries(menu), c.left) << c.name;
    g_object_unref(menu);
  }
}

}  // namespace

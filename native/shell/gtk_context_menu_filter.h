// The web view's own context menu keeps its editing entries (Cut, Copy, Paste, Select All and the
// like) and loses the ones that would navigate or reload the view: a reload restarts the page and
// drops everything it has not stored yet, and the view only ever shows the application's page.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "logger.h"

namespace shell {

// Removes the navigating entries from `menu`, then the separators left at either end or doubled.
void remove_navigation_entries(WebKitContextMenu* menu);

// The entries' stock action names in order ("copy", "paste", "separator"...), for diagnostics.
std::string describe_entries(WebKitContextMenu* menu);

// Filters every context menu `view` shows. With `report`, each menu is written to it as one debug
// line naming the entries left. A menu left empty is not shown at all.
void filter_context_menus(WebKitWebView* view, Logger* report);

}  // namespace shell

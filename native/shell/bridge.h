// Routes the page's command calls: "plugin:" names to the shell's groups and services after the
// access check, bare names to the application's command handler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "access_decision.h"
#include "invocation.h"
#include "plugin.h"

namespace shell {

// Takes a call (answers it, returns true) or declines it (returns false, leaving it unanswered).
using AppCommandHandler = std::function<bool(Invocation)>;

// Decides one call: `local` says the calling page was served from the application's assets.
using AccessCheck =
    std::function<AccessDecision(std::string_view key, std::string_view window_label, bool local)>;

// Finds the shell group or service named `group`, or null.
using GroupLookup = std::function<Plugin*(std::string_view group)>;

// Whether the shell's permission manifests list `key` ("plugin:window|set_title"): a command the
// shell knows of, granted or not, even when nothing here provides it.
using KnownCommand = std::function<bool(std::string_view key)>;

// True when `uri` is a page of `app_origin` ("<scheme>://localhost"), the application's own.
bool is_app_origin(std::string_view uri, std::string_view app_origin);

class Bridge {
 public:
  Bridge(GroupLookup groups, AccessCheck access, AppCommandHandler app_handler, KnownCommand known = {});

  // Routes one call. `local` says the calling page was served from the application's assets.
  // Every call is answered exactly once, by the handler or here.
  void dispatch(Invocation invocation, bool local) const;

 private:
  GroupLookup groups_;
  AccessCheck access_;
  AppCommandHandler app_handler_;
  KnownCommand known_;
};

}  // namespace shell

// A command group's commands, declared once: each name with its handler. The group's dispatch, its
// `provides` answer and its list of commands all read the one table, so a command cannot be
// offered without a handler nor handled without being offered. The shell's own groups and the
// services use it alike.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "command_refusals.h"
#include "invocation.h"

namespace shell {

template <class Handler>
struct Command {
  std::string_view name;
  Handler handler;
};

template <class Handler>
class CommandTable {
 public:
  CommandTable(std::initializer_list<Command<Handler>> commands) : commands_(commands) {}

  // The handler of `name`, or null when the service has no such command.
  const Handler* find(std::string_view name) const {
    for (const auto& c : commands_) {
      if (c.name == name) return &c.handler;
    }
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // The handler of the invoked command; when the service has none, the call is refused here, so
  // every service answers an unknown command with the same text.
  const Handler* find_or_refuse(std::string_view name, const Invocation& inv) const {
    const Handler* handler = find(name);
    if (!handler) inv.responder.reject(command_not_found(inv.command));
    return handler;
  }

  std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (const auto& c : commands_) out.push_back(c.name);
    return out;
  }

 private:
  std::vector<Command<Handler>> commands_;
};

}  // namespace shell

// The access control's answer for one call: admitted with the scopes the grants give, or refused
// with the text the page gets.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "command_refusals.h"
#include "invocation.h"

namespace shell {

struct AccessDecision {
  bool admitted = false;
  // Admitted plugin command: its scopes. Null for an application command, which carries none.
  std::shared_ptr<const ResolvedAccess> access;
  std::string error;  // refused: "Command <key> not allowed by ACL"

  static AccessDecision admit(std::shared_ptr<const ResolvedAccess> access) {
    return {true, std::move(access), {}};
  }
  static AccessDecision refuse(std::string_view key) { return {false, nullptr, command_not_allowed(key)}; }
};

}  // namespace shell

/*
 * Answers `send_request` with a sentence quoting its `url` argument and makes no request itself.
 */
#include "send_request_command.h"

#include <string>
#include <variant>

#include "arguments.h"

namespace moxel {

bool handle_send_request(shell::Invocation invocation) {
  if (invocation.command != "send_request") return false;

  auto url = shell::read_string(invocation, "url");
  // A failed read still returns true, because the rejection has already answered the call.
  if (!url.ok()) {
    invocation.responder.reject(std::move(url).error());
    return true;
  }
  std::string reply = "You've tried to access this URL: ";
  reply.append(url.value()).append(".");
  invocation.responder.resolve(shell::json(std::move(reply)));
  return true;
}

}  // namespace moxel

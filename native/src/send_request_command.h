// The application's own command handler: answers `send_request` and declines every other name.
#pragma once

#include "invocation.h"

namespace moxel {

// Takes the call (answers it, returns true) when its name is exactly "send_request";
// otherwise leaves it unanswered and returns false, so the bridge reports it as not found.
bool handle_send_request(shell::Invocation invocation);

}  // namespace moxel

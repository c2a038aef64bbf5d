// What each fs command does once its paths are checked: read from the call's other arguments up
// front (on the main thread), run later on a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "fs_path.h"

namespace plugins::fs_commands {

// Gets the command's checked paths in argument order and answers the call.
using Work = std::function<void(const std::vector<ResolvedPath>& paths, const shell::Responder& responder)>;

// The work of `command`, or the rejection text when its other arguments are wrong. Files read
// whole are refused above `read_limit` bytes.
shell::ArgResult<Work> work_for(std::string_view command, const shell::Invocation& inv, const shell::json* options,
                                std::uint64_t read_limit);

bool valid_utf8(const shell::Bytes& bytes);

}  // namespace plugins::fs_commands

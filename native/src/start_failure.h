// The one way the program stops on its own: a start that failed.
#pragma once

#include <string_view>

namespace moxel {

inline constexpr char kFailureMessage[] = "error while running the application";
inline constexpr int kStartFailureExitCode = 101;

// Writes the fixed failure message and `error` to standard error; returns the exit code to end with.
int report_start_failure(std::string_view error);

}  // namespace moxel

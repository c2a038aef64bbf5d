/*
 * Writes the fixed failure text and the error in one call, then returns the exit code.
 */
#include "start_failure.h"

#include <cstdio>
#include <string>

namespace moxel {

int report_start_failure(std::string_view error) {
  const std::string line = std::string(kFailureMessage) + ": " + std::string(error) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return kStartFailureExitCode;
}

}  // namespace moxel

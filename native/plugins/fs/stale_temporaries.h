// Clean-up at start for the atomic writes of the file service: a write that was cut short (the
// program killed between creating its temporary file and renaming it) leaves ".<name>.XXXXXX"
// behind, and nothing else would ever remove it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace plugins {

// Removes, directly in `dir`, the regular files named as the atomic write names its temporaries
// (".<name>." and six letters or digits) that were last changed before `started`. Everything
// else is left alone, links and folders included. Returns how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir, std::chrono::system_clock::time_point started);

}  // namespace plugins

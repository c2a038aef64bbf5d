// The most bytes the program holds for one response body or one file the page reads whole:
// the smaller of 1 GiB and a quarter of the machine's physical memory. An endless or huge
// body is stopped there instead of growing the program until the machine runs out.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

inline constexpr std::uint64_t kHeldBytesCeiling = std::uint64_t(1) << 30;  // 1 GiB

// For a machine with `physical_bytes` of memory (0 when unknown: the ceiling alone applies).
std::uint64_t held_bytes_limit(std::uint64_t physical_bytes);
// For this machine.
std::uint64_t held_bytes_limit();

// The limit in whole megabytes (10^6 bytes, rounded down) for messages: "1073".
std::string megabytes_text(std::uint64_t bytes);

}  // namespace shell

/*
 * Derives the limit from the physical memory that sysconf reports: 2 GiB gives 512 MiB, 8 GiB
 * gives the ceiling.
 */
#include "held_bytes_limit.h"

#include <unistd.h>

#include <algorithm>

namespace shell {

std::uint64_t held_bytes_limit(std::uint64_t physical_bytes) {
  if (physical_bytes == 0) return kHeldBytesCeiling;
  return std::min(kHeldBytesCeiling, physical_bytes / 4);
}

std::uint64_t held_bytes_limit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, which becomes 0 for unknown; widening before the product avoids
  // overflow where long has 32 bits.
  const std::uint64_t physical =
      pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
  return held_bytes_limit(physical);
}

std::string megabytes_text(std::uint64_t bytes) { return std::to_string(bytes / 1000000); }

}  // namespace shell

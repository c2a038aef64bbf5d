/*
 * Scans one directory, without descending, and deletes leftover temporary files by name, type and
 * age. An entry must pass all three tests before it is unlinked, and an entry that cannot be
 * examined or removed is skipped without an error. A directory that cannot be opened counts as
 * nothing removed.
 */
#include "stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string_view>

namespace plugins {

namespace {

// ".<name>.XXXXXX" with a name of at least one character and six letters or digits.
bool temporary_name(std::string_view name) {
  constexpr size_t kRandom = 6;
  // The shortest match is ".a.XXXXXX", nine characters. The length test also keeps the index
  // arithmetic below from wrapping around.
  if (name.size() < 1 + 1 + 1 + kRandom || name.front() != '.') return false;
  if (name[name.size() - kRandom - 1] != '.') return false;
  for (size_t i = name.size() - kRandom; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::chrono::system_clock::time_point changed_at(const struct stat& st) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

std::size_t remove_stale_temporaries(const std::filesystem::path& dir, std::chrono::system_clock::time_point started) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Once fdopendir succeeds the listing owns fd and closedir closes it; only the failure branch
  // closes it by hand. Until then fd also serves the calls below, which look names up relative to
  // the opened directory.
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), &::closedir);
  if (!listing) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (!temporary_name(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (changed_at(st) >= started) continue;  // possibly a write going on right now
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace plugins

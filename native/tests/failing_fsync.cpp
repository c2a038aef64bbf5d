/*
 * Replaces fsync for the whole test program: a directory chosen by a live FailingDirectorySync
 * fails, everything else goes to the kernel.
 */
#include "failing_fsync.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

// The directory whose syncs fail, read by whichever worker thread syncs; 0 for none.
std::atomic<dev_t> failing_device{0};
std::atomic<ino_t> failing_inode{0};
std::atomic<int> failing_error{0};

}  // namespace

namespace testing_support {

FailingDirectorySync::FailingDirectorySync(const std::filesystem::path& dir, int error) {
  struct stat st {};
  // A directory that cannot be read arms nothing.
  if (::stat(dir.c_str(), &st) != 0) return;
  failing_device = st.st_dev;
  failing_error = error;
  // Stored last because fsync reads it first: a non-zero inode means device and error are already
  // set.
  failing_inode = st.st_ino;
}

FailingDirectorySync::~FailingDirectorySync() {
  failing_inode = 0;
  failing_error = 0;
  failing_device = 0;
}

}  // namespace testing_support

extern "C" int fsync(int fd) {
  struct stat st {};
  const ino_t inode = failing_inode.load();
  if (inode != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_ino == inode &&
      st.st_dev == failing_device.load()) {
    errno = failing_error.load();
    return -1;
  }
  // The raw system call, since calling fsync here would recurse.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

// Makes fsync fail on one directory, for the tests of a save that the disk does not confirm. The
// test programs define fsync themselves (an executable's symbol comes before the C library's), so
// the code under test calls it unchanged; every other descriptor passes straight through.
#pragma once

#include <cerrno>
#include <filesystem>

namespace testing_support {

// While it lives, fsync on a descriptor of `dir` fails with `error`. One at a time.
class FailingDirectorySync {
 public:
  explicit FailingDirectorySync(const std::filesystem::path& dir, int error = EIO);
  ~FailingDirectorySync();
  FailingDirectorySync(const FailingDirectorySync&) = delete;
  FailingDirectorySync& operator=(const FailingDirectorySync&) = delete;
};

}  // namespace testing_support

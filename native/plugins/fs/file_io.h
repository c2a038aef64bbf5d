// The file operations behind the fs commands, on already checked real paths, and the clean-up at
// start of what their atomic writes leave behind. Failures come back as a text naming the
// operation, the path as the page gave it and the system's reason.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "invocation.h"
#include "result.h"

namespace plugins::file_io {

namespace fs = std::filesystem;

struct WriteOptions {
  bool append = false;      // add to the end instead of replacing
  bool create = true;       // create the file when missing
  bool create_new = false;  // fail when the file exists
};

// Reads a regular file whole; anything else (a FIFO, a device, a folder) is refused without
// blocking, and so is a file of more than `limit` bytes.
shell::Result<shell::Bytes> read_all(const fs::path& real, const fs::path& shown, std::uint64_t limit);

// The written paths below (`real`, and `to` of copy and rename) are a resolved parent plus a final
// name. They work on the parent directory opened once and a final component that is a symlink
// is refused ("forbidden path: ..."), so a link can never carry a write out of its scope.
//
// Replacing writes go to a temporary file ".<name>.moxel-save-XXXXXXXXXXXX" in the same directory
// that is synced and renamed over the target, so readers see the old or the new content, never a
// torn file. Files are 0600.
shell::Result<void> write_file(const fs::path& real, const fs::path& shown, const shell::Bytes& data, const WriteOptions& options);
shell::Result<void> copy_file(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown);
// Directories are created 0700.
shell::Result<void> make_directory(const fs::path& real, const fs::path& shown, bool recursive);
shell::Result<void> remove(const fs::path& real, const fs::path& shown, bool recursive);
shell::Result<void> rename(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown);
shell::Result<void> truncate(const fs::path& real, const fs::path& shown, unsigned long long length);

shell::Result<nlohmann::json> stat(const fs::path& real, const fs::path& shown, bool follow);
shell::Result<nlohmann::json> read_dir(const fs::path& real, const fs::path& shown);
bool exists(const fs::path& real);

}  // namespace plugins::file_io

namespace plugins {

// Clean-up at start for the atomic writes of the file service: a write that was cut short (the
// program killed between creating its temporary file and renaming it) leaves
// ".<name>.moxel-save-XXXXXXXXXXXX" behind, and nothing else would ever remove it.
//
// Removes, directly in `dir`, the regular files named as the atomic write names its temporaries
// (".<name>.moxel-save-" and twelve letters or digits) that were last changed before `started`.
// Everything else is left alone, links, folders and a user's look-alike names included. Returns
// how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path& dir, std::chrono::system_clock::time_point started);

}  // namespace plugins

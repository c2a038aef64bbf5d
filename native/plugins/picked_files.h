// Files the user chose in the file-open dialog. The dialog records them and the file-system
// service lets the page read them (and only them) outside its scopes. One instance is shared by
// both services; the dialog writes on the main thread, fs reads on worker threads.
//
// The list is kept in a file of the host's own (outside every directory the page's file grants
// reach), so a request that names a chosen file still reads it after a restart. Only the dialog
// adds to it; the page has no way to.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "logger.h"

namespace plugins {

class PickedFiles {
 public:
  // Loads the list kept in `store` and writes it back there on every addition (atomically, 0600,
  // in a directory made 0700). A store that cannot be read leaves the list empty and is reported
  // to `log`, as are later failures to write it. `log` must outlive this object.
  void keep_in(const std::filesystem::path& store, shell::Logger& log);

  // `real_path` must be the resolved path (no symlinks), as fs compares resolved paths.
  void add(const std::filesystem::path& real_path);
  bool contains(const std::filesystem::path& real_path) const;

 private:
  void save_locked();

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
  std::optional<std::filesystem::path> store_;
  shell::Logger* log_ = nullptr;  // not owned
};

}  // namespace plugins

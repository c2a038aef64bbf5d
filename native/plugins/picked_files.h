// Files the user chose in the file-open dialog during this run. The dialog records them and the
// file-system service lets the page read them (and only them) outside its scopes. One instance is
// shared by both services; the dialog writes on the main thread, fs reads on worker threads.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace plugins {

class PickedFiles {
 public:
  // `real_path` must be the resolved path (no symlinks), as fs compares resolved paths.
  void add(const std::filesystem::path& real_path) {
    std::lock_guard lock(mutex_);
    paths_.insert(real_path.lexically_normal());
  }
  bool contains(const std::filesystem::path& real_path) const {
    std::lock_guard lock(mutex_);
    return paths_.count(real_path.lexically_normal()) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
};

}  // namespace plugins

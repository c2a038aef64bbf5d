// Files the user chose in the file-open dialog. The dialog records them and the file-system
// service lets the page read them (and only them) outside its scopes. One instance is shared by
// both services; the dialog adds on the main thread, fs reads on worker threads.
//
// The list is kept in a file of the host's own (outside every directory the page's file grants
// reach), so a request that names a chosen file still reads it after a restart. Only the dialog
// adds to it; the page has no way to. That file is written on a worker, never on the main thread:
// the lock that the readers take guards the list in memory only, never a write or a sync.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "async_runtime.h"
#include "invocation.h"
#include "logger.h"

namespace plugins {

class PickedFiles {
 public:
  // Loads the list kept in `store`; `persist` writes it back there (atomically, 0600, in a
  // directory made 0700) on a worker of `runtime`. A store that cannot be read leaves the list
  // empty and is reported to `log`, as are later failures to write it; a store, or a directory
  // of it, that is a symbolic link is neither read nor written. `log` and `runtime` must outlive
  // the use of this object.
  void keep_in(const std::filesystem::path& store, shell::Logger& log, shell::AsyncRuntime& runtime);

  // Adds to the list of this run, at once. `real_path` must be the resolved path (no symlinks), as
  // fs compares resolved paths.
  void add(const std::filesystem::path& real_path);
  bool contains(const std::filesystem::path& real_path) const;

  // Writes the list as it stands now to the store, on a worker, and then calls `done` there; a
  // list kept nowhere calls `done` at once. Writes never overtake each other: the store always
  // ends with the latest list asked for.
  void persist(std::function<void()> done);

 private:
  // The store's writes, shared with the tasks that make them. Workers only.
  class Writer {
   public:
    Writer(std::filesystem::path store, shell::Logger& log) : store_(std::move(store)), log_(log) {}
    void write(const shell::Bytes& list, std::uint64_t version);

   private:
    std::mutex mutex_;  // one write at a time
    std::uint64_t written_ = 0;
    const std::filesystem::path store_;
    shell::Logger& log_;
  };

  mutable std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
  std::uint64_t version_ = 0;  // counts the additions
  std::shared_ptr<Writer> writer_;
  shell::AsyncRuntime* runtime_ = nullptr;  // not owned
};

}  // namespace plugins

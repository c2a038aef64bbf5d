#include "picked_files.h"

#include <variant>

#include "app_paths.h"
#include "fs/file_io.h"

namespace plugins {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "picked files";
// Far more than years of choosing files; a larger store is not ours.
constexpr std::uint64_t kStoreLimit = 16u << 20;

// One resolved absolute path per entry, each ended by a NUL: the one byte no path can hold.
std::set<fs::path> parse(const shell::Bytes& bytes) {
  std::set<fs::path> paths;
  std::string entry;
  for (const auto b : bytes) {
    if (b != 0) {
      entry += static_cast<char>(b);
      continue;
    }
    const fs::path p(entry);
    if (p.is_absolute() && p == p.lexically_normal()) paths.insert(p);
    entry.clear();
  }
  return paths;
}

shell::Bytes encode(const std::set<fs::path>& paths) {
  shell::Bytes bytes;
  for (const auto& p : paths) {
    const std::string& s = p.native();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  return bytes;
}

}  // namespace

void PickedFiles::keep_in(const fs::path& store, shell::Logger& log, shell::AsyncRuntime& runtime) {
  std::lock_guard lock(mutex_);
  writer_ = std::make_shared<Writer>(store, log);
  runtime_ = &runtime;
  std::error_code ec;
  for (const fs::path& entry : {store, store.parent_path()}) {
    if (!shell::is_symbolic_link(entry)) continue;
    log.warn(kTarget, "the list of chosen files is not used: " + shell::link_not_followed(entry));
    return;
  }
  if (!fs::exists(fs::symlink_status(store, ec))) return;
  auto read = file_io::read_all(store, store, kStoreLimit);
  if (!read.ok()) {
    log.warn(kTarget, "the list of chosen files is not used: " + read.error());
    return;
  }
  for (auto& p : parse(read.value())) paths_.insert(p);
}

void PickedFiles::add(const fs::path& real_path) {
  std::lock_guard lock(mutex_);
  if (paths_.insert(real_path.lexically_normal()).second) ++version_;
}

bool PickedFiles::contains(const fs::path& real_path) const {
  std::lock_guard lock(mutex_);
  return paths_.count(real_path.lexically_normal()) > 0;
}

void PickedFiles::persist(std::function<void()> done) {
  std::unique_lock lock(mutex_);
  if (!writer_) {
    lock.unlock();
    done();
    return;
  }
  // The list is small (paths the user picked by hand); encoding it here keeps the lock short.
  auto write = [writer = writer_, list = encode(paths_), version = version_, done] {
    writer->write(list, version);
    done();
  };
  shell::AsyncRuntime& runtime = *runtime_;
  lock.unlock();
  runtime.spawn(std::move(write), [done](const std::string&) { done(); });
}

void PickedFiles::Writer::write(const shell::Bytes& list, std::uint64_t version) {
  std::lock_guard lock(mutex_);
  // A later list was written already (tasks may start out of order), or nothing was added.
  if (version <= written_) return;
  auto report = [&](const std::string& text) {
    log_.warn(kTarget, "the chosen file is readable in this run only: " + text);
  };
  const fs::path dir = store_.parent_path();
  if (shell::is_symbolic_link(store_)) return report(shell::link_not_followed(store_));
  if (auto made = shell::make_private_directory(dir, shell::DirectoryLink::refuse); !made.ok()) return report(made.error());
  std::error_code ec;
  // The atomic write works on the resolved directory it opens.
  const fs::path real = fs::canonical(dir, ec) / store_.filename();
  if (ec) return report(ec.message());
  if (auto written = file_io::write_file(real, store_, list, file_io::WriteOptions{}); !written.ok())
    return report(written.error());
  written_ = version;
}

}  // namespace plugins

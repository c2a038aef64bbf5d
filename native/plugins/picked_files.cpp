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

}  // namespace

void PickedFiles::keep_in(const fs::path& store, shell::Logger& log) {
  std::lock_guard lock(mutex_);
  store_ = store;
  log_ = &log;
  std::error_code ec;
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
  if (!paths_.insert(real_path.lexically_normal()).second) return;
  save_locked();
}

bool PickedFiles::contains(const fs::path& real_path) const {
  std::lock_guard lock(mutex_);
  return paths_.count(real_path.lexically_normal()) > 0;
}

void PickedFiles::save_locked() {
  if (!store_) return;
  auto report = [&](const std::string& text) {
    if (log_) log_->warn(kTarget, "the chosen file is readable in this run only: " + text);
  };
  if (auto made = shell::make_private_directory(store_->parent_path()); !made.ok()) return report(made.error());
  std::error_code ec;
  // The atomic write works on the resolved directory it opens.
  const fs::path real = fs::canonical(store_->parent_path(), ec) / store_->filename();
  if (ec) return report(ec.message());
  shell::Bytes bytes;
  for (const auto& p : paths_) {
    const std::string& s = p.native();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
  }
  if (auto written = file_io::write_file(real, *store_, bytes, file_io::WriteOptions{}); !written.ok())
    report(written.error());
}

}  // namespace plugins

#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string_view>

#include "held_bytes_limit.h"

namespace plugins::file_io {

namespace {

// What names the save temporaries, and only them: ".<name>" + the mark + the random letters. A
// user's own ".notes.backup" or ".env.local1" never looks like one.
constexpr std::string_view kTemporaryMark = ".moxel-save-";
constexpr std::size_t kTemporaryRandom = 12;

std::string failure(std::string_view what, const fs::path& shown, int err) {
  std::string text(what);
  text.append(" ").append(shown.string()).append(": ").append(std::strerror(err));
  return text;
}

// Closes the descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  // Closes now and reports close's own failure (a failed close can mean lost data).
  int close_checked() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int write_all(int fd, const std::uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

std::string forbidden(const fs::path& shown) { return "forbidden path: " + shown.string(); }

// The directory a written path lands in, opened once and checked to be the directory the scope
// admitted: everything below works on this descriptor, so a folder swapped for a link after the
// check cannot move the write elsewhere.
shell::Result<Fd> open_parent(const fs::path& real, const fs::path& shown, std::string_view what) {
  const fs::path dir = real.parent_path();
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) return forbidden(shown);
    return failure(what, shown, errno);
  }
  std::error_code ec;
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
  if (ec || opened != dir) return forbidden(shown);
  return fd;
}

// A final component that is a symlink is never written through, whatever it points at.
shell::Result<void> refuse_link(int dir, const fs::path& real, const fs::path& shown) {
  struct stat st {};
  if (::fstatat(dir, real.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return forbidden(shown);
  return {};
}

// A name of the form ".<name>.moxel-save-XXXXXXXXXXXX" that does not exist yet, created 0600 in
// `dir`. The name part is cut so that the whole stays a valid file name.
shell::Result<std::pair<Fd, std::string>> create_temporary(int dir, const std::string& name, std::string_view what,
                                                           const fs::path& shown) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::size_t kLongestName = 255;
  const std::size_t room = kLongestName - 1 - kTemporaryMark.size() - kTemporaryRandom;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = "." + name.substr(0, room);
    temp += kTemporaryMark;
    for (std::size_t i = 0; i < kTemporaryRandom; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
    Fd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return std::pair<Fd, std::string>(std::move(fd), std::move(temp));
    if (errno != EEXIST) return failure(what, shown, errno);
  }
  return failure(what, shown, EEXIST);
}

// Writes through `fill` into a fresh temporary file in `dir` (the opened parent of `real`, its
// final component already checked not to be a link) and renames it into place.
shell::Result<void> replace_in(const Fd& dir, const fs::path& real, const fs::path& shown, std::string_view what,
                               bool no_replace, const std::function<int(int fd)>& fill) {
  const std::string name = real.filename().string();
  auto created = create_temporary(dir.get(), name, what, shown);
  if (!created.ok()) return created.error();
  auto& [fd, temp] = created.value();
  auto discard = [&](int err) {
    fd.reset();
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return failure(what, shown, err);
  };
  if (::fchmod(fd.get(), 0600) != 0) return discard(errno);
  if (int err = fill(fd.get())) return discard(err);
  if (::fsync(fd.get()) != 0) return discard(errno);
  if (fd.close_checked() != 0) return discard(errno);
  // The caller's link check and this rename both name the entry in the opened directory; a link put
  // there in between is replaced by the file, never followed.
  const int rc = ::renameat2(dir.get(), temp.c_str(), dir.get(), name.c_str(), no_replace ? RENAME_NOREPLACE : 0);
  if (rc != 0) return discard(errno);
  // The renamed entry is on the disk only once its directory is: until then a crash can bring the
  // old file back, so a save whose directory is not synced is no save. The new content stays in
  // place (the old one is gone already). A file system that cannot sync a directory at all says
  // EINVAL; there nothing more can be done, and the save stands.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) {
    return std::string(what) + " " + shown.string() + ": the save did not reach the disk: " + std::strerror(errno);
  }
  return {};
}

shell::Result<void> replace_atomically(const fs::path& real, const fs::path& shown, std::string_view what, bool no_replace,
                                       const std::function<int(int fd)>& fill) {
  auto parent = open_parent(real, shown, what);
  if (!parent.ok()) return parent.error();
  const Fd& dir = parent.value();
  if (auto refused = refuse_link(dir.get(), real, shown); !refused.ok()) return refused;
  return replace_in(dir, real, shown, what, no_replace, fill);
}

std::string not_regular(std::string_view what, const fs::path& shown) {
  return std::string(what) + " " + shown.string() + ": it is not a regular file";
}

// Opens for reading without blocking on a FIFO or device, and refuses anything but a regular file.
shell::Result<Fd> open_regular(const fs::path& real, const fs::path& shown, std::string_view what, struct stat& st) {
  Fd fd(::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return failure(what, shown, errno);
  if (::fstat(fd.get(), &st) != 0) return failure(what, shown, errno);
  if (S_ISDIR(st.st_mode)) return failure(what, shown, EISDIR);
  if (!S_ISREG(st.st_mode)) return not_regular(what, shown);
  return fd;
}

}  // namespace

shell::Result<shell::Bytes> read_all(const fs::path& real, const fs::path& shown, std::uint64_t limit) {
  constexpr std::string_view what = "failed to read file";
  struct stat st {};
  auto opened = open_regular(real, shown, what, st);
  if (!opened.ok()) return opened.error();
  const Fd& fd = opened.value();
  auto too_large = [&] {
    return std::string(what) + " " + shown.string() + ": it is larger than " + shell::megabytes_text(limit) +
           " MB, the most that is held for one file";
  };
  if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large();
  shell::Bytes out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(what, shown, errno);
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<size_t>(n) > limit) return too_large();
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

shell::Result<void> write_file(const fs::path& real, const fs::path& shown, const shell::Bytes& data, const WriteOptions& options) {
  constexpr std::string_view what = "failed to write file";
  auto parent = open_parent(real, shown, what);
  if (!parent.ok()) return parent.error();
  const Fd& dir = parent.value();
  // One look at the entry serves both the link refusal and the must-exist / must-not-exist options.
  struct stat st {};
  const bool present = ::fstatat(dir.get(), real.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (present && S_ISLNK(st.st_mode)) return forbidden(shown);
  if (!options.create && !options.create_new && !present) return failure(what, shown, ENOENT);
  if (options.create_new && present) return failure(what, shown, EEXIST);
  if (options.append) {
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (options.create ? O_CREAT : 0);
    Fd fd(::openat(dir.get(), real.filename().c_str(), flags, 0600));
    if (fd.get() < 0) return errno == ELOOP ? forbidden(shown) : failure(what, shown, errno);
    if (::fstat(fd.get(), &st) != 0) return failure(what, shown, errno);
    if (!S_ISREG(st.st_mode)) return not_regular(what, shown);
    if (int err = write_all(fd.get(), data.data(), data.size())) return failure(what, shown, err);
    if (::fsync(fd.get()) != 0 || fd.close_checked() != 0) return failure(what, shown, errno);
    return {};
  }
  return replace_in(dir, real, shown, what, options.create_new,
                    [&](int fd) { return write_all(fd, data.data(), data.size()); });
}

shell::Result<void> copy_file(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown) {
  constexpr std::string_view what = "failed to copy file";
  struct stat st {};
  auto opened = open_regular(from, from_shown, what, st);
  if (!opened.ok()) return opened.error();
  const Fd& src = opened.value();
  return replace_atomically(to, to_shown, what, false, [&](int fd) {
    std::uint8_t buffer[65536];
    for (;;) {
      ssize_t n = ::read(src.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) return 0;
      if (int err = write_all(fd, buffer, static_cast<size_t>(n))) return err;
    }
  });
}

shell::Result<void> make_directory(const fs::path& real, const fs::path& shown, bool recursive) {
  if (!recursive) {
    if (::mkdir(real.c_str(), 0700) != 0) return failure("failed to create directory", shown, errno);
    return {};
  }
  fs::path current;
  for (const auto& part : real) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return failure("failed to create directory", shown, errno);
    std::error_code ec;
    if (!fs::is_directory(current, ec)) return failure("failed to create directory", shown, ENOTDIR);
  }
  return {};
}

shell::Result<void> remove(const fs::path& real, const fs::path& shown, bool recursive) {
  std::error_code ec;
  const auto status = fs::symlink_status(real, ec);
  if (!fs::exists(status)) return failure("failed to remove", shown, ENOENT);
  if (recursive && fs::is_directory(status)) {
    fs::remove_all(real, ec);  // does not follow symlinks inside the tree
  } else {
    fs::remove(real, ec);
  }
  if (ec) return failure("failed to remove", shown, ec.value());
  return {};
}

shell::Result<void> rename(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown) {
  auto fail = [&](int err) { return failure("failed to rename", from_shown, err) + " (to " + to_shown.string() + ")"; };
  auto source = open_parent(from, from_shown, "failed to rename");
  if (!source.ok()) return source.error();
  auto target = open_parent(to, to_shown, "failed to rename");
  if (!target.ok()) return target.error();
  const Fd& to_dir = target.value();
  // The entry moved may be a link (it is moved, not followed); the one it lands on may not.
  if (auto refused = refuse_link(to_dir.get(), to, to_shown); !refused.ok()) return refused;
  if (::renameat(source.value().get(), from.filename().c_str(), to_dir.get(), to.filename().c_str()) != 0)
    return fail(errno);
  return {};
}

shell::Result<void> truncate(const fs::path& real, const fs::path& shown, unsigned long long length) {
  constexpr std::string_view what = "failed to truncate file";
  auto parent = open_parent(real, shown, what);
  if (!parent.ok()) return parent.error();
  Fd fd(::openat(parent.value().get(), real.filename().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return errno == ELOOP ? forbidden(shown) : failure(what, shown, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure(what, shown, errno);
  if (!S_ISREG(st.st_mode)) return not_regular(what, shown);
  if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) return failure(what, shown, errno);
  if (::fsync(fd.get()) != 0) return failure(what, shown, errno);
  return {};
}

namespace {
long long millis(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

shell::Result<nlohmann::json> stat(const fs::path& real, const fs::path& shown, bool follow) {
  struct stat st {};
  if ((follow ? ::stat(real.c_str(), &st) : ::lstat(real.c_str(), &st)) != 0)
    return failure("failed to get information about", shown, errno);
  return nlohmann::json{
      {"isFile", S_ISREG(st.st_mode)}, {"isDirectory", S_ISDIR(st.st_mode)}, {"isSymlink", S_ISLNK(st.st_mode)},
      {"size", static_cast<unsigned long long>(st.st_size)}, {"mtime", millis(st.st_mtim)},
      {"atime", millis(st.st_atim)}, {"birthtime", nullptr}, {"readonly", (st.st_mode & S_IWUSR) == 0},
      {"fileAttributes", nullptr}, {"dev", st.st_dev}, {"ino", st.st_ino}, {"mode", st.st_mode},
      {"nlink", st.st_nlink}, {"uid", st.st_uid}, {"gid", st.st_gid}, {"rdev", st.st_rdev},
      {"blksize", st.st_blksize}, {"blocks", st.st_blocks},
  };
}

shell::Result<nlohmann::json> read_dir(const fs::path& real, const fs::path& shown) {
  std::error_code ec;
  fs::directory_iterator it(real, ec);
  if (ec) return failure("failed to read directory", shown, ec.value());
  nlohmann::json entries = nlohmann::json::array();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return failure("failed to read directory", shown, ec.value());
    const auto status = it->symlink_status(ec);
    entries.push_back({{"name", it->path().filename().string()},
                       {"isDirectory", fs::is_directory(status)},
                       {"isFile", fs::is_regular_file(status)},
                       {"isSymlink", fs::is_symlink(status)}});
  }
  if (ec) return failure("failed to read directory", shown, ec.value());
  std::sort(entries.begin(), entries.end(),
            [](const nlohmann::json& a, const nlohmann::json& b) { return a["name"] < b["name"]; });
  return entries;
}

bool exists(const fs::path& real) {
  std::error_code ec;
  return fs::exists(real, ec);  // follows links: a dangling link does not exist
}

}  // namespace plugins::file_io

namespace plugins {

namespace {

// ".<name>.moxel-save-" and twelve letters or digits, with a name of at least one character. The
// temporaries of earlier versions (".<name>." and six letters or digits) are not matched: a
// user's own files are named like that too.
bool temporary_name(std::string_view name) {
  using file_io::kTemporaryMark, file_io::kTemporaryRandom;
  if (name.size() < 2 + kTemporaryMark.size() + kTemporaryRandom || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - kTemporaryRandom);
  if (name.substr(name.size() - kTemporaryRandom - kTemporaryMark.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  return std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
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

#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>

namespace plugins::file_io {

namespace {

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

void sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// Writes through `fill` into a fresh temporary file beside `real` and renames it into place.
Error replace_atomically(const fs::path& real, const fs::path& shown, bool no_replace,
                         const std::function<int(int fd)>& fill) {
  const fs::path dir = real.parent_path();
  std::string templ = (dir / ("." + real.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkostemp(templ.data(), O_CLOEXEC));  // created with mode 0600
  if (fd.get() < 0) return failure("failed to write file", shown, errno);
  auto discard = [&](int err) {
    fd.reset();
    ::unlink(templ.c_str());
    return failure("failed to write file", shown, err);
  };
  if (::fchmod(fd.get(), 0600) != 0) return discard(errno);
  if (int err = fill(fd.get())) return discard(err);
  if (::fsync(fd.get()) != 0) return discard(errno);
  if (fd.close_checked() != 0) return discard(errno);
  const int rc = no_replace ? ::renameat2(AT_FDCWD, templ.c_str(), AT_FDCWD, real.c_str(), RENAME_NOREPLACE)
                            : ::rename(templ.c_str(), real.c_str());
  if (rc != 0) return discard(errno);
  sync_directory(dir);
  return std::nullopt;
}

}  // namespace

std::variant<shell::Bytes, std::string> read_all(const fs::path& real, const fs::path& shown) {
  Fd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failure("failed to read file", shown, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failure("failed to read file", shown, errno);
  if (S_ISDIR(st.st_mode)) return failure("failed to read file", shown, EISDIR);
  shell::Bytes out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("failed to read file", shown, errno);
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

Error write_file(const fs::path& real, const fs::path& shown, const shell::Bytes& data, const WriteOptions& options) {
  std::error_code ec;
  const bool present = fs::exists(fs::symlink_status(real, ec));
  if (!options.create && !options.create_new && !present) return failure("failed to write file", shown, ENOENT);
  if (options.create_new && present) return failure("failed to write file", shown, EEXIST);
  if (options.append) {
    Fd fd(::open(real.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return failure("failed to write file", shown, errno);
    if (int err = write_all(fd.get(), data.data(), data.size())) return failure("failed to write file", shown, err);
    if (::fsync(fd.get()) != 0 || fd.close_checked() != 0) return failure("failed to write file", shown, errno);
    return std::nullopt;
  }
  return replace_atomically(real, shown, options.create_new,
                            [&](int fd) { return write_all(fd, data.data(), data.size()); });
}

Error copy_file(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown) {
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.get() < 0) return failure("failed to copy file", from_shown, errno);
  struct stat st {};
  if (::fstat(src.get(), &st) != 0) return failure("failed to copy file", from_shown, errno);
  if (!S_ISREG(st.st_mode)) return failure("failed to copy file", from_shown, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return replace_atomically(to, to_shown, false, [&](int fd) {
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

Error make_directory(const fs::path& real, const fs::path& shown, bool recursive) {
  if (!recursive) {
    if (::mkdir(real.c_str(), 0700) != 0) return failure("failed to create directory", shown, errno);
    return std::nullopt;
  }
  fs::path current;
  for (const auto& part : real) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return failure("failed to create directory", shown, errno);
    std::error_code ec;
    if (!fs::is_directory(current, ec)) return failure("failed to create directory", shown, ENOTDIR);
  }
  return std::nullopt;
}

Error remove(const fs::path& real, const fs::path& shown, bool recursive) {
  std::error_code ec;
  const auto status = fs::symlink_status(real, ec);
  if (!fs::exists(status)) return failure("failed to remove", shown, ENOENT);
  if (recursive && fs::is_directory(status)) {
    fs::remove_all(real, ec);  // does not follow symlinks inside the tree
  } else {
    fs::remove(real, ec);
  }
  if (ec) return failure("failed to remove", shown, ec.value());
  return std::nullopt;
}

Error rename(const fs::path& from, const fs::path& from_shown, const fs::path& to, const fs::path& to_shown) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return failure("failed to rename", from_shown, errno) + " (to " + to_shown.string() + ")";
  }
  return std::nullopt;
}

Error truncate(const fs::path& real, const fs::path& shown, unsigned long long length) {
  Fd fd(::open(real.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) return failure("failed to truncate file", shown, errno);
  if (::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) return failure("failed to truncate file", shown, errno);
  if (::fsync(fd.get()) != 0) return failure("failed to truncate file", shown, errno);
  return std::nullopt;
}

namespace {
long long millis(const struct timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

std::variant<nlohmann::json, std::string> stat(const fs::path& real, const fs::path& shown, bool follow) {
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

std::variant<nlohmann::json, std::string> read_dir(const fs::path& real, const fs::path& shown) {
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

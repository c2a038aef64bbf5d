#include "app_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace shell {

namespace fs = std::filesystem;

AppPaths AppPaths::resolve(const std::string& identifier,
                           const std::function<std::optional<std::string>(const char*)>& getenv) {
  auto var = [&](const char* name) -> std::optional<fs::path> {
    auto v = getenv(name);
    // XDG: a relative or empty value is invalid and must be ignored.
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return fs::path(*v);
  };
  AppPaths p;
  p.home = var("HOME").value_or(fs::path("/"));
  const fs::path data = var("XDG_DATA_HOME").value_or(p.home / ".local/share");
  const fs::path config = var("XDG_CONFIG_HOME").value_or(p.home / ".config");
  const fs::path cache = var("XDG_CACHE_HOME").value_or(p.home / ".cache");
  const fs::path state = var("XDG_STATE_HOME").value_or(p.home / ".local/state");
  p.local_data = data / identifier;
  p.roaming_data = config / identifier;
  p.config = config / identifier;
  p.cache = cache / identifier;
  p.log = p.local_data / "logs";
  p.web_data = cache / identifier / "webkit";
  p.state = state / identifier;
  p.temp = var("TMPDIR").value_or(fs::path("/tmp"));
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  p.executable_dir = ec ? fs::path() : exe.parent_path();
  return p;
}

AppPaths AppPaths::from_environment(const std::string& identifier) {
  return resolve(identifier, [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

bool is_symbolic_link(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

std::string link_not_followed(const fs::path& path) { return path.string() + " is a symbolic link, which is not followed"; }

Result<void> make_private_directory(const fs::path& dir, DirectoryLink link) {
  auto failed = [&](int err) -> Result<void> { return "cannot create the directory " + dir.string() + ": " + std::strerror(err); };
  fs::path current;
  for (const auto& part : dir.lexically_normal()) {
    if (part.empty()) continue;
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return failed(errno);
  }
  // The mode is read and changed on the entry opened once, so a link put in its place in between
  // is never narrowed through.
  const int nofollow = link == DirectoryLink::refuse ? O_NOFOLLOW : 0;
  const int fd = ::open(dir.c_str(), O_PATH | O_CLOEXEC | nofollow);
  if (fd < 0) return failed(errno);
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISLNK(st.st_mode)) {
    ::close(fd);
    return link_not_followed(dir);
  } else if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
  } else if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    // Only a directory of this user's is narrowed; the mode bits of the rest are kept. A path
    // descriptor cannot be changed itself; its /proc entry names exactly the opened directory.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    if (::chmod(opened.c_str(), st.st_mode & 07700) != 0) err = errno;
  }
  ::close(fd);
  if (err != 0) return failed(err);
  return {};
}

}  // namespace shell

/*
 * Gathers facts about the running Linux system and packs those that page_values lists into a
 * script for the page. Host name and locale stay out of that script and are asked for separately.
 */
#include "os_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>

namespace plugins::os_info {

std::string kernel_release() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string machine() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string hostname() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is withheld from the call and stays zero, so even a truncated name is
  // terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::optional<std::string> locale_tag(const char* lc_all, const char* lc_messages, const char* lang) {
  const char* chosen = nullptr;
  for (const char* v : {lc_all, lc_messages, lang}) {
    // An empty variable counts as unset. The first non-empty one decides alone: "C" in `lc_all`
    // gives nullopt even when `lang` is "de_DE.UTF-8".
    if (v && *v) {
      chosen = v;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  std::string value(chosen);
  // "de_DE.UTF-8@euro" -> "de_DE" -> "de-DE"
  value = value.substr(0, value.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" is recognised as "C" as well.
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  for (char& c : value) {
    if (c == '_') c = '-';
  }
  return value;
}

nlohmann::json page_values() {
  return {{"eol", "\n"},         {"os_type", "linux"}, {"platform", "linux"},    {"family", "unix"},
          {"version", kernel_release()}, {"arch", machine()}, {"exe_extension", ""}};
}

std::string init_script() {
  // ASCII-only JSON is a valid script literal whatever the values hold.
  return "Object.defineProperty(window, '__HOST_OS_PLUGIN_INTERNALS__', {value: Object.freeze(" +
         page_values().dump(-1, ' ', true) + "), enumerable: false, configurable: false});\n";
}

}  // namespace plugins::os_info

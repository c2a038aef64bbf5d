// Facts about the operating system that the page may ask for.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace plugins::os_info {

std::string kernel_release();  // uname's release, e.g. "6.1.0-18-amd64"
std::string machine();         // uname's machine, e.g. "x86_64"
std::string hostname();
// The user's language as a BCP 47 tag ("en-US") from LC_ALL, LC_MESSAGES or LANG; nullopt for
// the C/POSIX locale or none set.
std::optional<std::string> locale_tag(const char* lc_all, const char* lc_messages, const char* lang);

// The values the init script puts into every page as __HOST_OS_PLUGIN_INTERNALS__.
nlohmann::json page_values();
std::string init_script();

}  // namespace plugins::os_info

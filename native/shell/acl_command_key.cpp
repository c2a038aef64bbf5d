/*
 * Splits command keys into group and command, and matches labels and URLs against globs.
 */
#include "acl_command_key.h"

namespace shell {

// The results are views into `key`, whose storage must outlive them. "plugin:fs|a|b" gives group
// "fs" and command "a|b".
std::optional<PluginCommand> split_command_key(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (!key.starts_with(prefix)) return std::nullopt;
  key.remove_prefix(prefix.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return PluginCommand{key, {}};
  return PluginCommand{key.substr(0, bar), key.substr(bar + 1)};
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // Retries from the latest star with one more character in its run. For "a*c" on "abcc", the
      // star first takes "b", then "bc", and the match succeeds.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace shell

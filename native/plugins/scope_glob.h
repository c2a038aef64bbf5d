// The glob of the scope patterns, shared by the file service's path scope and the HTTP service's
// URL scope: `*` matches any run of characters up to the separator, `**` any run at all; with
// `question_mark`, `?` matches one character other than the separator. Every other character is
// literal.
#pragma once

#include <string_view>

namespace plugins {

struct GlobRules {
  char separator = '\0';       // what `*` and `?` do not cross; '\0' for none
  bool question_mark = false;  // `?` is a wildcard, not a literal
};

// Paths: "/"-separated components, `?` for one character.
inline constexpr GlobRules kPathGlob{'/', true};

bool scope_glob_match(std::string_view pattern, std::string_view text, GlobRules rules);

}  // namespace plugins

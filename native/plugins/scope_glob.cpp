/*
 * Decides whether a whole text matches a scope pattern by recursion over position pairs, storing
 * each pair's answer so that it is worked out once.
 */
#include "scope_glob.h"

#include <vector>

namespace plugins {

bool scope_glob_match(std::string_view pattern, std::string_view text, GlobRules rules) {
  // Dynamic programming over (pattern position, text position): no exponential backtracking on
  // patterns such as "**/**/**".
  const size_t n = pattern.size(), m = text.size();
  const char stop = rules.separator;
  std::vector<std::vector<char>> memo(n + 1, std::vector<char>(m + 1, -1));
  auto match = [&](auto& self, size_t p, size_t s) -> bool {
    char& cell = memo[p][s];
    if (cell >= 0) return cell;
    bool result;
    if (p == n) {
      result = s == m;
    } else if (pattern.compare(p, 2, "**") == 0) {
      result = false;
      for (size_t k = s; k <= m && !result; ++k) result = self(self, p + 2, k);
    } else if (pattern[p] == '*') {
      result = false;
      for (size_t k = s; k <= m && !result; ++k) {
        result = self(self, p + 1, k);
        if (k < m && stop && text[k] == stop) break;
      }
    } else if (pattern[p] == '?' && rules.question_mark) {
      result = s < m && (!stop || text[s] != stop) && self(self, p + 1, s + 1);
    } else {
      result = s < m && text[s] == pattern[p] && self(self, p + 1, s + 1);
    }
    cell = result;
    return result;
  };
  return match(match, 0, 0);
}

}  // namespace plugins

/*
 * Reads a directory tree into memory as keyed files, in an order that does not depend on the file
 * system. Each directory is listed, sorted and then visited, with a subdirectory's files placed
 * where its name falls among its siblings. The set of open directories is shared by the whole
 * recursion to stop link cycles.
 */
#include "asset_walk.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "tool_files.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;

// Folds ASCII letters only. Folding upwards matters for '_' (0x5F), which sorts after 'B' (0x42):
// "ab" comes before "a_b".
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                   : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    // Length 0 marks a byte that cannot start a character; the second test keeps the reads below
    // inside the string.
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto c1 = static_cast<unsigned char>(len > 1 ? s[i + 1] : 0);
    // The second byte decides these cases: ED 9F BF is U+D7FF and passes, while ED A0 80 would be
    // the surrogate U+D800.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F)) {
      return false;  // overlong forms, surrogates, beyond U+10FFFF
    }
    i += len;
  }
  return true;
}

void walk(const fs::path& dir, const std::string& key_prefix, std::set<fs::path>& open_dirs,
          std::vector<SourceFile>& out) {
  // A directory reached again through a link would loop forever.
  const fs::path canonical = fs::canonical(dir);
  // Only directories on the current path are in the set, so one linked from two places is read
  // under both keys.
  if (!open_dirs.insert(canonical).second) return;

  std::vector<fs::directory_entry> entries{fs::directory_iterator(dir), fs::directory_iterator()};
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return walk_order_less(a.path().filename().string(), b.path().filename().string());
  });
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!valid_utf8(name)) throw std::runtime_error("file name is not UTF-8: " + entry.path().string());
    const std::string key = key_prefix + "/" + name;
    // Recursing here puts "/a/x" before "/a.txt", since "a" sorts before "a.txt"; sorting whole
    // keys would reverse them.
    if (entry.is_directory()) walk(entry.path(), key, open_dirs, out);
    else if (entry.is_regular_file()) out.push_back({key, read_file(entry.path())});
  }
  open_dirs.erase(canonical);
}

}  // namespace

bool walk_order_less(std::string_view a, std::string_view b) {
  const bool folded_less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
      });
  if (folded_less) return true;
  const bool folded_greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
      });
  if (folded_greater) return false;
  // "README" comes before "readme", because 'R' is 0x52 and 'r' 0x72.
  return a < b;  // names equal but for case: a fixed order all the same
}

std::vector<SourceFile> read_front_end(const fs::path& dir) {
  if (!fs::is_directory(dir)) throw std::runtime_error("not a directory: " + dir.string());
  std::vector<SourceFile> files;
  std::set<fs::path> open_dirs;
  walk(dir, "", open_dirs, files);
  return files;
}

}  // namespace assetgen

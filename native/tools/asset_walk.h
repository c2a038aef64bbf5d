// Reads the front-end directory in the table's walk order.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct SourceFile {
  std::string key;    // "/" + the path relative to the directory, components joined by "/"
  std::string bytes;  // the file as written
};

// Orders two names the way the walk visits them: upper-case folded, then byte for byte.
bool walk_order_less(std::string_view a, std::string_view b);

// Every regular file below `dir`, hidden ones included, depth first, each directory's entries in
// walk order. Entries that are neither files nor directories (sockets, pipes) are not files.
// Throws std::runtime_error on an unreadable entry or a name that is not UTF-8.
std::vector<SourceFile> read_front_end(const std::filesystem::path& dir);

}  // namespace assetgen

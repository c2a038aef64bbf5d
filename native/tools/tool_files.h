// File input and output shared by the build-time generators.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace assetgen {

// The whole file as bytes. Throws std::runtime_error when it cannot be opened or read.
std::string read_file(const std::filesystem::path& path);

// Writes `bytes` beside `path` and renames the result over it, so a failed run never leaves half
// a file behind. Throws std::runtime_error (or std::filesystem::filesystem_error) on failure.
void write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace assetgen

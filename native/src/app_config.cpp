#include "app_config.h"

#include <charconv>

namespace moxel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// One of the three numbers: digits only, "0" or no leading zero, within 64 bits.
std::optional<std::uint64_t> version_number(std::string_view text) {
  if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The dot-separated identifiers of the pre-release or build part; nothing when one is malformed.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool numeric_without_leading_zero) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view id = text.substr(0, dot);
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      if (!is_identifier_char(c)) return std::nullopt;
    }
    if (numeric_without_leading_zero && id.size() > 1 && id[0] == '0' && all_digits(id)) return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

// Cuts the part after the first `separator` off `text` and reads it into `into`; false when that
// part is not a run of identifiers. Without the separator, nothing changes.
bool take_identifiers(std::string_view& text, char separator, bool numeric_without_leading_zero,
                      std::vector<std::string>& into) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return true;
  auto ids = identifiers(text.substr(at + 1), numeric_without_leading_zero);
  if (!ids) return false;
  into = std::move(*ids);
  text = text.substr(0, at);
  return true;
}

}  // namespace

std::optional<SemanticVersion> parse_version(std::string_view text) {
  SemanticVersion v;
  // The build part starts at the first "+"; the pre-release part at the first "-" before it
  // (a "-" later on belongs to an identifier).
  if (!take_identifiers(text, '+', false, v.build)) return std::nullopt;
  if (!take_identifiers(text, '-', true, v.pre_release)) return std::nullopt;
  std::uint64_t* const parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;  // exactly two dots
    const auto number = version_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

shell::Result<shell::AppInfo> app_info(std::string_view version) {
  if (!parse_version(version)) {
    return "the package version \"" + std::string(version) + "\" is not a semantic version";
  }
  return shell::AppInfo{kProductName, std::string(version), kIdentifier, kHostVersion};
}

shell::ShellIdentity shell_identity() {
  return shell::ShellIdentity{kScheme, kMessageHandler, kShellLogTarget, kAssetLogTarget};
}

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = kProductName;
  w.width = 1242;
  w.height = 692;
  w.x = 68;
  w.y = 0;
  return w;
}

shell::WindowIcon default_window_icon() {
  // A rounded orange tile with a white "M" stroke pattern, drawn pixel by pixel.
  constexpr int size = 16;
  static constexpr const char* rows[size] = {
      "................", ".oooooooooooooo.", "oooooooooooooooo", "oooooooooooooooo",
      "ooowwooooooowwoo", "ooowwwoooooowwwo", "ooowwwwoooowwwwo", "ooowwowwoowwowwo",
      "ooowwoowwwwoowwo", "ooowwooowwooowwo", "ooowwoooooooowwo", "ooowwoooooooowwo",
      "oooooooooooooooo", "oooooooooooooooo", ".oooooooooooooo.", "................",
  };
  shell::WindowIcon icon;
  icon.width = icon.height = size;
  icon.rgba.reserve(size * size * 4);
  for (const char* row : rows) {
    for (int x = 0; x < size; ++x) {
      switch (row[x]) {
        case 'o': icon.rgba.insert(icon.rgba.end(), {0xe8, 0x6a, 0x1c, 0xff}); break;
        case 'w': icon.rgba.insert(icon.rgba.end(), {0xff, 0xff, 0xff, 0xff}); break;
        default: icon.rgba.insert(icon.rgba.end(), {0, 0, 0, 0}); break;
      }
    }
  }
  return icon;
}

}  // namespace moxel

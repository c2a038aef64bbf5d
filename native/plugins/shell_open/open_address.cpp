/*
 * Screens an address by its scheme first and its bytes second, returning the text of the first
 * check that fails.
 */
#include "open_address.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace plugins {

std::optional<std::string> open_refusal(std::string_view address) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http://", "https://", "mailto:", "tel:"};
  const auto starts_with = [&](std::string_view scheme) {
    // Strictly longer, so a bare "tel:" is refused and `std::equal` cannot read past the end of
    // the address.
    return address.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), address.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  };
  if (std::none_of(kSchemes.begin(), kSchemes.end(), starts_with))
    return std::string("only http, https, mailto and tel addresses can be opened");
  // The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being refused.
  // NUL counts as a control character.
  const bool has_control = std::any_of(address.begin(), address.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (has_control) return std::string("the address contains control characters");
  return std::nullopt;
}

}  // namespace plugins

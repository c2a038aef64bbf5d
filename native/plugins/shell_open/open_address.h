// Which addresses the shell-open service hands to the desktop: web, mail and telephone links only,
// never files or programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plugins {

// The refusal text for an address that may not be opened; nullopt when it may.
std::optional<std::string> open_refusal(std::string_view address);

}  // namespace plugins

// Glob matching for scope patterns over "/"-separated paths: "*" and "?" stay within one
// component, "**" crosses components; every other character is literal.
#pragma once

#include <string_view>

namespace plugins {

bool glob_match(std::string_view pattern, std::string_view path);

}  // namespace plugins

// A content-security hash source and the directive it belongs to.
#pragma once

#include <string_view>

namespace shell {

struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string_view source;  // "'sha256-...'", quotes included
};

}  // namespace shell

// Which URLs a call may reach: the `url` patterns of its command scope and the global scope.
//
// A pattern reads scheme://host[:port][/path]. `*` matches any run of characters within the host
// or the port and, in the path, within one segment; `**` also crosses "/". A pattern without a
// port admits only the scheme's default port; one without a path admits every path. Scheme and
// host compare without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "curl_handles.h"
#include "invocation.h"

namespace plugins::http {

// The parts of a parsed URL that patterns look at.
struct UrlTarget {
  std::string text;    // the URL as curl will request it
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 in brackets; empty for file: URLs
  std::string port;    // explicit or the scheme's default; empty when neither exists
  bool default_port = true;
  std::string path;
};

// Whether `text` holds a control character (below U+0020, or DEL). curl refuses them in a URL,
// but a NUL would first cut the URL short.
bool has_control_character(std::string_view text);

// Parses an absolute URL with curl's own parser, so the checked URL is the requested one; null for
// a URL that is not one, or that holds a control character.
CurlUrl parse_url(const std::string& url);
std::optional<UrlTarget> describe_url(CURLU* url);

bool pattern_matches(std::string_view pattern, const UrlTarget& target);

// Admitted when some allow entry matches and no deny entry does; no allow entry admits nothing.
bool url_admitted(const shell::ResolvedAccess* access, const UrlTarget& target);

std::string scope_refusal(const std::string& url);

}  // namespace plugins::http

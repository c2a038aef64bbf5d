/*
 * Decides whether a call may reach a URL by parsing it with curl and comparing its parts with the
 * entries of the caller's scopes. A URL goes through parse_url and describe_url, and url_admitted
 * then tests the resulting target against the allow and deny lists. The functions share no state;
 * they work on their arguments alone.
 */
#include "url_scope.h"

#include <algorithm>
#include <vector>

#include "scope_glob.h"

namespace plugins::http {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). Bytes outside A-Z stay as they are, so
    // the result does not depend on the process locale.
    return (c >= 'A' && c <= 'Z') ? char(c | 0x20) : char(c);
  });
  return out;
}

// The URL rules of the scope glob: `*` crosses nothing but `stop` (no stop: everything), `?` is literal.
bool glob(std::string_view pattern, std::string_view text, char stop) {
  return scope_glob_match(pattern, text, GlobRules{stop, false});
}

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  // curl allocated the string; taking ownership before the copy frees it even when the copy
  // throws.
  CurlString owned(raw);
  return std::string(owned.get());
}

// An entry is either the pattern itself or an object with a string `url`. Any other shape gives
// null, which any_matches counts as no match.
const std::string* url_of(const shell::json& entry) {
  if (entry.is_string()) return &entry.get_ref<const std::string&>();
  if (entry.is_object()) {
    auto it = entry.find("url");
    if (it != entry.end() && it->is_string()) return &it->get_ref<const std::string&>();
  }
  return nullptr;
}

bool any_matches(const std::vector<shell::json>& entries, const UrlTarget& target) {
  return std::any_of(entries.begin(), entries.end(), [&](const shell::json& entry) {
    const std::string* pattern = url_of(entry);
    return pattern && pattern_matches(*pattern, target);
  });
}

}  // namespace

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

CurlUrl parse_url(const std::string& url) {
  if (has_control_character(url)) return nullptr;
  CurlUrl handle(curl_url());
  if (!handle) return nullptr;
  // The flag lets schemes that libcurl does not support parse too, leaving the decision to the
  // patterns. No scheme is guessed: "example.com/x" fails here.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
  return handle;
}

std::optional<UrlTarget> describe_url(CURLU* url) {
  UrlTarget target;
  auto text = get_part(url, CURLUPART_URL);
  auto scheme = get_part(url, CURLUPART_SCHEME);
  if (!text || !scheme) return std::nullopt;
  target.text = *text;
  target.scheme = lower(*scheme);
  target.host = lower(get_part(url, CURLUPART_HOST).value_or(""));
  target.port = get_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
  target.default_port = !get_part(url, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).has_value();
  target.path = get_part(url, CURLUPART_PATH).value_or("/");
  return target;
}

bool pattern_matches(std::string_view pattern, const UrlTarget& target) {
  const auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string scheme = lower(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::optional<std::string_view> path;
  if (slash != std::string_view::npos) path = rest.substr(slash);

  std::string_view host = authority;
  std::optional<std::string_view> port;
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon before the closing bracket belongs to an IPv6 address: "[::1]" is all host, while
  // "[::1]:8080" splits into "[::1]" and "8080".
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }

  if (!glob(scheme, target.scheme, 0)) return false;
  if (!glob(lower(host), target.host, 0)) return false;
  if (port ? !glob(*port, target.port, 0) : !target.default_port) return false;
  return !path || glob(*path, target.path, '/');
}

bool url_admitted(const shell::ResolvedAccess* access, const UrlTarget& target) {
  if (!access) return false;
  const bool allowed = any_matches(access->command.allow, target) || any_matches(access->global.allow, target);
  // Both deny lists are consulted whichever list allowed the target, so a global deny overrides a
  // command's allow.
  const bool denied = any_matches(access->command.deny, target) || any_matches(access->global.deny, target);
  return allowed && !denied;
}

std::string scope_refusal(const std::string& url) { return "url not allowed on the configured scope: " + url; }

}  // namespace plugins::http

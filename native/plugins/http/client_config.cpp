/*
 * Reads the JSON config of a fetch call into a RequestSpec, stopping at the first member that does
 * not fit. ConfigReader fetches single members and words type errors uniformly with the argument
 * and command names; read_headers and read_proxy build on it for the nested parts.
 * read_client_config runs them in order, and the spec is returned only when every step succeeded,
 * so a partly filled one never reaches the caller.
 */
#include "client_config.h"

#include <limits>

#include "arguments.h"
#include "base64_decode.h"

namespace plugins::http {

namespace {

constexpr std::string_view kArg = "clientConfig";

bool is_tchar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds "A" to "Z" onto "a" to "z", and no other character lands in that range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool has_line_break_or_nul(std::string_view text) {
  // The length 3 is needed: built from the literal alone, the view would end before the NUL and
  // not search for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Reads one member of the config object into `out`; the rejection text when it cannot.
class ConfigReader {
 public:
  ConfigReader(const shell::Invocation& inv, const shell::json& config) : inv_(inv), config_(config) {}

  std::string fail(std::string cause) const { return shell::invalid_args(kArg, inv_.command, cause); }

  // Present and not null.
  const shell::json* optional(const char* key) const {
    auto it = config_.find(key);
    if (it == config_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  // For a required member: null is reported as a wrong type, not as a missing field, unlike in
  // optional().
  shell::Result<void> string(const char* key, std::string& out) const {
    auto it = config_.find(key);
    if (it == config_.end()) return fail(std::string("missing field `") + key + "`");
    if (!it->is_string()) return fail(shell::wrong_type_cause(*it, "a string"));
    out = it->get<std::string>();
    return {};
  }

  // An absent or null member leaves `out` as it was and counts as success.
  shell::Result<void> non_negative(const char* key, std::optional<long>& out) const {
    const shell::json* v = optional(key);
    if (!v) return {};
    // A JSON integer may be held as signed or unsigned, so both forms are accepted. A number held
    // as floating point, such as 5.0, is refused.
    if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<long long>() >= 0))
      return fail(shell::wrong_type_cause(*v, "u32"));
    auto n = v->get<unsigned long long>();
    // The largest value accepted is 4294967295.
    if (n > std::numeric_limits<std::uint32_t>::max()) return fail(shell::wrong_type_cause(*v, "u32"));
    out = long(n);
    return {};
  }

 private:
  const shell::Invocation& inv_;
  const shell::json& config_;
};

shell::Result<void> read_headers(const ConfigReader& reader, const shell::json* list, std::vector<Header>& out) {
  if (!list) return {};
  if (!list->is_array()) return reader.fail(shell::wrong_type_cause(*list, "a sequence"));
  for (const auto& pair : *list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return reader.fail("each header must be a [name, value] pair of strings");
    Header h{pair[0].get<std::string>(), pair[1].get<std::string>()};
    if (!is_token(h.name)) return "invalid header name: \"" + h.name + "\"";
    // A line break inside a value would end the header early and make the remainder a line of its
    // own.
    if (has_line_break_or_nul(h.value))
      return "invalid value for header " + h.name + ": CR, LF and NUL are not allowed";
    out.push_back(std::move(h));
  }
  return {};
}

shell::Result<void> read_proxy(const ConfigReader& reader, const shell::json* proxy, ProxyConfig& out) {
  if (!proxy) return {};
  if (!proxy->is_object()) return reader.fail(shell::wrong_type_cause(*proxy, "struct Proxy"));
  // Fills one slot. An absent or null entry leaves it empty, which for_scheme later treats as not
  // configured.
  auto pick = [&](const char* key, std::optional<std::string>& slot) -> shell::Result<void> {
    auto it = proxy->find(key);
    if (it == proxy->end() || it->is_null()) return {};
    const shell::json& entry = *it;
    // Either {"url": "..."} or the URL text itself.
    const shell::json* url = entry.is_object() && entry.contains("url") ? &entry["url"] : &entry;
    if (!url->is_string()) return reader.fail(std::string("proxy `") + key + "`: " +
                                              shell::wrong_type_cause(*url, "a string"));
    const auto& text = url->get_ref<const std::string&>();
    if (text.empty() || has_line_break_or_nul(text)) return std::string("invalid proxy URL for `") + key + "`";
    slot = text;
    return {};
  };
  if (auto e = pick("all", out.all); !e.ok()) return e;
  if (auto e = pick("http", out.http); !e.ok()) return e;
  return pick("https", out.https);
}

}  // namespace

// With only `all` and `https` set, "http" yields `all`. The result may be an empty optional,
// meaning no proxy was given for the scheme. Schemes are compared exactly, so they must be in
// lower case, and the reference lives only as long as this ProxyConfig.
const std::optional<std::string>& ProxyConfig::for_scheme(const std::string& scheme) const {
  if (scheme == "https" && https) return https;
  if (scheme == "http" && http) return http;
  return all;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_tchar(c)) return false;
  return true;
}

// Folds ASCII letters only, independent of the locale; other bytes must be equal as they are.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x |= 0x20;
    if (y >= 'A' && y <= 'Z') y |= 0x20;
    if (x != y) return false;
  }
  return true;
}

shell::Result<RequestSpec> read_client_config(const shell::Invocation& inv) {
  auto member = shell::read_member(inv, kArg);
  if (!member.ok()) return std::move(member).error();
  const shell::json& config = *member.value();
  if (!config.is_object())
    return shell::invalid_args(kArg, inv.command, shell::wrong_type_cause(config, "struct ClientConfig"));

  ConfigReader reader(inv, config);
  RequestSpec spec;
  if (auto e = reader.string("method", spec.method); !e.ok()) return std::move(e).error();
  // Refuses the empty method and one holding a space or line break.
  if (!is_token(spec.method)) return "invalid HTTP method: \"" + spec.method + "\"";
  if (auto e = reader.string("url", spec.url); !e.ok()) return std::move(e).error();
  if (auto e = read_headers(reader, reader.optional("headers"), spec.headers); !e.ok()) return std::move(e).error();

  if (const shell::json* data = reader.optional("data")) {
    // The body comes either as an attachment of the payload, moved out without decoding, or as
    // base64 text. The attachment is tried first; a value that is neither is refused.
    if (auto attached = inv.payload.take_attachment(*data)) spec.body = std::move(*attached);
    else if (!data->is_string()) return reader.fail("`data`: " + shell::wrong_type_cause(*data, "base64 text"));
    else if (auto bytes = decode_base64(data->get_ref<const std::string&>())) spec.body = std::move(*bytes);
    else return reader.fail("`data` is not valid base64");
  }
  // Tests whether a body is present, not its size, so an empty one is refused too. "head" in any
  // letter case counts.
  if (spec.body && equals_ignore_case(spec.method, "HEAD")) return std::string("a HEAD request cannot have a body");

  // Read into a local first, so that an absent member keeps the default of 20, while an explicit 0
  // replaces it.
  std::optional<long> redirects;
  if (auto e = reader.non_negative("maxRedirections", redirects); !e.ok()) return std::move(e).error();
  if (redirects) spec.max_redirections = *redirects;
  if (auto e = reader.non_negative("connectTimeout", spec.connect_timeout_ms); !e.ok()) return std::move(e).error();
  if (auto e = read_proxy(reader, reader.optional("proxy"), spec.proxy); !e.ok()) return std::move(e).error();
  return spec;
}

}  // namespace plugins::http

#include "transfer.h"

#include <algorithm>
#include <optional>

#include "url_scope.h"

namespace plugins::http {

namespace {

// What one response brings in: the header callback restarts it at every status line, so after
// 1xx responses and proxy replies only the final response's headers remain.
struct Collector {
  std::string status_text;
  std::vector<Header> headers;
  bool in_headers = false;
  shell::Bytes body;
  const std::atomic<bool>* cancelled = nullptr;
};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& c = *static_cast<Collector*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    c.headers.clear();
    c.in_headers = true;
    // "HTTP/1.1 200 OK": the reason phrase is whatever follows the code (HTTP/2 has none).
    const auto code_start = line.find(' ');
    const auto reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
    c.status_text = reason_start == std::string_view::npos ? "" : std::string(trim(line.substr(reason_start + 1)));
    return length;
  }
  if (line.empty()) {
    c.in_headers = false;  // what follows the body (trailers) is not part of the header list
    return length;
  }
  if (!c.in_headers) return length;
  if (line.front() == ' ' || line.front() == '\t') {  // obsolete line folding
    if (!c.headers.empty()) c.headers.back().value.append(" ").append(trim(line));
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  c.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& c = *static_cast<Collector*>(user);
  const size_t length = size * count;
  c.body.insert(c.body.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& c = *static_cast<Collector*>(user);
  return c.cancelled->load() ? 1 : 0;
}

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  auto it = std::find_if(headers.begin(), headers.end(),
                         [&](const Header& h) { return equals_ignore_case(h.name, name); });
  return it == headers.end() ? nullptr : &*it;
}

void drop_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& h) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equals_ignore_case(h.name, n); });
  });
}

// The request of one hop; redirects change its URL, and may change its method, body and headers.
struct Hop {
  CurlUrl url;
  UrlTarget target;
  std::string method;
  const shell::Bytes* body;  // the request's own bytes, or null; redirects only ever drop it
  std::vector<Header> headers;
};

std::optional<std::string> accept_encoding(const std::vector<Header>& headers) {
  std::string joined;
  for (const auto& h : headers) {
    if (!equals_ignore_case(h.name, "Accept-Encoding") || h.value.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += h.value;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

// The header list exactly as given, plus removals of the headers curl would otherwise add.
std::optional<CurlSlist> header_list(const Hop& hop, bool curl_sends_accept_encoding) {
  CurlSlist list;
  for (const auto& h : hop.headers) {
    // curl frames the body itself; a second, possibly different, length would corrupt the request.
    if (equals_ignore_case(h.name, "Content-Length")) continue;
    // With decoding on, curl writes this header from CURLOPT_ACCEPT_ENCODING; sending both would repeat it.
    if (curl_sends_accept_encoding && equals_ignore_case(h.name, "Accept-Encoding")) continue;
    // "Name;" is curl's form for a header with an empty value ("Name:" would remove it).
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    if (!slist_append(list, line)) return std::nullopt;
  }
  for (std::string_view name : {"Accept", "Expect", "Content-Type"}) {
    if (find_header(hop.headers, name)) continue;
    if (!slist_append(list, std::string(name) + ":")) return std::nullopt;
  }
  return list;
}

void set_method(CURL* easy, const Hop& hop) {
  static const char kEmpty[] = "";
  const bool head = equals_ignore_case(hop.method, "HEAD");
  if (head) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (hop.method != "HEAD") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    return;
  }
  if (hop.body || hop.method == "POST") {
    const shell::Bytes* body = hop.body;
    const char* data = body && !body->empty() ? reinterpret_cast<const char*>(body->data()) : kEmpty;
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? body->size() : 0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
    if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    return;
  }
  if (hop.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

std::string failure_text(CURLcode code, const char* detail_buffer) {
  const std::string detail = detail_buffer[0] ? detail_buffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_PARTIAL_FILE: return "the response body was cut short: " + detail;
    case CURLE_BAD_CONTENT_ENCODING: return "the response body could not be decoded: " + detail;
    case CURLE_OPERATION_TIMEDOUT: return "connection timed out: " + detail;
    default: return "error sending request: " + detail;
  }
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Moves `hop` to the redirect target the way curl does: 303 turns every method but HEAD into a
// bodiless GET, 301 and 302 do so for POST. A new origin gets no credentials meant for the old one.
void redirect(Hop& hop, long status, CurlUrl url, UrlTarget target) {
  const bool to_get = (status == 303 && !equals_ignore_case(hop.method, "HEAD")) ||
                      ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.method = "GET";
    if (hop.body) {
      hop.body = nullptr;
      drop_headers(hop.headers, {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"});
    }
  }
  const bool same_origin = target.scheme == hop.target.scheme && target.host == hop.target.host &&
                           target.port == hop.target.port;
  if (!same_origin) drop_headers(hop.headers, {"Authorization", "Cookie", "Host"});
  hop.url = std::move(url);
  hop.target = std::move(target);
}

}  // namespace

TransferResult run_transfer(const RequestSpec& spec, CurlUrl url,
                            std::shared_ptr<const shell::ResolvedAccess> access,
                            const std::atomic<bool>& cancelled) {
  auto target = describe_url(url.get());
  if (!target) return "invalid URL: " + spec.url;
  Hop hop{std::move(url), std::move(*target), spec.method, spec.body ? &*spec.body : nullptr, spec.headers};

  // Everything the handle points at is declared before it, so it outlives the handle.
  char detail[CURL_ERROR_SIZE] = {};
  Collector collected;
  CurlSlist headers;
  CurlEasy easy(curl_easy_init());
  if (!easy) return std::string("error sending request: could not create a transfer");
  CURL* h = easy.get();

  for (long followed = 0;; ) {
    if (cancelled.load()) return std::string("request cancelled");
    curl_easy_reset(h);  // drops the previous hop's options, keeps the connection cache
    const auto encoding = accept_encoding(hop.headers);
    auto list = header_list(hop, encoding.has_value());
    if (!list) return std::string("error sending request: out of memory");
    headers = std::move(*list);
    collected = Collector{};
    collected.cancelled = &cancelled;
    detail[0] = '\0';
    curl_easy_setopt(h, CURLOPT_CURLU, hop.url.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is scope-checked below
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &collected);
    if (encoding) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, encoding->c_str());
    if (spec.connect_timeout_ms) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, *spec.connect_timeout_ms);
    // Without a proxy here, curl's own proxy environment variables apply.
    if (const auto& proxy = spec.proxy.for_scheme(hop.target.scheme)) {
      curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
      curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // a chosen proxy serves every host, whatever NO_PROXY says
    }
    set_method(h, hop);

    const CURLcode code = curl_easy_perform(h);
    if (cancelled.load()) return std::string("request cancelled");
    if (code != CURLE_OK) return failure_text(code, detail);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (is_followed_redirect(status) && location && spec.max_redirections > 0) {
      if (followed >= spec.max_redirections)
        return "too many redirects (more than " + std::to_string(spec.max_redirections) + ")";
      const std::string next_text = location;
      CurlUrl next = parse_url(next_text);
      auto next_target = next ? describe_url(next.get()) : std::nullopt;
      if (!next_target) return "invalid redirect URL: " + next_text;
      if (!url_admitted(access.get(), *next_target)) return scope_refusal(next_text);
      if (next_target->scheme != "http" && next_target->scheme != "https")
        return "redirect to a URL that is not http or https refused: " + next_text;
      curl_easy_setopt(h, CURLOPT_CURLU, nullptr);  // the handle must not point at the old URL
      redirect(hop, status, std::move(next), std::move(*next_target));
      ++followed;
      continue;
    }

    Response response;
    response.status = status;
    response.status_text = std::move(collected.status_text);
    response.headers = std::move(collected.headers);
    response.body = std::move(collected.body);
    char* effective = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective ? effective : hop.target.text;
    return response;
  }
}

}  // namespace plugins::http

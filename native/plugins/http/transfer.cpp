#include "transfer.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>

#include "caught_failure.h"
#include "held_bytes_limit.h"

namespace plugins::http {

namespace {

using Collector = Transfer::Collector;
using Hop = Transfer::Hop;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

void read_header_line(Collector& c, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    c.headers.clear();
    c.in_headers = true;
    c.head_ended = false;
    // "HTTP/1.1 200 OK": the reason phrase is whatever follows the code (HTTP/2 has none).
    const auto code_start = line.find(' ');
    const auto reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
    c.status_text = reason_start == std::string_view::npos ? "" : std::string(trim(line.substr(reason_start + 1)));
    return;
  }
  if (line.empty()) {
    c.in_headers = false;  // what follows the body (trailers) is not part of the header list
    c.head_ended = true;
    return;
  }
  if (!c.in_headers) return;
  if (line.front() == ' ' || line.front() == '\t') {  // obsolete line folding
    if (!c.headers.empty()) c.headers.back().value.append(" ").append(trim(line));
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  c.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
}

// Inside a callback's catch block: keeps the text of what it caught for the engine's log, without
// allocating (the callback runs out of memory more often than not).
void keep_caught(Collector& c) noexcept {
  std::snprintf(c.caught, sizeof c.caught, "%s", shell::caught_text());
}

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto& c = *static_cast<Collector*>(user);
  const size_t length = size * count;
  try {
    read_header_line(c, std::string_view(data, length));
  } catch (...) {  // only allocations throw here; an exception must not unwind through curl
    keep_caught(c);
    c.stop = Transfer::Stop::header_memory;
    return 0;  // any count but `length` stops the transfer
  }
  return length;
}

// The body is kept only up to the limit, and its storage is sized once from Content-Length when
// one is given (capped at the limit), so that growing it does not need twice its size.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto& c = *static_cast<Collector*>(user);
  const size_t length = size * count;
  if (length > c.body_limit - c.body.size()) {  // body.size() never passes the limit
    c.stop = Transfer::Stop::body_limit;
    return 0;
  }
  try {
    if (!c.sized) {
      c.sized = true;
      curl_off_t announced = -1;
      if (curl_easy_getinfo(c.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0)
        c.body.reserve(std::size_t(std::min<std::uint64_t>(std::uint64_t(announced), c.body_limit)));
    }
    c.body.insert(c.body.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + length);
  } catch (...) {  // std::bad_alloc, also for a length_error-sized request
    keep_caught(c);
    c.stop = Transfer::Stop::body_memory;
    return 0;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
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

std::string header_too_large_text() {
  return "the response has a header too large to read: a header line is longer than " +
         std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KB";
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

std::string body_limit_text(std::uint64_t limit) {
  return "the response body is larger than " + shell::megabytes_text(limit) + " MB; the transfer was stopped";
}

Transfer::Transfer(RequestSpec spec, CurlUrl url, UrlTarget target, std::shared_ptr<const shell::ResolvedAccess> access,
                   std::uint64_t body_limit, std::shared_ptr<const std::atomic<bool>> cancelled)
    : spec_(std::move(spec)),
      access_(std::move(access)),
      cancelled_(std::move(cancelled)),
      hop_{std::move(url), std::move(target), spec_.method, spec_.body ? &*spec_.body : nullptr, spec_.headers} {
  collected_.body_limit = body_limit;
}

shell::Result<void> Transfer::start() {
  easy_.reset(curl_easy_init());
  if (!easy_) return std::string("error sending request: could not create a transfer");
  return prepare_hop();
}

shell::Result<void> Transfer::prepare_hop() {
  CURL* h = easy_.get();
  curl_easy_reset(h);  // drops the previous hop's options; connections stay with the engine
  encoding_ = accept_encoding(hop_.headers);
  auto list = header_list(hop_, encoding_.has_value());
  if (!list) return std::string("error sending request: out of memory");
  headers_ = std::move(*list);
  const std::uint64_t limit = collected_.body_limit;
  collected_ = Collector{};
  collected_.body_limit = limit;
  collected_.easy = h;
  collected_.cancelled = cancelled_.get();
  detail_[0] = '\0';
  curl_easy_setopt(h, CURLOPT_CURLU, hop_.url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is scope-checked in finish_hop
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail_);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &collected_);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &collected_);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &collected_);
  if (encoding_) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, encoding_->c_str());
  if (spec_.connect_timeout_ms) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, *spec_.connect_timeout_ms);
  // Without a proxy here, curl's own proxy environment variables apply.
  if (const auto& proxy = spec_.proxy.for_scheme(hop_.target.scheme)) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");  // a chosen proxy serves every host, whatever NO_PROXY says
  }
  set_method(h, hop_);
  return {};
}

std::optional<TransferResult> Transfer::hop_ended(CURLcode code) {
  try {
    return finish_hop(code);
  } catch (const std::bad_alloc&) {
    return TransferResult(std::string("out of memory while reading the response"));
  }
}

std::optional<TransferResult> Transfer::finish_hop(CURLcode code) {
  if (cancelled_->load()) return std::string("request cancelled");
  switch (collected_.stop) {
    case Stop::body_limit: return body_limit_text(collected_.body_limit);
    case Stop::body_memory: return std::string("the response is too large to hold in memory");
    case Stop::header_memory: return std::string("out of memory while reading the response headers");
    case Stop::none: break;
  }
  // curl refuses a header line past its limit as if memory had run out (later versions give it a
  // code of its own); while the head is still coming, that is what it is.
  bool too_large = code == CURLE_OUT_OF_MEMORY;
#if LIBCURL_VERSION_NUM >= 0x080600
  too_large = too_large || code == CURLE_TOO_LARGE;
#endif
  if (too_large && !collected_.head_ended) return header_too_large_text();
  if (code != CURLE_OK) return failure_text(code, detail_);

  CURL* h = easy_.get();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* location = nullptr;
  curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
  if (is_followed_redirect(status) && location && spec_.max_redirections > 0) {
    if (followed_ >= spec_.max_redirections)
      return "too many redirects (more than " + std::to_string(spec_.max_redirections) + ")";
    const std::string next_text = location;
    CurlUrl next = parse_url(next_text);
    auto next_target = next ? describe_url(next.get()) : std::nullopt;
    if (!next_target) return "invalid redirect URL: " + next_text;
    if (!url_admitted(access_.get(), *next_target)) return scope_refusal(next_text);
    if (next_target->scheme != "http" && next_target->scheme != "https")
      return "redirect to a URL that is not http or https refused: " + next_text;
    curl_easy_setopt(h, CURLOPT_CURLU, nullptr);  // the handle must not point at the old URL
    redirect(hop_, status, std::move(next), std::move(*next_target));
    ++followed_;
    if (auto prepared = prepare_hop(); !prepared.ok()) return std::move(prepared).error();
    return std::nullopt;
  }

  Response response;
  response.status = status;
  response.status_text = std::move(collected_.status_text);
  response.headers = std::move(collected_.headers);
  response.body = std::move(collected_.body);  // moved, never copied: it may be as large as the limit
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  response.url = effective ? effective : hop_.target.text;
  return response;
}

}  // namespace plugins::http

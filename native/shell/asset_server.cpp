/*
 * Turns a request path into an asset, its content type and, for HTML, its policy. The path is
 * first decoded into plain text, then mapped to a table key, and a fixed chain of fallbacks is
 * tried until one key yields a body. Content type and page hashes follow the key that answered,
 * not the one requested. No state is kept here between requests.
 */
#include "asset_server.h"

#include <array>
#include <exception>
#include <utility>

namespace shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes the byte; a "%" without two hex digits stays as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text, so a cut-off "%4" at the end is copied as
    // written. Decoded output is not scanned again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Bytes that are no valid UTF-8 become U+FFFD, so a key is always valid text.
std::string repair_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t len = 0;
    // The narrowed ranges below shut out overlong forms (E0 80), surrogates (ED A0) and values
    // above U+10FFFF (F4 90). Lead bytes such as C0 or F5 match no branch and leave len at 0.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    std::size_t valid = len ? 1 : 0;
    while (valid > 0 && valid < len && i + valid < n) {
      const unsigned char b = s[i + valid];
      const bool ok = valid == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      ++valid;
    }
    if (len && valid == len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only the bytes that fitted are skipped, so the one that broke the sequence is read again
      // as a possible start: E2 82 41 gives one U+FFFD and then "A".
      i += valid ? valid : 1;  // one replacement per broken sequence
    }
  }
  return out;
}

// Only `text` is folded to lower case, so `suffix` must be given in lower case already.
bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string decode_request_path(std::string_view request_path) {
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the path.
  // The trailing slash also goes first, while the leading one is removed after decoding:
  // "/docs/?q=1" becomes "docs", and "/" becomes empty and then "index.html".
  request_path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = repair_utf8(percent_decode(request_path));
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  return path;
}

std::string asset_key_of(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // When no separator is left, end is the path's size and start moves one past it, which ends the
  // loop. "a//./b" gives "/a/b"; a ".." component is kept as ordinary text, since keys are
  // compared with the table and not resolved as file paths.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    // Empty and "." components name nothing; no key holds them.
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".png", "image/png"},        {".svg", "image/svg+xml"},
      {".json", "application/json"}, {".txt", "text/plain"},       {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},        {".ico", "image/x-icon"},
      {".webp", "image/webp"},       {".woff", "font/woff"},       {".woff2", "font/woff2"},
      {".map", "application/json"},
  }};
  // Each suffix includes its dot, so ".js" does not match "x.mjs" or "x.json" and the order of the
  // table does not matter.
  for (const auto& [suffix, type] : kTypes) {
    if (ends_with_ci(key, suffix)) return std::string(type);
  }
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path,
                                                   RandomSource& random, Logger& logger,
                                                   std::string_view log_target, std::string_view stored_policy) {
  const std::string path = decode_request_path(request_path);

  ServedAsset served;
  std::optional<Bytes> body;
  // For "about" the keys tried are "/about", "/about.html", "/about/index.html" and "/index.html".
  // Each message names the fallback that comes next, so the last entry has none.
  const std::array<std::pair<std::string, std::string>, 4> candidates{{
      {asset_key_of(path), "Asset `" + path + "` not found; fallback to " + path + ".html"},
      {asset_key_of(path + ".html"), "Asset `" + path + "` not found; fallback to " + path + "/index.html"},
      {asset_key_of(path + "/index.html"), "Asset `" + path + "` not found; fallback to index.html"},
      {"/index.html", ""},
  }};
  for (const auto& [key, miss_message] : candidates) {
    // A stored stream that fails to decode also gives nullopt, so it falls through to the next
    // candidate just like an absent key.
    body = assets.get(key);
    if (body) {
      served.key = key;
      break;
    }
    if (!miss_message.empty()) logger.debug(log_target, miss_message);
  }
  if (!body) return "asset not found: " + path;

  // The type comes from the key that answered: a missing "logo.png" that falls back to the start
  // page is sent as text/html, with that page's policy.
  served.content_type = content_type_for(served.key);
  // Pages go by their content type, so a page never leaves without its policy whatever its letter case.
  if (served.content_type == "text/html") {
    const std::vector<CspHash> hashes = assets.page_hashes(served.key);
    try {
      PreparedPage page = apply_page_policy(
          std::string_view(reinterpret_cast<const char*>(body->data()), body->size()), stored_policy, hashes, random);
      // The body is taken from the prepared page, not from the decompressed bytes, so that text
      // and policy come from the same apply_page_policy call.
      served.body.assign(page.text.begin(), page.text.end());
      served.content_security_policy = std::move(page.policy);
    } catch (const std::exception& e) {
      // Without a nonce the page cannot be served under its policy.
      return std::string("could not prepare ") + served.key + ": " + e.what();
    }
  } else {
    served.body = std::move(*body);
  }
  return served;
}

}  // namespace shell

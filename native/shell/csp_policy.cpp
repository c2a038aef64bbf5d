#include "csp_policy.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace shell {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (true) {
    const std::size_t end = policy.find(';');
    std::vector<std::string> words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      Directive d{std::move(words.front()), {std::make_move_iterator(words.begin() + 1),
                                             std::make_move_iterator(words.end())}};
      auto same = std::find_if(directives.begin(), directives.end(),
                               [&](const Directive& x) { return x.name == d.name; });
      if (same != directives.end()) *same = std::move(d);  // a repeated name replaces the earlier one
      else directives.push_back(std::move(d));
    }
    if (end == std::string_view::npos) break;
    policy.remove_prefix(end + 1);
  }
  return directives;
}

// Replaces each occurrence of the placeholder by a nonce of its own, in page order.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, RandomSource& random) {
  std::vector<std::string> nonces;
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    nonces.push_back(make_nonce(random));
    page.replace(at, placeholder.size(), nonces.back());
    at += nonces.back().size();
  }
  return nonces;
}

void extend(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
            std::span<const CspHash> hashes, CspHash::Kind kind) {
  const bool any_hash = std::any_of(hashes.begin(), hashes.end(), [&](const CspHash& h) { return h.kind == kind; });
  if (nonces.empty() && !any_hash) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back({std::string(name), {}});
    it = directives.end() - 1;
  }
  auto& sources = it->sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const std::string& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const CspHash& h : hashes) {
    if (h.kind == kind) sources.emplace_back(h.source);
  }
}

std::string render(const std::vector<Directive>& directives) {
  std::string text;
  for (const Directive& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    text += ' ';
    for (std::size_t i = 0; i < d.sources.size(); ++i) {
      if (i) text += ' ';
      text += d.sources[i];
    }
  }
  return text;
}

}  // namespace

void SystemRandom::fill(std::span<unsigned char> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    done += static_cast<std::size_t>(got);
  }
}

std::string make_nonce(RandomSource& random) {
  unsigned char bytes[8];
  random.fill(bytes);
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return std::to_string(value);
}

PreparedPage apply_page_policy(std::string_view page, std::string_view stored_policy,
                               std::span<const CspHash> hashes, RandomSource& random) {
  PreparedPage out{std::string(page), {}};
  std::vector<Directive> directives = parse_policy(stored_policy);
  const std::vector<std::string> script_nonces = fill_nonces(out.text, kScriptNoncePlaceholder, random);
  const std::vector<std::string> style_nonces = fill_nonces(out.text, kStyleNoncePlaceholder, random);
  extend(directives, "script-src", script_nonces, hashes, CspHash::Kind::script);
  extend(directives, "style-src", style_nonces, hashes, CspHash::Kind::style);
  out.policy = render(directives);
  return out;
}

}  // namespace shell

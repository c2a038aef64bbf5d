// URL patterns of the HTTP service's scope, against URLs as curl parses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/url_scope.h"

namespace {

using plugins::http::describe_url;
using plugins::http::parse_url;
using plugins::http::pattern_matches;

struct Case {
  std::string pattern;
  std::string url;
  bool matches;
};

TEST(HttpUrlScope, PatternsMatchUrlsPartByPart) {
  const std::vector<Case> cases = {
      // The window's grant: any http or https URL, any host, any port.
      {"http://**", "http://example.com/a/b?c=d", true},
      {"http://**", "http://127.0.0.1/", true},
      {"http://**", "http://127.0.0.1:8080/", false},  // explicit port: the *:* entries cover it
      {"http://*:*", "http://127.0.0.1:8080/deep/path?q", true},
      {"http://*:*", "http://[::1]:9000/", true},
      {"https://**", "https://EXAMPLE.com/x", true},
      {"https://**", "https://example.com:443/x", true},  // the default port, written out
      {"https://*:*", "https://example.com:8443/", true},
      {"http://**", "https://example.com/", false},
      {"https://*:*", "http://example.com:80/", false},
      {"http://**", "file:///etc/passwd", false},
      {"http://*:*", "ftp://127.0.0.1:21/x", false},
      // Narrower patterns: hosts, ports and path segments.
      {"https://example.com/api/*", "https://example.com/api/users", true},
      {"https://example.com/api/*", "https://example.com/api/users/7", false},
      {"https://example.com/api/**", "https://example.com/api/users/7", true},
      {"https://example.com/api/*", "https://example.com.evil.net/api/users", false},
      {"https://example.com/api/*", "https://example.com@evil.net/api/users", false},
      {"https://*.example.com", "https://a.example.com/x", true},
      {"https://*.example.com", "https://example.com/x", false},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/x", true},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8081/x", false},
      {"HTTP://LOCALHOST", "http://localhost/", true},
      {"not a pattern", "http://localhost/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " ~ " + c.url);
    auto url = parse_url(c.url);
    ASSERT_TRUE(url);
    auto target = describe_url(url.get());
    ASSERT_TRUE(target);
    EXPECT_EQ(pattern_matches(c.pattern, *target), c.matches);
  }
}

}  // namespace

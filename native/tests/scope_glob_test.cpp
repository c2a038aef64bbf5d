#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/url_scope.h"
#include "scope_glob.h"

namespace {

using plugins::GlobRules;
using plugins::scope_glob_match;

// One glob, three rule sets: the file service's paths (`?` a wildcard, nothing crosses "/" but
// `**`), a URL's path (`?` literal: it cannot be in a path, so a pattern holding it admits no
// path) and a URL's scheme, host or port (no separator at all).
TEST(ScopeGlob, EachCallerKeepsItsOwnRules) {
  struct Case {
    const char *pattern, *text;
    bool path, url_path, url_part;
  };
  const std::vector<Case> cases = {
      {"/d/?", "/d/a", true, false, false},      {"/d/?", "/d/?", true, true, true},
      {"/d/?/x", "/d//x", false, false, false},  {"/d/*", "/d/a/b", false, false, true},
      {"a*", "a/b", false, false, true},         {"/d/**", "/d/a/b", true, true, true},
      {"*.example.com", "a.example.com", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(scope_glob_match(c.pattern, c.text, plugins::kPathGlob), c.path);
    EXPECT_EQ(scope_glob_match(c.pattern, c.text, GlobRules{'/', false}), c.url_path);
    EXPECT_EQ(scope_glob_match(c.pattern, c.text, GlobRules{}), c.url_part);
  }
}

TEST(ScopeGlob, AQuestionMarkInAUrlPatternIsNoWildcard) {
  auto url = plugins::http::parse_url("https://example.com/abc");
  ASSERT_TRUE(url);
  auto target = plugins::http::describe_url(url.get());
  ASSERT_TRUE(target);
  EXPECT_FALSE(plugins::http::pattern_matches("https://example.com/a?c", *target));
  EXPECT_TRUE(plugins::http::pattern_matches("https://example.com/a*c", *target));
}

}  // namespace

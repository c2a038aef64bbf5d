/*
 * Runs tables of paths through the glob matcher alone, then through a path scope whose allow
 * entries start with directory variables, so wildcard rules and variable substitution are checked
 * separately.
 */
#include <gtest/gtest.h>

#include "fs/path_check.h"

namespace {

TEST(ScopeGlob, OneStarStaysInItsFolder) {
  struct Case {
    const char *pattern, *path;
    bool match;
  };
  const std::vector<Case> cases = {
      {"/d/*", "/d/a.json", true},        {"/d/*", "/d/sub/a.json", false}, {"/d/*", "/d", false},
      {"/d/*", "/d/", true},              {"/d/**", "/d/sub/deep/a", true}, {"/d/**", "/d", false},
      {"/d/**/x", "/d/a/b/x", true},      {"/d/**/x", "/d/a/b/y", false},   {"/d/?.txt", "/d/a.txt", true},
      {"/d/?.txt", "/d/ab.txt", false},   {"/d/?", "/d//", false},          {"/d/*.json", "/d/.json", true},
      {"**", "/anything/at/all", true},   {"/d/**/**/**/z", "/d/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plugins::glob_match(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
}

TEST(ScopeGlob, VariablesStandForTheirDirectoriesLiterally) {
  // A directory name holding glob characters must not widen the pattern.
  const std::vector<shell::PathVariable> vars = {{"$APPLOCALDATA", "/data/app*"}, {"$APPLOG", "/data/app*/logs"}};
  shell::ResolvedAccess access;
  // "/data/app*" itself can only come in through the entry with the bare trailing slash, and
  // "logs/x/y" only through $APPLOG, since one star stops at a slash.
  access.global.allow = {{{"path", "$APPLOCALDATA/*"}}, {{"path", "$APPLOCALDATA/"}}, {{"path", "$APPLOG/**"}},
                         {{"path", "$UNKNOWN/**"}}, {{"url", "https://**"}}};
  const plugins::PathScope scope(&access, vars);
  const std::vector<std::pair<const char*, bool>> cases = {
      {"/data/app*/a.json", true}, {"/data/app*", true},       {"/data/appX/a.json", false},
      {"/data/app*/logs/x/y", true}, {"/data/app*/b/c", false}, {"/anything", false},
  };
  for (const auto& [path, admitted] : cases) EXPECT_EQ(scope.admits(path), admitted) << path;
}

}  // namespace

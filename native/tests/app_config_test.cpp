// The package version: read strictly as a semantic version, and a start with a version that does
// not read stops with the failure message and exit code 101.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_config.h"
#include "run_application.h"
#include "start_failure.h"
#include "temp_tree.h"

namespace {

using moxel::SemanticVersion;

TEST(PackageVersion, ReadsSemanticVersions) {
  const std::pair<const char*, SemanticVersion> cases[] = {
      {"0.0.1", {0, 0, 1, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-0alpha", {1, 0, 0, {"0alpha"}, {}}},  // not numeric, so a leading zero is allowed
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0+001.exp-1", {1, 0, 0, {}, {"001", "exp-1"}}},  // build identifiers may lead with zero
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0-rc.1+build-7", {1, 0, 0, {"rc", "1"}, {"build-7"}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto version = moxel::parse_version(text);
    ASSERT_TRUE(version) << text;
    EXPECT_EQ(*version, expected) << text;
  }
}

TEST(PackageVersion, RefusesEverythingElse) {
  const std::string with_nul("1.2.3\0", 6);
  const std::string cases[] = {
      "", "1", "1.2", "1.2.3.4", "1..3", ".1.2.3", "1.2.3.",
      "01.2.3", "1.02.3", "1.2.03", "00.0.0",                 // leading zeros
      "+1.2.3", "-1.2.3", "1.-2.3", "1.2.+3", "v1.2.3",       // signs and prefixes
      " 1.2.3", "1.2.3 ", "1.2.3\n", "1. 2.3", with_nul,      // anything around or inside
      "1.2.3x", "1.2.x", "a.b.c", "1.2.3_4",
      "18446744073709551616.0.0", "1.99999999999999999999.0",  // beyond 64 bits
      "1.2.3-", "1.2.3+", "1.2.3-+b", "1.2.3-a..b", "1.2.3-a.", "1.2.3+a..b", "1.2.3+.a",
      "1.2.3-01", "1.2.3-a.00", "1.2.3-a_b", "1.2.3+a_b", "1.2.3-ä", "1.2.3+b+c",
  };
  for (const std::string& text : cases) EXPECT_FALSE(moxel::parse_version(text)) << '"' << text << '"';
}

TEST(PackageVersion, TheCompiledInTextIsZeroZeroOneAndGoesToTheShellAsWritten) {
  EXPECT_EQ(moxel::parse_version(moxel::kVersion), (SemanticVersion{0, 0, 1, {}, {}}));
  const auto app = moxel::app_info();
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(app.value().version, "0.0.1");
  EXPECT_EQ(moxel::app_info("0.0").error(), "the package version \"0.0\" is not a semantic version");
}

// The start routine with a given version text, in a child process with no display (so that a
// start that got past the version would stop at the window) and its data under a temporary folder.
[[noreturn]] void start_with_version(const char* version, const std::string& home) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::setenv(name, home.c_str(), 1);
  std::exit(moxel::report_start_failure(moxel::run_application(version)));
}

TEST(StartRoutine, AVersionThatDoesNotReadStopsTheStartWith101AndTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::TempTree home;
  // [version text, what standard error must show]
  const std::pair<const char*, const char*> cases[] = {
      {"0.0", "^error while running the application: the package version \"0\\.0\" is not a semantic version\n$"},
      {"0.0.1-", "^error while running the application: the package version \"0\\.0\\.1-\" is not a semantic "
                 "version\n$"},
      // A good version goes on to the shell, which then fails for want of a display.
      {"0.0.1", "^error while running the application: [^\n]*display"},
  };
  for (const auto& [version, message] : cases) {
    SCOPED_TRACE(version);
    EXPECT_EXIT(start_with_version(version, home.root().string()), testing::ExitedWithCode(101), message);
  }
}

}  // namespace

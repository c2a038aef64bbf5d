/*
 * Calls the os, shell and process services by command name and compares their answers, down to the
 * exact error text. Expected values come from the running system where they depend on it, and the
 * effects of exit and restart are read from the recording window of the ServiceContext. Locale
 * parsing and the address check are plain functions, tested directly with tables of inputs.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include "os/os_info.h"
#include "os/os_plugin.h"
#include "process/process_plugin.h"
#include "services_test_context.h"
#include "shell_open/open_address.h"
#include "shell_open/shell_open_plugin.h"

namespace {

using nlohmann::json;
using testing_support::call;
using testing_support::error_of;

TEST(OsService, ValuesAndInitScript) {
  testing_support::ServiceContext ctx;
  plugins::OsPlugin os;
  os.setup(ctx.context);
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  // arch and version are taken from uname, so the table holds on any Linux machine; the others are
  // fixed for the platform.
  const std::vector<std::pair<std::string, json>> expected = {
      {"platform", "linux"}, {"os_type", "linux"}, {"family", "unix"}, {"arch", u.machine},
      {"version", u.release}, {"exe_extension", ""}};
  for (const auto& [command, value] : expected) EXPECT_EQ(call(os, command, json::object()).value, value) << command;
  // The name differs from host to host, so only its type is checked.
  EXPECT_TRUE(call(os, "hostname", json::object()).value.is_string());

  const std::string script = os.init_script();
  EXPECT_NE(script.find("__HOST_OS_PLUGIN_INTERNALS__"), std::string::npos);
  const auto values = plugins::os_info::page_values();
  EXPECT_EQ(values["eol"], "\n");
  // page_values() holds a real line feed, but the script must hold a backslash followed by n: a
  // raw line feed would break the quoted JavaScript string.
  EXPECT_NE(script.find("\"eol\":\"\\n\""), std::string::npos) << "the line end is escaped in the script";
  EXPECT_NE(script.find(std::string("\"arch\":\"") + u.machine + "\""), std::string::npos);
}

TEST(OsService, LocaleTags) {
  struct Case {
    const char *all, *messages, *lang;
    std::optional<std::string> tag;
  };
  // The first value that is set and not empty decides, in the order all, messages, lang. In the
  // second row the empty string is skipped, then fr_FR@euro loses its modifier and becomes fr-FR.
  // C and POSIX name no language and give no tag.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "de_DE.UTF-8", "de-DE"},
      {"", "fr_FR@euro", "de_DE.UTF-8", "fr-FR"},
      {"en_GB", "fr_FR", "de_DE", "en-GB"},
      {nullptr, nullptr, "C.UTF-8", std::nullopt},
      {nullptr, nullptr, "POSIX", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(plugins::os_info::locale_tag(c.all, c.messages, c.lang), c.tag);
}

TEST(ShellOpenService, OnlyWebMailAndPhoneAddresses) {
  // The scheme is compared without regard to case and as a whole, so HTTPS passes and httpx does
  // not. A web address also needs something after the slashes, and a line break inside it is
  // refused.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.org/a?b=c", true}, {"http://localhost:8080", true}, {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:someone@example.org", true}, {"tel:+441234", true},
      {"file:///etc/passwd", false}, {"/usr/bin/xterm", false}, {"javascript:alert(1)", false},
      {"ftp://example.org", false}, {"https://", false}, {"", false}, {"-h", false},
      {"https://example.org/\nrm", false}, {"smb://host/share", false}, {"httpx://example.org", false},
  };
  for (const auto& [address, admitted] : cases)
    EXPECT_EQ(!plugins::open_refusal(address).has_value(), admitted) << address;
}

TEST(ShellOpenService, RunsTheOpenerOrSaysWhyNot) {
  testing_support::ServiceContext ctx;
  plugins::ShellOpenPlugin missing("moxel-no-such-opener");
  // The true program succeeds whatever its arguments, so nothing is really opened.
  plugins::ShellOpenPlugin works("true");
  EXPECT_EQ(error_of(call(missing, "open", {{"path", "https://example.org"}})),
            "cannot open the address: moxel-no-such-opener was not found");
  EXPECT_EQ(error_of(call(works, "open", {{"path", "https://example.org"}})), "");
  // This opener would have succeeded, so the error can only come from the address check.
  EXPECT_EQ(error_of(call(works, "open", {{"path", "file:///etc/passwd"}})),
            "cannot open the address: only http, https, mailto and tel addresses can be opened");
  EXPECT_EQ(error_of(call(works, "open", json::object())),
            "invalid args `path` for command `plugin:shell|open`: command plugin:shell|open missing required key path");
}

TEST(ProcessService, ExitAndRestartGoToTheWindow) {
  testing_support::ServiceContext ctx;
  plugins::ProcessPlugin process;
  process.setup(ctx.context);
  EXPECT_EQ(call(process, "exit", {{"code", 3}}).kind, shell::Answer::Kind::value);
  EXPECT_EQ(error_of(call(process, "exit", {{"code", "3"}})),
            "invalid args `code` for command `plugin:process|exit`: invalid type: string \"3\", expected i32");
  EXPECT_EQ(error_of(call(process, "exit", json::object())),
            "invalid args `code` for command `plugin:process|exit`: command plugin:process|exit missing required key code");
  call(process, "restart", json::object());
  // A single entry shows that the two refused exit calls never reached the window.
  EXPECT_EQ(ctx.window.exits, std::vector<int>{3});
  EXPECT_EQ(ctx.window.restarts, 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fs/fs_plugin.h"
#include "glib_log_writer.h"
#include "log/log_line.h"
#include "log/log_plugin.h"
#include "log/log_sinks.h"
#include "plugin.h"
#include "services_test_context.h"
#include "temp_tree.h"

namespace {

namespace fs = std::filesystem;

shell::LogRecord record_at(std::time_t t, shell::Level level, std::string target, std::string message) {
  return {level, std::move(target), std::move(message), std::chrono::system_clock::from_time_t(t)};
}

TEST(LogLine, FormatIsUtcWithBracketedParts) {
  // Run in a zone east of UTC: the line must still carry the UTC date and time.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  const struct { std::time_t t; shell::Level level; const char* line; } cases[] = {
      {1798761599, shell::Level::info, "[2026-12-31][23:59:59][moxel::shell][INFO] hello"},
      {1767225600, shell::Level::error, "[2026-01-01][00:00:00][moxel::shell][ERROR] hello"},
      {946688461, shell::Level::trace, "[2000-01-01][01:01:01][moxel::shell][TRACE] hello"},
      {946688461, shell::Level::warn, "[2000-01-01][01:01:01][moxel::shell][WARN] hello"},
      {946688461, shell::Level::debug, "[2000-01-01][01:01:01][moxel::shell][DEBUG] hello"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugins::format_log_line(record_at(c.t, c.level, "moxel::shell", "hello")), c.line);
  }
  unsetenv("TZ");
  tzset();
}

// Each message is one record; what could end a line or a field, or steer a terminal, is written as
// an escape.
TEST(LogLine, ControlCharactersAndTargetBracketsAreEscapedSoOneRecordIsOneLine) {
  const struct { const char* target; std::string message; const char* line; } cases[] = {
      {"t", "a\n[2026-01-01][00:00:00][moxel::shell][ERROR] forged", "[1970-01-01][00:00:00][t][INFO] a\\n[2026-01-01][00:00:00][moxel::shell][ERROR] forged"},
      {"t", "cr\rlf\r\n", "[1970-01-01][00:00:00][t][INFO] cr\\rlf\\r\\n"},
      {"t", "tab\tesc\x1b[31mdel\x7f", "[1970-01-01][00:00:00][t][INFO] tab\\x09esc\\x1b[31mdel\\x7f"},
      {"t", std::string("nul\0end", 7), "[1970-01-01][00:00:00][t][INFO] nul\\x00end"},
      {"t", "Grüße ✓ \\n stays", "[1970-01-01][00:00:00][t][INFO] Grüße ✓ \\n stays"},
      {"webview:x\ny", "m", "[1970-01-01][00:00:00][webview:x\\ny][INFO] m"},
      // A bracket in the target would close its field early; in the message it is plain text.
      {"loc][ERROR] FORGED", "m", "[1970-01-01][00:00:00][loc\\x5d\\x5bERROR\\x5d FORGED][INFO] m"},
      {"webview:a[1]", "m", "[1970-01-01][00:00:00][webview:a\\x5b1\\x5d][INFO] m"},
      {"t", "x][ERROR] [y]", "[1970-01-01][00:00:00][t][INFO] x][ERROR] [y]"},
      {"GLib-GIO", "m", "[1970-01-01][00:00:00][GLib-GIO][INFO] m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugins::format_log_line(record_at(0, shell::Level::info, c.target, c.message)), c.line) << c.message;
  }
}

class LogFile : public ::testing::Test {
 protected:
  testing_support::TempTree tree;
  const fs::path dir = tree.root();
  fs::path file() const { return dir / "logs" / "moxel2.log"; }
};

TEST_F(LogFile, SizeRuleAtOpenOnly) {
  const struct { std::size_t before; std::uintmax_t after_open; } cases[] = {{40000, 40000}, {40001, 0}};
  for (const auto& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << std::string(c.before, 'x');
    plugins::FileSink sink(file(), 40000);
    EXPECT_EQ(fs::file_size(file()), c.after_open) << c.before;
    sink.write(record_at(0, shell::Level::info, "t", "m"));
    EXPECT_GT(fs::file_size(file()), c.after_open);
  }
}

TEST_F(LogFile, CreatesMissingDirectoriesAndAppendsWholeLines) {
  const fs::path deep = dir / "a" / "b" / "logs" / "moxel2.log";
  {
    plugins::FileSink sink(deep, 40000);
    sink.write(record_at(0, shell::Level::info, "t", "one"));
    sink.write(record_at(0, shell::Level::warn, "t", "two"));
  }
  std::ifstream in(deep);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "[1970-01-01][00:00:00][t][INFO] one\n[1970-01-01][00:00:00][t][WARN] two\n");
}

TEST_F(LogFile, AnUncreatableDirectoryFailsSetUp) {
  fs::create_directories(dir);
  std::ofstream(dir / "blocker") << "file, not a directory";
  EXPECT_THROW(plugins::FileSink(dir / "blocker" / "logs" / "moxel2.log", 40000), shell::SetupError);
}

// A sink that logs while writing: the record is dropped instead of deadlocking or looping.
class ReentrantSink : public shell::LogSink {
 public:
  explicit ReentrantSink(shell::Logger& log) : log_(log) {}
  void write(const shell::LogRecord&) override {
    ++writes;
    log_.info("sink", "from inside the sink");
  }
  int writes = 0;

 private:
  shell::Logger& log_;
};

TEST(Logger, ASinkThatLogsDoesNotLoop) {
  shell::Logger log;
  auto sink = std::make_unique<ReentrantSink>(log);
  auto* raw = sink.get();
  std::vector<std::unique_ptr<shell::LogSink>> sinks;
  sinks.push_back(std::move(sink));
  log.set_sinks(std::move(sinks));
  log.info("t", "one");
  EXPECT_EQ(raw->writes, 1);
}

// A sink that fails (a full disk, out of memory) keeps the record from no other sink, is told to
// the caller, and leaves the thread able to log: before, its mark stayed set and every later record
// of that thread was dropped without a word.
class FailingOnceSink : public shell::LogSink {
 public:
  void write(const shell::LogRecord& record) override {
    if (record.message == "fails") throw std::runtime_error("disk full");
    ++writes;
  }
  int writes = 0;
};

class CountingSink : public shell::LogSink {
 public:
  void write(const shell::LogRecord&) override { ++writes; }
  int writes = 0;
};

TEST(Logger, AFailingSinkNeitherSilencesTheThreadNorTheOtherSinks) {
  shell::Logger log;
  auto failing = std::make_unique<FailingOnceSink>();
  auto counting = std::make_unique<CountingSink>();
  auto* failing_raw = failing.get();
  auto* counting_raw = counting.get();
  std::vector<std::unique_ptr<shell::LogSink>> sinks;
  sinks.push_back(std::move(failing));
  sinks.push_back(std::move(counting));
  log.set_sinks(std::move(sinks));

  EXPECT_THROW(log.info("t", "fails"), std::runtime_error);
  EXPECT_EQ(counting_raw->writes, 1) << "the sink after the failing one still got the record";
  log.info("t", "after");
  EXPECT_EQ(failing_raw->writes, 1) << "a later record of the same thread reached the sinks";
  EXPECT_EQ(counting_raw->writes, 2);
}

// GLib calls its writer from C: what the log throws (a failing sink) must not unwind through it. A
// message the log could not take is left to GLib, which writes it to standard error; one that no
// log is left for, too.
TEST(GlibLogWriter, AMessageTheLogCannotTakeIsLeftToGlibAndNothingIsThrown) {
  const auto log = std::make_shared<shell::Logger>();
  auto failing = std::make_unique<FailingOnceSink>();
  auto* failing_raw = failing.get();
  std::vector<std::unique_ptr<shell::LogSink>> sinks;
  sinks.push_back(std::move(failing));
  log->set_sinks(std::move(sinks));
  std::weak_ptr<shell::Logger> held = log;
  std::weak_ptr<shell::Logger> gone = std::make_shared<shell::Logger>();

  struct Case {
    const char* message;
    std::weak_ptr<shell::Logger>* log;
    GLogWriterOutput expected;
    int writes;
  };
  for (const Case& c : {Case{"taken", &held, G_LOG_WRITER_HANDLED, 1}, Case{"fails", &held, G_LOG_WRITER_UNHANDLED, 1},
                        Case{"no log", &gone, G_LOG_WRITER_UNHANDLED, 1}}) {
    const GLogField fields[] = {{"GLIB_DOMAIN", "Gtk", -1}, {"MESSAGE", c.message, -1}};
    GLogWriterOutput out = G_LOG_WRITER_HANDLED;
    EXPECT_NO_THROW(out = shell::write_glib_log(G_LOG_LEVEL_WARNING, fields, 2, c.log)) << c.message;
    EXPECT_EQ(out, c.expected) << c.message;
    EXPECT_EQ(failing_raw->writes, c.writes) << c.message;
  }
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// The services set up in the program's order: the log service first, the file service after.
// Whichever makes the local-data directory, it and the log directory are 0700 and the log 0600,
// also when they were left looser before.
TEST(PrivateStartUp, LogThenFileServiceLeaveTheDataPrivate) {
  const mode_t saved = ::umask(022);
  for (const bool looser_before : {false, true}) {
    testing_support::ServiceContext ctx;
    const fs::path log_file = ctx.paths.log / "moxel2.log";
    if (looser_before) {
      fs::create_directories(ctx.paths.log);
      std::ofstream(log_file) << "old\n";
      fs::permissions(ctx.paths.local_data, fs::perms(0755));
      fs::permissions(ctx.paths.log, fs::perms(0755));
      fs::permissions(log_file, fs::perms(0644));
    }
    plugins::LogPlugin log{plugins::LogSettings{}};
    plugins::FsPlugin files{std::make_shared<plugins::PickedFiles>()};
    log.setup(ctx.context);
    ctx.log.info("t", "written");
    files.setup(ctx.context);
    EXPECT_EQ(mode_of(ctx.paths.local_data), 0700u) << looser_before;
    EXPECT_EQ(mode_of(ctx.paths.log), 0700u) << looser_before;
    EXPECT_EQ(mode_of(log_file), 0600u) << looser_before;
    EXPECT_EQ(mode_of(ctx.paths.local_data.parent_path()), looser_before ? 0755u : 0700u)
        << "a parent made on the way is private; an existing one is not ours to change";
  }
  ::umask(saved);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page names a record's location; one that tries to close the target's field and forge a
// level is written escaped, the same in the log file and in the page's event.
TEST(LogService, APageLocationCannotForgeALevel) {
  testing_support::ServiceContext ctx;
  plugins::LogPlugin service{plugins::LogSettings{{plugins::LogTarget::log_dir, plugins::LogTarget::webview}}};
  service.setup(ctx.context);
  const auto answer = testing_support::call(
      service, "log", {{"level", 3}, {"message", "hello"}, {"location", "loc][ERROR] FORGED"}});
  ASSERT_EQ(testing_support::error_of(answer), "");
  const std::string tail = "[webview:loc\\x5d\\x5bERROR\\x5d FORGED][INFO] hello";
  const std::string file = read_file(ctx.paths.log / "moxel2.log");
  EXPECT_TRUE(file.ends_with(tail + "\n")) << file;
  EXPECT_EQ(file.find("[ERROR]"), std::string::npos) << file;
  const auto events = ctx.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].second["message"].get<std::string>().ends_with(tail)) << events[0].second;
}

// A link in place of the log directory is not written through and its target keeps its mode; the
// service still starts, with its other targets, and says why there is no log file.
TEST(LogService, ALinkedLogDirectoryIsRefusedAndTheServiceRunsOn) {
  testing_support::ServiceContext ctx;
  const fs::path elsewhere = ctx.tree.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::permissions(elsewhere, fs::perms(0755));
  fs::create_directories(ctx.paths.local_data);
  fs::create_directory_symlink(elsewhere, ctx.paths.log);

  plugins::LogPlugin service{plugins::LogSettings{{plugins::LogTarget::log_dir, plugins::LogTarget::webview}}};
  ASSERT_NO_THROW(service.setup(ctx.context));
  ctx.log.info("t", "after set-up");
  EXPECT_EQ(mode_of(elsewhere), 0755u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_symlink(ctx.paths.log));
  const auto events = ctx.events.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].second["message"].get<std::string>().ends_with(
      "[log][WARN] no log file is written in this run: the log directory " + ctx.paths.log.string() +
      " is a symbolic link, which is not followed"))
      << events[0].second;
  EXPECT_TRUE(events[1].second["message"].get<std::string>().ends_with("[t][INFO] after set-up"));

  // The file target on its own refuses the link as well, should one appear after that look.
  EXPECT_THROW(plugins::FileSink(ctx.paths.log / "moxel2.log", 40000), shell::SetupError);
  EXPECT_EQ(mode_of(elsewhere), 0755u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(LogFile, AFifoInPlaceOfTheLogFailsSetUpWithoutBlocking) {
  fs::create_directories(file().parent_path());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_THROW(plugins::FileSink(file(), 40000), shell::SetupError);
}

}  // namespace

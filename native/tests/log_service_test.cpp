#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "log/log_line.h"
#include "log/log_sinks.h"
#include "plugin.h"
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

}  // namespace

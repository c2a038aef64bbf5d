/*
 * Drives the file service through its commands, as the page would, and checks the answers together
 * with what is left on disk. Each test gets a temporary tree in which local data and roaming data
 * are covered by the grants and everything else is outside. A call passes the argument checks,
 * then the scope check, and only then touches the disk, and each stage has its own error texts,
 * compared exactly. Files picked in a dialog are a second way in, through the PickedFiles object
 * that the fixture shares with the plugin. The last tests cover input that could block a worker or
 * exhaust memory.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include "failing_fsync.h"
#include "fs/fs_plugin.h"
#include "held_bytes_limit.h"
#include "services_test_context.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::call;
using testing_support::error_of;

// Base directory numbers as the page sends them in `baseDir`: this one resolves to
// ctx.paths.local_data, the next to ctx.paths.roaming_data.
constexpr int kAppLocalData = 15;
constexpr int kAppData = 14;

// Gives an empty text for a file that cannot be opened, so comparing with a non-empty text also
// proves that the file exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders and replaces earlier content. The stream is a temporary, so the
// text is written out and the file closed before the function returns.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Follows links, and gives 0 for a path that does not exist because `st` starts zeroed. The mask
// drops the file type and keeps the permission bits with setuid, setgid and sticky.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// The order of the members matters: `plugin` is built from `picked`, and `ctx` comes first so that
// it outlives both. `local` is only filled in by SetUp.
class FsPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin.setup(ctx.context);
    local = ctx.paths.local_data;
    // Made by hand so that a write directly inside roaming data can succeed; for local data the
    // plugin's own setup is relied on.
    fs::create_directories(ctx.paths.roaming_data);
    put(ctx.tree.root() / "outside" / "secret.txt", "outside");
  }

  // Uses the default grants of `call`; a test that needs other grants calls it directly and passes
  // them as the fourth argument.
  shell::Answer run(const std::string& command, json args) { return call(plugin, command, std::move(args)); }

  testing_support::ServiceContext ctx;
  std::shared_ptr<plugins::PickedFiles> picked = std::make_shared<plugins::PickedFiles>();
  plugins::FsPlugin plugin{picked};
  fs::path local;
};

TEST_F(FsPluginTest, SetupCreatesThePrivateLocalDataDirectory) {
  EXPECT_TRUE(fs::is_directory(local));
  EXPECT_EQ(mode_of(local), 0700u);
}

// Each case: command, arguments, and either "" (admitted) or the exact refusal.
TEST_F(FsPluginTest, ScopeTableOfTheMainWindowGrants) {
  // The folder has to exist beforehand, so that the write to sub/b.json depends on the scope
  // alone.
  fs::create_directories(local / "sub");
  put(local / "inside.json", "{}");
  fs::create_symlink(ctx.tree.root() / "outside" / "secret.txt", local / "escape");
  fs::create_symlink(local / "inside.json", local / "alias");
  // Links to files that do not exist yet: resolving them finds nothing to follow.
  const fs::path escaped = ctx.tree.root() / "outside" / "new.txt";
  fs::create_symlink(escaped, local / "dangling");
  fs::create_symlink(local / "not-yet.json", local / "dangling-inside");
  put(local / "to-move.json", "{}");
  const std::string L = local.string();
  // The folder's name begins with the whole name of local data's folder, so comparing the paths as
  // plain text would let it in. A match has to end at a path separator.
  const std::string sibling = (local.parent_path() / "org.quendal.moxel2" / "x.json").string();
  put(sibling, "{}");

  struct Case {
    const char* what;
    std::string command;
    json args;
    std::string refusal;
  };
  // A refusal shows the path after the base is joined but before any ".." is worked out, hence L +
  // "/../x"; an absolute path sent with a base is shown alone. Links are judged by use: reading
  // through "alias" is admitted, but appending through it is refused, and so is writing through a
  // dangling link even when its target would lie inside. Roaming data is narrower than local data:
  // files directly in it can be written, those in sub-folders cannot, while `exists` is admitted
  // at any depth tried here.
  const std::vector<Case> cases = {
      {"a file directly inside local data", "write_text_file",
       {{"path", "a.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppLocalData}}}}, ""},
      {"a file in a sub-folder", "write_text_file",
       {{"path", "sub/b.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppLocalData}}}}, ""},
      {"reading inside", "read_text_file", {{"path", "inside.json"}, {"options", {{"baseDir", kAppLocalData}}}}, ""},
      {"a symlink that stays inside", "read_text_file", {{"path", "alias"}, {"options", {{"baseDir", kAppLocalData}}}},
       ""},
      {"an absolute path inside without a base", "read_text_file", {{"path", L + "/inside.json"}}, ""},
      {"listing local data itself", "read_dir", {{"path", L}}, ""},
      {"listing local data by its base alone", "read_dir", {{"path", ""}, {"options", {{"baseDir", kAppLocalData}}}}, ""},
      {"a parent step", "read_text_file", {{"path", "../x"}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/../x"},
      {"a parent step in the middle", "write_text_file",
       {{"path", "sub/../../x"}, {"data", ""}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/sub/../../x"},
      {"an absolute path with a base", "read_text_file",
       {{"path", L + "/inside.json"}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/inside.json"},
      {"a symlink pointing outside, read", "read_text_file",
       {{"path", "escape"}, {"options", {{"baseDir", kAppLocalData}}}}, "forbidden path: " + L + "/escape"},
      {"a symlink pointing outside, written", "write_text_file",
       {{"path", "escape"}, {"data", "x"}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/escape"},
      {"a dangling symlink pointing outside, written", "write_text_file",
       {{"path", "dangling"}, {"data", "ESCAPED-WRITE"}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/dangling"},
      {"a dangling symlink pointing outside, appended to", "write_file",
       {{"path", "dangling"}, {"data", "AAH/gA=="}, {"options", {{"baseDir", kAppLocalData}, {"append", true}}}},
       "forbidden path: " + L + "/dangling"},
      {"a dangling symlink pointing outside, created new", "write_text_file",
       {{"path", "dangling"}, {"data", "x"}, {"options", {{"baseDir", kAppLocalData}, {"createNew", true}}}},
       "forbidden path: " + L + "/dangling"},
      {"a dangling symlink pointing outside, by absolute path", "write_text_file",
       {{"path", L + "/dangling"}, {"data", "x"}}, "forbidden path: " + L + "/dangling"},
      {"a dangling symlink pointing outside, truncated", "truncate",
       {{"path", "dangling"}, {"options", {{"baseDir", kAppLocalData}}}}, "forbidden path: " + L + "/dangling"},
      {"a symlink pointing outside, truncated", "truncate",
       {{"path", "escape"}, {"options", {{"baseDir", kAppLocalData}}}}, "forbidden path: " + L + "/escape"},
      {"a dangling symlink pointing outside, copied onto", "copy_file",
       {{"fromPath", "inside.json"}, {"toPath", "dangling"},
        {"options", {{"fromPathBaseDir", kAppLocalData}, {"toPathBaseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/dangling"},
      {"a dangling symlink pointing outside, renamed onto", "rename",
       {{"oldPath", "to-move.json"}, {"newPath", "dangling"},
        {"options", {{"oldPathBaseDir", kAppLocalData}, {"newPathBaseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/dangling"},
      {"a dangling symlink that stays inside, written", "write_text_file",
       {{"path", "dangling-inside"}, {"data", "x"}, {"options", {{"baseDir", kAppLocalData}}}},
       "forbidden path: " + L + "/dangling-inside"},
      {"a symlink that stays inside, appended to", "write_text_file",
       {{"path", "alias"}, {"data", "x"}, {"options", {{"baseDir", kAppLocalData}, {"append", true}}}},
       "forbidden path: " + L + "/alias"},
      {"a directory whose name extends local data's", "read_text_file", {{"path", sibling}},
       "forbidden path: " + sibling},
      {"elsewhere on the system", "read_text_file", {{"path", "/etc/hostname"}}, "forbidden path: /etc/hostname"},
      {"exists deep below roaming data", "exists", {{"path", "a/b/c"}, {"options", {{"baseDir", kAppData}}}}, ""},
      {"writing directly inside roaming data", "write_text_file",
       {{"path", "r.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppData}}}}, ""},
      {"writing below roaming data", "write_text_file",
       {{"path", "a/r.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppData}}}},
       "forbidden path: " + ctx.paths.roaming_data.string() + "/a/r.json"},
      {"reading below roaming data", "read_text_file", {{"path", "a/r.json"}, {"options", {{"baseDir", kAppData}}}},
       "forbidden path: " + ctx.paths.roaming_data.string() + "/a/r.json"},
      {"the temp directory", "exists", {{"path", "t"}, {"options", {{"baseDir", 12}}}},
       "forbidden path: " + (ctx.tree.root() / "tmp" / "t").string()},
      {"an unknown base directory", "exists", {{"path", "t"}, {"options", {{"baseDir", 99}}}},
       "unknown base directory: 99"},
      {"a relative path without a base", "exists", {{"path", "t"}},
       "invalid path: a path without a base directory must be absolute: t"},
  };
  // The cases share one tree and run in order, so a case must not change what a later one reads;
  // inside.json in particular has to stay as it is.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(run(c.command, c.args)), c.refusal) << c.what;
  }
  // The right refusal text does not prove that nothing happened, so the disk is checked too.
  EXPECT_EQ(slurp(ctx.tree.root() / "outside" / "secret.txt"), "outside") << "the escape write reached its target";
  EXPECT_FALSE(fs::exists(escaped)) << "a write went through the dangling link";
  EXPECT_FALSE(fs::exists(local / "not-yet.json"));
  EXPECT_EQ(slurp(local / "inside.json"), "{}");
  EXPECT_EQ(slurp(local / "to-move.json"), "{}");
  // rename replaces a link instead of following it, so a rename that went ahead would show here as
  // a missing link, not as a new file outside.
  EXPECT_TRUE(fs::is_symlink(local / "dangling")) << "the refused rename kept the link";
}

TEST_F(FsPluginTest, EmptyAllowListAdmitsNothingAndDenyEntriesWin) {
  // Access without a single entry: the path lies inside local data, yet that alone admits nothing.
  const auto nothing = std::make_shared<shell::ResolvedAccess>();
  EXPECT_EQ(error_of(call(plugin, "write_text_file",
                          {{"path", "a.json"}, {"data", "{}"}, {"options", {{"baseDir", kAppLocalData}}}}, nothing)),
            "forbidden path: " + (local / "a.json").string());

  auto with_deny = std::make_shared<shell::ResolvedAccess>();
  // The allow pattern covers private/key.json as well, so its refusal below can only come from the
  // deny entry.
  with_deny->command.allow = {{{"path", "$APPLOCALDATA/**"}}};
  with_deny->command.deny = {{{"path", "$APPLOCALDATA/private/*"}}};
  // Without this folder the write could fail for want of a parent, and the test would not show
  // which rule stopped it.
  fs::create_directories(local / "private");
  auto write = [&](const char* path) {
    return error_of(call(plugin, "write_text_file",
                         {{"path", path}, {"data", "{}"}, {"options", {{"baseDir", kAppLocalData}}}}, with_deny));
  };
  EXPECT_EQ(write("open.json"), "");
  EXPECT_EQ(write("private/key.json"), "forbidden path: " + (local / "private/key.json").string());
}

TEST_F(FsPluginTest, WritesAreAtomicPrivateAndLeaveNoTemporaryFile) {
  put(local / "r.json", "old");
  // Set explicitly so that the starting mode does not depend on the umask. The save must end at
  // 0600 and not take over the mode of the file it replaces.
  fs::permissions(local / "r.json", fs::perms(0644));
  ASSERT_EQ(error_of(run("write_text_file",
                         {{"path", "r.json"}, {"data", "new"}, {"options", {{"baseDir", kAppLocalData}}}})), "");
  EXPECT_EQ(slurp(local / "r.json"), "new");
  EXPECT_EQ(mode_of(local / "r.json"), 0600u);
  // A temporary file left beside the target would appear as a second name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(local)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"r.json"});
}

TEST_F(FsPluginTest, FailedWriteKeepsTheOldContent) {
  put(local / "r.json", "old content");
  // A file-size limit makes the write itself fail part-way, as a full disk would.
  ::signal(SIGXFSZ, SIG_IGN);
  // Kept for restoring: the limit holds for the whole process, which is why it reaches the
  // plugin's worker thread, but it would also hit every later write of the test program.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process cannot raise its hard limit
  // again. Of the 100 bytes sent, 4 fit before the write fails. Ignoring SIGXFSZ turns that into
  // an error code; by default the signal would end the process.
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The answer is stored and checked later, so that the limit is lifted before a failed check has
  // anything to print.
  const auto answer = run("write_text_file", {{"path", "r.json"},
                                              {"data", std::string(100, 'x')},
                                              {"options", {{"baseDir", kAppLocalData}}}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // rfind with position 0 looks only at the start of the text, so this is a prefix test; the
  // system's own reason after the colon is left open.
  EXPECT_EQ(error_of(answer).rfind("failed to write file " + (local / "r.json").string() + ": ", 0), 0u)
      << error_of(answer);
  EXPECT_EQ(slurp(local / "r.json"), "old content");
  // One entry means that the half-written temporary file was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 1);
}

TEST_F(FsPluginTest, ASaveWhoseFolderDoesNotReachTheDiskIsAFailedSave) {
  put(local / "source.json", "copied");
  // Syncs of the files themselves still succeed; only the one on the folder fails, which is what
  // makes a new name in it durable. It stays in force for all the cases below.
  const testing_support::FailingDirectorySync failing(local);
  const json in_local = {{"baseDir", kAppLocalData}};
  struct Case {
    std::string command;
    json args;
    std::string failure;  // the text before the path
    // The file named in the failure, relative to local data. For a copy it is the destination,
    // since the source was read without trouble.
    std::string written;
  };
  const std::vector<Case> cases = {
      {"write_text_file", {{"path", "r.json"}, {"data", "{}"}, {"options", in_local}}, "failed to write file", "r.json"},
      {"write_file", {{"path", "b.bin"}, {"data", json::array({1, 2})}, {"options", in_local}}, "failed to write file",
       "b.bin"},
      {"copy_file",
       {{"fromPath", "source.json"},
        {"toPath", "c.json"},
        {"options", {{"fromPathBaseDir", kAppLocalData}, {"toPathBaseDir", kAppLocalData}}}},
       "failed to copy file",
       "c.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // "Input/output error" is the system's text for EIO, the default error of
    // FailingDirectorySync.
    EXPECT_EQ(error_of(run(c.command, c.args)),
              c.failure + " " + (local / c.written).string() + ": the save did not reach the disk: Input/output error");
  }
}

TEST_F(FsPluginTest, TextAndBytesRoundTrip) {
  const std::string text = "{\n  \"name\": \"Grüße ✓\"\n}";
  const json opts = {{"baseDir", kAppLocalData}};
  ASSERT_EQ(error_of(run("write_text_file", {{"path", "t.json"}, {"data", text}, {"options", opts}})), "");
  auto read = run("read_text_file", {{"path", "t.json"}, {"options", opts}});
  EXPECT_EQ(read.value, text);
  EXPECT_EQ(slurp(local / "t.json"), text) << "no byte-order mark, no added line end";

  // Binary data, as base64 ("AAH/gA==" is 00 01 ff 80) and as a list of byte values.
  for (const json& data : {json("AAH/gA=="), json::array({0, 1, 255, 128})}) {
    // Both forms go to the same file, so the second round also shows that a write replaces the
    // content.
    ASSERT_EQ(error_of(run("write_file", {{"path", "b.bin"}, {"data", data}, {"options", opts}})), "");
    auto bytes = run("read_file", {{"path", "b.bin"}, {"options", opts}});
    // read_file answers with raw bytes, not with a JSON value, so the kind is checked before the
    // bytes are.
    ASSERT_EQ(bytes.kind, shell::Answer::Kind::bytes);
    EXPECT_EQ(bytes.bytes, (shell::Bytes{0, 1, 255, 128}));
  }
  // Bytes that are not UTF-8 are refused as text rather than mangled.
  EXPECT_EQ(error_of(run("read_text_file", {{"path", "b.bin"}, {"options", opts}})),
            "failed to read file as text " + (local / "b.bin").string() + ": it is not valid UTF-8");
  EXPECT_EQ(error_of(run("read_text_file", {{"path", "missing.json"}, {"options", opts}})),
            "failed to read file " + (local / "missing.json").string() + ": No such file or directory");
}

// One long sequence in which each step uses what the one before left behind. Steps that later ones
// need are therefore ASSERTs, which stop the test at the first failure.
TEST_F(FsPluginTest, DirectoryOperations) {
  const json opts = {{"baseDir", kAppLocalData}};
  const json recursive = {{"baseDir", kAppLocalData}, {"recursive", true}};
  ASSERT_EQ(error_of(run("mkdir", {{"path", "a/b"}, {"options", recursive}})), "");
  // Both levels are checked because the parent is created along the way and must be as private as
  // the folder that was asked for.
  EXPECT_EQ(mode_of(local / "a"), 0700u);
  EXPECT_EQ(mode_of(local / "a/b"), 0700u);
  ASSERT_EQ(error_of(run("write_text_file", {{"path", "a/b/one.txt"}, {"data", "12345"}, {"options", opts}})), "");
  ASSERT_EQ(error_of(run("copy_file", {{"fromPath", "a/b/one.txt"},
                                       {"toPath", "a/two.txt"},
                                       {"options", {{"fromPathBaseDir", kAppLocalData}, {"toPathBaseDir", kAppLocalData}}}})),
            "");
  EXPECT_EQ(slurp(local / "a/two.txt"), "12345");
  EXPECT_EQ(mode_of(local / "a/two.txt"), 0600u);
  ASSERT_EQ(error_of(run("rename", {{"oldPath", "a/two.txt"},
                                    {"newPath", "a/three.txt"},
                                    {"options", {{"oldPathBaseDir", kAppLocalData}, {"newPathBaseDir", kAppLocalData}}}})),
            "");
  // Cuts "12345" to its first two bytes.
  ASSERT_EQ(error_of(run("truncate", {{"path", "a/three.txt"}, {"len", 2}, {"options", opts}})), "");
  EXPECT_EQ(slurp(local / "a/three.txt"), "12");

  auto listing = run("read_dir", {{"path", "a"}, {"options", opts}});
  // The two entries are "b" and "three.txt": two.txt was renamed, and one.txt does not count
  // because the listing does not go into sub-folders. The checks go by index, so they also fix the
  // order of the entries.
  ASSERT_EQ(listing.value.size(), 2u);
  EXPECT_EQ(listing.value[0]["name"], "b");
  EXPECT_EQ(listing.value[0]["isDirectory"], true);
  EXPECT_EQ(listing.value[1]["name"], "three.txt");
  EXPECT_EQ(listing.value[1]["isFile"], true);

  auto info = run("stat", {{"path", "a/three.txt"}, {"options", opts}});
  EXPECT_EQ(info.value["size"], 2);
  EXPECT_EQ(info.value["isFile"], true);

  EXPECT_NE(error_of(run("remove", {{"path", "a"}, {"options", opts}})), "") << "a non-empty folder needs recursive";
  ASSERT_EQ(error_of(run("remove", {{"path", "a"}, {"options", recursive}})), "");
  // A missing path is an ordinary answer of false here, not an error.
  EXPECT_EQ(run("exists", {{"path", "a"}, {"options", opts}}).value, false);
}

TEST_F(FsPluginTest, RemovingALinkRemovesTheLinkNotItsTarget) {
  fs::create_directories(local / "d");
  put(local / "d" / "keep.txt", "k");
  fs::create_directory_symlink(local / "d", local / "link");
  // `recursive` is set on purpose: a removal that followed the link would then empty the folder
  // behind it.
  ASSERT_EQ(error_of(run("remove", {{"path", "link"}, {"options", {{"baseDir", kAppLocalData}, {"recursive", true}}}})),
            "");
  // symlink_status looks at the link itself. A plain exists follows it, and would also report
  // false if the target had gone and the link had stayed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(local / "link")));
  EXPECT_EQ(slurp(local / "d" / "keep.txt"), "k");
}

TEST_F(FsPluginTest, DialogPickedFileIsReadableButNotItsNeighbour) {
  const fs::path chosen = ctx.tree.root() / "home" / "body.bin";
  const fs::path neighbour = ctx.tree.root() / "home" / "other.bin";
  put(chosen, "picked");
  put(neighbour, "not picked");
  // Recorded in resolved form, as the dialog's open_answer does, because that is the form reads
  // are compared with.
  picked->add(fs::canonical(chosen));

  EXPECT_EQ(run("read_file", {{"path", chosen.string()}}).bytes, (shell::Bytes{'p', 'i', 'c', 'k', 'e', 'd'}));
  EXPECT_EQ(run("read_text_file", {{"path", chosen.string()}}).value, "picked");
  EXPECT_EQ(run("exists", {{"path", chosen.string()}}).value, true);
  EXPECT_EQ(run("stat", {{"path", chosen.string()}}).value["size"], 6);
  EXPECT_EQ(error_of(run("read_file", {{"path", neighbour.string()}})), "forbidden path: " + neighbour.string());
  // Picking a file grants looking at it, not changing it: reading, `exists` and `stat` pass, while
  // writing and removing are refused like for any other path outside the scope.
  EXPECT_EQ(error_of(run("write_text_file", {{"path", chosen.string()}, {"data", "x"}})),
            "forbidden path: " + chosen.string());
  EXPECT_EQ(error_of(run("remove", {{"path", chosen.string()}})), "forbidden path: " + chosen.string());
  EXPECT_EQ(slurp(chosen), "picked");
}

// The list of chosen files outlives the run, in a private file the page cannot reach; what it
// lists becomes readable only while it is a regular file.
TEST_F(FsPluginTest, ChosenFilesAreKeptAcrossRunsAndOnlyThemselvesReadable) {
  const fs::path store = ctx.paths.state / "picked-files";
  const fs::path chosen = ctx.tree.root() / "home" / "body.bin";
  const fs::path later_folder = ctx.tree.root() / "home" / "was-a-file";
  const fs::path later_fifo = ctx.tree.root() / "home" / "was-a-file-too";
  const fs::path later_gone = ctx.tree.root() / "home" / "deleted-since";
  for (const auto& p : {chosen, later_folder, later_fifo, later_gone}) put(p, "picked");
  put(ctx.tree.root() / "home" / "other.bin", "not picked");
  {
    // Stands for the first run; it is gone before the second list is made, so the file in `store`
    // is all that connects them.
    plugins::PickedFiles first;
    first.keep_in(store, ctx.log, ctx.runtime);
    for (const auto& p : {chosen, later_folder, later_fifo, later_gone}) first.add(fs::canonical(p));
    std::promise<void> kept;
    // The list is written in the background and the callback tells when that is done. Waiting is
    // needed twice over: the checks below read the file, and the callback refers to `kept`, which
    // must still exist when it runs.
    first.persist([&kept] { kept.set_value(); });
    kept.get_future().wait();
  }
  EXPECT_EQ(mode_of(store), 0600u);
  EXPECT_EQ(mode_of(store.parent_path()), 0700u);
  // Three of the four listed paths change their nature between the runs: one becomes a folder, one
  // a FIFO, and one disappears.
  fs::remove(later_folder);
  fs::create_directory(later_folder);
  fs::remove(later_fifo);
  ASSERT_EQ(::mkfifo(later_fifo.c_str(), 0600), 0);
  fs::remove(later_gone);
  // Entries that are not resolved absolute paths are skipped.
  std::ofstream(store, std::ios::app | std::ios::binary) << std::string("relative/x\0/a/../b\0/unfinished", 30);

  auto restarted = std::make_shared<plugins::PickedFiles>();
  // Nothing is added to this object, so whatever it contains was loaded from the store by this
  // call.
  restarted->keep_in(store, ctx.log, ctx.runtime);
  plugins::FsPlugin next{restarted};
  next.setup(ctx.context);
  auto run_next = [&](const std::string& command, json args) { return error_of(call(next, command, std::move(args))); };
  const std::string other = (ctx.tree.root() / "home" / "other.bin").string();
  EXPECT_EQ(call(next, "read_file", {{"path", chosen.string()}}).bytes, (shell::Bytes{'p', 'i', 'c', 'k', 'e', 'd'}));
  EXPECT_EQ(call(next, "exists", {{"path", chosen.string()}}).value, true);
  EXPECT_EQ(run_next("read_file", {{"path", other}}), "forbidden path: " + other);
  EXPECT_EQ(run_next("write_file", {{"path", chosen.string()}, {"data", "AA=="}}), "forbidden path: " + chosen.string());
  // Still listed, but no longer regular files. Even `stat` is refused, so the page does not learn
  // what has taken their place.
  for (const auto& p : {later_folder, later_fifo}) {
    EXPECT_EQ(run_next("read_file", {{"path", p.string()}}), "forbidden path: " + p.string());
    EXPECT_EQ(run_next("stat", {{"path", p.string()}}), "forbidden path: " + p.string());
  }
  // A listed file that has gone is still admitted: `exists` answers false and a read gives the
  // ordinary missing-file error, not a refusal.
  EXPECT_EQ(call(next, "exists", {{"path", later_gone.string()}}).value, false);
  EXPECT_EQ(run_next("read_file", {{"path", later_gone.string()}}),
            "failed to read file " + later_gone.string() + ": No such file or directory");
  // Entries end with a NUL. "/a/../b" must not be tidied up into "/b", and "/unfinished" has no
  // closing NUL, like an entry whose writing was cut short, so neither counts.
  EXPECT_FALSE(restarted->contains("/b"));
  EXPECT_FALSE(restarted->contains("/unfinished"));
  // The page reaches the list neither to read it nor to add to it.
  EXPECT_EQ(run_next("read_file", {{"path", store.string()}}), "forbidden path: " + store.string());
  EXPECT_EQ(run_next("write_file", {{"path", store.string()}, {"data", "AA=="}}), "forbidden path: " + store.string());
}

TEST_F(FsPluginTest, ArgumentErrorsUseTheBridgeTexts) {
  const std::string key = "plugin:fs|read_text_file";
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  // No case here gets as far as the disk. The base directory "15" is refused because text is not
  // converted to a number, and the path with the NUL is built with its length, since a plain
  // literal would end at "a". An unsupported command has its own text and does not reach the
  // argument checks' wording.
  const std::vector<Case> cases = {
      {"read_text_file", json::object(),
       "invalid args `path` for command `" + key + "`: command " + key + " missing required key path"},
      {"read_text_file", {{"path", 3}},
       "invalid args `path` for command `" + key + "`: invalid type: integer `3`, expected a string"},
      {"read_text_file", {{"path", "a"}, {"options", {{"baseDir", "15"}}}},
       "invalid args `options` for command `" + key +
           "`: invalid type: string \"15\", expected a base directory number"},
      {"write_text_file", {{"path", "a"}, {"options", {{"baseDir", 15}}}},
       "invalid args `data` for command `plugin:fs|write_text_file`: command plugin:fs|write_text_file missing "
       "required key data"},
      {"write_file", {{"path", "a"}, {"data", "not base64!"}, {"options", {{"baseDir", 15}}}},
       "invalid args `data` for command `plugin:fs|write_file`: the data is not valid base64"},
      {"read_text_file", {{"path", std::string("a\0b", 3)}, {"options", {{"baseDir", 15}}}},
       "invalid path: it contains a NUL character"},
      {"read_text_file", {{"path", ""}}, "invalid path: it is empty"},
      {"watch", {{"path", "a"}}, "the fs command `watch` is not supported by this host"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(run(c.command, c.args)), c.error) << c.args.dump();
}

// Calls like `call`, but gives up after a few seconds instead of waiting on a stuck worker.
std::optional<shell::Answer> call_within(plugins::FsPlugin& plugin, const std::string& command, json args) {
  const std::string key = "plugin:fs|" + command;
  // Shared with the responder, because a stuck worker may answer long after this function has
  // given up and returned; a local promise would be gone by then.
  auto promise = std::make_shared<std::promise<shell::Answer>>();
  auto answer = promise->get_future();
  plugin.invoke(command, shell::Invocation{key, shell::Payload{std::move(args)},
                                           shell::Responder([promise](shell::Answer a) { promise->set_value(std::move(a)); }),
                                           testing_support::granted(key)});
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

TEST_F(FsPluginTest, AFifoOrAFolderIsRefusedWithoutBlocking) {
  // An ordinary blocking open of a FIFO waits until the other end is opened, and nobody opens it
  // here, so a careless read or write would hang its worker.
  const fs::path fifo = local / "opened_tabs.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(local / "folder");
  const json opts = {{"baseDir", kAppLocalData}};
  const std::string F = fifo.string();
  struct Case {
    std::string command;
    json args;
    std::string refusal;
  };
  // Reading and writing are refused at different points. A read finds out that the opened file is
  // not a regular one; for writing, the open itself fails with "No such device or address", which
  // is what a non-blocking, write-only open of a FIFO without a reader gives. The copy fails on
  // its source, so the source is the path it names.
  const std::vector<Case> cases = {
      {"read_text_file", {{"path", "opened_tabs.json"}, {"options", opts}},
       "failed to read file " + F + ": it is not a regular file"},
      {"read_file", {{"path", "opened_tabs.json"}, {"options", opts}},
       "failed to read file " + F + ": it is not a regular file"},
      {"copy_file", {{"fromPath", "opened_tabs.json"}, {"toPath", "copy.json"},
                     {"options", {{"fromPathBaseDir", kAppLocalData}, {"toPathBaseDir", kAppLocalData}}}},
       "failed to copy file " + F + ": it is not a regular file"},
      {"write_text_file", {{"path", "opened_tabs.json"}, {"data", "x"}, {"options", {{"baseDir", kAppLocalData}, {"append", true}}}},
       "failed to write file " + F + ": No such device or address"},
      {"truncate", {{"path", "opened_tabs.json"}, {"options", opts}},
       "failed to truncate file " + F + ": No such device or address"},
      {"read_file", {{"path", "folder"}, {"options", opts}},
       "failed to read file " + (local / "folder").string() + ": Is a directory"},
  };
  for (const auto& c : cases) {
    auto answer = call_within(plugin, c.command, c.args);
    if (!answer) {
      // Let the stuck worker go: a writer that closes at once ends its read.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      // Does not end the test, so the remaining commands are still tried.
      ADD_FAILURE() << c.command << " blocked on the FIFO";
      continue;
    }
    EXPECT_EQ(error_of(*answer), c.refusal) << c.command;
  }
  // The copy was refused before it created a destination.
  EXPECT_FALSE(fs::exists(local / "copy.json"));
}

TEST_F(FsPluginTest, AFileLargerThanTheHeldLimitIsRefused) {
  const json opts = {{"baseDir", kAppLocalData}};
  // A sparse file: its size costs no disk, and reading it whole once aborted the program.
  auto sparse = [&](const char* name, std::uint64_t size) {
    put(local / name, "");
    fs::resize_file(local / name, size);
  };
  // 64 GiB, or 68719476736 bytes. The cast comes before the shift because the result does not fit
  // a 32-bit int.
  sparse("huge.json", std::uint64_t(64) << 30);
  for (const char* command : {"read_text_file", "read_file"}) {
    // The size in the text is worked out from held_bytes_limit, so the check follows the limit if
    // it changes.
    EXPECT_EQ(error_of(run(command, {{"path", "huge.json"}, {"options", opts}})),
              "failed to read file " + (local / "huge.json").string() + ": it is larger than " +
                  shell::megabytes_text(shell::held_bytes_limit()) + " MB, the most that is held for one file")
        << command;
  }

  // A limit of its own makes the edge cheap to test. The limit is inclusive: 2000000 bytes are
  // read and 2000001 are refused. The text says "2 MB", so a megabyte is 1000000 bytes here.
  plugins::FsPlugin small{picked, 2000000};
  small.setup(ctx.context);
  sparse("at-limit.json", 2000000);
  sparse("past-limit.json", 2000001);
  EXPECT_EQ(call(small, "read_file", {{"path", "at-limit.json"}, {"options", opts}}).bytes.size(), 2000000u);
  EXPECT_EQ(error_of(call(small, "read_text_file", {{"path", "past-limit.json"}, {"options", opts}})),
            "failed to read file " + (local / "past-limit.json").string() +
                ": it is larger than 2 MB, the most that is held for one file");
}

// Virtual memory in use by this process, from /proc/self/statm.
std::uint64_t address_space_in_use() {
  // The first number in statm is the total program size in pages; with pages of 4096 bytes, 1000
  // pages make 4096000 bytes. If the file cannot be read the count stays 0.
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Run in a child process with a cap on its address space: a read with no size limit of its own
// asks for more than the cap allows. Exits 0 when the call was answered with the right error.
[[noreturn]] void read_past_an_address_space_cap() {
  testing_support::ServiceContext ctx;
  auto picked = std::make_shared<plugins::PickedFiles>();
  // The largest possible limit, so that the size check does not refuse the file before any memory
  // is asked for.
  plugins::FsPlugin unlimited{picked, UINT64_MAX};
  unlimited.setup(ctx.context);
  put(ctx.paths.local_data / "big.json", "");
  fs::resize_file(ctx.paths.local_data / "big.json", std::uint64_t(16) << 30);
  rlimit cap{};
  // Leaves 1 GiB above what is in use, while the file claims 16 GiB, so holding it whole must
  // fail. Setup and the creation of the file come first and are not affected. The hard limit may
  // go down too, since the child exits without needing it back.
  cap.rlim_cur = cap.rlim_max = address_space_in_use() + (std::uint64_t(1) << 30);
  ::setrlimit(RLIMIT_AS, &cap);
  const auto answer = call(unlimited, "read_file", {{"path", "big.json"}, {"options", {{"baseDir", kAppLocalData}}}});
  // The text names the path as it was sent, not the resolved one as other read errors do.
  const bool right = error_of(answer) == "out of memory while reading big.json";
  if (!right) std::fprintf(stderr, "answer: %s\n", error_of(answer).c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not write out buffered text, hence the
  // flush before it.
  std::_Exit(right ? 0 : 1);
}

TEST(FsPluginMemory, AFailedAllocationAnswersTheCallAndTheProcessLives) {
  // In this style the child starts the test program afresh and runs only this test. A plain fork
  // would copy just the calling thread, and the plugin needs its workers.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_past_an_address_space_cap(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

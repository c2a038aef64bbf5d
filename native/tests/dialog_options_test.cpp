/*
 * Checks the parts of the dialog service that need no window: reading the arguments of a call into
 * options, and turning the chosen paths into the answer. The readers get hand-made invocations and
 * return either a value or an error text, which is compared word for word. The answer tests use
 * real files in a temporary tree, because what is recorded in PickedFiles depends on what each
 * path is on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dialog/dialog_options.h"
#include "services_test_context.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace plugins::dialog;

// The command goes into the key as well, since the error texts quote the full key. The responder
// is empty and the access null: the readers return their result instead of answering the call.
shell::Invocation invocation(const std::string& command, json args) {
  return shell::Invocation{"plugin:dialog|" + command, shell::Payload{std::move(args)}, shell::Responder(), nullptr};
}

TEST(DialogOptions, FileOptionsAreReadWithDefaults) {
  auto none = read_file_options(invocation("open", json::object()));
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().multiple);
  EXPECT_FALSE(none.value().directory);

  auto full = read_file_options(invocation(
      "open", {{"options",
                {{"multiple", true}, {"title", "Pick"}, {"defaultPath", "/tmp"},
                 {"filters", {{{"name", "JSON"}, {"extensions", {".json", "txt", ""}}}}}}}}));
  ASSERT_TRUE(full.ok());
  const auto& o = full.value();
  EXPECT_TRUE(o.multiple);
  EXPECT_EQ(o.title, "Pick");
  EXPECT_EQ(o.default_path, "/tmp");
  ASSERT_EQ(o.filters.size(), 1u);
  // The leading dot of ".json" is removed and the empty extension dropped, so three entries become
  // two.
  EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"json", "txt"}));
}

TEST(DialogOptions, BadArgumentsGiveTheBridgeTexts) {
  const std::string open = "plugin:dialog|open", ask = "plugin:dialog|ask";
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"open", {{"options", "yes"}}, "invalid args `options` for command `" + open + "`: invalid type: string \"yes\", expected a map"},
      {"open", {{"options", {{"multiple", 1}}}},
       "invalid args `options` for command `" + open + "`: invalid type: integer `1`, expected a boolean"},
      {"open", {{"options", {{"filters", {{{"name", "x"}}}}}}},
       "invalid args `options` for command `" + open + "`: a filter needs a list of `extensions`"},
      {"ask", json::object(), "invalid args `message` for command `" + ask + "`: command " + ask + " missing required key message"},
      {"ask", {{"message", "m"}, {"kind", "fatal"}},
       "invalid args `kind` for command `" + ask + "`: unknown variant `fatal`, expected one of `info`, `warning`, `error`"},
  };
  for (const auto& c : cases) {
    auto inv = invocation(c.command, c.args);
    // The command picks the reader: "open" takes file options, the others message options.
    const std::string error = c.command == "open" ? read_file_options(inv).error()
                                                  : read_message_options(inv).error();
    EXPECT_EQ(error, c.error);
  }
  auto ok = read_message_options(invocation("confirm", {{"message", "Sure?"}, {"kind", "warning"}, {"okLabel", "Go"}}));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().kind, Kind::warning);
  EXPECT_EQ(ok.value().ok_label, "Go");
}

TEST(DialogOptions, OpenAnswerRecordsOnlyChosenRegularFiles) {
  testing_support::TempTree tree;
  const fs::path file = tree.root() / "a.bin";
  std::ofstream(file) << "x";
  fs::create_symlink(file, tree.root() / "link");
  fs::create_directory(tree.root() / "dir");
  plugins::PickedFiles picked;

  EXPECT_EQ(open_answer({}, false, picked), nullptr) << "cancel";
  // The answer keeps the path and name as chosen, here the link's, while the record holds the file
  // the link leads to. A later read has to be looked up by its resolved path.
  EXPECT_EQ(open_answer({tree.root() / "link"}, false, picked),
            (json{{"path", (tree.root() / "link").string()}, {"name", "link"}}));
  EXPECT_TRUE(picked.contains(fs::canonical(file))) << "recorded by its resolved path";
  EXPECT_FALSE(picked.contains(tree.root() / "link"));

  // With `multiple` set the answer is a list, and it names the folder too; only the record leaves
  // the folder out.
  const auto many = open_answer({file, tree.root() / "dir"}, true, picked);
  ASSERT_TRUE(many.is_array());
  EXPECT_EQ(many.size(), 2u);
  EXPECT_FALSE(picked.contains(fs::canonical(tree.root() / "dir"))) << "a folder is not a readable file";
}

}  // namespace

// The file-system service ("fs"): file and directory operations for the page, each confined to the
// scopes its grants give and run on the async runtime. Here: its command table, the reading of each
// command's arguments and the dispatch; the check of a path against the call's scope is in
// path_check, the file operations themselves in file_io.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "command_table.h"
#include "held_bytes_limit.h"
#include "picked_files.h"
#include "plugin.h"

namespace plugins {

class FsPlugin : public shell::Plugin {
 public:
  // `picked` is shared with the dialog service: files the user chose there become readable here.
  // A file read whole (read_file, read_text_file) is refused above `read_limit` bytes.
  explicit FsPlugin(std::shared_ptr<const PickedFiles> picked, std::uint64_t read_limit = shell::held_bytes_limit());

  std::string name() const override { return "fs"; }
  // Creates the local-data directory (0700) when missing; throws SetupError when it cannot.
  void setup(shell::PluginContext& context) override;
  std::string page_script() const override;
  bool provides(std::string_view command) const override;
  void invoke(std::string_view command, shell::Invocation inv) override;
  // The commands with a handler, and those granted to the page that this host refuses, as the
  // table declares them.
  std::vector<std::string_view> commands() const override;
  std::vector<std::string_view> refused_commands() const;

  struct Shared;   // what each call's task needs, kept alive by the tasks themselves
  struct CommandSpec;  // a command's path arguments and the reader of its other arguments

 private:
  static const shell::CommandTable<CommandSpec>& table();
  static std::vector<std::string_view> names_where(bool handled);

  std::shared_ptr<const PickedFiles> picked_;
  std::uint64_t read_limit_;
  std::shared_ptr<const Shared> shared_;
  shell::AsyncRuntime* runtime_ = nullptr;  // not owned: the context outlives the service
};

}  // namespace plugins

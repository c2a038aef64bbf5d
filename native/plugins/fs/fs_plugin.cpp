#include "fs_plugin.h"

#include <array>

#include "builtin_path.h"
#include "file_io.h"
#include "fs_args.h"
#include "fs_commands.h"
#include "fs_path.h"
#include "path_scope.h"
#include "plugin_scripts.h"

namespace plugins {

using shell::Invocation;
using shell::json;

struct FsPlugin::Shared {
  shell::AppPaths paths;
  std::vector<shell::PathVariable> variables;
  std::shared_ptr<const PickedFiles> picked;
};

namespace {

constexpr std::array kProvided = {"read_text_file", "write_text_file", "read_file", "write_file", "exists",
                                  "stat", "lstat", "read_dir", "mkdir", "remove", "rename", "copy_file",
                                  "truncate"};
// Granted to the page but not offered by this host: answered with a clear refusal.
constexpr std::array kUnsupported = {"create", "open", "read", "seek", "fstat", "ftruncate", "write",
                                     "read_text_file_lines", "read_text_file_lines_next", "watch", "unwatch"};

using shell::error_of;

// Commands that may also reach a file the user picked in the open dialog.
bool reads_picked(std::string_view command) {
  return command == "read_file" || command == "read_text_file" || command == "stat" || command == "exists";
}

// One checked path: resolved, then admitted by the call's scope (or as a picked file).
struct PathArg {
  std::string given;
  std::optional<long long> base;
  LastComponent last = LastComponent::follow;
};

std::variant<ResolvedPath, std::string> check(const FsPlugin::Shared& shared, const PathScope& scope,
                                              std::string_view command, const PathArg& arg) {
  auto resolved = resolve_fs_path(arg.given, arg.base, shared.paths, arg.last);
  if (auto* e = std::get_if<std::string>(&resolved)) return *e;
  auto& path = std::get<ResolvedPath>(resolved);
  if (scope.admits(path.real)) return path;
  // Only the chosen file itself, and only while it is a regular file; once gone, the page learns
  // that it is missing rather than a refusal.
  if (reads_picked(command) && shared.picked && shared.picked->contains(path.real)) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(path.real, ec).type();
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::not_found) return path;
  }
  return "forbidden path: " + path.shown.string();
}

// Names no path beyond what the page gave, so building it needs next to no memory.
std::string out_of_memory(const std::string& command, const std::vector<PathArg>& args) {
  const bool reads = command == "read_file" || command == "read_text_file";
  std::string text = reads ? "out of memory while reading " : "out of memory while running " + command + " on ";
  return text + (args.empty() ? std::string() : args.front().given);
}

}  // namespace

FsPlugin::FsPlugin(std::shared_ptr<const PickedFiles> picked, std::uint64_t read_limit)
    : picked_(std::move(picked)), read_limit_(read_limit) {}

void FsPlugin::setup(shell::PluginContext& context) {
  runtime_ = &context.runtime;
  shared_ = std::make_shared<const Shared>(Shared{context.paths, shell::path_variables(context.paths), picked_});
  // The page's files live directly in the local-data directory; it must exist before the first write,
  // and only the user may enter it.
  if (auto made = shell::make_private_directory(context.paths.local_data); !made.ok()) {
    throw shell::SetupError("cannot create the local-data directory: " + made.error());
  }
}

std::string FsPlugin::page_script() const { return std::string(plugin_scripts::fs_js); }

bool FsPlugin::provides(std::string_view command) const {
  for (auto c : kProvided) if (command == c) return true;
  for (auto c : kUnsupported) if (command == c) return true;
  return false;
}

void FsPlugin::invoke(std::string_view command, Invocation inv) {
  const auto& r = inv.responder;
  for (auto c : kUnsupported) {
    if (command == c) return (void)r.reject("the fs command `" + std::string(command) + "` is not supported by this host");
  }
  if (!shared_ || !runtime_) return (void)r.reject("the fs service is not set up");

  auto opts = fs_args::options(inv);
  if (auto* e = error_of(opts)) return (void)r.reject(*e);
  const json* options = std::get<const json*>(opts);

  // Reads a path argument with its base-directory option.
  auto path_arg = [&](const char* key, const char* base_key, LastComponent last) -> shell::ArgResult<PathArg> {
    auto given = shell::read_string(inv, key);
    if (auto* e = error_of(given)) return *e;
    auto base = fs_args::base(inv, options, base_key);
    if (auto* e = error_of(base)) return *e;
    return PathArg{std::string(std::get<std::string_view>(given)), std::get<std::optional<long long>>(base), last};
  };

  const std::string cmd(command);
  std::vector<PathArg> args;
  auto take = [&](shell::ArgResult<PathArg> a) {
    if (auto* e = error_of(a)) { r.reject(*e); return false; }
    args.push_back(std::get<PathArg>(a));
    return true;
  };

  if (cmd == "rename" || cmd == "copy_file") {
    const bool is_rename = cmd == "rename";
    const auto last = is_rename ? LastComponent::no_follow : LastComponent::follow;
    if (!take(path_arg(is_rename ? "oldPath" : "fromPath", is_rename ? "oldPathBaseDir" : "fromPathBaseDir", last)))
      return;
    if (!take(path_arg(is_rename ? "newPath" : "toPath", is_rename ? "newPathBaseDir" : "toPathBaseDir",
                       LastComponent::written)))
      return;
  } else {
    const bool on_link = cmd == "lstat" || cmd == "remove";
    const bool writes = cmd == "write_text_file" || cmd == "write_file" || cmd == "truncate";
    const auto last = on_link ? LastComponent::no_follow : writes ? LastComponent::written : LastComponent::follow;
    if (!take(path_arg("path", "baseDir", last))) return;
  }

  auto work = fs_commands::work_for(cmd, inv, options, read_limit_);
  if (auto* e = error_of(work)) return (void)r.reject(*e);

  auto call = std::make_shared<Invocation>(std::move(inv));
  // The path checks resolve symlinks, which touches the disk: they run on the worker with the work.
  runtime_->spawn([shared = shared_, call, cmd, args = std::move(args),
                   work = std::get<fs_commands::Work>(std::move(work))] {
    // A file too large to hold (or any allocation that fails) answers the call instead of ending
    // the program.
    try {
      // One scope for the call's paths: building it resolves the scope's directories on disk.
      const PathScope scope(call->access.get(), shared->variables);
      std::vector<ResolvedPath> checked;
      for (const auto& a : args) {
        auto c = check(*shared, scope, cmd, a);
        if (auto* e = std::get_if<std::string>(&c)) return (void)call->responder.reject(*e);
        checked.push_back(std::move(std::get<ResolvedPath>(c)));
      }
      work(checked, call->responder);
    } catch (const std::bad_alloc&) {
      call->responder.reject(out_of_memory(cmd, args));
    } catch (const std::exception& e) {
      call->responder.reject("failed to run " + cmd + ": " + e.what());
    }
  }, [call](const std::string& what) { call->responder.reject(what); });
}

}  // namespace plugins

/*
 * Serves the page's fs commands from one static table that gives each command its path parameters
 * and a reader for its other arguments. `invoke` parses the arguments on the calling thread, then
 * spawns a task that checks every path and runs the resulting `Work`. Each `Work` does its file
 * operation through `file_io` and answers the responder. `setup` must have run before, since it
 * stores the runtime and the shared state the tasks use. Table rows without a reader are the
 * commands answered as unsupported.
 */
#include "fs_plugin.h"

#include <functional>
#include <memory>
#include <tuple>

#include "arguments.h"
#include "base64_decode.h"
#include "builtin_path.h"
#include "file_io.h"
#include "path_check.h"
#include "plugin_scripts.h"

namespace plugins {

using shell::ArgResult;
using shell::Invocation;
using shell::json;

// State the spawned tasks read. It is held through a pointer to const and captured by each task,
// so a task keeps it alive by itself and needs no pointer to the plugin.
struct FsPlugin::Shared {
  shell::AppPaths paths;
  std::vector<shell::PathVariable> variables;
  std::shared_ptr<const PickedFiles> picked;
};

namespace {

using shell::invalid_args;
using shell::wrong_type_cause;

// --- the arguments besides the paths ---

// The `options` object, or nullptr when absent or null.
ArgResult<const json*> read_options(const shell::Invocation& inv) {
  auto member = shell::read_optional_member(inv, "options");
  if (!member.ok()) return member.error();
  auto value = member.value();
  // Null is a valid result here, not an error: `read_base` and `read_flag` accept it and fall back
  // to their defaults.
  if (!value) return static_cast<const json*>(nullptr);
  if (!(*value)->is_object()) return invalid_args("options", inv.command, wrong_type_cause(**value, "a map"));
  return *value;
}

// A base-directory number in the options (`baseDir`, `fromPathBaseDir`, ...), absent when not given.
ArgResult<std::optional<long long>> read_base(const shell::Invocation& inv, const json* options, const char* key) {
  if (!options) return std::optional<long long>{};
  auto it = options->find(key);
  // An explicit null counts as not given, so a page may pass `baseDir: null` and still use an
  // absolute path.
  if (it == options->end() || it->is_null()) return std::optional<long long>{};
  if (!it->is_number_integer())
    return invalid_args("options", inv.command, wrong_type_cause(*it, "a base directory number"));
  return std::optional<long long>{it->get<long long>()};
}

ArgResult<bool> read_flag(const shell::Invocation& inv, const json* options, const char* key, bool fallback) {
  if (!options) return fallback;
  auto it = options->find(key);
  if (it == options->end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return invalid_args("options", inv.command, wrong_type_cause(*it, "a boolean"));
  return it->get<bool>();
}

// File data: a base64 text or a list of byte values.
ArgResult<shell::Bytes> read_data(const shell::Invocation& inv, const char* key) {
  auto member = shell::read_member(inv, key);
  if (!member.ok()) return member.error();
  const json* v = member.value();
  // Tried before the type checks, because an attachment is not one of the JSON forms handled
  // below. The bytes are moved out, not copied.
  if (auto attached = inv.payload.take_attachment(*v)) return std::move(*attached);
  if (v->is_string()) {
    auto bytes = decode_base64(v->get_ref<const std::string&>());
    if (!bytes) return invalid_args(key, inv.command, "the data is not valid base64");
    return std::move(*bytes);
  }
  if (!v->is_array()) return invalid_args(key, inv.command, wrong_type_cause(*v, "a sequence of bytes"));
  shell::Bytes out;
  // The element count equals the byte count, so one allocation is enough.
  out.reserve(v->size());
  for (const auto& b : *v) {
    // Checked as a wide integer before the narrowing cast below. With the cast alone 300 would be
    // stored as 44; here 300, -1 and 2.0 are refused, the last because it is a floating-point
    // number.
    if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
      return invalid_args(key, inv.command, wrong_type_cause(b, "u8"));
    out.push_back(static_cast<std::uint8_t>(b.get<unsigned>()));
  }
  return out;
}

// Walks the bytes one sequence at a time: the lead byte gives the length, the continuation bytes
// fill in the code point, and the finished value is range-checked. Empty data is valid.
bool valid_utf8(const shell::Bytes& b) {
  size_t i = 0;
  while (i < b.size()) {
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    // Lowest code point that justifies the sequence length. E0 80 AF decodes to 0x2F, below 0x800,
    // and is refused as overlong.
    unsigned min;
    if ((c & 0xE0) == 0xC0) extra = 1, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, min = 0x10000;
    else return false;
    // The last byte of the sequence sits at `i + extra`. With 3 bytes of data, a three-byte
    // sequence at 0 ends at index 2 and passes, while one starting at 1 would end at 3 and fails.
    if (i + extra >= b.size()) return false;
    // Drops the length marker from the lead byte; each following byte then adds six bits. For E2
    // 82 AC, `extra` is 2 and the mask 0x0F, so the value goes 0x2, 0x82, 0x20AC.
    unsigned cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      // A continuation byte has 10 as its top two bits; an ASCII byte or a new lead byte here
      // means the sequence was broken off.
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// --- what each command does once its paths are checked ---

using Paths = std::vector<ResolvedPath>;
// Gets the command's checked paths in argument order and answers the call; run on a worker.
using Work = std::function<void(const Paths& paths, const shell::Responder& responder)>;

// Commands without a result resolve with null, so the page's call still completes.
void answer(const shell::Responder& r, const shell::Result<void>& done) {
  if (!done.ok()) r.reject(done.error());
  else r.resolve(nullptr);
}

void answer(const shell::Responder& r, shell::Result<json>&& result) {
  if (!result.ok()) r.reject(result.error());
  else r.resolve(std::move(result).value());
}

ArgResult<Work> read_work(bool as_text, std::uint64_t limit) {
  // Captures plain values only, since the closure runs after the invocation has been moved
  // elsewhere.
  return Work{[as_text, limit](const Paths& p, const shell::Responder& resp) {
    auto bytes = file_io::read_all(p[0].real, p[0].shown, limit);
    if (!bytes.ok()) return (void)resp.reject(bytes.error());
    auto& b = bytes.value();
    // Raw reads return any content as it is and skip the UTF-8 check. Moving the buffer avoids
    // holding a large file twice.
    if (!as_text) return (void)resp.resolve_bytes(std::move(b));
    // Refused rather than mangled: the page would otherwise save back a changed file.
    if (!valid_utf8(b))
      return (void)resp.reject("failed to read file as text " + p[0].shown.string() + ": it is not valid UTF-8");
    resp.resolve(std::string(b.begin(), b.end()));
  }};
}

ArgResult<Work> write_work(bool as_text, const shell::Invocation& inv, const json* options) {
  shell::Bytes data;
  // Long text comes from the page module as its UTF-8 bytes beside the arguments.
  const auto member = shell::read_member(inv, "data");
  // `contains` returns false for a JSON string or array, so this test is valid for every form of
  // `data`. A missing member gives false too, and the branch taken below reads it again and
  // reports the error.
  const bool attached = member.ok() && member.value()->contains(shell::kAttachmentMarker);
  // The same JSON string means different things to the two commands: for write_text_file "aGk=" is
  // written as those four characters, for write_file it is base64 and becomes the two bytes "hi".
  if (as_text && !attached) {
    auto text = shell::read_string(inv, "data");
    if (!text.ok()) return text.error();
    const auto s = text.value();
    data.assign(s.begin(), s.end());
  } else {
    auto bytes = read_data(inv, "data");
    if (!bytes.ok()) return bytes.error();
    data = std::move(bytes.value());
  }
  file_io::WriteOptions wo;
  // Each row pairs an option name with its field and default. The defaults repeat those of
  // `WriteOptions`, so the two must be changed together.
  for (auto [key, target, fallback] : {std::tuple{"append", &wo.append, false}, std::tuple{"create", &wo.create, true},
                                       std::tuple{"createNew", &wo.create_new, false}}) {
    auto flag = read_flag(inv, options, key, fallback);
    if (!flag.ok()) return flag.error();
    *target = flag.value();
  }
  // `Work` is a `std::function`, which copies its closure when it is copied; through the shared
  // pointer those copies share one buffer. It is const because none of them may change it.
  return Work{[data = std::make_shared<const shell::Bytes>(std::move(data)), wo](const Paths& p,
                                                                                  const shell::Responder& resp) {
    answer(resp, file_io::write_file(p[0].real, p[0].shown, *data, wo));
  }};
}

ArgResult<Work> stat_work(bool follow) {
  return Work{[follow](const Paths& p, const shell::Responder& resp) {
    answer(resp, file_io::stat(p[0].real, p[0].shown, follow));
  }};
}

// Serves mkdir and remove, which take the same single option. `recursive` is false unless the page
// asks for it, so removing a whole tree takes an explicit request.
ArgResult<Work> directory_work(bool make, const Invocation& inv, const json* options) {
  auto recursive = read_flag(inv, options, "recursive", false);
  if (!recursive.ok()) return recursive.error();
  const bool rec = recursive.value();
  return Work{[rec, make](const Paths& p, const shell::Responder& resp) {
    answer(resp, make ? file_io::make_directory(p[0].real, p[0].shown, rec) : file_io::remove(p[0].real, p[0].shown, rec));
  }};
}

ArgResult<Work> truncate_work(const Invocation& inv) {
  auto len = shell::read_optional_member(inv, "len");
  if (!len.ok()) return len.error();
  // Stays 0 when `len` is absent, which empties the file.
  unsigned long long length = 0;
  if (auto v = len.value()) {
    if (!(*v)->is_number_integer() || (*v)->get<long long>() < 0)
      return invalid_args("len", inv.command, wrong_type_cause(**v, "u64"));
    length = (*v)->get<unsigned long long>();
  }
  return Work{[length](const Paths& p, const shell::Responder& resp) {
    answer(resp, file_io::truncate(p[0].real, p[0].shown, length));
  }};
}

// --- the commands ---

// One path argument: its key, the option naming its base directory, how its last component resolves.
struct PathParam {
  const char* key;
  // Looked up inside the options object, whereas `key` is looked up among the call's own
  // arguments.
  const char* base_key;
  LastComponent last;
};

// Reads the command's other arguments up front (on the main thread) into the work done later.
using WorkReader = ArgResult<Work> (*)(const Invocation& inv, const json* options, std::uint64_t read_limit);

}  // namespace

// One row of the command table. The defaults let a row stop after its reader; such a command
// cannot reach picked files.
struct FsPlugin::CommandSpec {
  // The order here is the order in which `Work` sees its paths: for rename, index 0 is the old
  // path and index 1 the new one.
  std::vector<PathParam> paths;  // in argument order
  // Null for a command granted to the page but not offered by this host: answered with a clear refusal.
  WorkReader work = nullptr;
  bool reads_picked = false;  // may also reach a file the user picked in the open dialog
};

namespace {

// Also used by mkdir, whose target need not exist yet: resolution follows the existing prefix and
// keeps the missing names.
const PathParam kPath{"path", "baseDir", LastComponent::follow};
// For operations on the entry itself. Given a link, remove deletes the link and lstat describes
// it; `follow` would hand them the link's target instead.
const PathParam kLink{"path", "baseDir", LastComponent::no_follow};
const PathParam kWritten{"path", "baseDir", LastComponent::written};

// An empty reader is what marks a command as refused, both in `invoke` and in `names_where`.
FsPlugin::CommandSpec refused() { return {{}, nullptr, false}; }

}  // namespace

const shell::CommandTable<FsPlugin::CommandSpec>& FsPlugin::table() {
  using Inv = const Invocation&;
  // Built once, on first use. The readers capture nothing, which is what lets them convert to the
  // plain function pointer `WorkReader`; values that vary per plugin, such as the read limit,
  // arrive as parameters.
  static const shell::CommandTable<CommandSpec> commands = {
      {"read_text_file", {{kPath}, [](Inv, const json*, std::uint64_t limit) { return read_work(true, limit); }, true}},
      {"read_file", {{kPath}, [](Inv, const json*, std::uint64_t limit) { return read_work(false, limit); }, true}},
      {"write_text_file", {{kWritten}, [](Inv inv, const json* o, std::uint64_t) { return write_work(true, inv, o); }}},
      {"write_file", {{kWritten}, [](Inv inv, const json* o, std::uint64_t) { return write_work(false, inv, o); }}},
      {"exists",
       {{kPath},
        [](Inv, const json*, std::uint64_t) -> ArgResult<Work> {
          return Work{[](const Paths& p, const shell::Responder& resp) { resp.resolve(file_io::exists(p[0].real)); }};
        },
        true}},
      {"stat", {{kPath}, [](Inv, const json*, std::uint64_t) { return stat_work(true); }, true}},
      {"lstat", {{kLink}, [](Inv, const json*, std::uint64_t) { return stat_work(false); }}},
      {"read_dir",
       {{kPath}, [](Inv, const json*, std::uint64_t) -> ArgResult<Work> {
          return Work{[](const Paths& p, const shell::Responder& resp) {
            answer(resp, file_io::read_dir(p[0].real, p[0].shown));
          }};
        }}},
      {"mkdir", {{kPath}, [](Inv inv, const json* o, std::uint64_t) { return directory_work(true, inv, o); }}},
      {"remove", {{kLink}, [](Inv inv, const json* o, std::uint64_t) { return directory_work(false, inv, o); }}},
      {"rename",
       {{{"oldPath", "oldPathBaseDir", LastComponent::no_follow}, {"newPath", "newPathBaseDir", LastComponent::written}},
        [](Inv, const json*, std::uint64_t) -> ArgResult<Work> {
          return Work{[](const Paths& p, const shell::Responder& resp) {
            answer(resp, file_io::rename(p[0].real, p[0].shown, p[1].real, p[1].shown));
          }};
        }}},
      {"copy_file",
       {{{"fromPath", "fromPathBaseDir", LastComponent::follow}, {"toPath", "toPathBaseDir", LastComponent::written}},
        [](Inv, const json*, std::uint64_t) -> ArgResult<Work> {
          return Work{[](const Paths& p, const shell::Responder& resp) {
            answer(resp, file_io::copy_file(p[0].real, p[0].shown, p[1].real, p[1].shown));
          }};
        }}},
      {"truncate", {{kWritten}, [](Inv inv, const json*, std::uint64_t) { return truncate_work(inv); }}},
      // The handle and watch commands.
      {"create", refused()},
      {"open", refused()},
      {"read", refused()},
      {"seek", refused()},
      {"fstat", refused()},
      {"ftruncate", refused()},
      {"write", refused()},
      {"read_text_file_lines", refused()},
      {"read_text_file_lines_next", refused()},
      {"watch", refused()},
      {"unwatch", refused()},
  };
  return commands;
}

namespace {

// Names no path beyond what the page gave, so building it needs next to no memory.
std::string out_of_memory(const std::string& command, const std::vector<PathArg>& args) {
  // The read commands get a fixed wording; the others are named in the text. Only the first path
  // is mentioned, so a failed rename names its old path.
  const bool reads = command == "read_file" || command == "read_text_file";
  std::string text = reads ? "out of memory while reading " : "out of memory while running " + command + " on ";
  return text + (args.empty() ? std::string() : args.front().given);
}

}  // namespace

FsPlugin::FsPlugin(std::shared_ptr<const PickedFiles> picked, std::uint64_t read_limit)
    : picked_(std::move(picked)), read_limit_(read_limit) {}

void FsPlugin::setup(shell::PluginContext& context) {
  runtime_ = &context.runtime;
  // Completed here and never changed afterwards, so tasks can read it without a lock. The path
  // variables are worked out once instead of on each call.
  shared_ = std::make_shared<const Shared>(Shared{context.paths, shell::path_variables(context.paths), picked_});
  // The page's files live directly in the local-data directory; it must exist before the first write,
  // and only the user may enter it.
  if (auto made = shell::make_private_directory(context.paths.local_data, shell::DirectoryLink::follow); !made.ok()) {
    throw shell::SetupError("cannot create the local-data directory: " + made.error());
  }
}

std::string FsPlugin::page_script() const { return std::string(plugin_scripts::fs_js); }

bool FsPlugin::provides(std::string_view command) const { return table().contains(command); }

std::vector<std::string_view> FsPlugin::commands() const { return names_where(true); }

std::vector<std::string_view> FsPlugin::refused_commands() const { return names_where(false); }

std::vector<std::string_view> FsPlugin::names_where(bool handled) {
  std::vector<std::string_view> out;
  for (auto name : table().names()) {
    // Compares "has a reader" with the wanted answer, so `commands` and `refused_commands` split
    // the table between them with no overlap and no gap.
    if ((table().find(name)->work != nullptr) == handled) out.push_back(name);
  }
  return out;
}

// Each failure up to the spawn rejects and returns at once, so a call with malformed arguments
// starts no task. Later failures are answered from inside the task.
void FsPlugin::invoke(std::string_view command, Invocation inv) {
  // A reference into `inv`, usable only until `inv` is moved into `call` below.
  const auto& r = inv.responder;
  const CommandSpec* spec = table().find_or_refuse(command, inv);
  if (!spec) return;
  // Tested before any argument is read, so an unsupported command gets this answer whatever its
  // arguments are.
  if (!spec->work)
    return (void)r.reject("the fs command `" + std::string(command) + "` is not supported by this host");
  if (!shared_ || !runtime_) return (void)r.reject("the fs service is not set up");

  auto opts = read_options(inv);
  if (!opts.ok()) return (void)r.reject(opts.error());
  // May be null; the readers below accept that.
  const json* given_options = opts.value();

  std::vector<PathArg> args;
  for (const auto& param : spec->paths) {
    auto given = shell::read_string(inv, param.key);
    if (!given.ok()) return (void)r.reject(given.error());
    auto base_dir = read_base(inv, given_options, param.base_key);
    if (!base_dir.ok()) return (void)r.reject(base_dir.error());
    // The text is copied into an owned string because the argument is used later, on the worker.
    args.push_back(PathArg{std::string(given.value()),
                           base_dir.value(), param.last});
  }

  // Must run before `inv` is moved, since the readers take data and options out of it. The `Work`
  // they return keeps its own copies and no pointer into the arguments.
  auto work = spec->work(inv, given_options, read_limit_);
  if (!work.ok()) return (void)r.reject(work.error());

  // Shared by the task and its failure callback, so that either can answer the call and the access
  // data stays alive while the scope uses it.
  auto call = std::make_shared<Invocation>(std::move(inv));
  const std::string cmd(command);
  // The path checks resolve symlinks, which touches the disk: they run on the worker with the work.
  runtime_->spawn([shared = shared_, call, cmd, reads_picked = spec->reads_picked, args = std::move(args),
                   work = std::move(work).value()] {
    // A file too large to hold (or any allocation that fails) answers the call instead of ending
    // the program.
    try {
      // One scope for the call's paths: building it resolves the scope's directories on disk.
      const PathScope scope(call->access.get(), shared->variables);
      // All paths are checked before the work starts. A rename whose new path is refused therefore
      // leaves the old file where it was.
      std::vector<ResolvedPath> checked;
      for (const auto& a : args) {
        // Picked files are offered only to commands whose row allows them; for the others, such as
        // write_file or remove, the null pointer rules them out.
        auto c = check_path(a, shared->paths, scope, reads_picked ? shared->picked.get() : nullptr);
        if (!c.ok()) return (void)call->responder.reject(c.error());
        checked.push_back(std::move(c.value()));
      }
      work(checked, call->responder);
    } catch (const std::bad_alloc&) {
      // This handler has to come before the general one, because `std::bad_alloc` derives from
      // `std::exception` and would otherwise be caught there.
      call->responder.reject(out_of_memory(cmd, args));
    } catch (const std::exception& e) {
      call->responder.reject("failed to run " + cmd + ": " + e.what());
    }
  }, [call](const std::string& what) { call->responder.reject(what); });
}

}  // namespace plugins

/*
 * Answers the page's path commands. A call goes from invoke through the table to a small adapter
 * that reads the arguments, runs a lexical function and responds. Those functions work on text
 * alone and rest on normalize, so equal paths come out in one spelling. Two commands need more
 * than text: resolve starts from the process's current directory, and resolve_directory needs the
 * paths stored by setup.
 */
#include "builtin_path.h"

#include <unistd.h>

#include "arguments.h"
#include "shell_scripts.h"

namespace shell {

namespace lexical_path {

namespace {
// Drops empty pieces, so "/a//b/" gives "a" and "b"; whether the path was absolute is lost here
// and must be kept by the caller.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes path.size() so that an empty tail gets one harmless pass; start then moves
  // past the end and the loop stops.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}
}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string> kept;
  for (auto& part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." cancels a kept name but not another "..": "a/../../b" drops "a", keeps the second
      // ".." and gives "../b", while "/../b" gives "/b".
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!absolute) kept.push_back(part);  // a root has no parent: "/.." is "/"
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  // Only a relative path can end up empty here, as "a/.." does; an absolute one still has its "/".
  if (out.empty()) out = ".";
  return out;
}

// {"a", "/b", "c"} gives "/b/c". With no parts, or only empty ones, the result is ".".
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (is_absolute(part)) joined = part;  // an absolute part starts over, as a path join does
    else if (joined.empty()) joined = part;
    else joined += "/" + part;
  }
  return normalize(joined);
}

// The directory goes in as the first part, so an absolute part replaces it: "/home" with "a" and
// "../b" gives "/home/b".
std::string resolve(const std::vector<std::string>& parts, const std::string& cwd) {
  std::vector<std::string> all{cwd};
  all.insert(all.end(), parts.begin(), parts.end());
  return join(all);
}

// Works on the normalized path, so a trailing slash does not count: "a/b/" gives "a", "/a" gives
// "/" and a bare "a" gives ".".
std::optional<std::string> dirname(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::string p = normalize(path);
  if (p == "/") return std::nullopt;
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  if (slash == 0) return std::string("/");
  return p.substr(0, slash);
}

std::optional<std::string> basename(std::string_view path, std::string_view ext) {
  const std::string p = normalize(path);
  if (p == "/" || p == "." || p == "..") return std::nullopt;
  std::string name = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
  // The suffix goes only when something is left of the name: with ".txt", "b.txt" becomes "b" but
  // ".txt" stays whole.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
  return name;
}

std::optional<std::string> extname(std::string_view path) {
  auto name = basename(path, "");
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  // "x.tar.gz" gives "gz". A name ending in a dot gives an empty extension, which is still a
  // result and not nullopt.
  return name->substr(dot + 1);
}

}  // namespace lexical_path

namespace {

// One item that is not a string refuses the whole list; an empty array is accepted and gives an
// empty list.
ArgResult<std::vector<std::string>> read_string_list(const Invocation& inv, std::string_view key) {
  auto member = read_member(inv, key);
  if (!member.ok()) return member.error();
  const json* v = member.value();
  if (!v->is_array()) return invalid_args(key, inv.command, wrong_type_cause(*v, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : *v) {
    if (!item.is_string()) return invalid_args(key, inv.command, wrong_type_cause(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // The working directory may have been removed; the error code overload reports that without
  // throwing, and "/" keeps the result absolute.
  return ec ? std::string("/") : cwd.string();
}

}  // namespace

void BuiltinPath::setup(PluginContext& context) { paths_ = context.paths; }

std::string BuiltinPath::page_script() const { return std::string(shell_scripts::host_path_js); }

void BuiltinPath::resolve_directory(const Invocation& inv) const {
  const auto& r = inv.responder;
  auto member = read_member(inv, "directory");
  if (!member.ok()) return (void)r.reject(member.error());
  const json* number = member.value();
  if (!number->is_number_integer())
    return (void)r.reject(invalid_args("directory", inv.command, wrong_type_cause(*number, "a base directory number")));
  if (!paths_) return (void)r.reject("the path service is not set up");
  auto dir = base_directory(number->get<long long>(), *paths_);
  if (!dir.ok()) return (void)r.reject(dir.error());
  auto sub = read_optional_member(inv, "path");
  if (!sub.ok()) return (void)r.reject(sub.error());
  std::string result = dir.value().string();
  if (auto p = sub.value()) {
    if (!(*p)->is_string()) return (void)r.reject(invalid_args("path", inv.command, wrong_type_cause(**p, "a string")));
    const auto& rel = (*p)->get_ref<const std::string&>();
    // The result must stay inside the base directory, as the name says.
    if (lexical_path::is_absolute(rel)) return (void)r.reject("path must be relative to the base directory: " + rel);
    // The join below normalizes its result, so the base needs the same form or the prefix
    // comparison would fail on spelling alone.
    const std::string base = lexical_path::normalize(result);
    result = lexical_path::join({base, rel});
    // A base of "/" (a home of "/") already ends in the separator.
    const std::string below = base == "/" ? base : base + "/";
    // The separator in below keeps out siblings: from "/data/app", "../apple" gives "/data/apple",
    // which starts with the base but not with "/data/app/". A path of "." gives the base itself
    // and is allowed.
    if (result != base && !result.starts_with(below)) return (void)r.reject("path leaves the base directory: " + rel);
  }
  r.resolve(result);
}

namespace {

// The commands on one list of paths, and those on one path, answered by `answer`.
template <auto answer>
void on_paths(const BuiltinPath&, const Invocation& inv) {
  auto parts = read_string_list(inv, "paths");
  if (!parts.ok()) return (void)inv.responder.reject(parts.error());
  // Here answer returns a plain value and cannot reject.
  inv.responder.resolve(answer(parts.value()));
}

// Unlike in on_paths, answer gets the call and must respond itself, which lets it reject or read a
// further argument, as basename does.
template <auto answer>
void on_path(const BuiltinPath&, const Invocation& inv) {
  auto path = read_string(inv, "path");
  if (!path.ok()) return (void)inv.responder.reject(path.error());
  answer(inv, path.value());
}

// A lexical result, or the rejection "path has no <what>: <path>" when there is none.
void answer_or(const Invocation& inv, const std::optional<std::string>& result, std::string_view what,
               std::string_view path) {
  if (result) return (void)inv.responder.resolve(*result);
  inv.responder.reject("path has no " + std::string(what) + ": " + std::string(path));
}

}  // namespace

const CommandTable<BuiltinPath::Handler>& BuiltinPath::table() {
  using Parts = const std::vector<std::string>&;
  using Inv = const Invocation&;
  // Each lambda passed as a template argument makes a separate function, so the entries fit the
  // plain function pointer in Handler without captured state.
  static const CommandTable<Handler> commands = {
      {"resolve_directory", [](const BuiltinPath& group, Inv inv) { group.resolve_directory(inv); }},
      {"resolve", on_paths<[](Parts parts) { return lexical_path::resolve(parts, current_directory()); }>},
      {"join", on_paths<[](Parts parts) { return lexical_path::join(parts); }>},
      {"normalize", on_path<[](Inv inv, std::string_view p) { inv.responder.resolve(lexical_path::normalize(p)); }>},
      {"is_absolute", on_path<[](Inv inv, std::string_view p) { inv.responder.resolve(lexical_path::is_absolute(p)); }>},
      {"dirname", on_path<[](Inv inv, std::string_view p) { answer_or(inv, lexical_path::dirname(p), "parent", p); }>},
      {"extname",
       on_path<[](Inv inv, std::string_view p) { answer_or(inv, lexical_path::extname(p), "extension", p); }>},
      {"basename", on_path<[](Inv inv, std::string_view p) {
         auto ext = read_optional_member(inv, "ext");
         if (!ext.ok()) return (void)inv.responder.reject(ext.error());
         // Without an "ext" argument the suffix stays empty and basename removes nothing.
         std::string suffix;
         if (auto x = ext.value()) {
           if (!(*x)->is_string())
             return (void)inv.responder.reject(invalid_args("ext", inv.command, wrong_type_cause(**x, "a string")));
           suffix = (*x)->get<std::string>();
         }
         answer_or(inv, lexical_path::basename(p, suffix), "file name", p);
       }>},
  };
  return commands;
}

void BuiltinPath::invoke(std::string_view command, Invocation inv) {
  // A null handler means the lookup has dealt with the call, so nothing more is done.
  if (const Handler* handler = table().find_or_refuse(command, inv)) (*handler)(*this, inv);
}

}  // namespace shell

/*
 * Builds the deferred action of an fs command. `work_for` picks it by name, reads the remaining
 * arguments at once and returns a closure that later runs the file operation and answers the
 * responder. Wrong arguments therefore come back as text before any file is touched. The closures
 * hold copies of what they need, so they do not rely on the invocation or its options object. They
 * index the path vector without checking its size: the caller must pass one path, or two for
 * rename and copy_file.
 */
#include "fs_commands.h"

#include <memory>
#include <tuple>

#include "file_io.h"
#include "fs_args.h"

namespace plugins::fs_commands {

using shell::json;
using Paths = std::vector<ResolvedPath>;

namespace {

using shell::error_of;

// An unset error means success, which the page receives as null.
void answer(const shell::Responder& r, const file_io::Error& error) {
  if (error) r.reject(*error);
  else r.resolve(nullptr);
}

void answer(const shell::Responder& r, std::variant<json, std::string>&& result) {
  if (auto* e = std::get_if<std::string>(&result)) r.reject(*e);
  else r.resolve(std::move(std::get<json>(result)));
}

shell::ArgResult<Work> read(bool as_text, std::uint64_t limit) {
  return Work{[as_text, limit](const Paths& p, const shell::Responder& resp) {
    auto bytes = file_io::read_all(p[0].real, p[0].shown, limit);
    if (auto* e = std::get_if<std::string>(&bytes)) return (void)resp.reject(*e);
    auto& b = std::get<shell::Bytes>(bytes);
    // Binary reads leave here with their buffer moved out, so the UTF-8 check below applies to
    // text reads only.
    if (!as_text) return (void)resp.resolve_bytes(std::move(b));
    // Refused rather than mangled: the page would otherwise save back a changed file.
    if (!valid_utf8(b))
      return (void)resp.reject("failed to read file as text " + p[0].shown.string() + ": it is not valid UTF-8");
    resp.resolve(std::string(b.begin(), b.end()));
  }};
}

shell::ArgResult<Work> write(bool as_text, const shell::Invocation& inv, const json* options) {
  shell::Bytes data;
  // Long text comes from the page module as its UTF-8 bytes beside the arguments.
  const auto member = shell::read_member(inv, "data");
  // `contains` is false for any JSON value that is not an object, so a plain string can be asked
  // without throwing.
  const bool attached = std::holds_alternative<const json*>(member) &&
                        std::get<const json*>(member)->contains(shell::kAttachmentMarker);
  // Plain text is stored as its own bytes; sent through the other branch it would be decoded as
  // base64. A missing member also lands in one of the branches, which reports the error.
  if (as_text && !attached) {
    auto text = shell::read_string(inv, "data");
    if (auto* e = error_of(text)) return *e;
    const auto s = std::get<std::string_view>(text);
    data.assign(s.begin(), s.end());
  } else {
    auto bytes = fs_args::data(inv, "data");
    if (auto* e = error_of(bytes)) return *e;
    data = std::move(std::get<shell::Bytes>(bytes));
  }
  file_io::WriteOptions wo;
  for (auto [key, target, fallback] : {std::tuple{"append", &wo.append, false}, std::tuple{"create", &wo.create, true},
                                       std::tuple{"createNew", &wo.create_new, false}}) {
    auto flag = fs_args::flag(inv, options, key, fallback);
    if (auto* e = error_of(flag)) return *e;
    *target = std::get<bool>(flag);
  }
  // `std::function` may copy its closure; the shared pointer makes such a copy share the file data
  // instead of duplicating it.
  return Work{[data = std::make_shared<const shell::Bytes>(std::move(data)), wo](const Paths& p,
                                                                                  const shell::Responder& resp) {
    answer(resp, file_io::write_file(p[0].real, p[0].shown, *data, wo));
  }};
}

}  // namespace

bool valid_utf8(const shell::Bytes& b) {
  size_t i = 0;
  while (i < b.size()) {
    const unsigned c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    // Smallest code point that needs this many bytes; anything lower is an overlong form. C0 80
    // decodes to 0, below 0x80, and is refused.
    unsigned min;
    if ((c & 0xE0) == 0xC0) extra = 1, min = 0x80;
    else if ((c & 0xF0) == 0xE0) extra = 2, min = 0x800;
    else if ((c & 0xF8) == 0xF0) extra = 3, min = 0x10000;
    else return false;
    // `i + extra` is the index of the sequence's last byte, so a sequence cut off by the end of
    // the data fails before it is read.
    if (i + extra >= b.size()) return false;
    // The shift leaves just the lead byte's payload bits: masks 0x1F, 0x0F and 0x07 for one, two
    // and three following bytes.
    unsigned cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

shell::ArgResult<Work> work_for(std::string_view cmd, const shell::Invocation& inv, const json* options,
                                std::uint64_t read_limit) {
  if (cmd == "read_text_file" || cmd == "read_file") return read(cmd == "read_text_file", read_limit);
  if (cmd == "write_text_file" || cmd == "write_file") return write(cmd == "write_text_file", inv, options);
  if (cmd == "exists")
    return Work{[](const Paths& p, const shell::Responder& resp) { resp.resolve(file_io::exists(p[0].real)); }};
  if (cmd == "stat" || cmd == "lstat") {
    const bool follow = cmd == "stat";
    return Work{[follow](const Paths& p, const shell::Responder& resp) {
      answer(resp, file_io::stat(p[0].real, p[0].shown, follow));
    }};
  }
  if (cmd == "read_dir")
    return Work{[](const Paths& p, const shell::Responder& resp) { answer(resp, file_io::read_dir(p[0].real, p[0].shown)); }};
  if (cmd == "mkdir" || cmd == "remove") {
    auto recursive = fs_args::flag(inv, options, "recursive", false);
    if (auto* e = error_of(recursive)) return *e;
    // Copied to a plain bool so that the closure captures the value, not the argument result.
    const bool rec = std::get<bool>(recursive);
    const bool make = cmd == "mkdir";
    return Work{[rec, make](const Paths& p, const shell::Responder& resp) {
      answer(resp, make ? file_io::make_directory(p[0].real, p[0].shown, rec) : file_io::remove(p[0].real, p[0].shown, rec));
    }};
  }
  if (cmd == "rename")
    return Work{[](const Paths& p, const shell::Responder& resp) {
      answer(resp, file_io::rename(p[0].real, p[0].shown, p[1].real, p[1].shown));
    }};
  if (cmd == "copy_file")
    return Work{[](const Paths& p, const shell::Responder& resp) {
      answer(resp, file_io::copy_file(p[0].real, p[0].shown, p[1].real, p[1].shown));
    }};
  if (cmd == "truncate") {
    auto len = shell::read_optional_member(inv, "len");
    if (auto* e = error_of(len)) return *e;
    // Without `len` the file is cut to zero bytes.
    unsigned long long length = 0;
    if (auto v = std::get<std::optional<const json*>>(len)) {
      if (!(*v)->is_number_integer() || (*v)->get<long long>() < 0)
        return shell::invalid_args("len", inv.command, shell::wrong_type_cause(**v, "u64"));
      length = (*v)->get<unsigned long long>();
    }
    return Work{[length](const Paths& p, const shell::Responder& resp) {
      answer(resp, file_io::truncate(p[0].real, p[0].shown, length));
    }};
  }
  return "Command " + inv.command + " not found";
}

}  // namespace plugins::fs_commands

/*
 * Turns the JSON arguments of a dialog call into plain option structs, and the user's choice into
 * a JSON answer. Both readers stop at the first bad member and return a rejection in place of a
 * partly filled struct. Optional members that are missing or null leave the struct's defaults.
 * open_answer works the other way and, besides building the answer, records the chosen regular
 * files in PickedFiles.
 */
#include "dialog_options.h"

namespace plugins::dialog {

using shell::ArgResult;
using shell::invalid_args;
using shell::json;
using shell::wrong_type_cause;

namespace {

// Reads an optional text member of `object`; the rejection names `arg`, the call's argument.
ArgResult<std::optional<std::string>> optional_text(const shell::Invocation& inv, const json& object,
                                                    const char* key, const char* arg) {
  auto it = object.find(key);
  // An empty string is not absence: it comes back as a set optional, so a later value_or does not
  // replace it.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return invalid_args(arg, inv.command, wrong_type_cause(*it, "a string"));
  return std::optional<std::string>{it->get<std::string>()};
}

ArgResult<bool> optional_flag(const shell::Invocation& inv, const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean()) return invalid_args("options", inv.command, wrong_type_cause(*it, "a boolean"));
  return it->get<bool>();
}


}  // namespace

ArgResult<FileOptions> read_file_options(const shell::Invocation& inv) {
  auto member = shell::read_optional_member(inv, "options");
  if (!member.ok()) return member.error();
  FileOptions out;
  auto value = member.value();
  if (!value) return out;
  const json& o = **value;
  if (!o.is_object()) return invalid_args("options", inv.command, wrong_type_cause(o, "a map"));

  auto title = optional_text(inv, o, "title", "options");
  if (!title.ok()) return title.error();
  out.title = title.value();
  auto path = optional_text(inv, o, "defaultPath", "options");
  if (!path.ok()) return path.error();
  out.default_path = path.value();
  // The pairs carry pointers into `out`, so the loop fills the struct itself and not a copy.
  for (auto [key, target] : {std::pair{"multiple", &out.multiple}, std::pair{"directory", &out.directory}}) {
    auto flag = optional_flag(inv, o, key);
    if (!flag.ok()) return flag.error();
    *target = flag.value();
  }
  if (auto it = o.find("filters"); it != o.end() && !it->is_null()) {
    if (!it->is_array()) return invalid_args("options", inv.command, wrong_type_cause(*it, "a sequence"));
    for (const auto& f : *it) {
      if (!f.is_object()) return invalid_args("options", inv.command, wrong_type_cause(f, "a filter map"));
      FileFilter filter;
      auto name = optional_text(inv, f, "name", "options");
      if (!name.ok()) return name.error();
      filter.name = name.value().value_or("");
      auto ext = f.find("extensions");
      // `extensions` is required in each filter: if it is missing, null or not a list, the whole
      // call is rejected. An empty list passes.
      if (ext == f.end() || !ext->is_array())
        return invalid_args("options", inv.command, "a filter needs a list of `extensions`");
      for (const auto& x : *ext) {
        if (!x.is_string()) return invalid_args("options", inv.command, wrong_type_cause(x, "a string"));
        std::string text = x.get<std::string>();
        // One leading dot goes: ".png" and "png" both give "png", and ".tar.gz" gives "tar.gz". A
        // lone "." becomes empty and is dropped.
        if (!text.empty() && text[0] == '.') text.erase(0, 1);
        if (!text.empty()) filter.extensions.push_back(std::move(text));
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

ArgResult<MessageOptions> read_message_options(const shell::Invocation& inv) {
  auto message = shell::read_string(inv, "message");
  if (!message.ok()) return message.error();
  MessageOptions out;
  out.message = std::string(message.value());
  const json& args = inv.payload.as_json();
  for (auto [key, target] : {std::pair{"title", &out.title}, std::pair{"okLabel", &out.ok_label},
                             std::pair{"cancelLabel", &out.cancel_label}}) {
    // These members sit at the top level of the arguments, not under `options`, so the key doubles
    // as the argument name in a rejection.
    auto text = optional_text(inv, args, key, key);
    if (!text.ok()) return text.error();
    *target = text.value();
  }
  auto kind = optional_text(inv, args, "kind", "kind");
  if (!kind.ok()) return kind.error();
  if (auto k = kind.value()) {
    if (*k == "info") out.kind = Kind::info;
    else if (*k == "warning") out.kind = Kind::warning;
    else if (*k == "error") out.kind = Kind::error;
    else return invalid_args("kind", inv.command, "unknown variant `" + *k + "`, expected one of `info`, `warning`, `error`");
  }
  return out;
}

json open_answer(const std::vector<std::filesystem::path>& chosen, bool multiple, PickedFiles& picked) {
  json list = json::array();
  for (const auto& path : chosen) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    // The resolved path is recorded, while the answer keeps the path as chosen. A folder, or a
    // path that cannot be resolved, is still listed in the answer but not recorded.
    if (!ec && std::filesystem::is_regular_file(real, ec)) picked.add(real);
    list.push_back({{"path", path.string()}, {"name", path.filename().string()}});
  }
  // Must come before list[0], which needs an element. With `multiple` and nothing chosen, the
  // answer is therefore null and not an empty list.
  if (list.empty()) return nullptr;
  return multiple ? list : list[0];
}

}  // namespace plugins::dialog

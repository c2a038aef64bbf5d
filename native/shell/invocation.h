// One command call from the page: its name, its payload and the one-shot way to answer it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// The key of the object that stands, in a call's JSON arguments, for the bytes attached to the call.
inline constexpr char kAttachmentMarker[] = "__bytes__";

// Arguments as the page sent them: a JSON value, or raw bytes for arrays and buffers. JSON
// arguments may carry one run of bytes beside them (a request body, a file's contents), marked
// in the JSON by {"__bytes__": length}: the bytes never travel as text.
struct Payload {
  std::variant<json, Bytes> value;
  mutable std::shared_ptr<Bytes> attachment = nullptr;  // shared by copies of the payload; taken once

  bool is_bytes() const { return std::holds_alternative<Bytes>(value); }
  const json& as_json() const { return std::get<json>(value); }
  const Bytes& as_bytes() const { return std::get<Bytes>(value); }

  // The attached bytes when `node` (a member of the arguments) is their marker, moved out without
  // a copy; nullopt for any other node, or when they were taken already.
  std::optional<Bytes> take_attachment(const json& node) const {
    if (!attachment || !node.is_object() || node.size() != 1) return std::nullopt;
    const auto it = node.find(kAttachmentMarker);
    if (it == node.end() || !it->is_number_unsigned() || it->get<std::size_t>() != attachment->size())
      return std::nullopt;
    std::optional<Bytes> out(std::move(*attachment));
    attachment.reset();
    return out;
  }
};

// What a call resolves or rejects with.
struct Answer {
  enum class Kind { value, bytes, error };
  Kind kind = Kind::value;
  json value;          // Kind::value
  Bytes bytes;         // Kind::bytes
  std::string error;   // Kind::error: the rejection text

  static Answer of(json v) { Answer a; a.kind = Kind::value; a.value = std::move(v); return a; }
  static Answer of_bytes(Bytes b) { Answer a; a.kind = Kind::bytes; a.bytes = std::move(b); return a; }
  static Answer fail(std::string text) { Answer a; a.kind = Kind::error; a.error = std::move(text); return a; }
};

// The answer a call gets when its own answer could not be handed over (out of memory on the way).
inline constexpr char kHandOverFailed[] = "out of memory while handing over the answer";

// Answer handle. Copies share one slot: the first answer takes the sink out, later ones do nothing.
// Dropping every copy without answering sends nothing.
class Responder {
 public:
  // Delivers the answer. A sink that throws has delivered nothing: it is called once more, with
  // the short error kHandOverFailed, so that the call is still answered.
  using Sink = std::function<void(Answer)>;

  Responder() : slot_(std::make_shared<Slot>()) {}
  explicit Responder(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

  // Returns false when the call had already been answered. When the sink throws, the call is
  // answered with kHandOverFailed and the exception goes on to the caller, which logs it.
  bool respond(Answer answer) const {
    Sink sink;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->sink) return false;
      sink = std::move(slot_->sink);
      slot_->sink = nullptr;
    }
    try {
      sink(std::move(answer));
    } catch (...) {
      sink(Answer::fail(kHandOverFailed));  // should this throw too, that failure is the one passed on
      throw;
    }
    return true;
  }
  bool resolve(json value) const { return respond(Answer::of(std::move(value))); }
  bool resolve_bytes(Bytes bytes) const { return respond(Answer::of_bytes(std::move(bytes))); }
  bool reject(std::string text) const { return respond(Answer::fail(std::move(text))); }

  bool answered() const {
    std::lock_guard lock(slot_->mutex);
    return !slot_->sink;
  }

 private:
  struct Slot {
    std::mutex mutex;
    Sink sink;
  };
  std::shared_ptr<Slot> slot_;
};

// Scope entries that the grants give a command: JSON objects such as {"path": "..."} or {"url": "..."}.
struct ScopeEntries {
  std::vector<json> allow;
  std::vector<json> deny;
};

// What the access check resolved for one admitted call: the union of its records' command scopes
// and its group's global scope.
struct ResolvedAccess {
  ScopeEntries command;
  ScopeEntries global;
};

struct Invocation {
  std::string command;  // the command key as the page sent it: "plugin:fs|read_file" or "send_request"
  Payload payload;
  Responder responder;
  std::shared_ptr<const ResolvedAccess> access;  // null for application commands
  std::string window_label = "main";
};

}  // namespace shell

// The forms of calls and answers between the page's bridge script and the native bridge.
//
// A call travels as a script message {k: invoke key, c: command, p: the JSON text of the
// arguments} (read by gtk_script_message.h), or, when it carries bytes, as JSON text
// {"k": invoke key, "c": command, "p": JSON arguments} in the header of a POST to the app's scheme
// whose body is the bytes themselves (never text); the key also rides in a header of its own. Such a call either has no "p" (its arguments are the bytes)
// or marks the one place of the bytes in "p" with {"__bytes__": length}.
// A value answer is JSON {"v": value}. A bytes answer to a script message is JSON {"u": id}: the
// bridge script then fetches the bytes once from the scheme; a POST call gets its answer as the
// response body. A rejection travels as its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "invocation.h"
#include "result.h"

namespace shell {

struct WireCall {
  std::string key;
  std::string command;
  Payload payload;
};

// How deep the arguments of a call may nest arrays and objects. Deeper text is refused before it
// is parsed, so that a message of ten million brackets costs one pass over it, not a tree.
inline constexpr std::size_t kWireDepthLimit = 128;

// Parses a call; the string is the rejection text when the message is malformed. `body` holds the
// bytes a POST call carried (null for a script message); they become the payload or its attachment
// without a copy.
Result<WireCall> decode_wire_call(std::string_view text, std::unique_ptr<Bytes> body = nullptr);
// Parses the JSON text of a call's arguments (a script message carries them apart from its key).
Result<json> decode_wire_arguments(std::string_view text);

// The success text for a value answer.
std::string encode_wire_answer(const Answer& answer);

// An answer in the form it crosses in. Made on the thread that answers, so that the main thread
// only hands it to WebKit: JSON text for small values, bytes as they are, and a long string as its
// UTF-8 bytes (a file's text is then never escaped into JSON).
struct WireAnswer {
  enum class Kind { error, json, bytes, text };
  Kind kind = Kind::json;
  std::string text;  // error: the rejection text; json: {"v": value}
  Bytes bytes;       // bytes: the answer's bytes; text: the string's bytes
};
inline constexpr std::size_t kLongStringBytes = 64 * 1024;
WireAnswer prepare_wire_answer(Answer answer);

// The answer text that sends the page to fetch bytes answer `id` (as an ArrayBuffer, or for a
// text answer as a string).
std::string encode_bytes_ticket(std::string_view id, bool text);

// Paths of the app's scheme that belong to the bridge (no asset lives below the prefix).
inline constexpr std::string_view kBridgePathPrefix = "/__host__/";
inline constexpr std::string_view kBridgeCallPath = "/__host__/call";
inline constexpr std::string_view kBridgeAnswerPath = "/__host__/answer/";
// Request headers of the bridge script on those paths (the key on both, checked first), and the
// answer kind header of a POST call.
inline constexpr char kKeyHeader[] = "X-Host-Key";
inline constexpr char kCallHeader[] = "X-Host-Call";
inline constexpr char kLengthHeader[] = "X-Host-Length";  // the body's byte count, as a hint
inline constexpr char kAnswerKindHeader[] = "X-Host-Answer";

// What the scheme handler knows about a request to a bridge path.
struct BridgeRequest {
  std::string_view method;
  std::optional<std::string_view> origin;   // the Origin header, when sent
  std::optional<std::string_view> referer;  // the Referer header, when sent
  std::optional<std::string_view> page;     // the URI of the view the request came from
  bool from_our_view = false;
};

// Success when the request may go on; otherwise the refusal text. Only the application's own page, in
// our view, may reach the bridge paths: another origin (an opaque-origin frame sends "Origin: null")
// or another view is refused. The invoke key is checked separately (in the call, or in its header).
Result<void> check_bridge_request(const BridgeRequest& request, bool post, std::string_view app_origin);

// Compares invoke keys without an early exit.
bool same_invoke_key(std::string_view expected, std::string_view given);

// A fresh random key for one run (hex of 32 random bytes); also the form of bytes answer ids.
std::string make_invoke_key();

}  // namespace shell

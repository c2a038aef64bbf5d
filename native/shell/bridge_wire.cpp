/*
 * Turns the text and bytes of a page call into a WireCall, turns an Answer into the form it
 * crosses back in, and decides whether a request may use the bridge. Decoding measures nesting on
 * the raw text first and parses only what passes, so the depth check must stay ahead of
 * json::parse. A decoded call carries its key uncompared; matching it with same_invoke_key is left
 * to the caller. The functions share no state, and refusals come back as the text the page will
 * see.
 */
#include "bridge_wire.h"

#include <sys/random.h>

#include <array>
#include <memory>

#include "bridge.h"

namespace shell {

namespace {
// Where the arguments mark the attached bytes: an object {"__bytes__": length}, nothing else in it.
bool marks_bytes(const json& node, std::size_t size) {
  if (!node.is_object() || node.size() != 1) return false;
  const auto it = node.find(kAttachmentMarker);
  // The type test comes before get, which would throw on a string. A negative or fractional length
  // never matches, as the parser does not store it as unsigned.
  return it != node.end() && it->is_number_unsigned() && it->get<std::size_t>() == size;
}

// Searches depth first and stops at the first marker. The arguments themselves are depth 0, so a
// marker at depth 32 is found and one at 33 is not, which makes the call malformed.
bool holds_marker(const json& node, std::size_t size, int depth = 0) {
  if (depth > 32) return false;
  if (marks_bytes(node, size)) return true;
  if (node.is_object() || node.is_array()) {
    for (const auto& child : node) {
      if (holds_marker(child, size, depth + 1)) return true;
    }
  }
  return false;
}

// Whether JSON text nests arrays and objects at most `limit` deep; brackets inside strings do not
// count. One pass, nothing allocated.
bool nests_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // In "a\"]" the backslash sets escaped, so the quote after it does not end the string and
      // the bracket stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test keeps a stray closer from wrapping the unsigned count; such text is
      // left for the parser to refuse.
      --depth;
    }
  }
  return true;
}

std::string too_deep() {
  return "malformed command message: the arguments nest deeper than " + std::to_string(kWireDepthLimit) + " levels";
}
}  // namespace

Result<json> decode_wire_arguments(std::string_view text) {
  if (!nests_within(text, kWireDepthLimit)) return too_deep();
  // With exceptions off, bad text yields a discarded value, which must be tested before any use.
  json arguments = json::parse(text, nullptr, false);
  if (arguments.is_discarded()) return std::string("malformed command message");
  return arguments;
}

Result<WireCall> decode_wire_call(std::string_view text, std::unique_ptr<Bytes> body) {
  // The call's own object is one level above its arguments.
  if (!nests_within(text, kWireDepthLimit + 1)) return too_deep();
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::string("malformed command message");
  auto key = message.find("k");
  auto command = message.find("c");
  if (key == message.end() || !key->is_string() || command == message.end() || !command->is_string())
    return std::string("malformed command message");
  WireCall call;
  call.key = key->get<std::string>();
  call.command = command->get<std::string>();
  auto p = message.find("p");
  if (body) {
    if (p == message.end()) {
      call.payload.value = std::move(*body);
      return call;
    }
    // A body of 5 bytes needs {"__bytes__": 5} somewhere in "p"; a marker with another length does
    // not count.
    if (!holds_marker(*p, body->size())) return std::string("malformed command message");
    call.payload.value = std::move(*p);
    call.payload.attachment = std::shared_ptr<Bytes>(std::move(body));
    return call;
  }
  call.payload.value = p != message.end() ? std::move(*p) : json::object();
  return call;
}

std::string encode_wire_answer(const Answer& answer) {
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default handler would throw on it.
  return json{{"v", answer.value}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

WireAnswer prepare_wire_answer(Answer answer) {
  WireAnswer out;
  try {
    switch (answer.kind) {
      case Answer::Kind::error:
        out.kind = WireAnswer::Kind::error;
        out.text = std::move(answer.error);
        break;
      case Answer::Kind::bytes:
        out.kind = WireAnswer::Kind::bytes;
        out.bytes = std::move(answer.bytes);
        break;
      case Answer::Kind::value:
        // The size counts bytes, not characters: a string of 65536 bytes crosses as text, one of
        // 65535 as JSON.
        if (answer.value.is_string() && answer.value.get_ref<const std::string&>().size() >= kLongStringBytes) {
          const auto& s = answer.value.get_ref<const std::string&>();
          out.kind = WireAnswer::Kind::text;
          out.bytes.assign(s.begin(), s.end());
        } else {
          out.kind = WireAnswer::Kind::json;
          out.text = encode_wire_answer(answer);
        }
        break;
    }
  } catch (const std::bad_alloc&) {
    // The copy or the JSON text did not fit: the call still gets one answer.
    out = WireAnswer{WireAnswer::Kind::error, "the answer is too large to hold in memory", {}};
  }
  return out;
}

std::string encode_bytes_ticket(std::string_view id, bool text) { return json{{text ? "t" : "u", id}}.dump(); }

// A missing page is refused, while a missing Origin or Referer passes. Origin is compared whole
// because it carries no path; page and Referer are full URIs and go through is_app_origin.
Result<void> check_bridge_request(const BridgeRequest& request, bool post, std::string_view app_origin) {
  if (request.method != (post ? "POST" : "GET")) return std::string("command refused: wrong method");
  if (!request.from_our_view || !request.page || !is_app_origin(*request.page, app_origin))
    return std::string("command refused: the page is not the application's own");
  if (request.origin && *request.origin != app_origin)
    return std::string("command refused: the request comes from another origin");
  if (request.referer && !is_app_origin(*request.referer, app_origin))
    return std::string("command refused: the request comes from another origin");
  return {};
}

bool same_invoke_key(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  // Differences gather in diff over the full length, so the time taken does not tell where the
  // first mismatch is.
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

std::string make_invoke_key() {
  std::array<unsigned char, 32> raw{};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or fail when interrupted, so the loop continues
  // from what has arrived until all 32 are filled.
  while (got < raw.size()) {
    const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    // High half first: 0xa7 becomes "a7", and the 32 bytes give 64 digits.
    key.push_back(hex[c >> 4]);
    key.push_back(hex[c & 15]);
  }
  return key;
}

}  // namespace shell

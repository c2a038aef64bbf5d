#include "bridge_wire.h"

#include <sys/random.h>

#include <array>
#include <memory>

#include <glib.h>

namespace shell {

std::string base64_encode(const Bytes& bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(bytes.data(), bytes.size()), g_free);
  return std::string(text.get());
}

std::optional<Bytes> base64_decode(std::string_view text) {
  // GLib's decoder skips invalid characters; check the alphabet first so garbage is an error.
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/' || c == '=';
    if (!ok) return std::nullopt;
  }
  std::string copy(text);
  gsize len = 0;
  std::unique_ptr<guchar, decltype(&g_free)> data(g_base64_decode(copy.c_str(), &len), g_free);
  return Bytes(data.get(), data.get() + len);
}

std::variant<WireCall, std::string> decode_wire_call(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::string("malformed command message");
  auto key = message.find("k");
  auto command = message.find("c");
  if (key == message.end() || !key->is_string() || command == message.end() || !command->is_string())
    return std::string("malformed command message");
  WireCall call;
  call.key = key->get<std::string>();
  call.command = command->get<std::string>();
  if (auto b = message.find("b"); b != message.end()) {
    if (!b->is_string()) return std::string("malformed command message");
    auto bytes = base64_decode(b->get_ref<const std::string&>());
    if (!bytes) return std::string("malformed command message");
    call.payload.value = std::move(*bytes);
  } else if (auto p = message.find("p"); p != message.end()) {
    call.payload.value = std::move(*p);
  } else {
    call.payload.value = json::object();
  }
  return call;
}

std::string encode_wire_answer(const Answer& answer) {
  if (answer.kind == Answer::Kind::bytes) return json{{"b", base64_encode(answer.bytes)}}.dump();
  return json{{"v", answer.value}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool same_invoke_key(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

std::string make_invoke_key() {
  std::array<unsigned char, 32> raw{};
  std::size_t got = 0;
  while (got < raw.size()) {
    const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char c : raw) {
    key.push_back(hex[c >> 4]);
    key.push_back(hex[c & 15]);
  }
  return key;
}

}  // namespace shell

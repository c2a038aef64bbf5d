#include "gtk_bridge_bytes.h"

#include <algorithm>

#include "gtk_object.h"
#include "held_bytes_limit.h"

namespace shell {

std::string ByteAnswers::put(Bytes bytes) {
  std::string id = make_invoke_key();
  waiting_.emplace(id, std::move(bytes));
  return id;
}

std::optional<Bytes> ByteAnswers::take(std::string_view id) {
  const auto it = waiting_.find(id);
  if (it == waiting_.end()) return std::nullopt;
  std::optional<Bytes> out(std::move(it->second));
  waiting_.erase(it);
  return out;
}

std::optional<std::string_view> request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

BridgeRequest describe_bridge_request(WebKitURISchemeRequest* request, WebKitWebView* ours) {
  BridgeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.origin = request_header(request, "Origin");
  out.referer = request_header(request, "Referer");
  out.from_our_view = webkit_uri_scheme_request_get_web_view(request) == ours;
  if (const char* page = webkit_web_view_get_uri(ours)) out.page = page;
  return out;
}

void finish_with_body(WebKitURISchemeRequest* request, int status, Bytes body, const char* content_type,
                      const char* answer_kind) {
  const gsize size = body.size();
  auto held = std::make_unique<Bytes>(std::move(body));
  const guint8* data = held->data();
  // The buffer goes to WebKit as it is; GLib frees it with the last reference.
  GBytes* bytes = g_bytes_new_with_free_func(data, size, [](gpointer p) { delete static_cast<Bytes*>(p); },
                                             held.release());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, kAnswerKindHeader, answer_kind);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_rejection(WebKitURISchemeRequest* request, int status, const std::string& text) {
  finish_with_body(request, status, Bytes(text.begin(), text.end()), "text/plain;charset=utf-8", "error");
}

namespace {
struct BodyRead {
  GObjectPtr<GInputStream> stream;
  std::uint64_t limit;
  std::optional<std::uint64_t> announced;  // the byte count the bridge script announced, when it did
  std::function<void(Result<std::unique_ptr<Bytes>>)> done;
  std::unique_ptr<Bytes> bytes;
  std::string error;
};

// The first reservation for a body: an announced length is believed only this far, so that a
// claim of a terabyte with three bytes behind it costs no more than an honest small body.
constexpr std::size_t kFirstReservation = 1 << 20;
constexpr std::size_t kReadPiece = 1 << 16;

// Reads up to `size` bytes at `into`; the count read, 0 at the end, or -1 with `error` set.
gssize read_some(GInputStream* stream, std::uint8_t* into, std::size_t size, std::string& error) {
  GError* failure = nullptr;
  const gssize n = g_input_stream_read(stream, into, size, nullptr, &failure);
  if (n < 0) {
    error = std::string("the request body could not be read: ") + (failure ? failure->message : "");
    if (failure) g_error_free(failure);
  }
  return n;
}

std::string length_mismatch(std::uint64_t announced, std::uint64_t got, bool more) {
  return "the request body does not have its announced length: " + std::to_string(announced) +
         " bytes announced, " + (more ? "more than " : "") + std::to_string(got) + " sent";
}

// Runs on a task thread: the stream is used by this thread alone until the task returns. The
// buffer grows with what arrives, towards the announced length and never past it, so an honest
// body is held once, at its own size, and a false announcement reserves nothing it did not send.
void read_all(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<BodyRead*>(data);
  GInputStream* stream = read->stream.get();
  try {
    // Past this many bytes the body is refused: the limit, or what was announced (never above it).
    const std::uint64_t most = read->announced ? std::min(*read->announced, read->limit) : read->limit;
    auto bytes = std::make_unique<Bytes>();
    bytes->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(most, kFirstReservation)));
    std::uint8_t piece[kReadPiece];
    for (;;) {
      const gssize n = read_some(stream, piece, sizeof piece, read->error);
      if (n <= 0) break;
      const std::uint64_t total = bytes->size() + static_cast<std::uint64_t>(n);
      if (total > most) {
        read->error = read->announced ? length_mismatch(*read->announced, *read->announced, true)
                                      : "the request body is larger than " + megabytes_text(read->limit) + " MB";
        break;
      }
      if (total > bytes->capacity())
        bytes->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(total, bytes->capacity() * 2), most)));
      bytes->insert(bytes->end(), piece, piece + n);
    }
    if (read->error.empty() && read->announced && bytes->size() != *read->announced)
      read->error = length_mismatch(*read->announced, bytes->size(), false);
    if (read->error.empty()) read->bytes = std::move(bytes);
  } catch (const std::bad_alloc&) {
    read->error = "out of memory while reading the request body";
  }
  g_task_return_boolean(task, TRUE);
}
}  // namespace

void read_request_body(WebKitURISchemeRequest* request, std::uint64_t limit,
                       std::function<void(Result<std::unique_ptr<Bytes>>)> done) {
  auto read = std::make_unique<BodyRead>();
  read->stream.reset(webkit_uri_scheme_request_get_http_body(request));
  read->limit = limit;
  read->done = std::move(done);
  // Refused before a byte is read: an announcement that is no count, or one past the limit.
  if (const auto announced = request_header(request, kLengthHeader)) {
    guint64 count = 0;
    if (!g_ascii_string_to_unsigned(std::string(*announced).c_str(), 10, 0, G_MAXUINT64, &count, nullptr))
      return read->done(std::string("the request body's announced length is not a byte count"));
    read->announced = count;
  }
  if (read->announced && *read->announced > limit)
    return read->done("the request body is larger than " + megabytes_text(limit) + " MB");
  if (!read->stream) {
    if (read->announced.value_or(0) != 0) return read->done(length_mismatch(*read->announced, 0, false));
    read->done(std::make_unique<Bytes>());
    return;
  }
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // Back on the main thread, where the task was made.
        auto* read = static_cast<BodyRead*>(g_task_get_task_data(G_TASK(result)));
        if (read->bytes) read->done(std::move(read->bytes));
        else read->done(std::move(read->error));
      },
      nullptr);
  g_task_set_task_data(task, read.release(), [](gpointer p) { delete static_cast<BodyRead*>(p); });
  g_task_run_in_thread(task, &read_all);
  g_object_unref(task);
}

}  // namespace shell

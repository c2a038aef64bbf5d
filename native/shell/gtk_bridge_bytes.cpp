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
  std::uint64_t size_hint;  // 0 when not announced
  std::function<void(Result<std::unique_ptr<Bytes>>)> done;
  std::unique_ptr<Bytes> bytes;
  std::string error;
};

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

// Runs on a task thread: the stream is used by this thread alone until the task returns. The
// buffer starts at the size the bridge script announced, so a body is held once, not twice.
void read_all(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* read = static_cast<BodyRead*>(data);
  GInputStream* stream = read->stream.get();
  try {
    auto bytes = std::make_unique<Bytes>();
    bytes->resize(static_cast<std::size_t>(std::min<std::uint64_t>(read->size_hint ? read->size_hint : 1 << 16, read->limit)));
    std::size_t used = 0;
    for (;;) {
      if (used == bytes->size()) {
        // Full: look for more before growing, so that an exact announcement never doubles it.
        std::uint8_t probe[4096];
        const gssize n = read_some(stream, probe, sizeof probe, read->error);
        if (n <= 0) break;
        if (used + static_cast<std::uint64_t>(n) > read->limit) {
          read->error = "the request body is larger than " + megabytes_text(read->limit) + " MB";
          break;
        }
        bytes->resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(bytes->size() * 2, used + n), read->limit)));
        std::copy(probe, probe + n, bytes->data() + used);
        used += static_cast<std::size_t>(n);
        continue;
      }
      const gssize n = read_some(stream, bytes->data() + used, bytes->size() - used, read->error);
      if (n <= 0) break;
      used += static_cast<std::size_t>(n);
    }
    bytes->resize(used);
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
  read->size_hint = 0;
  if (const auto announced = request_header(request, kLengthHeader)) {
    read->size_hint = g_ascii_strtoull(std::string(*announced).c_str(), nullptr, 10);
  }
  read->done = std::move(done);
  if (!read->stream) {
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

// Bytes between the page and the bridge over the app's own scheme, never as text. A bytes answer
// waits here until the page's bridge script fetches it, once, under an unguessable id; a call that
// carries bytes arrives as a POST whose body is read off the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "bridge_wire.h"
#include "invocation.h"

namespace shell {

// Bytes answers waiting for their one fetch. Main thread only.
class ByteAnswers {
 public:
  // Keeps `bytes` (moved, not copied) and returns the id they are fetched by.
  std::string put(Bytes bytes);
  // Hands the bytes out once; nullopt for an unknown or already fetched id.
  std::optional<Bytes> take(std::string_view id);
  // Drops every waiting answer (the page that would fetch them is gone).
  void clear() { waiting_.clear(); }

 private:
  std::map<std::string, Bytes, std::less<>> waiting_;
};

// A request header's value, when the request has it.
std::optional<std::string_view> request_header(WebKitURISchemeRequest* request, const char* name);

// What the admission check needs to know about a request to a bridge path of `ours`.
BridgeRequest describe_bridge_request(WebKitURISchemeRequest* request, WebKitWebView* ours);

// Finishes `request` with `body` (handed to WebKit without a copy) and the answer kind header.
void finish_with_body(WebKitURISchemeRequest* request, int status, Bytes body, const char* content_type,
                      const char* answer_kind);
// Finishes `request` as a rejected call: the page's bridge script reads `text` as the reason.
void finish_with_rejection(WebKitURISchemeRequest* request, int status, const std::string& text);

// Reads the whole body of `request` on one of GLib's task threads; `done` runs on the main thread
// with the bytes, or with the error text (a failed read, more than `limit` bytes, or a body whose
// length is not the one its length header announced).
void read_request_body(WebKitURISchemeRequest* request, std::uint64_t limit,
                       std::function<void(Result<std::unique_ptr<Bytes>>)> done);

}  // namespace shell

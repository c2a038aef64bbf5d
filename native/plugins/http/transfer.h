// One HTTP exchange on a libcurl easy handle, from the first request to the end of the final
// response's body. It never blocks: the transfer engine runs its handle, one hop at a time, and
// tells it when a hop ended; each redirect target is scope-checked before it is requested.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client_config.h"
#include "curl_handles.h"
#include "invocation.h"
#include "result.h"
#include "url_scope.h"

namespace plugins::http {

struct Response {
  long status = 0;
  std::string status_text;
  std::string url;               // after redirects
  std::vector<Header> headers;   // of the final response only, in received order
  shell::Bytes body;             // decoded when the request offered the encoding
};

// A response, or the rejection text.
using TransferResult = shell::Result<Response>;

// The rejection when a decoded body grows past `limit` bytes.
std::string body_limit_text(std::uint64_t limit);

class Transfer {
 public:
  // `url` is the parsed request URL, already admitted. A decoded body of more than `body_limit`
  // bytes ends the exchange. Setting `cancelled` ends it at the next progress tick.
  Transfer(RequestSpec spec, CurlUrl url, UrlTarget target, std::shared_ptr<const shell::ResolvedAccess> access,
           std::uint64_t body_limit, std::shared_ptr<const std::atomic<bool>> cancelled);
  Transfer(const Transfer&) = delete;  // curl holds pointers into it
  Transfer& operator=(const Transfer&) = delete;

  // Creates the handle and sets it up for the first hop; the rejection text when that fails.
  shell::Result<void> start();
  CURL* handle() const { return easy_.get(); }
  // What a callback of the last hop caught and turned into its stop; empty when none did.
  std::string_view caught() const { return collected_.caught; }

  // Once curl ended the current hop with `code` (the handle no longer being run): the result of
  // the exchange, or nullopt when the handle is set up for the next hop and must be run again.
  std::optional<TransferResult> hop_ended(CURLcode code);

  // Why a callback stopped the hop; callbacks must not throw into curl, so they leave this instead.
  enum class Stop { none, body_limit, body_memory, header_memory };

  // What one response brings in: the header callback restarts it at every status line, so after
  // 1xx responses and proxy replies only the final response's headers remain.
  struct Collector {
    std::string status_text;
    std::vector<Header> headers;
    bool in_headers = false;
    bool head_ended = false;  // the blank line after the last head seen so far has come
    shell::Bytes body;
    bool sized = false;  // whether the body's storage was already sized from Content-Length
    Stop stop = Stop::none;
    char caught[64] = {};  // what a callback caught when it stopped the hop, for the log
    std::uint64_t body_limit = 0;
    CURL* easy = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
  };

  // The request of one hop; redirects change its URL, and may change its method, body and headers.
  struct Hop {
    CurlUrl url;
    UrlTarget target;
    std::string method;
    const shell::Bytes* body;  // the request's own bytes, or null; redirects only ever drop it
    std::vector<Header> headers;
  };

 private:
  shell::Result<void> prepare_hop();
  std::optional<TransferResult> finish_hop(CURLcode code);

  // Everything the handle points at is declared before it, so it outlives the handle.
  RequestSpec spec_;
  std::shared_ptr<const shell::ResolvedAccess> access_;
  std::shared_ptr<const std::atomic<bool>> cancelled_;
  Hop hop_;
  long followed_ = 0;
  std::optional<std::string> encoding_;
  char detail_[CURL_ERROR_SIZE] = {};
  Collector collected_;
  CurlSlist headers_;
  CurlEasy easy_;
};

}  // namespace plugins::http

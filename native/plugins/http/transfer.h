// One HTTP exchange on libcurl, from the first request to the end of the final response's body.
// Blocking: runs on a worker of the async runtime.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "client_config.h"
#include "curl_handles.h"
#include "invocation.h"

namespace plugins::http {

struct Response {
  long status = 0;
  std::string status_text;
  std::string url;               // after redirects
  std::vector<Header> headers;   // of the final response only, in received order
  shell::Bytes body;             // decoded when the request offered the encoding
};

// A response, or the rejection text.
using TransferResult = std::variant<Response, std::string>;

// `url` is the parsed request URL, already admitted. Each redirect target is checked against
// `access` before it is requested. Setting `cancelled` ends the exchange at the next progress tick.
TransferResult run_transfer(const RequestSpec& spec, CurlUrl url,
                            std::shared_ptr<const shell::ResolvedAccess> access,
                            const std::atomic<bool>& cancelled);

}  // namespace plugins::http

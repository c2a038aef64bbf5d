// The `clientConfig` argument of `fetch`, read and checked before any network work starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "invocation.h"
#include "result.h"

namespace plugins::http {

struct Header {
  std::string name;
  std::string value;
};

// Proxy URLs by scheme; `all` applies where no scheme-specific one is given.
struct ProxyConfig {
  std::optional<std::string> all;
  std::optional<std::string> http;
  std::optional<std::string> https;

  const std::optional<std::string>& for_scheme(const std::string& scheme) const;
};

struct RequestSpec {
  std::string method;
  std::string url;
  std::vector<Header> headers;        // in the page's order, repeats kept
  std::optional<shell::Bytes> body;   // nullopt: the request has no body
  long max_redirections = 20;
  std::optional<long> connect_timeout_ms;
  ProxyConfig proxy;
};

// The request, or the rejection text for the call.
shell::Result<RequestSpec> read_client_config(const shell::Invocation& inv);

// RFC 9110 token: what a method and a header name must be.
bool is_token(std::string_view text);
bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace plugins::http

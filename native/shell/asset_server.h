// Answers one request of the web view for the app origin from the asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "asset_provider.h"
#include "csp_policy.h"
#include "invocation.h"
#include "logger.h"
#include "result.h"

namespace shell {

// One served asset: decompressed bytes, content type, and the policy for pages.
struct ServedAsset {
  std::string key;  // the asset key that answered, after the fallbacks
  Bytes body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // set for HTML pages
};

// The request path as the page asked for it, turned into the decoded path the fallbacks work on:
// no query or fragment, one trailing "/" and the leading "/" removed, percent-decoded; "" gives "index.html".
std::string decode_request_path(std::string_view request_path);

// "/" followed by the path's components joined by "/"; "\" also separates them.
std::string asset_key_of(std::string_view path);

std::string content_type_for(std::string_view key);

// The served asset, or the error text when not even the start page can be read.
Result<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path,
                                                   RandomSource& random, Logger& logger,
                                                   std::string_view log_target,
                                                   std::string_view stored_policy = kStoredPolicy);

}  // namespace shell

#include "http_plugin.h"

#include <limits>
#include <new>
#include <stdexcept>

#include <curl/curl.h>

#include "arguments.h"
#include "caught_failure.h"
#include "client_config.h"
#include "fetch_registry.h"
#include "plugin_scripts.h"
#include "transfer.h"
#include "transfer_engine.h"
#include "url_scope.h"

namespace plugins {

namespace {

shell::ArgResult<std::uint32_t> read_rid(const shell::Invocation& inv) {
  auto member = shell::read_member(inv, "rid");
  if (!member.ok()) return std::move(member).error();
  const shell::json& v = *member.value();
  const bool fits = v.is_number_unsigned() ||
                    (v.is_number_integer() && v.get<long long>() >= 0);
  if (!fits || v.get<unsigned long long>() > std::numeric_limits<std::uint32_t>::max())
    return shell::invalid_args("rid", inv.command, shell::wrong_type_cause(v, "u32"));
  return std::uint32_t(v.get<unsigned long long>());
}

}  // namespace

HttpPlugin::HttpPlugin(std::uint64_t body_limit)
    : body_limit_(body_limit), registry_(std::make_shared<http::FetchRegistry>()) {}

HttpPlugin::~HttpPlugin() {
  registry_->cancel_all();
  engine_.reset();
}

void HttpPlugin::setup(shell::PluginContext& context) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw shell::SetupError("http: libcurl failed to start");
  log_ = &context.log;
  try {
    engine_ = std::make_unique<http::TransferEngine>(
        [registry = registry_](std::uint32_t rid, http::TransferResult result) {
          registry->complete(rid, std::move(result));
        },
        context.log);
  } catch (const std::runtime_error& e) {
    throw shell::SetupError(e.what());
  }
}

std::string HttpPlugin::page_script() const { return std::string(plugin_scripts::http_js); }

const shell::CommandTable<HttpPlugin::Handler>& HttpPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"fetch", &HttpPlugin::fetch},
      {"fetch_send", &HttpPlugin::fetch_send},
      {"fetch_read_body", &HttpPlugin::fetch_read_body},
      {"fetch_cancel", &HttpPlugin::fetch_cancel},
  };
  return commands;
}

void HttpPlugin::invoke(std::string_view command, shell::Invocation inv) {
  const Handler* handler = table().find_or_refuse(command, inv);
  if (!handler) return;
  const shell::Responder responder = inv.responder;  // a copy shares the one answer
  try {
    (this->**handler)(inv);
  } catch (const std::bad_alloc&) {
    // An answer whose hand-over threw has had the short error already; the reject is then a no-op.
    if (log_) shell::log_caught(*log_, "http", "a command ran out of memory");
    responder.reject("out of memory while handling " + std::string(command));
  }
}

void HttpPlugin::fetch_send(shell::Invocation& inv) {
  auto rid = read_rid(inv);
  if (!rid.ok()) return (void)inv.responder.reject(std::move(rid).error());
  registry_->await_response(rid.value(), inv.responder);
}

void HttpPlugin::fetch_read_body(shell::Invocation& inv) {
  auto rid = read_rid(inv);
  if (!rid.ok()) return (void)inv.responder.reject(std::move(rid).error());
  registry_->await_body(rid.value(), inv.responder);
}

void HttpPlugin::fetch_cancel(shell::Invocation& inv) {
  auto rid = read_rid(inv);
  if (!rid.ok()) return (void)inv.responder.reject(std::move(rid).error());
  const std::uint32_t id = rid.value();
  registry_->cancel(id);
  if (engine_) engine_->cancel(id);
  inv.responder.resolve(nullptr);
}

void HttpPlugin::fetch(shell::Invocation& inv) {
  if (!engine_) {
    inv.responder.reject("the http service is not set up");
    return;
  }
  auto config = http::read_client_config(inv);
  if (!config.ok()) {
    inv.responder.reject(std::move(config).error());
    return;
  }
  auto& spec = config.value();

  // Refused as the header values are: curl would take the URL only up to a NUL.
  if (http::has_control_character(spec.url)) {
    inv.responder.reject("invalid URL: control characters are not allowed");
    return;
  }
  // The URL is checked as curl parsed it, and that same parsed URL is what gets requested.
  http::CurlUrl url = http::parse_url(spec.url);
  auto target = url ? http::describe_url(url.get()) : std::nullopt;
  if (!target) {
    inv.responder.reject("invalid URL: " + spec.url);
    return;
  }
  if (!http::url_admitted(inv.access.get(), *target)) {
    inv.responder.reject(http::scope_refusal(spec.url));
    return;
  }
  if (target->scheme != "http" && target->scheme != "https") {
    inv.responder.reject("only http and https URLs can be fetched: " + spec.url);
    return;
  }

  auto started = registry_->start();
  try {
    engine_->start(started.rid, std::make_unique<http::Transfer>(std::move(spec), std::move(url), std::move(*target),
                                                                 inv.access, body_limit_, started.cancelled));
  } catch (const std::bad_alloc&) {
    registry_->cancel(started.rid);
    throw;
  }
  inv.responder.resolve(started.rid);
}

}  // namespace plugins

#include "gtk_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bridge_wire.h"
#include "gtk_context_menu_filter.h"
#include "gtk_script_message.h"
#include "held_bytes_limit.h"
#include "shell_scripts.h"

namespace shell {

namespace {

// Holds a reply handle and the script context of the message it answers until the call is
// answered. WebKit only takes a reply value made in the message's own context, so the answer is
// built there; the last release of both runs on the main thread. `main` is the host's scope: the
// answer, which reaches into the host's `bytes`, and the release run only while the host lives.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCValue* message, ByteAnswers& bytes, MainThread main)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
        bytes_(bytes),
        main_(std::move(main)) {}
  ~PendingReply() {
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    main_.run_or_post([reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only. Constant work for bytes and long text: the buffer moves into the store and
  // the page fetches it from there.
  void answer(WireAnswer answer) {
    std::string text;
    switch (answer.kind) {
      case WireAnswer::Kind::error:
        webkit_script_message_reply_return_error_message(reply_, answer.text.c_str());
        return;
      case WireAnswer::Kind::json:
        text = std::move(answer.text);
        break;
      case WireAnswer::Kind::bytes:
      case WireAnswer::Kind::text:
        text = encode_bytes_ticket(bytes_.put(std::move(answer.bytes)), answer.kind == WireAnswer::Kind::text);
        break;
    }
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  ByteAnswers& bytes_;
  const MainThread main_;
};

// Holds a bridge POST request until its call is answered; the answer is the response. A call that
// is dropped unanswered still ends its request, so the page's promise settles.
class PendingRequest {
 public:
  PendingRequest(WebKitURISchemeRequest* request, MainThread main)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), main_(std::move(main)) {}
  ~PendingRequest() {
    WebKitURISchemeRequest* request = request_;
    const bool answered = answered_;
    main_.run_or_post([request, answered] {
      if (!answered) finish_with_rejection(request, 500, "the call was dropped without an answer");
      g_object_unref(request);
    });
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  // Main thread only.
  void answer(WireAnswer answer) {
    answered_ = true;
    switch (answer.kind) {
      case WireAnswer::Kind::error:
        finish_with_rejection(request_, 200, answer.text);
        break;
      case WireAnswer::Kind::bytes:
        finish_with_body(request_, 200, std::move(answer.bytes), "application/octet-stream", "bytes");
        break;
      case WireAnswer::Kind::text:
        finish_with_body(request_, 200, std::move(answer.bytes), "text/plain;charset=utf-8", "text");
        break;
      case WireAnswer::Kind::json:
        finish_with_body(request_, 200, Bytes(answer.text.begin(), answer.text.end()), "application/json", "value");
        break;
    }
  }

 private:
  WebKitURISchemeRequest* request_;
  const MainThread main_;
  bool answered_ = false;  // main thread only
};

// The responder of a call held by `pending` (a PendingReply or a PendingRequest): the answer is put
// in its wire form on the answering thread and handed to `pending` on the main thread.
template <class Pending>
Responder answered_through(std::shared_ptr<Pending> pending, MainThread main) {
  return Responder([pending = std::move(pending), main = std::move(main)](Answer answer) {
    main.run_or_post([pending, wire = prepare_wire_answer(std::move(answer))]() mutable {
      pending->answer(std::move(wire));
    });
  });
}

std::string to_js_string(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }
}  // namespace

GtkHost::GtkHost(const AppContext& context, const AppPaths& paths, const ShellOptions& options,
                 const MainThread& main, Logger& log)
    : context_(context), app_origin_(context.identity.origin()), main_(main.scope()), log_(log),
      invoke_key_(make_invoke_key()), automation_(options.automation) {
  const char* scheme = context_.identity.scheme.c_str();
  const char* handler = context_.identity.message_handler.c_str();
  // WebKit keeps its own data and caches outside the directories the page's file grants reach.
  const std::string data_dir = (paths.web_data / "data").string();
  const std::string cache_dir = (paths.web_data / "cache").string();
  // Cookies, HSTS entries and cached responses: made private before WebKit creates the
  // directories with modes that let every user of the machine in (and narrowed when a run before
  // left them so). What WebKit writes inside is then out of others' reach, whatever its mode.
  for (const auto& dir : {paths.cache, paths.web_data, paths.web_data / "data", paths.web_data / "cache"}) {
    if (auto made = make_private_directory(dir, DirectoryLink::follow); !made.ok()) log_.error(context_.identity.log_target, made.error());
  }
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));

  webkit_web_context_register_uri_scheme(web_context_.get(), scheme, &GtkHost::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(&GtkHost::on_automation_started), this);
  }

  content_.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler, nullptr);
  const std::string reply_signal = std::string("script-message-with-reply-received::") + handler;
  g_signal_connect(content_.get(), reply_signal.c_str(),
                   G_CALLBACK(&GtkHost::on_script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  // Software rendering without compositing saves memory in the web process; WebDriver's
  // screenshots need the compositor, so automation runs keep the default.
  if (!automation_) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation_);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                       "user-content-manager", content_.get(), "settings", settings,
                                       "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), this);
  // Each menu shown is written to the log as one debug line naming what the user was offered.
  filter_context_menus(view_, &log_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkHost::on_load_changed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const WindowConfig& w = context_.window;
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
  if (w.x && w.y) gtk_window_move(GTK_WINDOW(window_), *w.x, *w.y);
  if (!context_.icon.rgba.empty()) {
    GBytes* bytes = g_bytes_new(context_.icon.rgba.data(), context_.icon.rgba.size());
    GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, context_.icon.width,
                                                         context_.icon.height, context_.icon.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* host = static_cast<GtkHost*>(self);
                     host->page_alive_ = false;
                     host->window_ = nullptr;
                     host->view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
}

GtkHost::~GtkHost() {
  // Tasks and callbacks that captured this host and have not run yet never will.
  main_.close();
  // Nor may a signal of the window, the view or the context reach it: the window goes with the
  // host (it still stands when the program asked to exit), and the view and its requests with it.
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(web_context_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkHost::set_page_scripts(const std::vector<std::string>& scripts) {
  auto add = [&](const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  };
  // The bridge script learns its handler's name and the run's invoke key by substitution.
  std::string bridge(shell_scripts::bridge_js);
  auto fill = [&bridge](std::string_view placeholder, const std::string& value) {
    bridge.replace(bridge.find(placeholder), placeholder.size(), value);
  };
  fill("__HOST_MESSAGE_HANDLER__", context_.identity.message_handler);
  fill("__HOST_INVOKE_KEY__", invoke_key_);
  add(bridge);
  for (const auto& s : scripts) {
    if (!s.empty()) add(s);
  }
}

int GtkHost::run() {
  page_alive_ = true;
  const std::string start = app_origin_ + "/" + context_.window.url;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  if (context_.window.focus) gtk_window_present(GTK_WINDOW(window_));
  gtk_main();
  return exit_code_;
}

void GtkHost::emit(const std::string& event, const json& payload) {
  std::string script = "window.__HOST__&&window.__HOST__.core.__deliver_event(" + to_js_string(event) + "," +
                       payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
  main_.run_or_post([this, script = std::move(script)] {
    if (!page_alive_ || !view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkHost::exit(int code) {
  main_.run_or_post([this, code] {
    exit_code_ = code;
    gtk_main_quit();
  });
}

void GtkHost::restart() {
  main_.run_or_post([this] {
    std::vector<std::string> args = process_arguments();
    std::vector<gchar*> argv;
    std::string exe = "/proc/self/exe";
    argv.push_back(exe.data());
    for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
      log_.error(context_.identity.log_target, std::string("restart failed: ") + error->message);
      g_error_free(error);
      return;
    }
    exit(0);
  });
}

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<GtkHost*>(self)->serve(request);
}

void GtkHost::serve(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  auto fail = [&](const std::string& text) {
    GError* error = g_error_new_literal(g_quark_from_string((context_.identity.scheme + "-assets").c_str()), 1, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  };
  if (!is_app_origin(uri, app_origin_)) {
    fail("asset not found: " + uri);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && std::string_view(path).starts_with(kBridgePathPrefix)) {
    serve_bridge(request, path);
    return;
  }
  auto served = context_.assets(path ? path : "/", log_);
  if (!served.ok()) {
    fail(served.error());
    return;
  }
  const ServedAsset& asset = served.value();
  const gsize size = asset.body.size();
  GBytes* bytes = g_bytes_new(asset.body.data(), size);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (asset.content_security_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean GtkHost::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
  static_cast<GtkHost*>(self)->handle_message(value, reply);
  return TRUE;
}

void GtkHost::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  const Responder responder = answered_through(std::make_shared<PendingReply>(reply, value, byte_answers_, main_), main_);
  // Nothing may escape into WebKit's signal emission: a failure still answers the call, once.
  try {
    // The key is looked at before anything else of the message is converted.
    auto decoded = read_script_message(value, invoke_key_, held_bytes_limit());
    if (!decoded.ok()) {
      responder.reject(decoded.error());
      return;
    }
    WireCall& call = decoded.value();
    const char* page = webkit_web_view_get_uri(view_);
    if (auto admitted = check_call(call, page ? std::optional<std::string_view>(page) : std::nullopt); !admitted.ok()) {
      responder.reject(admitted.error());
      return;
    }
    dispatch(std::move(call), responder);
  } catch (const std::bad_alloc&) {
    responder.reject("out of memory while handling the call");
  } catch (const std::exception& e) {
    responder.reject(std::string("the call failed: ") + e.what());
  }
}

Result<void> GtkHost::check_call(const WireCall& call, std::optional<std::string_view> page) const {
  // Only the bridge script of our own top frame knows the key; sub-frames and other pages don't.
  if (!same_invoke_key(invoke_key_, call.key)) return std::string("command refused: invalid invoke key");
  if (!page || !is_app_origin(*page, app_origin_)) return std::string("command refused: the page is not the application's own");
  if (!bridge_) return std::string("command refused: the shell is not ready");
  return {};
}

void GtkHost::dispatch(WireCall call, Responder responder) {
  Invocation invocation;
  invocation.command = std::move(call.command);
  invocation.payload = std::move(call.payload);
  invocation.window_label = context_.window.label;
  invocation.responder = std::move(responder);
  bridge_->dispatch(std::move(invocation), true);
}

void GtkHost::serve_bridge(WebKitURISchemeRequest* request, std::string_view path) {
  const bool post = path == kBridgeCallPath;
  if (!post && !path.starts_with(kBridgeAnswerPath)) {
    finish_with_rejection(request, 404, "no such bridge path");
    return;
  }
  const BridgeRequest described = describe_bridge_request(request, view_);
  if (auto admitted = check_bridge_request(described, post, app_origin_); !admitted.ok()) {
    finish_with_rejection(request, 403, admitted.error());
    return;
  }
  // The key rides in a header of its own, so that a request without it is refused before its
  // call header (of any size) is unescaped or parsed.
  if (const auto key = request_header(request, kKeyHeader); !key || !same_invoke_key(invoke_key_, *key)) {
    finish_with_rejection(request, 403, "command refused: invalid invoke key");
    return;
  }
  if (!post) {
    // A bytes answer, fetched once by the bridge script that got its id.
    auto bytes = byte_answers_.take(path.substr(kBridgeAnswerPath.size()));
    if (!bytes) {
      finish_with_rejection(request, 404, "no such answer");
      return;
    }
    finish_with_body(request, 200, std::move(*bytes), "application/octet-stream", "bytes");
    return;
  }
  // A call that carries bytes: its JSON in a header, the bytes as the body.
  const auto header = request_header(request, kCallHeader);
  GCharPtr text(header ? g_uri_unescape_string(std::string(*header).c_str(), nullptr) : nullptr);
  if (!text) {
    finish_with_rejection(request, 400, "malformed command message");
    return;
  }
  auto head = decode_wire_call(text.get());
  if (!head.ok()) {
    finish_with_rejection(request, 400, head.error());
    return;
  }
  if (auto admitted = check_call(head.value(), described.page); !admitted.ok()) {
    finish_with_rejection(request, 403, admitted.error());
    return;
  }
  const Responder responder = answered_through(std::make_shared<PendingRequest>(request, main_), main_);
  read_request_body(request, held_bytes_limit(),
                    [this, main = main_, responder, call_text = std::string(text.get())](
                        Result<std::unique_ptr<Bytes>> body) {
                      // Called by GLib on the main thread; the host may be gone by then.
                      if (!main.is_open()) return;
                      // Runs from a GLib callback: a failure answers the call instead of escaping.
                      try {
                        if (!body.ok()) return (void)responder.reject(body.error());
                        auto decoded = decode_wire_call(call_text, std::move(body).value());
                        if (!decoded.ok()) return (void)responder.reject(decoded.error());
                        if (!bridge_) return (void)responder.reject("command refused: the shell is not ready");
                        dispatch(std::move(decoded).value(), responder);
                      } catch (const std::bad_alloc&) {
                        responder.reject("out of memory while handling the call");
                      } catch (const std::exception& e) {
                        responder.reject(std::string("the call failed: ") + e.what());
                      }
                    });
}

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
  const std::string& app_origin = static_cast<GtkHost*>(self)->app_origin_;
  auto refuse = [decision] {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  };
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links meant for a new window are opened by the shell-open service's page script.
    return refuse();
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The first point where WebKit says which frame a load is for: the main frame only ever
    // shows the app's own pages, so a blob: or data: document meant for it is dropped here and
    // the app's page stays, with everything it holds.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    return is_app_origin(uri ? uri : "", app_origin) ? FALSE : refuse();
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  // Sub-frames may also hold the page's own blob: documents (the response preview) and data:
  // ones; which frame navigates is only known at the response, checked above. about: documents
  // get no response, so they are refused for every frame: a frame keeps its first, empty one.
  const bool allowed = is_app_origin(target, app_origin) || target.starts_with("data:") || target.starts_with("blob:");
  return allowed ? FALSE : refuse();
}

void GtkHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Answers nobody fetched belong to the page that has just been replaced. Not before: a load
  // that starts may still be refused (a main frame sent to a blob: URL), and the page stays.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkHost*>(self)->byte_answers_.clear();
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->context_.app.name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(host->context_.app.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     return static_cast<GtkHost*>(self)->view_;
                   }),
                   host);
}

}  // namespace shell

/*
 * Opens WebSocket connections for the page and relays traffic both ways. `connect` starts an
 * asynchronous handshake, and `on_connected` stores the result under a new id and answers with
 * that id. The page passes the id to `send`, while `on_message` and `on_closed` emit events named
 * after it. All of them share one `State`, owned by the plugin and held weakly by pending requests
 * and signal handlers, so a callback that arrives late finds it gone and does nothing to it.
 */
#include "websocket_plugin.h"

#include <libsoup/soup.h>

#include <map>

#include "arguments.h"
#include "gtk_object.h"
#include "plugin_scripts.h"

namespace plugins {

using shell::GObjectPtr;

namespace {
std::string event_name(long long id) { return "websocket://" + std::to_string(id); }
}  // namespace

struct WebsocketPlugin::State {
  shell::EventSink* events = nullptr;  // not owned: the context outlives the service
  GObjectPtr<SoupSession> session{soup_session_new()};
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  // Holds a reference to each connection from a successful handshake until its "closed" signal.
  std::map<long long, GObjectPtr<SoupWebsocketConnection>> connections;
  // Only counts up, so an id is not reused after its connection closes and a stale id cannot reach
  // a newer connection.
  long long next_id = 1;

  // By now the weak pointers have expired, so a "closed" signal raised in this loop returns early
  // in `on_closed` and does not erase from the map being walked. Cancelling makes handshakes still
  // in flight finish with an error.
  ~State() {
    g_cancellable_cancel(cancellable.get());
    for (auto& [id, conn] : connections) {
      if (soup_websocket_connection_get_state(conn.get()) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(conn.get(), SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
  }
};

namespace {

using State = WebsocketPlugin::State;

// Signal data of one connection: which one, and a weak hold on the service's state.
struct Link {
  std::weak_ptr<State> state;
  long long id;
};
// GLib calls this when a handler's closure is destroyed, which is why each handler needs a `Link`
// of its own.
void free_link(gpointer data, GClosure*) { delete static_cast<Link*>(data); }

void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  auto* link = static_cast<Link*>(data);
  auto state = link->state.lock();
  // The locked pointer keeps the state alive until the handler returns, even if the plugin is
  // destroyed meanwhile.
  if (!state || !state->events) return;
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(message, &size));
  nlohmann::json payload;
  if (type == SOUP_WEBSOCKET_DATA_TEXT) {
    payload = {{"type", "Text"}, {"data", std::string(reinterpret_cast<const char*>(bytes), size)}};
  } else {
    // Binary data travels as a JSON array of numbers: the bytes 0x01 0xff arrive as [1, 255].
    // `send` takes the same form.
    payload = {{"type", "Binary"}, {"data", std::vector<std::uint8_t>(bytes, bytes + size)}};
  }
  state->events->emit(event_name(link->id), payload);
}

void on_closed(SoupWebsocketConnection* conn, gpointer data) {
  auto* link = static_cast<Link*>(data);
  auto state = link->state.lock();
  if (!state) return;
  const char* reason = soup_websocket_connection_get_close_data(conn);
  const nlohmann::json payload = {
      {"type", "Close"},
      {"data", {{"code", soup_websocket_connection_get_close_code(conn)}, {"reason", reason ? reason : ""}}}};
  if (state->events) state->events->emit(event_name(link->id), payload);
  state->connections.erase(link->id);  // may drop the last reference: nothing of `conn` is used after
}

// Allocated by `connect` for one handshake. The weak state lets the service go away while the
// handshake is still pending.
struct ConnectRequest {
  std::weak_ptr<State> state;
  shell::Responder responder;
};

void on_connected(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership first, so the request is freed on every return path.
  std::unique_ptr<ConnectRequest> request(static_cast<ConnectRequest*>(data));
  GError* raw = nullptr;
  GObjectPtr<SoupWebsocketConnection> conn(
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &raw));
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
  auto state = request->state.lock();
  // Tested before `conn`: a handshake cancelled by shutdown is reported as a stopped service, not
  // as a failed connection. A connection that did succeed is released here.
  if (!state) return (void)request->responder.reject("the websocket service has stopped");
  if (!conn) return (void)request->responder.reject("websocket connection failed: " + std::string(error->message));
  // Taken only after success, so failed attempts use up no id.
  const long long id = state->next_id++;
  g_signal_connect_data(conn.get(), "message", G_CALLBACK(on_message), new Link{state, id}, free_link, GConnectFlags(0));
  g_signal_connect_data(conn.get(), "closed", G_CALLBACK(on_closed), new Link{state, id}, free_link, GConnectFlags(0));
  // The move empties `conn`, so the signals have to be connected before it. The entry must exist
  // before the id is resolved, or a prompt `send` would not find it.
  state->connections.emplace(id, std::move(conn));
  request->responder.resolve(id);
}

}  // namespace

// The only lasting strong reference; destroying the plugin therefore runs `~State` and shuts the
// connections down.
WebsocketPlugin::WebsocketPlugin() : state_(std::make_shared<State>()) {}
WebsocketPlugin::~WebsocketPlugin() = default;

void WebsocketPlugin::setup(shell::PluginContext& context) { state_->events = &context.events; }

std::string WebsocketPlugin::page_script() const { return std::string(plugin_scripts::websocket_js); }

const shell::CommandTable<WebsocketPlugin::Handler>& WebsocketPlugin::table() {
  static const shell::CommandTable<Handler> commands = {
      {"connect", &WebsocketPlugin::connect},
      {"send", &WebsocketPlugin::send},
  };
  return commands;
}

void WebsocketPlugin::invoke(std::string_view command, shell::Invocation inv) {
  // The table yields a pointer to a member-function pointer, hence the double dereference.
  if (const Handler* handler = table().find_or_refuse(command, inv)) (this->**handler)(inv);
}

void WebsocketPlugin::connect(shell::Invocation& inv) {
  auto url = shell::read_string(inv, "url");
  if (!url.ok()) return (void)inv.responder.reject(url.error());
  const std::string address(url.value());
  const bool websocket_scheme = g_ascii_strncasecmp(address.c_str(), "ws://", 5) == 0 ||
                                g_ascii_strncasecmp(address.c_str(), "wss://", 6) == 0;
  if (!websocket_scheme) return (void)inv.responder.reject("websocket connection failed: only ws and wss URLs are supported");
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr),
                                                     g_uri_unref);
  if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get()))
    return (void)inv.responder.reject("websocket connection failed: invalid URL");
  GObjectPtr<SoupMessage> message(soup_message_new_from_uri("GET", uri.get()));
  if (!message) return (void)inv.responder.reject("websocket connection failed: invalid URL");
  // Returns at once, and `on_connected` gives the answer later. The responder is copied into the
  // request because `inv` ends with `invoke`.
  soup_session_websocket_connect_async(state_->session.get(), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT,
                                       state_->cancellable.get(), on_connected,
                                       new ConnectRequest{state_, inv.responder});  // freed by on_connected
}

void WebsocketPlugin::send(shell::Invocation& inv) {
  const auto& r = inv.responder;
  auto id = shell::read_member(inv, "id");
  if (!id.ok()) return (void)r.reject(id.error());
  const auto* id_value = id.value();
  if (!id_value->is_number_integer())
    return (void)r.reject(shell::invalid_args("id", inv.command, shell::wrong_type_cause(*id_value, "a connection id")));
  auto found = state_->connections.find(id_value->get<long long>());
  // Covers ids that were never issued as well as connections already erased by `on_closed`.
  if (found == state_->connections.end()) return (void)r.reject("websocket connection not found");
  auto* conn = found->second.get();

  auto message = shell::read_member(inv, "message");
  if (!message.ok()) return (void)r.reject(message.error());
  const auto& m = *message.value();
  const bool typed = m.is_object() && m.contains("type") && m["type"].is_string();
  const std::string type = typed ? m["type"].get<std::string>() : "";
  // Missing data becomes null, which fails the Text and Binary tests below but is accepted for
  // Close.
  const shell::json data = m.is_object() && m.contains("data") ? m["data"] : shell::json(nullptr);
  // A connection that is closing stays in the map until its "closed" signal, so being found does
  // not mean it can still send.
  if (soup_websocket_connection_get_state(conn) != SOUP_WEBSOCKET_STATE_OPEN)
    return (void)r.reject("websocket connection is closed");

  if (type == "Text" && data.is_string()) {
    soup_websocket_connection_send_text(conn, data.get_ref<const std::string&>().c_str());
  } else if (type == "Binary" && data.is_array()) {
    std::vector<std::uint8_t> bytes;
    // The whole array is checked before anything is sent: [1, 256] is refused without a partial
    // frame going out.
    for (const auto& b : data) {
      if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
        return (void)r.reject(shell::invalid_args("message", inv.command, shell::wrong_type_cause(b, "u8")));
      bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
    }
    soup_websocket_connection_send_binary(conn, bytes.data(), bytes.size());
  } else if (type == "Close") {
    // Without a data object, or without these fields in it, the close uses code 1000 and no
    // reason.
    const int code = data.is_object() ? data.value("code", 1000) : 1000;
    const std::string reason = data.is_object() ? data.value("reason", "") : "";
    soup_websocket_connection_close(conn, static_cast<gushort>(code), reason.empty() ? nullptr : reason.c_str());
  } else if (type == "Ping" || type == "Pong") {
    return (void)r.reject("websocket " + type + " frames are sent by the connection itself");
  } else {
    return (void)r.reject(shell::invalid_args(
        "message", inv.command, "expected {type: \"Text\"|\"Binary\"|\"Close\", data} with data of that kind"));
  }
  // Resolves once libsoup has taken the frame or begun the close; it does not confirm that the
  // peer received anything.
  r.resolve(nullptr);
}

}  // namespace plugins

/*
 * Runs the websocket service against an echo server in the same process, with client and server
 * both driven by the default GLib main context. Every wait therefore iterates that context; a
 * blocking wait would stall both ends. Answers are collected by call_on_loop, while incoming
 * messages arrive separately as events in the recorder of the ServiceContext. The tests cover a
 * full exchange up to the close, refused connections and an untrusted certificate.
 */
#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <cstdlib>

#include "services_test_context.h"
#include "websocket/websocket_plugin.h"

namespace {

using nlohmann::json;

// Calls a command whose answer comes from the main loop, running the loop until it arrives.
shell::Answer call_on_loop(shell::Plugin& plugin, const std::string& command, json args) {
  // The responder fills this local by reference, which holds because the function does not return
  // until it is set. An answer given during invoke() is fine too: the loop is then skipped.
  std::optional<shell::Answer> answer;
  shell::Invocation inv{"plugin:websocket|" + command, shell::Payload{std::move(args)},
                        shell::Responder([&](shell::Answer a) { answer = std::move(a); }), nullptr};
  plugin.invoke(command, std::move(inv));
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return *answer;
}

// A loopback WebSocket server that echoes every message.
class EchoServer {
 public:
  // A certificate switches the server to TLS and url() to wss; without one it is plain ws.
  explicit EchoServer(GTlsCertificate* certificate = nullptr)
      : server_(soup_server_new("tls-certificate", certificate, nullptr)), tls_(certificate != nullptr) {
    soup_server_add_websocket_handler(
        server_, "/echo", nullptr, nullptr,
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* conn, gpointer) {
          g_object_ref(conn);  // held until it closes
          g_signal_connect(conn, "message", G_CALLBACK(+[](SoupWebsocketConnection* c, gint type, GBytes* msg, gpointer) {
            if (type == SOUP_WEBSOCKET_DATA_TEXT) {
              // The bytes carry a length and no promised terminator, while the send function wants
              // a C string, hence the copy.
              gsize n = 0;
              const char* data = static_cast<const char*>(g_bytes_get_data(msg, &n));
              soup_websocket_connection_send_text(c, std::string(data, n).c_str());
            } else {
              soup_websocket_connection_send_message(c, SOUP_WEBSOCKET_DATA_BINARY, msg);
            }
          }), nullptr);
          // Drops the reference taken when the connection was opened.
          g_signal_connect(conn, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer) { g_object_unref(c); }),
                           nullptr);
        },
        nullptr, nullptr);
    GError* error = nullptr;
    soup_server_listen_local(
        server_, 0,
        static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | (tls_ ? SOUP_SERVER_LISTEN_HTTPS : 0)),
        &error);
    // The chosen port is known only after listening, so it is read back here. Both the list and
    // its URIs belong to the caller.
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~EchoServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string url() const { return (tls_ ? "wss" : "ws") + std::string("://127.0.0.1:") + std::to_string(port_) + "/echo"; }

 private:
  SoupServer* server_;
  bool tls_;
  int port_ = 0;
};

TEST(WebsocketService, MessagesRoundTripAsEvents) {
  testing_support::ServiceContext ctx;
  plugins::WebsocketPlugin ws;
  ws.setup(ctx.context);
  EchoServer server;

  const auto connected = call_on_loop(ws, "connect", {{"url", server.url()}});
  ASSERT_EQ(testing_support::error_of(connected), "");
  const auto id = connected.value;
  const std::string event = "websocket://" + std::to_string(id.get<long long>());
  // n is the total since the start of the test, not the number of new events, because the recorder
  // is never emptied.
  auto wait_events = [&](size_t n) {
    while (ctx.events.events().size() < n) g_main_context_iteration(nullptr, TRUE);
    return ctx.events.events();
  };

  ASSERT_EQ(testing_support::error_of(call_on_loop(ws, "send", {{"id", id}, {"message", {{"type", "Text"}, {"data", "héllo"}}}})), "");
  auto events = wait_events(1);
  EXPECT_EQ(events[0].first, event);
  EXPECT_EQ(events[0].second, (json{{"type", "Text"}, {"data", "héllo"}}));

  // Binary data travels as an array of byte values. The leading 0 would expose any handling as a
  // terminated string, and 255 is the top of the range.
  ASSERT_EQ(testing_support::error_of(call_on_loop(ws, "send", {{"id", id}, {"message", {{"type", "Binary"}, {"data", {0, 255, 7}}}}})), "");
  events = wait_events(2);
  EXPECT_EQ(events[1].second, (json{{"type", "Binary"}, {"data", {0, 255, 7}}}));

  ASSERT_EQ(testing_support::error_of(call_on_loop(ws, "send", {{"id", id}, {"message", {{"type", "Close"}, {"data", {{"code", 1000}, {"reason", "bye"}}}}}})), "");
  // Waiting for the Close event comes first because the next send relies on the connection being
  // gone. Its id is then refused like one that never existed.
  events = wait_events(3);
  EXPECT_EQ(events[2].second["type"], "Close");
  EXPECT_EQ(testing_support::error_of(call_on_loop(ws, "send", {{"id", id}, {"message", {{"type", "Text"}, {"data", "late"}}}})),
            "websocket connection not found");
}

TEST(WebsocketService, RefusalsAreClear) {
  testing_support::ServiceContext ctx;
  plugins::WebsocketPlugin ws;
  ws.setup(ctx.context);
  EXPECT_EQ(testing_support::error_of(call_on_loop(ws, "connect", {{"url", "http://127.0.0.1/"}})),
            "websocket connection failed: only ws and wss URLs are supported");
  // The scheme is accepted here, but there is no host, so the error differs from the one above.
  EXPECT_EQ(testing_support::error_of(call_on_loop(ws, "connect", {{"url", "ws://"}})),
            "websocket connection failed: invalid URL");
  // Nothing listens on port 1.
  EXPECT_EQ(testing_support::error_of(call_on_loop(ws, "connect", {{"url", "ws://127.0.0.1:1/"}})).rfind("websocket connection failed: ", 0), 0u);
  // No connect succeeded in this test, so no id is in use.
  EXPECT_EQ(testing_support::error_of(call_on_loop(ws, "send", {{"id", 99}, {"message", {{"type", "Text"}, {"data", "x"}}}})),
            "websocket connection not found");
}

TEST(WebsocketService, UntrustedCertificateIsRefused) {
  testing_support::ServiceContext ctx;
  const auto dir = ctx.tree.root();
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  // The certificate is self-signed, so no known authority vouches for it. The key is left without
  // a passphrase so that nothing prompts, and both files go away with the temporary tree.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                           " -out " + cert + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl is not available";
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
  ASSERT_NE(certificate, nullptr);
  EchoServer server(certificate);
  // The server holds its own reference to the certificate.
  g_object_unref(certificate);

  plugins::WebsocketPlugin ws;
  ws.setup(ctx.context);
  const auto answer = call_on_loop(ws, "connect", {{"url", server.url()}});
  EXPECT_EQ(testing_support::error_of(answer).rfind("websocket connection failed: ", 0), 0u)
      << "a self-signed certificate must not be accepted: " << answer.value.dump();
  // The prefix alone would also match a connection that failed for another reason, such as a
  // closed port; this ties the refusal to TLS.
  EXPECT_NE(testing_support::error_of(answer).find("TLS"), std::string::npos) << testing_support::error_of(answer);
}

}  // namespace

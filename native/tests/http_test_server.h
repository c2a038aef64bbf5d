// A small HTTP/1.1 server on 127.0.0.1 for the HTTP service's tests: one thread, one connection at
// a time, a handler that returns the raw bytes to write back, then the connection is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace http_test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // as on the request line: "/path" or, to a proxy, "http://host:port/path"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Values of every header of that name (compared without case), in received order.
  std::vector<std::string> values(std::string_view name) const;
  std::vector<std::string> names() const;
};

class LoopbackServer {
 public:
  using Handler = std::function<std::string(const ReceivedRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const;
  std::vector<ReceivedRequest> requests() const;

 private:
  void serve();
  void handle(int connection);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// Accepts every connection and holds it open, never answering, until destroyed: a server that
// hangs. What the clients send is read and dropped.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url(std::string_view path) const;
  std::size_t accepted() const;
  // Connections the client has closed.
  std::size_t closed() const;

 private:
  void serve();
  void read_held();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<int> connections_;  // -1 once closed by the client
  std::thread thread_;
};

// Answers each request with `head`, then writes `piece` again and again, `pause` apart, until the
// client goes away or the server is destroyed: a body that trickles, or never ends. One
// connection at a time.
class StreamingServer {
 public:
  StreamingServer(std::string head, std::string piece, std::chrono::milliseconds pause = {});
  ~StreamingServer();
  StreamingServer(const StreamingServer&) = delete;
  StreamingServer& operator=(const StreamingServer&) = delete;

  std::string url(std::string_view path) const;
  std::size_t pieces_sent() const { return pieces_; }
  // Connections whose client went away while the body was still being written.
  std::size_t dropped() const { return dropped_; }

 private:
  void serve();
  void stream(int connection);

  std::string head_;
  std::string piece_;
  std::chrono::milliseconds pause_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> pieces_{0};
  std::atomic<std::size_t> dropped_{0};
  std::thread thread_;
};

// "HTTP/1.1 <status> <reason>", the headers, a Content-Length for the body unless one is given.
std::string response(int status, std::string_view reason,
                     const std::vector<std::pair<std::string, std::string>>& headers = {},
                     std::string_view body = {});

// A socket connected to 127.0.0.1:port, or -1 when nothing listens there.
int connect_loopback(int port);

// Sends raw bytes to 127.0.0.1:port and returns everything read until the peer closes.
std::string send_raw(int port, const std::string& raw);

// A forward proxy's handler: relays an absolute-form request to its origin on 127.0.0.1.
std::string relay(const ReceivedRequest& request);

}  // namespace http_test

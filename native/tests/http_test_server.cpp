/*
 * Runs throwaway HTTP/1.1 servers on loopback sockets, each with a background thread of its own,
 * plus raw client helpers to talk to them. Constructors open the listening socket before starting
 * the thread, so a client can connect as soon as the object exists. The serve loops take
 * connections through a short timed wait and check an atomic stop flag between rounds; destructors
 * set that flag, join the thread and then close the listener. State that tests read while a thread
 * runs sits behind a mutex or in atomics. The relay handler plugs into the answering server and
 * uses the client helpers to reach a second one.
 */
#include "http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace http_test {

namespace {

// The casts matter because std::tolower is undefined for negative values, which a plain char can
// hold.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// send may take only part of the data, so the loop drops what was taken and retries. MSG_NOSIGNAL
// turns a write to a closed peer into an error return instead of a SIGPIPE that would end the test
// process; the rest is then silently dropped.
void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(std::size_t(n));
  }
}

// Reads one request: head up to the blank line, then a Content-Length body.
bool read_request(int fd, ReceivedRequest& out) {
  std::string buffer;
  char chunk[16384];
  std::size_t head_end;
  // The search covers the whole buffer each round, so a blank line split across two reads is still
  // found.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, std::size_t(n));
  }
  // These views point into buffer, which must stay unchanged until the headers have been copied
  // out.
  std::string_view head(buffer.data(), head_end);
  auto line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
  // "/a".
  const auto s1 = request_line.find(' ');
  const auto s2 = request_line.rfind(' ');
  out.method = std::string(request_line.substr(0, s1));
  out.target = std::string(request_line.substr(s1 + 1, s2 - s1 - 1));
  // head stops before the blank line, so its last line has no line break and sets line_end to
  // npos, which ends the loop. line_end moves on before the colon check, so skipping a line cannot
  // stall.
  while (line_end != std::string_view::npos) {
    const auto start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    out.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  std::size_t length = 0;
  // The last Content-Length wins; without one, the body is just what arrived along with the head.
  for (const auto& v : out.values("Content-Length")) length = std::stoul(v);
  out.body = buffer.substr(head_end + 4);
  while (out.body.size() < length) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    out.body.append(chunk, std::size_t(n));
  }
  return true;
}

// A socket listening on 127.0.0.1 at a port the kernel picks.
int listen_loopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  // Port 0 let bind choose, so the real number has to be read back from the socket.
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// The next connection, or -1 after a short wait so that the caller can see whether to stop.
int accept_soon(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 20) <= 0) return -1;
  return ::accept(listener, nullptr, nullptr);
}

std::string loopback_url(int port, std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

}  // namespace

std::vector<std::string> ReceivedRequest::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) out.push_back(v);
  return out;
}

std::vector<std::string> ReceivedRequest::names() const {
  std::vector<std::string> out;
  for (const auto& h : headers) out.push_back(h.first);
  return out;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = listen_loopback(16, port_);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The thread must be joined before the listener closes, or it could poll a descriptor that is
  // closed or already reused. The flag is checked between connections, so this waits for a request
  // in progress.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LoopbackServer::url(std::string_view path) const { return loopback_url(port_, path); }

// Returns a copy made under the lock, so callers can inspect it while the thread keeps appending.
std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    const int connection = accept_soon(listener_);
    if (connection < 0) continue;
    handle(connection);
    ::close(connection);
  }
}

void LoopbackServer::handle(int connection) {
  ReceivedRequest request;
  if (!read_request(connection, request)) return;
  {
    // Recorded before answering, so a client that has its response will find its request in
    // requests(). The lock is released before the handler runs, so a handler may call requests()
    // itself.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  send_all(connection, handler_(request));
  ::shutdown(connection, SHUT_WR);
  // Drain what the client still sends, so closing does not reset the connection under it.
  char sink[4096];
  // Draining ends when the client closes, on an error, or after 200 ms without data.
  pollfd readable{connection, POLLIN, 0};
  while (::poll(&readable, 1, 200) > 0 && ::recv(connection, sink, sizeof sink, 0) > 0) {
  }
}

SilentServer::SilentServer() {
  listener_ = listen_loopback(128, port_);
  thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
  stopping_ = true;
  thread_.join();
  for (int fd : connections_)
    if (fd >= 0) ::close(fd);
  ::close(listener_);
}

std::string SilentServer::url(std::string_view path) const { return loopback_url(port_, path); }

std::size_t SilentServer::accepted() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::size_t SilentServer::closed() const {
  std::lock_guard lock(mutex_);
  // Entries are overwritten with -1 and never erased, so accepted() keeps counting connections
  // that have since closed.
  return std::size_t(std::count(connections_.begin(), connections_.end(), -1));
}

void SilentServer::serve() {
  while (!stopping_) {
    const int connection = accept_soon(listener_);
    // Taken after the wait for a connection, so accepted() and closed() are not held up by it.
    std::lock_guard lock(mutex_);
    if (connection >= 0) connections_.push_back(connection);
    // Runs even when no connection arrived, which is how a client's close gets noticed on an idle
    // server.
    read_held();
  }
}

void SilentServer::read_held() {
  char sink[4096];
  for (int& fd : connections_) {
    if (fd < 0) continue;
    // MSG_DONTWAIT keeps one quiet client from blocking the others. A result of 0 means the peer
    // closed; EAGAIN or EWOULDBLOCK means it is still open with nothing to read.
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      ::close(fd);
      fd = -1;
    }
  }
}

StreamingServer::StreamingServer(std::string head, std::string piece, std::chrono::milliseconds pause)
    : head_(std::move(head)), piece_(std::move(piece)), pause_(pause) {
  listener_ = listen_loopback(16, port_);
  thread_ = std::thread([this] { serve(); });
}

StreamingServer::~StreamingServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string StreamingServer::url(std::string_view path) const { return loopback_url(port_, path); }

void StreamingServer::serve() {
  while (!stopping_) {
    const int connection = accept_soon(listener_);
    if (connection < 0) continue;
    ReceivedRequest request;
    if (read_request(connection, request)) stream(connection);
    ::close(connection);
  }
}

void StreamingServer::stream(int connection) {
  send_all(connection, head_);
  while (!stopping_) {
    std::string_view rest = piece_;
    while (!rest.empty() && !stopping_) {
      pollfd writable{connection, POLLOUT, 0};
      if (::poll(&writable, 1, 20) <= 0) continue;  // a client that does not read: look again
      if (writable.revents & (POLLERR | POLLHUP)) return void(++dropped_);
      // Writable means some room, not room for all of rest. A blocking send could hang on a client
      // that stops reading, and the destructor's join with it.
      const ssize_t n = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return void(++dropped_);
      rest.remove_prefix(std::size_t(n));
    }
    ++pieces_;
    if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
  }
}

std::string response(int status, std::string_view reason,
                     const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  bool has_length = false;
  for (const auto& [name, value] : headers) {
    out += name + ": " + value + "\r\n";
    has_length = has_length || same_name(name, "Content-Length");
  }
  // A caller's own Content-Length is kept as given, even if it differs from the body size. With no
  // headers and no body, a 502 gets "Content-Length: 0", while 204 and 304 get none.
  if (!has_length && status != 204 && status != 304) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(std::uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reading ends only when the peer closes or fails, so this suits servers that close after
// answering. An empty result can mean a failed connection or a peer that sent nothing.
std::string send_raw(int port, const std::string& raw) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, raw);
  std::string out;
  char chunk[16384];
  ssize_t n;
  while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0) out.append(chunk, std::size_t(n));
  ::close(fd);
  return out;
}

std::string relay(const ReceivedRequest& request) {
  // "http://127.0.0.1:PORT/path" -> port and origin-form target.
  const std::string prefix = "http://127.0.0.1:";
  // rfind with position 0 tests only the start of the string, making it a prefix check.
  if (request.target.rfind(prefix, 0) != 0) return response(502, "Bad Gateway");
  const auto path_start = request.target.find('/', prefix.size());
  const int port = std::stoi(request.target.substr(prefix.size(), path_start - prefix.size()));
  std::string raw = request.method + " " + request.target.substr(path_start) + " HTTP/1.1\r\n";
  // Proxy-Connection concerns only the hop to the proxy. The others pass through, including the
  // Content-Length the origin needs to read the body.
  for (const auto& [name, value] : request.headers)
    if (!same_name(name, "Proxy-Connection")) raw += name + ": " + value + "\r\n";
  raw += "\r\n" + request.body;
  std::string answer = send_raw(port, raw);
  // Mark the answer as relayed, right after its status line.
  const auto first_line = answer.find("\r\n");
  // Adding 2 steps over the line break, making Via the first header. An empty answer from an
  // unreachable origin is returned unchanged.
  if (first_line != std::string::npos) answer.insert(first_line + 2, "Via: 1.1 test-proxy\r\n");
  return answer;
}

}  // namespace http_test

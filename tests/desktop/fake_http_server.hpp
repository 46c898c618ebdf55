/*
 * Provides a tiny HTTP server on a thread of its own, and a way to find a loopback port without a
 * listener. The constructor binds, learns the port, prepares the full response and only then
 * starts the thread, which serves one connection at a time. The destructor raises a flag that the
 * thread checks between polls, joins it and then closes the sockets.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qelvo::testing {

// A listener on 127.0.0.1 (a free port) that answers every request with one fixed HTTP response,
// or, without one, accepts connections and never answers.
class FakeHttpServer {
 public:
  explicit FakeHttpServer(std::optional<std::string> body, int status = 200) {
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind. getsockname then writes
    // the chosen port back here.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_socket, 16) != 0 ||
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(address.sin_port);
    // Without a body the response stays empty, and serve() takes that as the sign to stay silent.
    // A present but empty body still yields headers, so it is answered.
    if (body) {
      _response = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n" + *body;
    }
    _thread = std::thread([this] { serve(); });
  }
  FakeHttpServer(FakeHttpServer const&) = delete;
  FakeHttpServer& operator=(FakeHttpServer const&) = delete;
  ~FakeHttpServer() {
    // The join must precede the closing: until then the thread may still poll the socket or add to
    // the held list, which has no lock.
    _stopping = true;
    _thread.join();
    for (auto const held : _held) ::close(held);
    ::close(_socket);
  }

  std::uint16_t port = 0;
  std::atomic<int> requests{0};

 private:
  void serve() {
    while (!_stopping) {
      pollfd waiting{_socket, POLLIN, 0};
      // The 20 ms limit is what lets the loop notice the stop flag when no client comes.
      if (::poll(&waiting, 1, 20) != 1) continue;
      auto const client = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (_response.empty()) {
        // Kept open, because closing would end the client's wait early. These connections are not
        // counted as requests.
        _held.push_back(client);
        continue;
      }
      std::string request;
      char buffer[1024];
      // Reads up to the blank line that ends the headers; it may arrive split over several reads.
      // A client that connects and leaves without sending ends the loop too, and is still counted
      // below.
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto const got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      ++requests;
      [[maybe_unused]] auto const sent = ::write(client, _response.data(), _response.size());
      ::close(client);
    }
  }

  int _socket = -1;
  std::string _response;
  std::vector<int> _held;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
};

// A loopback port that nothing listens on (taken and released at once).
inline std::uint16_t unused_port() {
  // The port is read back before the close, as the number is lost with the socket. listen() is
  // never called.
  auto const probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

}  // namespace qelvo::testing

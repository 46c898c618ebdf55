#include "desktop/readiness.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include <curl/curl.h>

#include "desktop/launcher_constants.hpp"

namespace qelvo::desktop {

namespace {

// Curl hands the body over in pieces, so each is appended; returning any other count than it
// passed in would make curl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

}  // namespace

std::optional<Json> fetch_local_json(std::uint16_t port, std::string const& path, std::chrono::milliseconds limit) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::nullopt;
  auto const url = local_url(port) + path;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");  // the local service, never through a proxy
  // Covers the whole transfer, connecting included. Curl takes 0 as no limit at all.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // Keeps curl from using signals for time-outs, which would disturb a process with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Without this, a reply of 400 or above would count as success and its body would be parsed.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  auto value = service::parse_json(body);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool local_port_open(std::uint16_t port, std::chrono::milliseconds limit) {
  // Non-blocking, so that poll below bounds the wait instead of the kernel's much longer connect
  // time-out.
  auto const socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting{socket, POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) == 1) {
      // The socket also turns writable when the connection is refused, so SO_ERROR has to tell the
      // two apart.
      int error = 0;
      socklen_t length = sizeof error;
      connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(socket);
  return connected;
}

}  // namespace qelvo::desktop

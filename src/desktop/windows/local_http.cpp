/*
 * Talks to a service on this machine's loopback address: one function fetches a JSON document over
 * HTTP, the other tests whether a port accepts connections. Both block the caller and report the
 * failures they check as one plain result, an empty optional or false. They share no state, and
 * each releases its handles or socket before it returns.
 */
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "desktop/readiness.hpp"
#include "desktop/other_platforms.hpp"

namespace qelvo::desktop {

namespace {

struct InternetCloser {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

}  // namespace

// `limit` applies to each phase (resolving, connecting, sending, receiving), so the whole call can
// take longer. The handles close in reverse order of declaration: request, connection, session.
std::optional<Json> fetch_local_json(std::uint16_t port, std::string const& path, std::chrono::milliseconds limit) {
  // The local service, never through a proxy.
  Internet session(::WinHttpOpen(L"qelvo-mixer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  auto const milliseconds = static_cast<int>(limit.count());
  ::WinHttpSetTimeouts(session.get(), milliseconds, milliseconds, milliseconds, milliseconds);
  Internet connection(::WinHttpConnect(session.get(), L"127.0.0.1", port, 0));
  if (!connection) return std::nullopt;
  Internet request(::WinHttpOpenRequest(connection.get(), L"GET", widened(path).c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request) return std::nullopt;
  // The wait for the answer's headers has a limit of its own (90 s unless set).
  DWORD response_limit = static_cast<DWORD>(milliseconds);
  ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_limit, sizeof response_limit);
  ::WinHttpSetTimeouts(request.get(), milliseconds, milliseconds, milliseconds, milliseconds);
  if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr)) {
    return std::nullopt;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  // The number flag makes WinHTTP write the status into a DWORD instead of text. From 400 up the
  // body is not read.
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
      status >= 400) {
    return std::nullopt;
  }
  std::string body;
  for (;;) {
    char chunk[4096];
    DWORD read = 0;
    if (!::WinHttpReadData(request.get(), chunk, sizeof chunk, &read)) return std::nullopt;
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) break;
    body.append(chunk, read);
  }
  auto value = service::parse_json(body);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool local_port_open(std::uint16_t port, std::chrono::milliseconds limit) {
  WSADATA data;
  // Winsock counts its startups, so a successful one is paired with the WSACleanup below.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  bool connected = false;
  auto const socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket != INVALID_SOCKET) {
    u_long non_blocking = 1;
    ::ioctlsocket(socket, FIONBIO, &non_blocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A non-blocking connect usually reports WSAEWOULDBLOCK and continues in the background, and
    // select waits for its outcome. If the limit passes first, select returns 0 and the port
    // counts as closed.
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(socket, &writable);
      FD_SET(socket, &failed);
      // Whole seconds, then the rest in microseconds: 1500 ms gives 1 and 500 * 1000 = 500000.
      timeval wait{static_cast<long>(limit.count() / 1000), static_cast<long>(limit.count() % 1000 * 1000)};
      // A refused connection shows in the failure set; an open one in the writable set.
      connected = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(socket, &writable);
    }
    ::closesocket(socket);
  }
  ::WSACleanup();
  return connected;
}

}  // namespace qelvo::desktop

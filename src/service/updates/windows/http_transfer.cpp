// HTTP(S) transfers with WinHTTP. WinHTTP's own certificate check would trust the system's store,
// so it is told to accept an unknown root (host name and dates stay checked) and every server's
// chain is then checked here against the shipped roots alone, before the request's body is sent
// or any of the answer is read. Redirects are followed here too, so that each server along the
// way is checked the same way. A stop request is seen between steps and between reads, each of
// which waits at most the time-out.
#include <array>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include <windows.h>
#include <winhttp.h>

#include "service/updates/http_transfer.hpp"
#include "service/updates/windows/tls_roots.hpp"

namespace qelvo::service {

namespace {

constexpr int MAX_REDIRECTS = 10;
constexpr DWORD READ_PIECE = 64 * 1024;

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  auto const size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  auto const size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A failure of one step, with WinHTTP's own text for the log.
struct Failure {
  std::string error;
};

[[noreturn]] void fail(char const* what) {
  auto const code = GetLastError();
  std::string text;
  if (code == ERROR_WINHTTP_TIMEOUT) text = "timed out";
  else if (code == ERROR_WINHTTP_CANNOT_CONNECT) text = "could not connect";
  else if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED) text = "could not resolve the host name";
  else if (code == ERROR_WINHTTP_SECURE_FAILURE) text = "TLS handshake or certificate failed";
  else text = std::system_category().message(static_cast<int>(code));
  throw Failure{std::string(what) + ": " + text + " (" + std::to_string(code) + ")"};
}

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query

  std::wstring origin() const {
    return std::wstring(secure ? L"https://" : L"http://") + host + L":" + std::to_wstring(port);
  }
};

Target parse(std::wstring const& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) fail("invalid URL");
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw Failure{"unsupported protocol in " + narrow(url)};
  }
  Target target;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  if (parts.lpszUrlPath != nullptr) target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";
  return target;
}

// A Location header's address, absolute or relative to the page that sent it.
std::wstring resolve(Target const& from, std::wstring const& location) {
  auto const scheme_end = location.find(L"://");
  if (scheme_end != std::wstring::npos && location.find_first_of(L"/?#") > scheme_end) return location;
  if (location.starts_with(L"//")) return (from.secure ? L"https:" : L"http:") + location;
  if (location.starts_with(L"/")) return from.origin() + location;
  auto base = from.path.substr(0, from.path.find_first_of(L"?#"));
  base = base.substr(0, base.rfind(L'/') + 1);
  return from.origin() + base + location;
}

DWORD status_of(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    fail("reading the status");
  }
  return status;
}

std::wstring location_of(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::wstring location(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  location.resize(size / sizeof(wchar_t));
  return location;
}

void check_certificate(HINTERNET request, Target const& target, TransferRequest const& transfer) {
  if (!transfer.tls) throw Failure{"no trusted roots for " + narrow(target.host)};
  PCCERT_CONTEXT server = nullptr;
  DWORD size = sizeof server;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) || server == nullptr) {
    fail("reading the server certificate");
  }
  std::unique_ptr<CERT_CONTEXT const, decltype(&CertFreeCertificateContext)> owned(server, CertFreeCertificateContext);
  if (auto const why = check_server_certificate(transfer.tls->roots(), server, target.host); !why.empty()) {
    throw Failure{"server certificate of " + narrow(target.host) + " not trusted: " + why};
  }
}

bool is_redirect(DWORD status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

TransferOutcome perform_transfer(TransferRequest const& request, BodyReceiver const& receive) {
  TransferOutcome outcome;
  try {
    Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) fail("WinHttpOpen");
    // Every wait (name, connection with its handshake, each send and each read) has the limit, so
    // a stretch without data ends the transfer as it does on other systems.
    auto const limit = static_cast<int>(request.timeout.count());
    if (!WinHttpSetTimeouts(session.get(), limit, limit, limit, limit)) fail("WinHttpSetTimeouts");

    std::wstring headers;
    for (auto const& line : request.headers) headers += widen(line) + L"\r\n";
    std::wstring method = widen(request.method);
    std::string body = request.method == "POST" && request.body ? *request.body : std::string();
    auto url = widen(request.url);

    for (int redirects = 0;; ++redirects) {
      if (request.stop.stop_requested()) throw Failure{"cancelled"};
      auto const target = parse(url);
      Handle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
      if (!connection) fail("WinHttpConnect");
      Handle exchange(WinHttpOpenRequest(connection.get(), method.c_str(), target.path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         target.secure ? WINHTTP_FLAG_SECURE : 0));
      if (!exchange) fail("WinHttpOpenRequest");
      // The wait for the answer's headers has a limit of its own (90 s unless set), apart from
      // the four above.
      DWORD response_limit = static_cast<DWORD>(limit);
      if (!WinHttpSetOption(exchange.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_limit,
                            sizeof response_limit) ||
          !WinHttpSetTimeouts(exchange.get(), limit, limit, limit, limit)) {
        fail("setting the time-outs");
      }
      DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
      if (!WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
        fail("WinHttpSetOption(redirect policy)");
      }
      if (target.secure) {
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        if (!WinHttpSetOption(exchange.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
          fail("WinHttpSetOption(security flags)");
        }
      }
      if (!headers.empty() &&
          !WinHttpAddRequestHeaders(exchange.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        fail("WinHttpAddRequestHeaders");
      }
      // The headers go out with the handshake; the body only once the certificate has passed.
      if (!WinHttpSendRequest(exchange.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                              static_cast<DWORD>(body.size()), 0)) {
        fail("sending the request");
      }
      if (target.secure) check_certificate(exchange.get(), target, request);
      for (std::string_view rest = body; !rest.empty();) {
        DWORD written = 0;
        if (!WinHttpWriteData(exchange.get(), rest.data(), static_cast<DWORD>(rest.size()), &written)) {
          fail("sending the body");
        }
        rest.remove_prefix(written);
      }
      if (!WinHttpReceiveResponse(exchange.get(), nullptr)) fail("receiving the answer");
      auto const status = status_of(exchange.get());
      outcome.status = static_cast<long>(status);

      if (is_redirect(status)) {
        auto const location = location_of(exchange.get());
        if (!location.empty()) {
          if (redirects == MAX_REDIRECTS) throw Failure{"too many redirects"};
          url = resolve(target, location);
          // As browsers (and curl) do: 303 always, and 301/302 after a POST, go on with a GET.
          if (status == 303 || ((status == 301 || status == 302) && method == L"POST")) {
            method = L"GET";
            body.clear();
          }
          continue;
        }
      }
      if (request.fail_on_error_status && status >= 400) {
        throw Failure{"the server answered " + std::to_string(status)};
      }

      std::string piece;
      for (;;) {
        if (request.stop.stop_requested()) throw Failure{"cancelled"};
        piece.resize(READ_PIECE);
        DWORD read = 0;
        if (!WinHttpReadData(exchange.get(), piece.data(), READ_PIECE, &read)) fail("reading the answer");
        if (read == 0) break;
        if (!receive(std::string_view(piece.data(), read))) {
          outcome.refused_by_receiver = true;
          throw Failure{"refused by the receiver"};
        }
      }
      outcome.completed = true;
      return outcome;
    }
  } catch (Failure const& failure) {
    outcome.error = failure.error;
  }
  return outcome;
}

}  // namespace qelvo::service

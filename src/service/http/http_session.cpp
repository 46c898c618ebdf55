/*
 * Serves one accepted connection in a loop: read the header, check the framing, read the body, let
 * the router answer, write the answer. A WebSocket upgrade leaves the loop for good and takes the
 * connection with it. Each session keeps an entry in the shared SessionRegistry with a close
 * function and an idle flag, and a stop uses these to end waiting sessions or all of them.
 */
#include "service/http/http_session.hpp"

#include <optional>
#include <string>
#include <utility>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "async/tokens.hpp"
#include "service/http/json_response.hpp"
#include "service/http/request_checks.hpp"
#include "service/http/router.hpp"
#include "service/http/websocket_upgrade_parts.hpp"

namespace qelvo::service {

namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr std::string_view REQUEST_TOO_LARGE = "Requisição grande demais";
constexpr std::string_view HEADERS_TOO_LARGE = "Cabeçalhos grandes demais";

// Copies what the handlers need out of the parsed message, so the request does not depend on the
// parser's lifetime. If an endpoint can't be read, for instance because the peer has gone, that
// address stays empty.
HttpRequest to_request(http::request<http::string_body> const& message, beast::tcp_stream& stream) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  auto parts = split_target(message.target());
  request.path = std::move(parts.path);
  request.query = std::move(parts.query);
  for (auto const& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = message.body();
  error_code ignored;
  if (auto remote = stream.socket().remote_endpoint(ignored); !ignored) request.remote_address = remote.address().to_string();
  if (auto local = stream.socket().local_endpoint(ignored); !ignored) request.local_address = local.address().to_string();
  return request;
}

template <class Message>
void fill_header(Message& message, HttpResponse const& response, bool keep_alive) {
  message.set(http::field::content_type, response.content_type);
  // set replaces a field of the same name, so a Content-Type among the response's own headers wins
  // over content_type.
  for (auto const& [name, value] : response.headers) message.set(name, value);
  message.keep_alive(keep_alive);
}

// Writes the answer; false when the connection cannot carry another request.
net::awaitable<bool> send(beast::tcp_stream& stream, HttpResponse response, unsigned version, bool head_only,
                          bool keep_alive, Duration limit) {
  std::optional<http::response<http::file_body>> file_message;
  // The file is opened before a byte is sent, while the status can still change: if opening fails,
  // response becomes a 404 and takes the string branch below.
  if (response.file) {
    http::file_body::value_type body;
    error_code error;
    // Beast takes the path as UTF-8 text on every system (on Windows it widens it itself).
    auto const path = response.file->u8string();
    body.open(reinterpret_cast<char const*>(path.c_str()), beast::file_mode::scan, error);
    if (!error) {
      file_message.emplace(http::status(response.status), version, std::move(body));
    } else {
      response = error_response(404, FILE_NOT_FOUND);
    }
  }
  stream.expires_after(limit);
  error_code error;
  if (head_only) {
    http::response<http::empty_body> message{http::status(response.status), version};
    fill_header(message, response, keep_alive);
    // A HEAD answer states the length that the same GET would carry, though no body follows.
    message.content_length(file_message ? file_message->body().size() : response.body.size());
    http::response_serializer<http::empty_body> serializer(message);
    serializer.split(true);
    std::tie(error, std::ignore) = co_await http::async_write_header(stream, serializer, as_result);
  } else if (file_message) {
    fill_header(*file_message, response, keep_alive);
    file_message->prepare_payload();
    std::tie(error, std::ignore) = co_await http::async_write(stream, *file_message, as_result);
  } else {
    // Only the body is moved out; fill_header still reads content_type and headers from response.
    http::response<http::string_body> message{http::status(response.status), version, std::move(response.body)};
    fill_header(message, response, keep_alive);
    message.prepare_payload();
    std::tie(error, std::ignore) = co_await http::async_write(stream, message, as_result);
  }
  co_return !error && keep_alive;
}

// How a failed read is answered, if at all (a peer that went away gets nothing).
std::optional<HttpResponse> answer_to_read_failure(error_code const& error) {
  // Both limit errors belong to the category tested below, so they must come first or they would
  // be answered with 400.
  if (error == http::error::body_limit) return error_response(413, REQUEST_TOO_LARGE);
  if (error == http::error::header_limit) return error_response(431, HEADERS_TOO_LARGE);
  // What is left here are the parser's complaints about malformed input. A close between requests,
  // a message cut short and errors of other categories, such as a timeout or a reset, fall through
  // to no answer.
  if (error.category() == http::make_error_code(http::error::end_of_stream).category() &&
      error != http::error::end_of_stream &&
      error != http::error::partial_message) {
    return error_response(400, INVALID_REQUEST);
  }
  return std::nullopt;
}

}  // namespace

void SessionRegistry::close_idle() {
  // Closing only makes the session's pending operation fail. The entry is erased later, when that
  // session resumes and ends, so the list does not change during the loop.
  for (auto& entry : _entries) {
    if (entry.idle && entry.close) entry.close();
  }
}

void SessionRegistry::close_all() {
  for (auto& entry : _entries) {
    if (entry.close) entry.close();
  }
}

net::awaitable<void> run_http_session(net::ip::tcp::socket socket, Router const& router, HttpLimits limits,
                                      std::shared_ptr<SessionRegistry> registry) {
  // The stream lives on the heap so that the raw pointer in the registry's close function keeps
  // pointing at the same object.
  auto stream = std::make_unique<beast::tcp_stream>(std::move(socket));
  auto* raw = stream.get();
  auto const handle = registry->enter([raw] {
    error_code ignored;
    raw->socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    raw->socket().close(ignored);
  });
  struct Leave {
    std::shared_ptr<SessionRegistry> registry;
    SessionRegistry::Handle handle;
    // Runs on each way out, exceptions and destruction of the coroutine included. Being declared
    // after stream, it is destroyed first, so the registry never holds a close function for a
    // stream that is gone.
    ~Leave() { registry->leave(handle); }
  } leave{registry, handle};

  // Kept outside the loop because a read may take in bytes of the next request, which the next
  // round must find here. The parser is new each round, as it handles a single message.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser.body_limit(limits.body_limit);
    // Stays set until the whole header has arrived, so close_idle also drops a peer that has sent
    // only part of one.
    handle->idle = true;
    // The whole header, idle time before it included, within the header deadline: a peer that
    // dribbles bytes holds a connection for that long at most.
    stream->expires_after(limits.header_timeout);
    auto [read_error, read_bytes] = co_await http::async_read_header(*stream, buffer, parser, as_result);
    handle->idle = false;
    if (!read_error) {
      // Checked before the body is read, since the framing fields decide where the body ends.
      // After a refusal the unread bytes can't be told from a new request, so the connection ends.
      if (auto refusal = framing_refusal(parser.get())) {
        co_await send(*stream, std::move(*refusal), parser.get().version(), false, false, limits.write_timeout);
        break;
      }
      // One new deadline for the rest of the message; it is not renewed as bytes arrive.
      stream->expires_after(limits.idle_timeout);
      std::tie(read_error, read_bytes) = co_await http::async_read(*stream, buffer, parser, as_result);
    }
    if (read_error) {
      if (auto answer = answer_to_read_failure(read_error)) {
        // The request's version may not have been parsed, so the answer uses 11, Beast's notation
        // for HTTP/1.1.
        co_await send(*stream, std::move(*answer), 11, false, false, limits.write_timeout);
      }
      break;
    }
    auto& message = parser.get();
    auto request = to_request(message, *stream);

    if (beast::websocket::is_upgrade(message)) {
      auto const* handler = router.websocket(request);
      auto refusal = handler ? websocket_refusal(message) : error_response(404, NOT_FOUND);
      if (refusal) {
        co_await send(*stream, std::move(*refusal), message.version(), false, false, limits.write_timeout);
        break;
      }
      // The deadline set for reading the body would otherwise still apply to a connection meant to
      // stay open.
      stream->expires_never();
      handle->close = nullptr;  // the handler owns the connection now; a stop reaches it by cancellation
      // The buffer goes along because it may already hold bytes that the peer sent right after its
      // handshake.
      auto parts = std::unique_ptr<WebSocketUpgrade::Parts>(
          new WebSocketUpgrade::Parts{std::move(*stream), std::move(buffer), parser.release()});
      co_await (*handler)(WebSocketUpgrade(std::move(request), std::move(parts)));
      // Returns past the shutdown below, since the socket was moved into the parts and is no
      // longer this session's to close.
      co_return;
    }

    bool const head_only = message.method() == http::verb::head;
    bool const keep_alive = message.keep_alive();
    auto const version = message.version();
    auto response = co_await router.handle(std::move(request));
    // stopping is read after the handler has finished, so a stop that begins meanwhile still lets
    // this answer out, marked as the connection's last.
    if (!co_await send(*stream, std::move(response), version, head_only, keep_alive && !registry->stopping,
                       limits.write_timeout)) {
      break;
    }
  }
  error_code ignored;
  // Ending the sending side first tells the peer that nothing follows the last answer. Errors are
  // ignored, as the connection may already be down.
  stream->socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
  stream->close();
}

WebSocketUpgrade::WebSocketUpgrade(HttpRequest request, std::unique_ptr<Parts> parts)
    : _request(std::move(request)), _parts(std::move(parts)) {}
// These members are defaulted here, where Parts is a complete type, because the unique_ptr must be
// able to delete it.
WebSocketUpgrade::WebSocketUpgrade(WebSocketUpgrade&&) noexcept = default;
WebSocketUpgrade& WebSocketUpgrade::operator=(WebSocketUpgrade&&) noexcept = default;
WebSocketUpgrade::~WebSocketUpgrade() = default;

}  // namespace qelvo::service

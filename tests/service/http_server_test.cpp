/*
 * Exercises HttpServer and Router over real loopback connections: route matching, JSON error
 * replies, limits, WebSocket handover and orderly stop. A test registers its handlers on the
 * fixture's router, calls start and then talks to the port the system assigned, either with
 * one-shot fetches or over an HttpConnection that it keeps open. Handlers made by answer echo the
 * request as JSON, so a reply shows which route ran and what it captured. Client and server share
 * one io_context, so both sides advance while run waits for a coroutine.
 */
#include "service/http/listener.hpp"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "async/timeout.hpp"
#include "errors.hpp"
#include "http_test_client.hpp"
#include "service/http/json_response.hpp"
#include "service/http/router.hpp"
#include "service/http/websocket_upgrade_parts.hpp"
#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using testing::fetch;
using testing::HttpConnection;
using qelvo::testing::wait_until;
namespace websocket = boost::beast::websocket;

// The coroutine reads text from the closure, not from its own frame, so the stored handler has to
// outlive each call it answers.
HttpHandler answer(std::string text) {
  return [text](HttpRequest request) -> net::awaitable<HttpResponse> {
    Json body = Json::object();
    body["route"] = text;
    body["method"] = request.method;
    body["path"] = request.path;
    // Set to an empty object first, so that a route without captures reports {} and not null.
    body["parameters"] = Json::object();
    for (auto const& [name, value] : request.path_parameters) body["parameters"][name] = value;
    body["body"] = request.body;
    co_return json_response(body);
  };
}

class HttpServerTest : public testing::IoTest {
 protected:
  void start(HttpLimits limits = small_limits()) {
    server.emplace(io.get_executor(), router, limits);
    // Port 0 lets the system pick a free port, which is known once listen has returned; hence the
    // order here.
    server->listen("127.0.0.1", 0);
    server->start();
    port = server->port();
  }
  // The body limit lies below the 5000 bytes announced in the oversized case. The stop grace of
  // 500 ms leaves room for the slow handler, which takes 100 ms.
  static HttpLimits small_limits() {
    HttpLimits limits;
    limits.body_limit = 1024;
    limits.stop_grace = 500ms;
    return limits;
  }
  void TearDown() override {
    // Some tests have already stopped the server themselves, so stop must tolerate a second call.
    if (server) run(server->stop());
  }

  // Declared before the server, so that it is destroyed after it.
  Router router;
  std::optional<HttpServer> server;
  std::uint16_t port = 0;
};

TEST_F(HttpServerTest, matches_routes_in_order_and_captures_segments) {
  router.add({"GET"}, "/api/musicos/exportar", answer("export"));
  router.add({"PUT", "DELETE"}, "/api/musicos/{profile_id}", answer("profile"));
  router.add({"GET"}, "/assets/{file...}", answer("asset"));
  // Matches any GET path, so it is added last; routes are tried in order, and placed earlier it
  // would take /assets/js/app.js.
  router.add({"GET"}, "/{page...}", answer("page"));
  start();
  struct Case {
    std::string method, target, route;
    Json parameters;
  };
  // A plain segment such as {profile_id} takes one path part, while {file...} takes the rest with
  // its slashes, or nothing at all, as for "/". Captures are percent-decoded, so caf%C3%A9 becomes
  // café, and the query ?v=2 is left out of them.
  Case const cases[] = {
      {"GET", "/api/musicos/exportar", "export", Json::object()},
      {"PUT", "/api/musicos/ab12cd34ef", "profile", {{"profile_id", "ab12cd34ef"}}},
      {"DELETE", "/api/musicos/caf%C3%A9", "profile", {{"profile_id", "café"}}},
      {"GET", "/assets/js/app.js?v=2", "asset", {{"file", "js/app.js"}}},
      {"GET", "/", "page", {{"page", ""}}},
      {"GET", "/monitor/deep", "page", {{"page", "monitor/deep"}}},
      {"HEAD", "/monitor", "page", {{"page", "monitor"}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto const reply = run(fetch(port, c.method, c.target));
    EXPECT_EQ(reply.status, 200u);
    // The GET route answers HEAD too. There is no body to parse, but Content-Length must still
    // tell the size a GET would have had.
    if (c.method == "HEAD") {
      EXPECT_EQ(reply.body, "");
      EXPECT_NE(reply.header(boost::beast::http::field::content_length), "0");
      continue;
    }
    EXPECT_EQ(reply.json()["route"], c.route);
    EXPECT_EQ(reply.json()["parameters"], c.parameters);
  }
}

TEST_F(HttpServerTest, answers_unknown_paths_and_methods_with_json_errors) {
  router.add({"GET"}, "/api/health", answer("health"));
  router.add({"PUT"}, "/api/musicos/{profile_id}", answer("profile"));
  start();
  // The path is known and just the method is wrong, hence 405; a path that no route matches gives
  // 404.
  auto const wrong_method = run(fetch(port, "POST", "/api/health", "{}"));
  EXPECT_EQ(wrong_method.status, 405u);
  EXPECT_EQ(wrong_method.json(), (Json{{"ok", false}, {"error", "Método não permitido"}}));
  auto const unknown = run(fetch(port, "GET", "/nothing"));
  EXPECT_EQ(unknown.status, 404u);
  EXPECT_EQ(unknown.json(), (Json{{"ok", false}, {"error", "Não encontrado"}}));
  EXPECT_EQ(unknown.header(boost::beast::http::field::content_type), "application/json");
  EXPECT_EQ(run(fetch(port, "PUT", "/api/musicos/")).status, 404u);  // an empty segment is no id
}

TEST_F(HttpServerTest, turns_handler_failures_into_json_errors) {
  router.add({"GET"}, "/value", [](HttpRequest) -> net::awaitable<HttpResponse> {
    throw ValueError("Informe um nome");
    // Never reached, but a co_return makes the lambda a coroutine. Without it the exception would
    // be thrown by the call itself and not on co_await.
    co_return HttpResponse{};
  });
  router.add({"GET"}, "/fault", [](HttpRequest) -> net::awaitable<HttpResponse> {
    throw std::runtime_error("disk full");
    co_return HttpResponse{};
  });
  start();
  auto const invalid = run(fetch(port, "GET", "/value"));
  EXPECT_EQ(invalid.status, 400u);
  // The text of a ValueError goes to the client as it is.
  EXPECT_EQ(invalid.json(), (Json{{"ok", false}, {"error", "Informe um nome"}}));
  auto const fault = run(fetch(port, "GET", "/fault"));
  EXPECT_EQ(fault.status, 500u);
  // Other exceptions get a fixed message; "disk full" must not appear in the reply.
  EXPECT_EQ(fault.json(), (Json{{"ok", false}, {"error", "Erro interno do servidor"}}));
}

TEST_F(HttpServerTest, keeps_a_connection_alive_across_requests) {
  router.add({"GET", "POST"}, "/{page...}", answer("page"));
  start();
  run([&]() -> net::awaitable<void> {
    auto connection = co_await HttpConnection::open(port);
    for (int i = 0; i < 3; ++i) {
      // Each body carries its own number, so a reply belonging to an earlier request would be
      // noticed.
      auto const reply = co_await connection.request("POST", "/echo", "{\"n\": " + std::to_string(i) + "}");
      EXPECT_EQ(reply.status, 200u);
      EXPECT_TRUE(reply.keep_alive);
      EXPECT_EQ(reply.json()["body"], "{\"n\": " + std::to_string(i) + "}");
    }
    // The last argument asks the server not to keep the connection, which it must confirm in the
    // reply and then carry out.
    auto const last = co_await connection.request("GET", "/bye", std::nullopt, false);
    EXPECT_FALSE(last.keep_alive);
    EXPECT_TRUE(co_await connection.closed_by_peer());
  }());
}

TEST_F(HttpServerTest, refuses_malformed_and_oversized_requests_with_json) {
  router.add({"GET", "POST"}, "/{page...}", answer("page"));
  router.add_websocket("/ws", [](WebSocketUpgrade) -> net::awaitable<void> {
    // The handshake has to be checked before the route's handler runs, so reaching this point
    // fails the test.
    ADD_FAILURE() << "a refused handshake reached the socket handler";
    co_return;
  });
  start();
  // Left without the closing blank line, so that each case can add its own WebSocket headers and
  // end the request.
  std::string const upgrade = "GET /ws HTTP/1.1\r\nHost: a\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n";
  struct Case {
    std::string_view name;
    std::string bytes;
    unsigned status;
    std::string_view message;
  };
  // The oversized cases also lack a Host header yet give 413 and 431, so the size limits come
  // before the Host check. The body case sends no body at all: the announced 5000 bytes exceed the
  // limit of 1024 and are refused from the header alone.
  Case const cases[] = {
      {"not HTTP", "GARBAGE\r\n\r\n", 400, "Requisição HTTP inválida"},
      {"bad version", "GET / HTTP/9\r\n\r\n", 400, "Requisição HTTP inválida"},
      {"bad length", "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400, "Requisição HTTP inválida"},
      {"body too large", "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413, "Requisição grande demais"},
      {"headers too large", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431,
       "Cabeçalhos grandes demais"},
      {"no Host", "GET / HTTP/1.1\r\n\r\n", 400, "Requisição HTTP inválida"},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "Requisição HTTP inválida"},
      {"unknown coding", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\nGET /next HTTP/1.1\r\n\r\n",
       501, "Codificação de transferência não suportada"},
      {"coding before chunked", "POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       501, "Codificação de transferência não suportada"},
      {"socket key too short", upgrade + "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: abc\r\n\r\n", 400,
       "Requisição WebSocket inválida"},
      {"socket key not 16 bytes", upgrade + "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZR==\r\n\r\n",
       400, "Requisição WebSocket inválida"},
      {"no socket key", upgrade + "Sec-WebSocket-Version: 13\r\n\r\n", 400, "Requisição WebSocket inválida"},
      {"socket version", upgrade + "Sec-WebSocket-Version: 8\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       426, "Versão do protocolo WebSocket não suportada"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    run([&]() -> net::awaitable<void> {
      auto connection = co_await HttpConnection::open(port);
      auto const reply = co_await connection.raw(c.bytes);
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.json(), (Json{{"ok", false}, {"error", c.message}}));
      // After a refusal the server must not go on to the next request; the first gzip case sends a
      // GET /next behind the refused one to show this.
      EXPECT_TRUE(co_await connection.closed_by_peer());
    }());
  }
}

TEST_F(HttpServerTest, allows_a_request_header_its_deadline_only) {
  router.add({"GET"}, "/{page...}", answer("page"));
  auto limits = small_limits();
  // At one byte every 50 ms, 300 ms is enough for about six bytes, far short of a whole header.
  limits.header_timeout = 300ms;
  start(limits);
  auto const [closed, sent] = run([&]() -> net::awaitable<std::pair<bool, int>> {
    auto connection = co_await HttpConnection::open(port);
    int sent = 0;
    // One byte every 50 ms: each is progress, but the header never completes.
    for (char const byte : std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")) {
      // Once the server has closed, a write fails; as_result returns that as a value, so the loop
      // can end without an exception.
      auto [error, count] = co_await net::async_write(connection.stream(), net::buffer(&byte, 1), as_result);
      if (error) break;
      ++sent;
      co_await sleep_for(50ms);
    }
    co_return std::pair{co_await connection.closed_by_peer(), sent};
  }(), 10s);
  EXPECT_TRUE(closed);
  // A time limit that restarted with each byte would let the whole text through. Forty bytes take
  // about 2 s, which leaves slack over the 300 ms deadline on a slow machine.
  EXPECT_LT(sent, 40) << "the connection outlived its header deadline";
  EXPECT_EQ(run(fetch(port, "GET", "/")).status, 200u);
}

TEST_F(HttpServerTest, refuses_connections_beyond_the_cap_at_once) {
  router.add({"GET"}, "/{page...}", answer("page"));
  auto limits = small_limits();
  limits.max_connections = 2;
  start(limits);
  run([&]() -> net::awaitable<void> {
    auto first = co_await HttpConnection::open(port);
    auto second = co_await HttpConnection::open(port);
    // Answered, so both hold their places.
    EXPECT_EQ((co_await first.request("GET", "/first")).status, 200u);
    EXPECT_EQ((co_await second.request("GET", "/second")).status, 200u);
    auto excess = co_await HttpConnection::open(port);
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> refused;
    // Nothing is sent on this connection: the 503 comes without waiting for a request, so it is
    // read directly from the stream.
    co_await boost::beast::http::async_read(excess.stream(), buffer, refused, use_awaitable);
    EXPECT_EQ(refused.result_int(), 503u);
    EXPECT_EQ(Json::parse(refused.body()),
              (Json{{"ok", false}, {"error", "Servidor ocupado; tente novamente em instantes"}}));
    EXPECT_TRUE(co_await excess.closed_by_peer());
    EXPECT_EQ((co_await second.request("GET", "/held")).status, 200u) << "the admitted connections go on";

    first.stream().close();
    // The server notices the closed client a little later, and a connection opened before then
    // would still be over the cap.
    EXPECT_TRUE(co_await wait_until([&] { return server->open_connections() < 2; }));
    auto later = co_await HttpConnection::open(port);
    EXPECT_EQ((co_await later.request("GET", "/again")).status, 200u);
  }());
}

TEST_F(HttpServerTest, hands_websocket_handshakes_to_the_socket_route) {
  router.add_websocket("/ws", [](WebSocketUpgrade upgrade) -> net::awaitable<void> {
    auto& parts = upgrade.parts();
    websocket::stream<boost::beast::tcp_stream> socket(std::move(parts.stream));
    // The HTTP server has already read the handshake from the stream, so it is passed in here;
    // waiting for it on the socket would never end.
    co_await socket.async_accept(parts.handshake, use_awaitable);
    boost::beast::flat_buffer buffer;
    co_await socket.async_read(buffer, use_awaitable);
    // The request can still be read after the stream has been moved out. The pin arrives decoded:
    // 12%2034 becomes "12 34".
    auto const text = boost::beast::buffers_to_string(buffer.data()) + " pin=" +
                      upgrade.request().query_parameter("pin").value_or("-");
    co_await socket.async_write(net::buffer(text), use_awaitable);
    co_await socket.async_close(websocket::close_code::normal, use_awaitable);
  });
  router.add({"GET"}, "/{page...}", answer("page"));
  start();
  auto const echoed = run([&]() -> net::awaitable<std::string> {
    auto connection = co_await HttpConnection::open(port);
    // Moves the stream out, so connection must not be used for requests after this.
    websocket::stream<boost::beast::tcp_stream> client(std::move(connection.stream()));
    co_await client.async_handshake("127.0.0.1", "/ws?pin=12%2034", use_awaitable);
    co_await client.async_write(net::buffer(std::string("olá")), use_awaitable);
    boost::beast::flat_buffer buffer;
    co_await client.async_read(buffer, use_awaitable);
    co_return boost::beast::buffers_to_string(buffer.data());
  }());
  EXPECT_EQ(echoed, "olá pin=12 34");
  EXPECT_EQ(run(fetch(port, "GET", "/ws")).json()["route"], "page");  // a plain GET is a page
}

TEST_F(HttpServerTest, stop_finishes_answers_in_progress_and_closes_idle_connections) {
  bool slow_started = false;
  router.add({"GET"}, "/slow", [&](HttpRequest) -> net::awaitable<HttpResponse> {
    slow_started = true;
    co_await sleep_for(100ms);
    co_return json_response(Json{{"slow", true}});
  });
  router.add({"GET"}, "/fast", answer("fast"));
  start();
  run([&]() -> net::awaitable<void> {
    // After one answered request this connection is kept alive and waits for another, so stop has
    // nothing to finish on it.
    auto idle = co_await HttpConnection::open(port);
    EXPECT_EQ((co_await idle.request("GET", "/fast")).status, 200u);
    auto busy = co_await HttpConnection::open(port);
    using namespace net::experimental::awaitable_operators;
    // Runs both sides at once, so that stop is called while the request is in progress. Waiting
    // for slow_started matters: before that, stop could find the connection idle and close it
    // unanswered.
    auto const reply = co_await (busy.request("GET", "/slow") && [&]() -> net::awaitable<void> {
      EXPECT_TRUE(co_await wait_until([&] { return slow_started; }));
      co_await server->stop();
    }());
    EXPECT_EQ(reply.status, 200u);
    // The answer itself tells the client that the connection will not be kept.
    EXPECT_FALSE(reply.keep_alive);
    EXPECT_TRUE(co_await idle.closed_by_peer());
    net::ip::tcp::socket late(co_await net::this_coro::executor);
    // The listener must be gone as well, so a new connection fails.
    auto [error] = co_await late.async_connect({net::ip::make_address("127.0.0.1"), port}, as_result);
    EXPECT_TRUE(error);
  }());
}

TEST_F(HttpServerTest, stop_cancels_socket_handlers) {
  bool cancelled = false;
  router.add_websocket("/ws", [&](WebSocketUpgrade upgrade) -> net::awaitable<void> {
    auto& parts = upgrade.parts();
    websocket::stream<boost::beast::tcp_stream> socket(std::move(parts.stream));
    co_await socket.async_accept(parts.handshake, use_awaitable);
    // The handler would wait here for an hour, so it can end in time just by cancellation. With
    // as_result the cancelled wait returns an error code and no exception, which lets the next
    // line record it.
    auto [error] = co_await net::steady_timer(co_await net::this_coro::executor, 1h).async_wait(as_result);
    cancelled = error == net::error::operation_aborted;
  });
  start();
  run([&]() -> net::awaitable<void> {
    auto connection = co_await HttpConnection::open(port);
    websocket::stream<boost::beast::tcp_stream> client(std::move(connection.stream()));
    co_await client.async_handshake("127.0.0.1", "/ws", use_awaitable);
    co_await server->stop();
  }());
  // Read right after stop has completed, so stop must not return before the cancelled handler has
  // run on.
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace qelvo::service

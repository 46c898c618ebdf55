/*
 * Checks a request's header before the request goes further and builds the refusal when a check
 * fails. An empty optional lets the request go on; otherwise it holds the complete answer. Each
 * function stops at its first failure, so the order of the checks decides which status a request
 * with several faults gets.
 */
#include "service/http/request_checks.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

#include "service/http/json_response.hpp"
#include "service/text/ascii_text.hpp"

namespace qelvo::service {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

constexpr std::string_view UNSUPPORTED_CODING = "Codificação de transferência não suportada";
constexpr std::string_view INVALID_HANDSHAKE = "Requisição WebSocket inválida";
constexpr std::string_view UNSUPPORTED_VERSION = "Versão do protocolo WebSocket não suportada";
constexpr std::size_t WEBSOCKET_KEY_BYTES = 16;

bool is_base64_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

// 16 bytes in base64 are 22 digits and "==".
bool is_websocket_key(std::string_view given) {
  auto const text = trim(given);
  std::string_view key = text;
  // (16 + 2) / 3 * 4 = 24, the padded length of 16 bytes. With "==" removed 22 digits remain, so
  // key.back() below has a character to read.
  if (key.size() != (WEBSOCKET_KEY_BYTES + 2) / 3 * 4 || !key.ends_with("==")) return false;
  key.remove_suffix(2);
  if (!std::ranges::all_of(key, is_base64_digit)) return false;
  // The last digit carries 2 bits of data; its 4 low bits must be zero.
  auto const last = std::string_view("AQgw").find(key.back());
  // A, Q, g and w stand for 0, 16, 32 and 48, the six-bit values whose low 4 bits are zero.
  return last != std::string_view::npos;
}

}  // namespace

std::optional<HttpResponse> framing_refusal(RequestHeader const& header) {
  // Repeated fields are refused even if each says chunked, since the find below looks at one field
  // only.
  if (header.count(http::field::transfer_encoding) > 1) return error_response(501, UNSUPPORTED_CODING);
  if (auto const coding = header.find(http::field::transfer_encoding); coding != header.end()) {
    if (!beast::iequals(trim(coding->value()), "chunked")) return error_response(501, UNSUPPORTED_CODING);
  }
  auto const hosts = header.count(http::field::host);
  // version() is 11 for HTTP/1.1, so an HTTP/1.0 request (10) may omit Host, but two Hosts are
  // refused in either.
  if (hosts > 1 || (header.version() >= 11 && hosts == 0)) return error_response(400, INVALID_REQUEST);
  return std::nullopt;
}

std::optional<HttpResponse> websocket_refusal(RequestHeader const& header) {
  if (trim(header[http::field::sec_websocket_version]) != "13") {
    auto answer = error_response(426, UNSUPPORTED_VERSION);
    answer.headers.emplace_back("Sec-WebSocket-Version", "13");
    return answer;
  }
  if (header.count(http::field::sec_websocket_key) != 1 || !is_websocket_key(header[http::field::sec_websocket_key])) {
    return error_response(400, INVALID_HANDSHAKE);
  }
  return std::nullopt;
}

}  // namespace qelvo::service

#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "service/http/http_message.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The 422 answer's text for a request body that is not a JSON object.
inline constexpr std::string_view BODY_NOT_OBJECT = "O corpo da requisição deve ser um objeto JSON";
// The 404 answers' texts: no route (or socket) for the path, and a file that is gone.
inline constexpr std::string_view NOT_FOUND = "Não encontrado";
inline constexpr std::string_view FILE_NOT_FOUND = "Arquivo não encontrado";
// The 400 answer's text for a request the server cannot read.
inline constexpr std::string_view INVALID_REQUEST = "Requisição HTTP inválida";

// Compact JSON, non-ASCII as itself.
HttpResponse json_response(Json const& body, unsigned status = 200);
// {"ok": false, "error": message}
HttpResponse error_response(unsigned status, std::string_view message);
// The request body when it is a JSON object; absent otherwise (answer 422 BODY_NOT_OBJECT).
std::optional<Json> object_body(std::string const& body);

}  // namespace qelvo::service

#pragma once
#include <string_view>

#include "service/http/http_message.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The 422 answer's text for a request body that is not a JSON object.
inline constexpr std::string_view BODY_NOT_OBJECT = "O corpo da requisição deve ser um objeto JSON";

// Compact JSON, non-ASCII as itself.
HttpResponse json_response(Json const& body, unsigned status = 200);
// {"ok": false, "error": message}
HttpResponse error_response(unsigned status, std::string_view message);

}  // namespace qelvo::service

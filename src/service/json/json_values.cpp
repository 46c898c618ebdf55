#include "service/json/json_values.hpp"

#include <cstdint>

namespace qelvo::service {

using Json = nlohmann::ordered_json;

std::string json_text(Json const& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool truthy(Json const& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<std::string const&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: return !value.empty();
    case Json::value_t::discarded: return false;
  }
  return false;
}

}  // namespace qelvo::service

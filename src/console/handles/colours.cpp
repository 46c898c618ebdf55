/*
 * Sets an object's colour through one ordinary parameter write, after checking index and colour
 * against the selected model.
 */
#include <string>

#include "console/client/zuvenn_mixer.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Colours the console offers for its objects.
constexpr int LAST_OBJECT_COLOR = 12;

}  // namespace

net::awaitable<void> ZuvennMixer::set_object_color(std::int64_t object_index, std::int64_t color) {
  if (object_index < 0 || object_index >= model().object_count() || color < 0 || color > LAST_OBJECT_COLOR) {
    throw ValueError("invalid object index or color");
  }
  // A valid index may still have no colour parameter, so the result is tested before it is
  // dereferenced and before anything is sent.
  auto const parameter = model().color_parameter_for_object(static_cast<long>(object_index));
  if (!parameter) throw ValueError("this object has no confirmed color parameter");
  co_await write_parameter(*parameter, color);
}

}  // namespace qelvo::console

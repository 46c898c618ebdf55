// Meter reads: one short exchange of the model's meter words.
#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

net::awaitable<MeterSnapshot> ZuvennMixer::read_meters() {
  auto const words = _model->meter_parameters();
  std::vector<std::int64_t> request(words.begin(), words.end());
  // A lost answer must not stall the meter loop: at most 0.3 s, whatever response_timeout is.
  Duration const limit = std::min(_timing.response_timeout, _timing.meter_read_limit);
  // Runs of 32: every model's meter words fit one exchange.
  auto values = co_await read_runs(std::move(request), 32, limit, nullptr);
  co_return decode_meter_parameters(values, _model->input_count, _model->auxiliary_count, _model->effect_count,
                                    _model->is_32());
}

net::awaitable<void> ZuvennMixer::enable_meter_streams() {
  for (int index = 0; index < _model->object_count(); ++index) co_await send_raw(request_object_name(index));
}

}  // namespace qelvo::console

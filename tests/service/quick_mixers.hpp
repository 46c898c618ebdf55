#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::testing {

// Console clients with short limits, so faults show quickly; `base` holds the other limits.
inline service::MixerBridge::MixerFactory quick_mixers(boost::asio::any_io_executor executor,
                                                       Duration response_timeout = std::chrono::milliseconds(300),
                                                       console::ConsoleTiming base = {}) {
  return [executor, response_timeout, base](std::string const& host) {
    console::ConsoleTiming timing = base;
    timing.response_timeout = response_timeout;
    timing.connection_timeout = std::chrono::milliseconds(500);
    return std::make_unique<console::ZuvennMixer>(executor, host, 8088, timing);
  };
}

}  // namespace qelvo::testing

#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::testing {

// Console clients with short limits, so faults show quickly.
inline service::MixerBridge::MixerFactory quick_mixers(boost::asio::any_io_executor executor,
                                                       Duration response_timeout = std::chrono::milliseconds(300)) {
  return [executor, response_timeout](std::string const& host) {
    console::ConsoleTiming timing;
    timing.response_timeout = response_timeout;
    timing.connection_timeout = std::chrono::milliseconds(500);
    return std::make_unique<console::ZuvennMixer>(executor, host, 8088, timing);
  };
}

}  // namespace qelvo::testing

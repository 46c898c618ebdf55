#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::testing {

// Console clients with short limits, so faults show quickly.
inline service::MixerBridge::MixerFactory quick_mixers(boost::asio::any_io_executor executor) {
  return [executor](std::string const& host) {
    console::ConsoleTiming timing;
    timing.receive_poll = std::chrono::milliseconds(20);
    return std::make_unique<console::ZuvennMixer>(executor, host, 8088, 0.3, 0.5, timing);
  };
}

}  // namespace qelvo::testing

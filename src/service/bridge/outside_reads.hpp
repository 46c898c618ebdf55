#pragma once
// Internal to the bridge: the count of reads that run outside its lock (meters, the media status
// wait), so that reconfigure can wait for them before it drops the client they use.
#include <memory>

#include "async/event.hpp"
#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

struct MixerBridge::OutsideReads {
  explicit OutsideReads(net::any_io_executor executor) : idle(std::move(executor)) {}
  int running = 0;
  Event idle;  // told when `running` reaches zero
};

// Counts one read for as long as it lives.
class MixerBridge::OutsideReadScope {
 public:
  explicit OutsideReadScope(std::shared_ptr<OutsideReads> reads) : _reads(std::move(reads)) { ++_reads->running; }
  OutsideReadScope(OutsideReadScope const&) = delete;
  OutsideReadScope& operator=(OutsideReadScope const&) = delete;
  ~OutsideReadScope() {
    if (--_reads->running == 0) _reads->idle.notify();
  }

 private:
  std::shared_ptr<OutsideReads> _reads;  // keeps the counter alive
};

}  // namespace qelvo::service

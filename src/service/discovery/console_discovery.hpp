#pragma once
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "service/bridge/mixer_bridge.hpp"
#include "service/discovery/discovery_settings.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// Finds consoles on the local /24 networks for GET /api/discover. The configured console is asked
// through the bridge; every other address gets a port check and, when it answers, a probe with a
// console client of its own. Every failure is absorbed: a host that does not answer is left out.
class ConsoleDiscovery {
 public:
  // No default for the options: a scan's reach is always the caller's explicit choice.
  ConsoleDiscovery(MixerBridge& bridge, DiscoveryOptions options);

  // {"mixers": [...]}, sorted by address.
  boost::asio::awaitable<Json> discover();
  // The configured console's object, asked through the bridge (its lock, a connect if needed);
  // nothing on any failure. Selecting the model also sets the bridge client's model.
  boost::asio::awaitable<std::optional<Json>> current_mixer();

 private:
  boost::asio::awaitable<std::vector<std::string>> local_addresses(std::string configured);
  boost::asio::awaitable<std::vector<std::string>> answering(std::vector<std::string> candidates);
  boost::asio::awaitable<std::vector<Json>> probe(std::vector<std::string> hosts);

  MixerBridge& _bridge;
  DiscoveryOptions _options;
};

}  // namespace qelvo::service

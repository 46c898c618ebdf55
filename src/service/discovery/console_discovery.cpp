#include "service/discovery/console_discovery.hpp"

#include <exception>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "async/timeout.hpp"
#include "service/discovery/bounded_batch.hpp"
#include "service/discovery/mixer_probe.hpp"
#include "service/discovery/scan_candidates.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {

namespace {

net::awaitable<Json> ask_identity(console::ZuvennMixer& mixer) {
  auto const identity = co_await mixer.get_identity();
  mixer.configure_model(identity.model);
  co_return discovered_mixer(mixer.host(), identity.model);
}

}  // namespace

ConsoleDiscovery::ConsoleDiscovery(MixerBridge& bridge, DiscoveryOptions options)
    : _bridge(bridge), _options(std::move(options)) {
  if (!_options.host_addresses) {
    _options.host_addresses =
        _options.mode == DiscoveryMode::automatic ? host_name_addresses() : no_host_addresses();
  }
}

net::awaitable<std::optional<Json>> ConsoleDiscovery::current_mixer() {
  auto const host = _bridge.host();
  if (_options.loopback_only && !is_loopback(host)) co_return std::nullopt;
  std::optional<Json> found;
  try {
    found = co_await _bridge.invoke<Json>(ask_identity);
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->debug("A mesa configurada em {} não respondeu à descoberta: {}", host, error.what());
  }
  co_return found;
}

net::awaitable<std::vector<std::string>> ConsoleDiscovery::local_addresses(std::string configured) {
  std::vector<std::string> addresses{std::move(configured)};
  try {
    for (auto& address : co_await _options.host_addresses()) addresses.push_back(std::move(address));
  } catch (std::exception const& error) {
    // A failed look-up of our own name only narrows the scan.
    logger(BACKEND_LOGGER)->debug("Endereços locais indisponíveis: {}", error.what());
  }
  co_return addresses;
}

net::awaitable<std::vector<std::string>> ConsoleDiscovery::answering(std::vector<std::string> candidates) {
  auto const limit = _options.timing.port_check;
  std::function<net::awaitable<bool>(std::string)> check = [limit](std::string host) {
    return discovery::_mixer_port_open(std::move(host), limit);
  };
  auto const open = co_await run_bounded(candidates, _options.connection_limit, std::move(check));
  std::vector<std::string> hosts;
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    if (open[index]) hosts.push_back(std::move(candidates[index]));
  }
  co_return hosts;
}

net::awaitable<std::vector<Json>> ConsoleDiscovery::probe(std::vector<std::string> hosts) {
  auto const timing = _options.timing;
  std::function<net::awaitable<std::optional<Json>>(std::string)> probe_one = [timing](std::string host) {
    return discovery::_probe_mixer(std::move(host), timing.probe_connect, timing.probe_identity);
  };
  auto found = co_await run_bounded(std::move(hosts), _options.connection_limit, std::move(probe_one));
  std::vector<Json> mixers;
  for (auto& mixer : found) {
    if (mixer) mixers.push_back(std::move(*mixer));
  }
  co_return mixers;
}

net::awaitable<Json> ConsoleDiscovery::discover() {
  using namespace net::experimental::awaitable_operators;
  auto const configured = _bridge.host();
  auto const candidates = scan_candidates(co_await local_addresses(configured), configured, _options.loopback_only);

  auto [current, open] = co_await (current_mixer() && answering(candidates));
  std::vector<Json> mixers;
  if (!open.empty()) {
    co_await sleep_for(_options.timing.pause);
    mixers = co_await probe(std::move(open));
  }
  if (current) mixers.push_back(std::move(*current));
  sort_by_address(mixers);

  Json answer = Json::object();
  answer["mixers"] = Json::array();
  for (auto& mixer : mixers) answer["mixers"].push_back(std::move(mixer));
  co_return answer;
}

}  // namespace qelvo::service

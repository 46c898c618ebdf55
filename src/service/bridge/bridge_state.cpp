// The bridge's `state` message: identity, full state, names, device and scenes in one operation.
#include <string>
#include <utility>

#include "service/bridge/mixer_bridge.hpp"
#include "service/state/state_document.hpp"

namespace qelvo::service {

namespace {

using Message = nlohmann::ordered_json;

// Shown for a device field that the console did not send.
constexpr char const* MISSING_FIELD = "\u2014";

std::string field_or_missing(console::TextFields const& fields, std::string const& key) {
  auto const found = fields.find(key);
  return found == fields.end() ? std::string(MISSING_FIELD) : found->second;
}

net::awaitable<Message> read_state(MixerBridge& bridge, console::ZuvennMixer& mixer) {
  auto const identity = co_await mixer.get_identity();
  auto const& model = mixer.configure_model(identity.model);
  auto const values = co_await mixer.read_full_state();
  auto document = decode_state(values, model);

  bridge.input_links = document.at("input_links").get<std::uint32_t>();
  bridge.aux_links = document.at("aux_links").get<std::uint32_t>();
  bridge.master_link = document.at("master_link").get<bool>();

  co_await mixer.get_object_names();
  auto const device_fields = co_await mixer.get_device_info();
  auto const network_fields = co_await mixer.get_network_info();
  auto const scene_names = co_await mixer.get_scene_names();

  auto message = typed_document("state", std::move(document));

  auto object_names = Message::object();
  for (auto const& [index, name] : mixer.object_names()) object_names[std::to_string(index)] = name;
  message["object_names"] = std::move(object_names);

  auto network = Message::object();
  for (auto const& [key, value] : network_fields) network[key] = value;
  Message device;
  device["model"] = identity.model;
  device["firmware"] = field_or_missing(device_fields, "FW_VER");
  device["build"] = field_or_missing(device_fields, "FW_BUILD");
  device["latency"] = "LAN";
  device["host"] = mixer.host();
  device["network"] = std::move(network);
  device["profile"] = model.public_profile();
  message["device"] = std::move(device);

  auto scenes = Message::array();
  for (int index = 1; index <= console::SCENE_COUNT; ++index) {
    auto const found = scene_names.find(index);
    Message scene;
    scene["index"] = index;
    scene["name"] = found == scene_names.end() ? std::string() : found->second;
    scenes.push_back(std::move(scene));
  }
  message["scenes"] = std::move(scenes);
  co_return message;
}

}  // namespace

net::awaitable<nlohmann::ordered_json> MixerBridge::state() {
  return invoke<Message>([this](Mixer& mixer) { return read_state(*this, mixer); });
}

}  // namespace qelvo::service

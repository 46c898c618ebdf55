/*
 * Completes a decoded state document with what the parameter map does not hold: object names,
 * device details and scene names, taken from the console state. It also copies the link values of
 * a document into the bridge. Both functions work on a document that has already been decoded and
 * read no parameter words themselves.
 */
#include "service/state/state_message.hpp"

#include <string>
#include <utility>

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

}  // namespace

// state.model is dereferenced at once, so it must be set. The document's members come first, and
// the added keys follow them.
Message state_message(ConsoleState const& state, Message document) {
  auto const& model = *state.model;
  auto message = typed_document("state", std::move(document));

  auto object_names = Message::object();
  // JSON keys are strings, so the numeric object index is written in decimal.
  for (auto const& [index, name] : state.object_names) object_names[std::to_string(index)] = name;
  message["object_names"] = std::move(object_names);

  auto network = Message::object();
  for (auto const& [key, value] : state.network_fields) network[key] = value;
  Message device;
  device["model"] = state.identity.model;
  device["firmware"] = field_or_missing(state.device_fields, "FW_VER");
  device["build"] = field_or_missing(state.device_fields, "FW_BUILD");
  device["latency"] = "LAN";
  device["host"] = state.host;
  device["network"] = std::move(network);
  device["profile"] = model.public_profile();
  message["device"] = std::move(device);

  auto scenes = Message::array();
  // The list has SCENE_COUNT entries whatever names are known, numbered from 1; a scene without a
  // name gets an empty string.
  for (int index = 1; index <= console::SCENE_COUNT; ++index) {
    auto const found = state.scene_names.find(index);
    Message scene;
    scene["index"] = index;
    scene["name"] = found == state.scene_names.end() ? std::string() : found->second;
    scenes.push_back(std::move(scene));
  }
  message["scenes"] = std::move(scenes);
  return message;
}

// Takes the links from the document rather than decoding them again, so the bridge agrees with
// what front-ends are shown. at() throws if a key is missing, and fields assigned before that keep
// their new values.
void refresh_link_masks(MixerBridge& bridge, Message const& document) {
  bridge.input_links = document.at("input_links").get<std::uint32_t>();
  bridge.aux_links = document.at("aux_links").get<std::uint32_t>();
  bridge.master_link = document.at("master_link").get<bool>();
}

}  // namespace qelvo::service

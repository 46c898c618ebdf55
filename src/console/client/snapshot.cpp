// Console-wide reads and writes: the full state, object names, text fields, LAN, scenes.
#include "async/timeout.hpp"
#include "console/client/mixer_shared.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "errors.hpp"
#include "console/parameters/state_parameters.hpp"
#include "console/protocol/text.hpp"

namespace qelvo::console {

namespace {

// Run length that read_full_state passes to read_parameter_values.
constexpr std::size_t READ_RUN = 60;

// Throws a ValueError that names the field and quotes the rejected text, so a caller that checks
// first sends nothing when an address is bad.
void require_address(std::string_view field, std::string const& address) {
  if (!is_ipv4_address(address)) {
    throw ValueError(std::string(field) + " must be an IPv4 address in dotted-quad form (such as 192.168.1.10): \"" +
                     address + "\"");
  }
}

// Lines split at LF, CR or CR LF; "key=value" lines kept, the value may hold more '='.
void merge_text_fields(std::string_view text, TextFields& fields) {
  // For "A=1\r\nB=x=y" the first pass stores A as "1" and drops four characters. The second sees
  // an empty line before the LF, which has no '=' and is skipped. The third stores B as "x=y".
  while (!text.empty()) {
    auto const end = text.find_first_of("\r\n");
    auto const line = text.substr(0, end);
    if (auto equals = line.find('='); equals != std::string_view::npos) {
      // A key seen again, in this text or an earlier one merged into the same map, takes the newer
      // value.
      fields[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    // Without a line end the rest is consumed whole: npos + 1 would wrap to 0, remove nothing and
    // loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

}  // namespace

// The namespace is spelled out because the bare name would find this member first.
std::vector<ParameterNumber> ZuvennMixer::state_parameters() const { return console::state_parameters(*_model); }

// Each number takes its value from the cache, else from the answers; a number found in neither is
// left out of the result.
net::awaitable<ParameterMap> ZuvennMixer::read_full_state(ExchangeBoundary between) {
  auto const numbers = state_parameters();
  std::vector<std::int64_t> request(numbers.begin(), numbers.end());
  // Taken before the first exchange, so that a recall during any of them shows as a difference at
  // the end.
  auto const recalls = _shared->recalls;
  ParameterMap answered = co_await read_parameter_values(std::move(request), READ_RUN, std::move(between));
  // The cache went through the write guards and holds later pushes: it wins over the answers.
  ParameterMap state;
  auto const& cache = _shared->cache;
  for (auto number : numbers) {
    auto cached = cache.find(number);
    if (cached != cache.end()) {
      state.emplace_hint(state.end(), number, cached->second);
    } else if (auto read = answered.find(number); read != answered.end()) {
      state.emplace_hint(state.end(), number, read->second);
    }
  }
  // A recall while the read ran (between its exchanges) left part of it from the older scene.
  if (_shared->recalls == recalls) _shared->state_synced = true;
  co_return state;
}

net::awaitable<void> ZuvennMixer::restore_state(ParameterMap state) {
  std::vector<ParameterWrite> pairs;
  pairs.reserve(state.size());
  for (auto const& [parameter, value] : state) pairs.push_back({parameter, value});
  co_await write_parameters(std::move(pairs));
}

// Object 5 named "Mic" is sent as the bytes 05 4D 69 63 00. The range check comes before the
// narrowing to one byte, where 256 would turn into 0.
net::awaitable<void> ZuvennMixer::set_object_name(std::int64_t object_index, std::string name) {
  if (object_index < 0 || object_index > 63) throw ValueError("object index must be between 0 and 63");
  // The size counts bytes, not characters: an accented letter can take two.
  if (name.size() > OBJECT_NAME_MAX_BYTES) throw ValueError("object name must contain at most 31 UTF-8 bytes");
  Bytes payload;
  payload.reserve(name.size() + 2);
  payload.push_back(static_cast<std::uint8_t>(object_index));
  payload.insert(payload.end(), name.begin(), name.end());
  payload.push_back(0);
  co_await send_raw(raw_command(command::RENAME_OBJECT, payload));
  // Reached only when the send did not throw, so a failed rename leaves the local names and the
  // change count as they were.
  _shared->object_names[static_cast<int>(object_index)] = std::move(name);
  ++_shared->changes;
}

// A missing count and a count of 0 both mean the model's own object count.
net::awaitable<ObjectNames> ZuvennMixer::get_object_names(std::optional<std::int64_t> count) {
  std::int64_t wanted = count.value_or(0);
  if (wanted == 0) wanted = _model->object_count();
  if (wanted < 1 || wanted > 64) throw ValueError("count must be between 1 and 64");
  require_connection();

  ObjectNames collected;
  {
    // Held from the first request to the last answer, so another exchange under this lock cannot
    // take these frames from the queue.
    auto held = co_await _receive_lock.lock();
    // All requests first, then the answers together.
    for (std::int64_t index = 0; index < wanted; ++index) co_await send_raw(request_object_name(index));
    auto const deadline = Clock::now() + _timing.response_timeout;
    // The size counts distinct indexes: with three wanted, answers for 0, 1, 1 and 2 end the loop
    // at the fourth frame.
    while (static_cast<std::int64_t>(collected.size()) < wanted) {
      Frame frame = co_await receive_frame_until(deadline);
      if (frame.command != command::OBJECT_NAME || frame.payload.empty()) continue;
      auto named = parse_object_name(frame);
      // A name beyond the range asked for must not be stored, or it would count towards the size
      // and end the loop with one missing.
      if (named.index < wanted) collected[named.index] = std::move(named.name);
    }
  }
  for (auto const& [index, name] : collected) _shared->object_names[index] = name;
  co_return collected;
}

// Keys DEVNAME and FW_VER go out as "DEVNAME=\nFW_VER=\n". The wait counts text frames, not keys,
// so a key the console does not answer is simply absent from the result.
net::awaitable<TextFields> ZuvennMixer::query_text_fields(std::vector<std::string> keys, std::int64_t responses) {
  if (keys.empty()) throw ValueError("at least one field key is required");
  if (responses < 1) throw ValueError("responses must be at least 1");
  require_connection();
  std::string request;
  for (auto const& key : keys) request += key + "=\n";

  auto held = co_await _receive_lock.lock();
  co_await send_raw(text_command(request));
  // One deadline covers all the responses together.
  auto const deadline = Clock::now() + _timing.response_timeout;
  TextFields fields;
  for (std::int64_t answered = 0; answered < responses;) {
    Frame frame = co_await receive_frame_until(deadline);
    if (frame.command != command::TEXT) continue;
    merge_text_fields(decode_utf8_lossy(frame.payload), fields);
    ++answered;
  }
  co_return fields;
}

net::awaitable<TextFields> ZuvennMixer::get_device_info() {
  // Named vectors: g++ 12 rejects a braced list of literals as a coroutine argument here.
  std::vector<std::string> keys{"DEVNAME", "FW_VER", "FW_BUILD"};
  co_return co_await query_text_fields(std::move(keys));
}

net::awaitable<TextFields> ZuvennMixer::get_network_info() {
  std::vector<std::string> keys{"ETH_DHCP", "ETH_IP",    "ETH_NETMASK", "ETH_GATEWAY", "ETH_DNS",
                                "WIFI_MODE", "AP_SSID", "STA_SSID",    "WIFI_STATE"};
  co_return co_await query_text_fields(std::move(keys));
}

net::awaitable<void> ZuvennMixer::set_lan_config(bool dhcp, std::string ip, std::string netmask, std::string gateway,
                                                 std::string dns) {
  // Checked even with DHCP on: the console keeps them as its fallback settings.
  require_address("ip", ip);
  require_address("netmask", netmask);
  require_address("gateway", gateway);
  require_address("dns", dns);
  // All five settings travel in one text command, built only after every address has passed its
  // check.
  std::string text = std::string("ETH_DHCP=") + (dhcp ? "on" : "off") + "\n" + "ETH_IP=" + ip + "\n" +
                     "ETH_NETMASK=" + netmask + "\n" + "ETH_GATEWAY=" + gateway + "\n" + "ETH_DNS=" + dns + "\n";
  co_await send_raw(text_command(text));
}

net::awaitable<void> ZuvennMixer::call_scene(std::int64_t index) {
  co_await send_raw(console::call_scene(index));
  co_await sleep_for(_timing.scene_recall_pause);
  co_await send_raw(raw_command(command::SCENE_CHANGE));
  // The state loop reads the whole state again after a recall.
  _shared->scene_dirty = true;
  ++_shared->changes;
  // A full read that started at 4 recalls now finds 5 and does not mark the state as synced.
  ++_shared->recalls;
  _shared->state_synced = false;
}

net::awaitable<void> ZuvennMixer::save_scene(std::int64_t index) {
  co_await send_raw(console::save_scene(index));
  ++_shared->changes;  // the scene's name and contents
}

net::awaitable<void> ZuvennMixer::rename_scene(std::int64_t index, std::string name) {
  co_await send_raw(console::rename_scene(index, name));
  ++_shared->changes;
}

// Only sends the requests: it takes no lock and waits for no answer.
net::awaitable<void> ZuvennMixer::request_scene_names() {
  for (int scene = 1; scene <= SCENE_COUNT; ++scene) co_await send_raw(request_scene_name(scene));
}

net::awaitable<SceneNames> ZuvennMixer::get_scene_names(ExchangeBoundary between) {
  require_connection();
  SceneNames names;
  for (int scene = 1; scene <= SCENE_COUNT; ++scene) {
    // Runs before every scene but the first, while the lock of the previous turn is already
    // released, so other exchanges can get in between.
    if (scene > 1 && between) co_await between();
    auto held = co_await _receive_lock.lock();
    co_await send_raw(request_scene_name(scene));
    // Renewed for each scene, so the whole read may last up to SCENE_COUNT times the response
    // timeout.
    auto const deadline = Clock::now() + _timing.response_timeout;
    // An answer for a later scene is kept; its request still goes out in its turn.
    while (!names.contains(scene)) {
      Frame frame = co_await receive_frame_until(deadline);
      if (frame.command != command::SCENE_NAME) continue;
      auto named = parse_scene_name(frame);
      // Stored under the index in the answer: if scene 3 answers during the turn of scene 2, the
      // turn of scene 3 sends its request and does not wait.
      names[named.index] = std::move(named.name);
    }
  }
  co_return names;
}

}  // namespace qelvo::console

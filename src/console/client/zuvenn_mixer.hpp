#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/ordered_map.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/async_mutex.hpp"
#include "async/clock.hpp"
#include "async/task_group.hpp"
#include "console/models/mixer_model.hpp"
#include "console/protocol/commands.hpp"
#include "console/protocol/frame.hpp"
#include "console/protocol/media_frames.hpp"
#include "console/protocol/meters.hpp"
#include "console/types.hpp"
#include "console/models/console_address.hpp"

namespace qelvo::console {

class ConsoleLink;
class FrameQueue;
class MixerChannel;
class MixerStereoInput;
class MixerFxReturn;
class MixerAuxBus;
class MixerOutputBus;
class MixerEffectProcessor;
class MixerDca;
class MixerMuteGroup;
class MixerPhantomGroup;
class MixerSignalGenerator;
class MixerMedia;
struct PairLink;

// Time constants of the console link that tests shorten; the defaults are the real ones.
struct ConsoleTiming {
  Duration response_timeout = std::chrono::seconds(3);    // one answer of the console
  Duration connection_timeout = std::chrono::seconds(3);  // opening, and later closing, the link
  Duration write_guard = std::chrono::milliseconds(350);  // stale read answers ignored this long
  Duration scene_recall_pause = std::chrono::milliseconds(70);
  Duration meter_read_limit = std::chrono::milliseconds(300);
  Duration media_status_limit = std::chrono::milliseconds(1500);  // a status report, all frames included
  Duration library_first_entry = std::chrono::milliseconds(800);  // the first entry of a folder
  Duration library_next_entry = std::chrono::milliseconds(350);   // each further entry
};

using ObjectNames = std::map<int, std::string>;
// Called by a long read between two of its exchanges, with none of the client's locks held: the
// caller may let other console work run there (an exchange itself is never split).
using ExchangeBoundary = std::function<boost::asio::awaitable<void>()>;
// A status report asked for: what the wait for its answer compares against.
struct MediaStatusRequest {
  std::uint64_t statuses_before = 0;  // status reports seen before the request went out
  std::uint64_t frames_before = 0;    // frames received before it
  std::uint64_t connection = 0;       // the link it went out on
  Clock::time_point deadline;
};
using SceneNames = std::map<int, std::string>;
// Text fields in the order the console sent them (the front-end shows them that way).
using TextFields = nlohmann::ordered_map<std::string, std::string>;

// The connection to one console: the receiver task, the parameter cache with its write
// guards, the change flags, the object names, the frame queue and the selected model.
// Used only from its executor's thread. No retries and no reconnects of its own: closing
// after a fault is the caller's decision.
class ZuvennMixer {
 public:
  // Refuses a response or connection time-out that is not greater than zero.
  ZuvennMixer(boost::asio::any_io_executor executor, std::string host = DEFAULT_CONSOLE_HOST, int port = CONSOLE_PORT,
              ConsoleTiming timing = {}, NowFunction now = steady_now());
  ~ZuvennMixer();
  ZuvennMixer(ZuvennMixer const&) = delete;
  ZuvennMixer& operator=(ZuvennMixer const&) = delete;

  std::string const& host() const { return _host; }
  int port() const { return _port; }
  Duration response_timeout() const { return _timing.response_timeout; }
  Duration connection_timeout() const { return _timing.connection_timeout; }
  MixerModel const& model() const { return *_model; }
  std::string uri() const;
  bool connected() const { return _link != nullptr; }

  // Connection. connect() is called only when not connected; close() never fails.
  boost::asio::awaitable<void> connect();
  boost::asio::awaitable<void> close();

  // Resolves the name strictly; another model empties the cache and clears state_synced.
  MixerModel const& configure_model(std::string_view name);
  int channel_number(std::int64_t strip_number) const;
  // The active model's address of a common-layout section constant.
  long shifted(long base) const;

  // Parameter traffic. Writes never wait for the console.
  boost::asio::awaitable<void> send_raw(Bytes frame);
  boost::asio::awaitable<void> write_parameter(std::int64_t parameter, std::int64_t value);
  boost::asio::awaitable<void> write_parameters(std::vector<ParameterWrite> pairs);
  boost::asio::awaitable<void> write_parameter_verified(std::int64_t parameter, std::int64_t value);
  boost::asio::awaitable<void> request_parameters(std::vector<std::int64_t> parameters);
  // Runs of `chunk_size`, one exchange each within response_timeout; `between_runs` (when
  // given) runs between two runs.
  boost::asio::awaitable<ParameterMap> read_parameter_values(std::vector<std::int64_t> parameters,
                                                             std::int64_t chunk_size = 60,
                                                             ExchangeBoundary between_runs = nullptr);
  boost::asio::awaitable<MixerIdentity> get_identity();

  // State of the cache (copies).
  ParameterMap parameter_cache() const;
  // One cached value without copying the cache; nothing when the client does not know it.
  std::optional<ParameterValue> cached_value(ParameterNumber parameter) const;
  bool state_synced() const;
  // Grows with every change to the console's state that went out (writes, recalls, renames)
  // or was pushed by the console: equal counts mean no change was seen in between.
  std::uint64_t changes_seen() const;
  // (state changed, scene changed) since the last call; both flags reset.
  std::pair<bool, bool> consume_state_changes();
  ObjectNames object_names() const;
  std::optional<PlayerDetail> media_detail() const;

  // Received frames one at a time, without any lock, each wait limited by response_timeout:
  // for tools and tests that watch the raw traffic. Exchanges use their own waits.
  class MessageStream {
   public:
    explicit MessageStream(ZuvennMixer& mixer) : _mixer(&mixer) {}
    boost::asio::awaitable<Frame> next();

   private:
    ZuvennMixer* _mixer;
  };
  MessageStream messages() { return MessageStream(*this); }

  // Snapshot (console-wide state, names, text fields, scenes).
  std::vector<ParameterNumber> state_parameters() const;
  // `between` runs between two of its exchanges (see ExchangeBoundary). The result is marked in
  // sync only when no scene was recalled while it ran.
  boost::asio::awaitable<ParameterMap> read_full_state(ExchangeBoundary between = nullptr);
  boost::asio::awaitable<void> restore_state(ParameterMap state);
  boost::asio::awaitable<void> set_object_name(std::int64_t object_index, std::string name);
  boost::asio::awaitable<ObjectNames> get_object_names(std::optional<std::int64_t> count = std::nullopt);
  boost::asio::awaitable<TextFields> query_text_fields(std::vector<std::string> keys, std::int64_t responses = 1);
  boost::asio::awaitable<TextFields> get_device_info();
  boost::asio::awaitable<TextFields> get_network_info();
  boost::asio::awaitable<void> set_lan_config(bool dhcp, std::string ip, std::string netmask, std::string gateway,
                                              std::string dns);
  boost::asio::awaitable<void> call_scene(std::int64_t index);
  boost::asio::awaitable<void> save_scene(std::int64_t index);
  boost::asio::awaitable<void> rename_scene(std::int64_t index, std::string name);
  boost::asio::awaitable<void> request_scene_names();
  boost::asio::awaitable<SceneNames> get_scene_names(ExchangeBoundary between = nullptr);

  // Meters.
  boost::asio::awaitable<MeterSnapshot> read_meters();
  boost::asio::awaitable<void> enable_meter_streams();

  // Strip and group handles are made by factories added beside their handle classes.
  // Strips (console/handles/): a ValueError for a number outside the model's range.
  MixerChannel channel(std::int64_t strip_number);  // the strip's console channel
  MixerStereoInput digital_input();
  MixerFxReturn fx_return(std::int64_t number);
  MixerAuxBus aux_bus(std::int64_t number);
  MixerOutputBus master(std::string_view side);  // "L" or "R", either case
  // Effect processors and groups (console/handles/): a ValueError for a number outside the
  // model's range. Phantom groups are numbered 1 to 4 on every model; their use is refused on
  // 32 channels, like every use of the signal generator.
  MixerEffectProcessor effect(std::int64_t number);
  MixerDca dca(std::int64_t number);
  MixerMuteGroup mute_group(std::int64_t number);
  MixerPhantomGroup phantom_group(std::int64_t number);
  MixerSignalGenerator signal_generator();
  // The media unit (16/20/24 channels; on 32 channels every operation is refused).
  MixerMedia media();

  // Media reads (client/media.cpp). The status read fails with a TimeoutError when no status
  // came in time: a NoMediaStatusError when the console sent anything meanwhile, so the link
  // is fine and the unit only reports a state this client does not know.
  boost::asio::awaitable<MediaStatus> read_media_status();
  // The status read in its two steps. The request only sends; the receiver keeps the reports
  // that arrive, so the wait holds no lock and other exchanges go on meanwhile.
  boost::asio::awaitable<MediaStatusRequest> request_media_status();
  boost::asio::awaitable<MediaStatus> await_media_status(MediaStatusRequest request);
  // The USB library, depth first: the root folder's content.
  boost::asio::awaitable<std::vector<MediaEntry>> read_media_library();

  // Links, patching, record routes and colours (console/handles/): each a short read and one
  // write; ValueErrors come before any traffic. Linking copies the pair's first strip or bus
  // onto the second. The link operations answer the bit they changed, for whoever mirrors the
  // console's link masks.
  boost::asio::awaitable<void> set_object_color(std::int64_t object_index, std::int64_t color);
  boost::asio::awaitable<bool> set_master_link(bool linked);
  boost::asio::awaitable<PairLink> set_input_link(std::int64_t channel, bool linked);
  boost::asio::awaitable<PairLink> set_aux_link(std::int64_t aux, bool linked);
  boost::asio::awaitable<void> set_input_patch(std::int64_t logical, std::int64_t hardware);
  boost::asio::awaitable<void> set_output_patch(std::int64_t logical, std::int64_t hardware);
  boost::asio::awaitable<void> set_record_input_route(std::int64_t track, std::int64_t source);
  boost::asio::awaitable<void> set_record_output_route(std::int64_t track, std::int64_t source);
  // (record input routes, record output routes), recorder_channel_count words each.
  boost::asio::awaitable<std::pair<std::vector<int>, std::vector<int>>> get_record_routes();
  boost::asio::awaitable<void> reset_record_routes();

  // Copies between two objects of one kind (console/handles/): one read of the source's copy
  // set, one multi-word write into the target. Source and target may be equal.
  boost::asio::awaitable<void> copy_channel(std::int64_t source, std::int64_t target, bool include_phantom = false);
  boost::asio::awaitable<void> copy_aux_bus(std::int64_t source, std::int64_t target);
  boost::asio::awaitable<void> copy_fx_return(std::int64_t source, std::int64_t target);
  boost::asio::awaitable<void> copy_master_bus(std::int64_t source, std::int64_t target);  // 1 main L, 2 main R
  boost::asio::awaitable<void> copy_effect_processor(std::int64_t source, std::int64_t target);
  boost::asio::awaitable<void> copy_dca(std::int64_t source, std::int64_t target);
  boost::asio::awaitable<void> copy_mute_group(std::int64_t source, std::int64_t target);
  boost::asio::awaitable<void> copy_phantom_group(std::int64_t source, std::int64_t target);

  // Internal state shared with the receiver task (defined in mixer_shared.hpp).
  struct Shared;

 private:
  static boost::asio::awaitable<void> receive_loop(std::shared_ptr<Shared> shared, std::shared_ptr<ConsoleLink> link,
                                                   std::shared_ptr<FrameQueue> queue);
  // The next queued frame; TimeoutError("") once `deadline` has passed (an exchange's overall limit).
  boost::asio::awaitable<Frame> receive_frame_until(Clock::time_point deadline);
  // The next queued frame, or nothing at `deadline`; fails with the receiver's reason once it
  // has stopped and the queue is empty.
  boost::asio::awaitable<std::optional<Frame>> wait_for_frame(Clock::time_point deadline);
  // The next-frame wait with its own limit and its named time-out message.
  boost::asio::awaitable<Frame> _receive_frame(Duration limit);
  void require_connection() const;
  // read_parameter_values with each run's exchange limited to `limit`.
  boost::asio::awaitable<ParameterMap> read_runs(std::vector<std::int64_t> parameters, std::int64_t chunk_size,
                                                 Duration limit, ExchangeBoundary between_runs);
  // One folder of the library walk, and one of its entries.
  struct ReceivedEntry {
    bool arrived = false;               // false: the limit passed first
    std::optional<MediaEntry> entry;  // nothing: a record too short for an entry
  };
  boost::asio::awaitable<std::vector<MediaEntry>> list_media_folder(std::uint16_t id, int depth);
  boost::asio::awaitable<ReceivedEntry> receive_media_entry(Duration limit);
  void store_written(ParameterNumber parameter, ParameterValue value, Clock::time_point expiry);

  boost::asio::any_io_executor _executor;
  std::string _host;
  int _port;
  ConsoleTiming _timing;
  MixerModel const* _model;

  // Lock order: (the bridge's lock) -> _receive_lock -> _send_lock, never the reverse.
  // _receive_lock: one request-and-answer exchange on the frame queue at a time.
  AsyncMutex _receive_lock;
  // _send_lock: one frame at a time onto the connection.
  AsyncMutex _send_lock;

  std::shared_ptr<ConsoleLink> _link;
  std::shared_ptr<FrameQueue> _frame_queue;
  std::shared_ptr<Shared> _shared;
  // Only the receiver task reads the connection; it feeds _shared and the queue, and closes the
  // queue when it ends.
  TaskGroup _receiver;
};

}  // namespace qelvo::console

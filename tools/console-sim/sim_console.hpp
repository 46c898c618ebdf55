#pragma once
// The console simulator as a library: a stand-in console on ws://<host>:<port>/ for tests and
// for running the application without hardware. Every call below is safe from any thread.
//
//   SimConsole sim({.model = "krovel20", .host = "127.0.0.2"});   // port 8088 unless told
//   sim.start_in_thread();          // own io_context thread; or sim.start(io) on a caller's loop
//   sim.uri();                      // "ws://127.0.0.2:8088/"
//   sim.parameter(76);              // the store (meter words animated)
//   sim.set_parameter(76, 1100);    // a change on the console itself: 0x25 to every client
//   sim.recall_scene(3);            // scene change on the console: 0x01 to every client
//   sim.set_silent(true); sim.set_answer_delay(200ms); sim.drop_read_answers(2);
//   sim.ignore_next_write(76); sim.send_malformed_frame(); sim.close_connections();
//   sim.refuse_connections(true);
//   sim.traffic();                  // every received binary message with its time
//   sim.wait_for_traffic(3, 1s); sim.wait_for_connections(1, 1s);
//
// In own-thread mode an I/O action (close, refuse, a push) has taken effect when the call
// returns; on a caller's io_context it takes effect when that loop runs next, the waits
// (wait_for_traffic, wait_for_connections) block, and that io_context must outlive the simulator
// (or stop() must come first).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/protocol/commands.hpp"
#include "console/types.hpp"
#include "sim_media.hpp"
#include "traffic_record.hpp"
#include "console/models/console_address.hpp"

namespace boost::asio {
class io_context;
}

namespace qelvo::console::sim {

struct SimTiming {
  std::chrono::milliseconds meter_period{50};  // meters take a new value this often
};

struct SimOptions {
  std::string model = "vantrel16";  // any model key or label
  std::string host = "127.0.0.1";
  std::uint16_t port = CONSOLE_PORT;
  std::uint32_t seed = 1;  // the show's small variations and the meter animation
  std::optional<std::string> identity_name;  // report this model name instead of the label
  SimTiming timing;
  std::size_t library_chunk_size = 24;  // data bytes per USB-library chunk frame
  // Keep every received message for traffic() and wait_for_traffic(). Off for a simulator that
  // runs for hours, where the record would only grow.
  bool record_traffic = true;
};

class SimConsole {
 public:
  // Throws ValueError for a model name that matches no model.
  explicit SimConsole(SimOptions options = {});
  ~SimConsole();
  SimConsole(SimConsole const&) = delete;
  SimConsole& operator=(SimConsole const&) = delete;

  // Binds now (throws boost::system::system_error when the address is taken), then serves.
  void start_in_thread();
  void start(boost::asio::io_context& io);
  // Closes the listener and every connection; the own thread is joined. Idempotent.
  void stop();

  MixerModel const& model() const;
  std::string const& host() const;
  std::uint16_t port() const;
  std::string uri() const;

  // --- reading the console
  ParameterValue parameter(ParameterNumber parameter) const;
  std::string object_name(int index) const;
  std::string scene_name(int index) const;
  std::optional<std::string> text_field(std::string const& key) const;
  std::map<std::string, std::string> pending_text_fields() const;
  MediaSnapshot media() const;  // fails with ValueError on the 32-channel models
  std::string identity_name() const;

  // --- changes made on the console itself
  void set_parameter(ParameterNumber parameter, ParameterValue value);
  void set_parameters(ParameterPairs const& pairs);
  void recall_scene(int index);  // ValueError "scene index must be between 1 and 12"
  void rename_object(int index, std::string const& name);  // ValueError "object index must be between 0 and 63"
  void set_identity_name(std::optional<std::string> name);  // nothing: the model's label again
  // A power cycle: pending LAN settings become current and every connection drops.
  void restart();
  // Media unit (ValueError on the 32-channel models): another USB stick, and the 0x71 payloads
  // that answer the next status request instead of the unit's own report.
  void set_media_library(LibraryEntry root);
  void set_media_status_reply(std::vector<Bytes> payloads);

  // --- faults
  void set_silent(bool silent);  // keeps receiving, sends nothing
  void set_answer_delay(std::chrono::milliseconds delay);
  void drop_read_answers(int count);  // the next `count` read requests go unanswered
  void ignore_next_write(ParameterNumber parameter);  // neither stored nor echoed
  void send_malformed_frame();  // a frame with a wrong checksum, to every client
  void send_raw(Bytes bytes);   // any bytes, as one binary message to every client
  void close_connections();
  void refuse_connections(bool refuse);

  // --- observing
  std::vector<TrafficEntry> traffic() const;
  void clear_traffic();
  // True once at least `count` messages were received (since the last clear).
  bool wait_for_traffic(std::size_t count, std::chrono::milliseconds limit) const;
  std::size_t connection_count() const;
  // Every TCP connection accepted since the start, those that never finished a handshake included.
  std::size_t accepted_connections() const;
  bool wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const;

  // One command of the text control interface (see control_interface.hpp); returns the reply.
  std::string control(std::string_view command);

  struct Impl;

 private:
  explicit SimConsole(std::shared_ptr<Impl> impl);  // a non-owning view, for the control interface

  std::shared_ptr<Impl> _impl;
  bool _facade = false;
};

}  // namespace qelvo::console::sim

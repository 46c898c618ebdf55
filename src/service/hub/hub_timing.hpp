#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>

#include "async/clock.hpp"

namespace qelvo::service {

// Time constants and bounds of the hub and the control socket. The defaults are the real
// values; tests pass milliseconds.
struct HubTiming {
  Duration meter_period = std::chrono::milliseconds(50);
  // How long before its beat a meter reading is asked for (at most a quarter of the period,
  // see meter_read_lead()).
  Duration meter_lead = std::chrono::milliseconds(10);
  Duration state_period = std::chrono::milliseconds(120);
  // State broadcasts wait this long after a live move, and after the final move of a gesture.
  Duration live_deferral = std::chrono::milliseconds(450);
  Duration final_deferral = std::chrono::milliseconds(250);
  // The active scene is probed this often when nothing else reached the console.
  Duration liveness_period = std::chrono::seconds(5);
  // Extra pause of the state loop per turn while the console is confirmed offline.
  Duration failure_pause = std::chrono::seconds(1);
  Duration media_period = std::chrono::milliseconds(800);
  // A USB library walk asked for by a socket; past it the walk is abandoned, the link kept.
  Duration media_library_limit = std::chrono::seconds(12);
  // How long a socket that got `auth_required` has to send its `auth`.
  Duration auth_wait = std::chrono::seconds(30);
  // A closing handshake that the peer does not answer ends the connection after this.
  Duration close_timeout = std::chrono::seconds(5);
  // Silence after which a socket is pinged, and then given up (keeps dead peers out of `items`).
  Duration idle_timeout = std::chrono::seconds(60);
  // Messages waiting to go out on one socket. A peer that falls this far behind (over three
  // seconds of meters) is dropped, so a slow socket never holds back the others.
  std::size_t send_queue_limit = 64;
  // Messages read ahead of the one being handled; the reader pauses beyond this.
  std::size_t receive_queue_limit = 32;
  // Socket writes a broadcast starts per turn of the loop (see WritePacer).
  std::size_t writes_per_turn = 4;
  // How long a command read from a socket at most holds back the broadcasts' writes while it is
  // handled (see WritePacer::hold); a command handled faster lets them go on at once.
  Duration command_precedence = std::chrono::milliseconds(2);
  int offline_failure_threshold = 4;
  // How long stop() waits for the loops; long enough for one to unwind from any console wait,
  // since loops end at their next suspension.
  Duration loop_stop_limit = std::chrono::seconds(10);

  Duration meter_read_lead() const { return std::min(meter_lead, meter_period / 4); }
};

}  // namespace qelvo::service

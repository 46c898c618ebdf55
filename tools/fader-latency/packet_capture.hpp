#pragma once
// The kernel's own times of the TCP segments on the loopback interface, for timing a hop through
// a process without the reading thread's scheduling in it: a segment is stamped as it enters the
// receiving socket, whenever that socket's reader gets a CPU. Needs CAP_NET_RAW (root).
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qelvo::load {

struct Segment {
  std::int64_t at_ns = 0;  // CLOCK_REALTIME, stamped by the kernel on arrival
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::vector<std::uint8_t> payload;  // the first bytes only (see PacketCapture::SNAP)
};

class PacketCapture {
 public:
  static constexpr std::size_t SNAP = 1024;

  // Starts capturing the segments with data to or from any of `ports`. Null when the program
  // may not open a packet socket; `why` says what failed.
  static std::unique_ptr<PacketCapture> open(std::initializer_list<std::uint16_t> ports, std::string& why);

  PacketCapture(PacketCapture const&) = delete;
  PacketCapture& operator=(PacketCapture const&) = delete;
  ~PacketCapture();

  // The segments captured since the last take, in arrival order. Waits `settle_ms` first so that
  // the reader has caught up with what is already stamped.
  std::vector<Segment> take(int settle_ms = 100);
  // Segments the kernel dropped for want of room since the start.
  unsigned dropped() const;

 private:
  explicit PacketCapture(int fd);
  void read_loop();

  int _fd = -1;
  std::atomic<bool> _stopping{false};
  std::thread _thread;
  std::mutex _mutex;
  std::vector<Segment> _segments;
};

// The payloads of the masked WebSocket frames at the start of `bytes`, as a client sent them: a
// segment may carry several when writes follow each other faster than they leave. Stops at a
// frame that is cut off or has a payload of 126 bytes or more.
std::vector<std::vector<std::uint8_t>> unmask_frames(std::vector<std::uint8_t> const& bytes);

}  // namespace qelvo::load

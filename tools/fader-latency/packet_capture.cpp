/*
 * Times TCP segments on the loopback interface through a packet socket whose filter runs in the
 * kernel. open() readies the socket before the object exists, and the constructor then starts one
 * reader thread that parses headers and appends to a list under a mutex. take() empties that list
 * from the caller's thread. unmask_frames() keeps no state and turns payload bytes into WebSocket
 * payloads.
 */
#include "packet_capture.hpp"

#include "load_support.hpp"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace qelvo::load {

namespace {

// A classic BPF program for a packet socket that starts at the IP header: TCP segments whose
// source or destination port is one of `ports`, cut to SNAP bytes. Everything else stays in the
// kernel, so the meters of the other sockets cost the reader nothing.
std::vector<sock_filter> port_filter(std::initializer_list<std::uint16_t> ports) {
  std::vector<sock_filter> code;
  code.push_back(BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9));  // IP protocol
  std::size_t const protocol_check = code.size();
  code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_TCP, 0, 0));
  code.push_back(BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0));  // X: IP header length
  std::vector<std::size_t> to_accept;
  for (std::uint32_t const offset : {0u, 2u}) {  // source port, then destination port
    code.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_IND, offset));
    for (auto const port : ports) {
      to_accept.push_back(code.size());
      // A miss falls through to the next check, and after the last destination port into the drop.
      code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, port, 0, 0));
    }
  }
  std::size_t const drop = code.size();
  code.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
  std::size_t const accept = code.size();
  code.push_back(BPF_STMT(BPF_RET | BPF_K, static_cast<std::uint32_t>(PacketCapture::SNAP)));
  // Offsets count from the instruction after the jump, hence the - 1. With one port the protocol
  // check is at 1, drop at 7 and accept at 8: jf becomes 5, and the port checks at 4 and 6 get jt
  // 3 and 1. The fields hold eight bits, enough for 126 ports.
  code[protocol_check].jf = static_cast<std::uint8_t>(drop - protocol_check - 1);
  for (auto const at : to_accept) code[at].jt = static_cast<std::uint8_t>(accept - at - 1);
  return code;
}

std::string failure(char const* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<PacketCapture> PacketCapture::open(std::initializer_list<std::uint16_t> ports, std::string& why) {
  int const fd = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
  if (fd < 0) {
    why = failure("packet socket");
    return nullptr;
  }
  auto filter = port_filter(ports);
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  int const on = 1;
  int const buffer = 64 << 20;
  // Makes recvmsg return -1 after 100 ms without traffic, so the reader looks at _stopping again
  // and the destructor's join can end.
  timeval const poll{0, 100'000};
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_IP);
  address.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
  // The chain stops at the first failure, so errno still belongs to that call when failure() reads
  // it, ahead of a close() that could overwrite it.
  bool const ready = ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 &&
                     ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0 &&
                     ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) == 0 &&
                     ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll) == 0 &&
                     ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
  if (!ready) {
    why = failure("packet socket set-up");
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<PacketCapture>(new PacketCapture(fd));
}

PacketCapture::PacketCapture(int fd) : _fd(fd) {
  // Started in the body, not the initializer list: _mutex and _segments are declared after _thread
  // and must exist before the reader uses them.
  _thread = std::thread([this] {
    // Stamps are the kernel's; a late reader changes none of them.
    run_when_idle();
    read_loop();
  });
}

PacketCapture::~PacketCapture() {
  // The descriptor is closed only after the join, since the reader may still be inside recvmsg on
  // it.
  _stopping = true;
  _thread.join();
  ::close(_fd);
}

void PacketCapture::read_loop() {
  std::uint8_t data[SNAP];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  while (!_stopping) {
    sockaddr_ll from{};
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t const size = ::recvmsg(_fd, &message, 0);
    // Loopback shows every segment twice, leaving and arriving; the arrival is the one that counts.
    if (size < 20 || from.sll_pkttype != PACKET_HOST) continue;
    std::size_t const length = static_cast<std::size_t>(size);
    std::size_t const ip_header = (data[0] & 0x0fu) * 4u;
    // The length from the IP header, not the captured one, decides whether there is data, because
    // the filter cuts long segments to SNAP.
    std::size_t const ip_total = (std::size_t{data[2]} << 8) | data[3];
    if (length < ip_header + 20) continue;
    std::uint8_t const* tcp = data + ip_header;
    std::size_t const tcp_header = (tcp[12] >> 4) * 4u;
    if (ip_total <= ip_header + tcp_header) continue;  // no data: an acknowledgement
    Segment segment;
    for (auto* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp;
        std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
        segment.at_ns = std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
      }
    }
    segment.source_port = static_cast<std::uint16_t>((tcp[0] << 8) | tcp[1]);
    segment.destination_port = static_cast<std::uint16_t>((tcp[2] << 8) | tcp[3]);
    // The minimum keeps the range valid when the capture ends inside the TCP options; the payload
    // is then empty.
    std::size_t const payload_at = std::min(length, ip_header + tcp_header);
    segment.payload.assign(data + payload_at, data + length);
    std::lock_guard lock(_mutex);
    _segments.push_back(std::move(segment));
  }
}

std::vector<Segment> PacketCapture::take(int settle_ms) {
  // Sleeps before taking the lock, so the reader can go on appending meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
  std::lock_guard lock(_mutex);
  return std::exchange(_segments, {});
}

unsigned PacketCapture::dropped() const {
  tpacket_stats stats{};
  socklen_t size = sizeof stats;
  // Reading the count resets it; this is read once, at the end.
  if (::getsockopt(_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &size) != 0) return 0;
  return stats.tp_drops;
}

std::vector<std::vector<std::uint8_t>> unmask_frames(std::vector<std::uint8_t> const& bytes) {
  std::vector<std::vector<std::uint8_t>> frames;
  std::size_t at = 0;
  // Two header bytes and a four-byte mask key make 6. `at` never passes the size, so the unsigned
  // subtraction cannot wrap, and empty input gives no frames.
  while (bytes.size() - at >= 6 && (bytes[at + 1] & 0x80u) != 0) {
    std::size_t const length = bytes[at + 1] & 0x7fu;
    if (length >= 126 || bytes.size() - at < 6 + length) break;
    auto& payload = frames.emplace_back(length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = bytes[at + 6 + i] ^ bytes[at + 2 + i % 4];
    // A second byte of 0x83 means masked with 3 payload bytes, so the next frame starts 9 bytes
    // on.
    at += 6 + length;
  }
  return frames;
}

}  // namespace qelvo::load

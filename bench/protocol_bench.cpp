/*
 * Times the wire format alone, with no socket or simulator: the checksum, building read and write
 * requests, and parsing read answers. Inputs are prepared before each timed loop, so only the
 * codec call is measured. Both parsing benchmarks use the same two frames, which makes their
 * difference the cost of the route taken through the parser.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "console/protocol/commands.hpp"
#include "console/protocol/frame.hpp"

namespace {

using namespace qelvo::console;

void crc_over_a_full_frame(benchmark::State& state) {
  const Bytes frame = build_frame(command::WRITE, Bytes(MAX_PAYLOAD_SIZE, 0xA5));  // 257 bytes
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc16_modbus(frame));
  }
  // Turns the iteration count into bytes per second, counting the whole frame and not just its
  // payload.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(crc_over_a_full_frame);

void build_63_pair_write(benchmark::State& state) {
  std::vector<ParameterWrite> pairs;
  for (int i = 0; i < 63; ++i) pairs.push_back({2548 + i, 1000 + i});
  for (auto _ : state) {
    benchmark::DoNotOptimize(write_parameters(pairs));
  }
}
BENCHMARK(build_63_pair_write);

void build_126_number_read(benchmark::State& state) {
  std::vector<ParameterNumber> numbers;
  // Numbers 4000 to 4125, the same ones the answer below carries.
  for (int i = 0; i < 126; ++i) numbers.push_back(static_cast<ParameterNumber>(4000 + i));
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_parameters(numbers));
  }
}
BENCHMARK(build_126_number_read);

// 126 values do not fit one frame (63 pairs at most), so the answer is two full 0x06 frames.
std::vector<Bytes> read_answer_for_126_numbers() {
  std::vector<Bytes> frames;
  for (int part = 0; part < 2; ++part) {
    Bytes payload;
    for (int i = 0; i < 63; ++i) {
      // Part 0 covers 4000 to 4062 and part 1 covers 4063 to 4125; the values 1000 to 1062 repeat
      // in both.
      const int number = 4000 + part * 63 + i;
      // Number first, then value, each high byte first: 4000 and 1000 become 0F A0 03 E8. That is
      // 4 bytes a pair, 252 for the 63 pairs.
      for (int word : {number, 1000 + i}) {
        payload.push_back(static_cast<std::uint8_t>(word >> 8));
        payload.push_back(static_cast<std::uint8_t>(word & 0xFF));
      }
    }
    frames.push_back(build_frame(command::READ, payload));
  }
  return frames;
}

void parse_126_number_read_answer(benchmark::State& state) {
  const std::vector<Bytes> answer = read_answer_for_126_numbers();
  for (auto _ : state) {
    for (Bytes const& message : answer) benchmark::DoNotOptimize(parse_parameter_values(message));
  }
}
BENCHMARK(parse_126_number_read_answer);

// The receiver's path: the frame is parsed once, then the pairs are taken from it.
void parse_frame_then_pairs(benchmark::State& state) {
  const std::vector<Bytes> answer = read_answer_for_126_numbers();
  for (auto _ : state) {
    for (Bytes const& message : answer) {
      const Frame frame = parse_frame(message);
      benchmark::DoNotOptimize(parse_parameter_updates(frame));
    }
  }
}
BENCHMARK(parse_frame_then_pairs);

}  // namespace

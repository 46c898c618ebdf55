#include "sim_meters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "console/parameters/address_map.hpp"

namespace qelvo::console::sim {
namespace {

constexpr double OFF = -200.0;  // below every meter, in dB

// A stable pseudo-random number 0..1 for (seed, a, b), so that meters need no state.
double noise(std::uint32_t seed, std::int64_t a, std::int64_t b) {
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(a) * 0xBF58476D1CE4E5B9ULL ^
                    static_cast<std::uint64_t>(b) * 0x94D049BB133111EBULL;
  x ^= x >> 31;
  x *= 0xD6E8FEB86659FD39ULL;
  x ^= x >> 29;
  return static_cast<double>(x >> 11) / static_cast<double>(1ULL << 53);
}

// A fader, send or bus level word as dB; 0 is off.
double level_db(ParameterValue raw) { return raw == 0 ? OFF : raw / 10.0 - 120.0; }
double send_db(ParameterValue raw) { return level_db(static_cast<ParameterValue>(raw & 0x3FFF)); }

// Power sum of levels in dB.
struct PowerSum {
  double power = 0;
  void add(double db) {
    if (db > -150) power += std::pow(10.0, db / 10.0);
  }
  double db() const { return power > 0 ? 10.0 * std::log10(power) : OFF; }
};

std::uint8_t byte(double db) {
  int const level = db <= -127.5 ? MeterAnimator::SILENCE : static_cast<int>(std::lround(std::min(db, 0.0)));
  return static_cast<std::uint8_t>(static_cast<std::int8_t>(level));
}
ParameterValue pack(double low_db, double high_db) {
  return static_cast<ParameterValue>(byte(low_db) | (byte(high_db) << 8));
}

}  // namespace

MeterAnimator::MeterAnimator(MixerModel const& model, std::vector<double> source_levels, double digital_level,
                             std::uint32_t seed, Clock::duration period, Clock::time_point epoch)
    : _model(model), _sources(std::move(source_levels)), _seed(seed), _period(period), _epoch(epoch),
      _is_meter(65536, false) {
  _sources.push_back(digital_level);
  for (int parameter : _model.meter_parameters()) _is_meter[static_cast<std::size_t>(parameter)] = true;
}

ParameterValue MeterAnimator::value(ParameterNumber parameter, ParameterStore const& store, Clock::time_point now) {
  auto const period = std::max<Clock::duration::rep>(_period.count(), 1);
  std::int64_t const step = (now - _epoch).count() / period;
  if (_step != step) refresh(store, step);
  auto it = _words.find(parameter);
  return it == _words.end() ? pack(OFF, OFF) : it->second;
}

// Around the nominal level: a slow swell, a faster pulse, a little noise, and pauses between phrases.
double MeterAnimator::activity(int source, double level, double seconds) const {
  if (level < -120) return OFF;
  double const slow = 1.7 + 2.5 * noise(_seed, source, -1);
  double const fast = 0.25 + 0.5 * noise(_seed, source, -2);
  double const phase = 2 * std::numbers::pi * noise(_seed, source, -3);
  auto const tick = static_cast<std::int64_t>(seconds * 20);
  double db = level + 4.0 * std::sin(2 * std::numbers::pi * seconds / slow + phase) +
              3.0 * std::sin(2 * std::numbers::pi * seconds / fast) + 3.0 * (noise(_seed, source, tick) - 0.5);
  if (std::sin(2 * std::numbers::pi * seconds / (9.0 + source % 5) + phase) < -0.75) db -= 40;  // a pause
  return db;
}

void MeterAnimator::refresh(ParameterStore const& store, std::int64_t step) {
  _step = step;
  _words.clear();
  double const seconds = std::chrono::duration<double>(_period * step).count();
  int const count = _model.input_count;
  auto word = [&](int base, int logical) { return store[base + _model.input_processing_offset(logical)]; };

  std::vector<double> post_fader(static_cast<std::size_t>(count + 1), OFF);  // index c
  PowerSum main_left, main_right;
  std::vector<PowerSum> aux(static_cast<std::size_t>(_model.auxiliary_count));
  std::vector<PowerSum> fx(static_cast<std::size_t>(_model.effect_count));

  auto feed = [&](int base, double source, double left_share, double right_share) -> double {
    bool const muted = word(base, InputOffset::MUTE) == 0;
    double const pre = muted ? OFF : source;
    double const post = pre + level_db(word(base, InputOffset::FADER));
    for (int a = 1; a <= _model.auxiliary_count; ++a) {
      ParameterValue const send = store[base + InputOffset::AUX1 + a - 1];
      aux[static_cast<std::size_t>(a - 1)].add(((send & 0x8000) ? pre : post) + send_db(send));
    }
    for (int e = 1; e <= _model.effect_count; ++e)
      fx[static_cast<std::size_t>(e - 1)].add(post + send_db(store[base + _model.input_fx_send_offset() + e - 1]));
    auto const mains = _model.input_main_offsets();
    if (left_share > 0) main_left.add(post + send_db(store[base + mains[0]]) + 20 * std::log10(left_share));
    if (right_share > 0) main_right.add(post + send_db(store[base + mains[1]]) + 20 * std::log10(right_share));
    return post;
  };

  for (int c = 1; c <= count; ++c) {
    int const base = _model.input_parameter_base() + (c - 1) * _model.input_stride();
    double const source = activity(c, _sources[static_cast<std::size_t>(c - 1)], seconds);
    double const pan = std::clamp(word(base, InputOffset::PAN) / 100.0, 0.0, 2.0);
    post_fader[static_cast<std::size_t>(c)] = feed(base, source, std::min(1.0, 2.0 - pan), std::min(1.0, pan));
  }
  auto const digital = _model.digital_bases();
  double const digital_source = activity(0, _sources.back(), seconds);
  double const digital_left = feed(digital[0], digital_source, 1.0, 0.0);
  double const digital_right = feed(digital[1], digital_source - 1.0, 0.0, 1.0);

  // Channel meters show the post-fader signal, so faders and mutes are seen at once.
  auto meter_of = [&](int c) {
    if (c > count) return OFF;
    double const post = post_fader[static_cast<std::size_t>(c)];
    return post > -150 ? post : OFF;
  };
  auto const input_words = _model.meter_input_parameters();
  for (std::size_t i = 0; i < input_words.size(); ++i) {
    int const first = static_cast<int>(2 * i + 1);
    _words[static_cast<ParameterNumber>(input_words[i])] = pack(meter_of(first), meter_of(first + 1));
  }
  _words[static_cast<ParameterNumber>(_model.meter_digital_parameter())] = pack(digital_left, digital_right);
  auto const fx_words = _model.meter_fx_parameters();
  for (std::size_t e = 0; e < fx_words.size(); ++e) {
    double const db = e < fx.size() ? fx[e].db() : OFF;
    _words[static_cast<ParameterNumber>(fx_words[e])] = pack(db, db - 1.0);
  }
  auto bus_out = [&](int base, double in) {
    if (store[base + 2] == 0) return OFF;  // bus muted
    return in + level_db(store[base]);
  };
  auto const aux_words = _model.meter_aux_parameters();
  for (std::size_t w = 0; w < aux_words.size(); ++w) {
    double levels[2];
    for (int k = 0; k < 2; ++k) {
      auto const a = static_cast<int>(2 * w) + k;  // 0-based aux
      levels[k] = a < _model.auxiliary_count
                      ? bus_out(_model.aux_bus_base() + a * AUX_BUS_STRIDE, aux[static_cast<std::size_t>(a)].db())
                      : OFF;
    }
    _words[static_cast<ParameterNumber>(aux_words[w])] = pack(levels[0], levels[1]);
  }
  auto const masters = _model.master_bases();
  _words[static_cast<ParameterNumber>(_model.meter_master_parameter())] =
      pack(bus_out(masters[0], main_left.db()), bus_out(masters[1], main_right.db()));
}

}  // namespace qelvo::console::sim

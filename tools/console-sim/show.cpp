/*
 * Fills a fresh console state for one mixer model: processing, sends, buses, effects, groups,
 * routing, names and colours. A table of 32 roles supplies the musical content, the model supplies
 * the addresses, and the conversion functions turn dB, Hz and ratios into raw words. A builder
 * writes everything into one shared result, step by step, and then hands that result over, so it
 * serves for a single build. Small random offsets come from one seeded generator shared by the
 * steps, so the order of the steps is part of what makes a seed reproducible.
 */
#include "show.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <string_view>

#include "console/parameters/address_map.hpp"
#include "console/parameters/conversions.hpp"

namespace qelvo::console::sim {
namespace {

// One input strip of the show band. Levels in dB, pan -1..+1.
struct Role {
  // Also a key: input() compares it with three literal names to decide which channels start muted,
  // so renaming those roles unmutes them.
  std::string_view name;
  // Doubles as the instrument family. input() picks aux sends by it, and 4 and 5 count as voices
  // for the sends and the EQ curve, so recolouring a role changes the mix too.
  int colour;
  // At -100 or below the channel counts as having no source, and input() leaves all its aux sends
  // at -120 dB.
  double source_db;  // what the source plays into the channel
  int gain_db;
  // Values above -100 get up to 1.5 dB of random offset; a strip parked at -120 stays exactly
  // there.
  double fader_db;
  double pan;
  bool phantom;
  bool compressor;
  bool gate;
  double reverb_db;  // FX 1 send, off below -100
  double delay_db;   // FX 2 send
  int hpf_hz;        // 0: high-pass off
};

// Channels 17-20 and 29-32 are L/R pairs, matching the fixed stereo strips of the Krovel models.
constexpr std::array<Role, 32> BAND{{
    {"Bumbo", 1, -14, 38, -3, 0.0, false, true, true, -120, -120, 40},
    {"Caixa", 1, -16, 32, -4, 0.0, false, true, true, -18, -120, 80},
    {"Chimbal", 1, -26, 28, -9, 0.3, true, false, false, -120, -120, 200},
    {"Tom 1", 1, -24, 30, -6, -0.2, false, false, true, -22, -120, 70},
    {"Tom 2", 1, -24, 30, -6, 0.2, false, false, true, -22, -120, 60},
    {"Surdo", 1, -22, 30, -6, 0.35, false, false, true, -22, -120, 50},
    {"OH L", 1, -28, 26, -8, -1.0, true, false, false, -120, -120, 150},
    {"OH R", 1, -28, 26, -8, 1.0, true, false, false, -120, -120, 150},
    {"Baixo", 2, -16, 20, -2, 0.0, false, true, false, -120, -120, 35},
    {"Guitarra", 3, -20, 24, -7, -0.4, false, false, false, -24, -20, 90},
    {"Violão", 3, -22, 30, -6, 0.4, true, true, false, -16, -120, 100},
    {"Voz Líder", 4, -18, 36, 0, 0.0, true, true, false, -10, -16, 100},
    {"Vocal 1", 4, -22, 38, -4, -0.25, true, true, false, -12, -120, 100},
    {"Vocal 2", 4, -22, 38, -4, 0.25, true, true, false, -12, -120, 100},
    {"Vocal 3", 4, -24, 38, -6, 0.0, true, true, false, -12, -120, 100},
    {"Pastor", 5, -20, 34, -1, 0.0, true, true, false, -120, -120, 120},
    {"Teclado L", 6, -20, 10, -5, -1.0, false, false, false, -20, -120, 0},
    {"Teclado R", 6, -20, 10, -5, 1.0, false, false, false, -20, -120, 0},
    {"Playback L", 7, -18, 0, -10, -1.0, false, false, false, -120, -120, 0},
    {"Playback R", 7, -18, 0, -10, 1.0, false, false, false, -120, -120, 0},
    {"Sax", 8, -22, 30, -6, -0.3, false, true, false, -14, -120, 120},
    {"Trompete", 8, -20, 28, -7, 0.3, false, true, false, -14, -120, 150},
    {"Guitarra 2", 3, -22, 24, -8, 0.5, false, false, false, -24, -20, 90},
    {"Ambiente", 9, -40, 40, -120, 0.0, true, false, false, -120, -120, 100},
    {"Perc 1", 10, -26, 30, -9, -0.6, false, false, false, -20, -120, 100},
    {"Perc 2", 10, -26, 30, -9, 0.6, false, false, false, -20, -120, 100},
    {"Synth L", 6, -24, 10, -8, -1.0, false, false, false, -18, -18, 0},
    {"Synth R", 6, -24, 10, -8, 1.0, false, false, false, -18, -18, 0},
    {"Vídeo L", 11, -20, 0, -120, -1.0, false, false, false, -120, -120, 0},
    {"Vídeo R", 11, -20, 0, -120, 1.0, false, false, false, -120, -120, 0},
    {"Retorno L", 12, -120, 0, -120, -1.0, false, false, false, -120, -120, 0},
    {"Retorno R", 12, -120, 0, -120, 1.0, false, false, false, -120, -120, 0},
}};

// The position decides the send: input() feeds aux 1 to 6 by instrument family, 7 and 8 from every
// live source, and 9 upwards likewise but lower. Keep this order in step with those rules.
constexpr std::array<std::string_view, 14> AUX_NAMES{
    "Monitor Voz",  "Monitor Baixo", "Monitor Bateria", "Monitor Teclado", "In-Ear Guitarra",
    "In-Ear Vocal", "Side L",        "Side R",          "Gravação L",      "Gravação R",
    "Live L",       "Live R",        "Lobby",           "Sala Kids"};
// Same order as ALGORITHM in effects(), so each label sits on the processor it describes.
constexpr std::array<std::string_view, 4> FX_NAMES{"Reverb Hall", "Delay", "Reverb Plate", "Chorus"};
// Same order as DCA_MEMBERS in groups(): the first label goes with channels 1 to 8, the last with
// an empty group.
constexpr std::array<std::string_view, 8> DCA_NAMES{"Bateria", "Vozes", "Banda", "Playback",
                                                     "Teclas",  "Sopros", "Pastor", "Efeitos"};
// The copy loop runs over the size of this array and indexes scene_names unchecked, so it must not
// hold more than SCENE_COUNT names.
constexpr std::array<std::string_view, 12> SCENE_NAMES{
    "Culto Manhã", "Culto Noite", "Ensaio", "Conferência", "Casamento", "Batismo",
    "Cena 7",      "Cena 8",      "Cena 9", "Cena 10",     "Cena 11",   "Cena 12"};

// Below -120 dB the word is a plain 0; anything else is clamped to -120..maximum and converted on
// the scale that ends at that maximum. A fader asked for 12 dB is converted as 10, and a send
// asked for 0.4 dB with maximum 0 is converted as 0. Exactly -120 still goes through the
// conversion.
long level(double db, double maximum = 10.0) {
  return db < -120.0 ? 0 : _level_db_to_raw(std::clamp(db, -120.0, maximum), maximum);
}

// Keeps a reference to the model and moves its result out at the end, so the model must outlive it
// and build() is meant to run once.
class ShowBuilder {
 public:
  ShowBuilder(MixerModel const& model, std::uint32_t seed) : _model(model), _random(seed) {}

  Show build() {
    // Must come before the input() calls, which index this vector by channel without growing it.
    _show.source_levels.assign(static_cast<std::size_t>(_model.input_count), SILENT_SOURCE);
    // Runs to the capacity rather than the input count, so strips the model addresses but does not
    // offer as inputs still hold defined values.
    for (int c = 1; c <= _model.input_capacity(); ++c) input(c);
    digital();
    // Aux 1 starts at the base and each further bus lies one stride on, so aux 3 is at base + 2 *
    // AUX_BUS_STRIDE.
    for (int a = 1; a <= _model.auxiliary_count; ++a) bus(_model.aux_bus_base() + (a - 1) * AUX_BUS_STRIDE, 0.0);
    for (int base : _model.master_bases()) bus(base, -2.0);
    effects();
    groups();
    routing();
    names_and_colours();
    _store().set(ACTIVE_SCENE_PARAMETER, 1);
    // A member is not moved implicitly on return; without std::move the whole parameter array
    // would be copied.
    return std::move(_show);
  }

 private:
  ParameterStore& _store() { return _show.parameters; }
  // Each call advances the shared generator. Adding, removing or reordering one call changes every
  // random value drawn after it for the same seed.
  double jitter(double spread) { return std::uniform_real_distribution<double>(-spread, spread)(_random); }
  // A processing word of strip base B at a logical offset.
  void word(int base, int logical, long value) { _store().set(base + _model.input_processing_offset(logical), value); }

  // Writes the filters and four bands of one strip. Voices get a cut at 90 Hz and a lift at 2500
  // Hz, while other sources get a boost at 90 Hz and a smaller lift at 2500 Hz.
  void strip_eq(int base, int hpf_hz, bool vocal) {
    word(base, InputOffset::EQ_ENABLED, 1);
    word(base, InputOffset::HP_FILTER, 8);  // butterworth 12 dB
    // The role table uses 0 for no high-pass, while the conversion expects an empty optional, so 0
    // must not reach it as a frequency.
    word(base, InputOffset::HP_FREQUENCY, high_pass_frequency_to_raw(hpf_hz > 0 ? std::optional<double>(hpf_hz) : std::nullopt));
    word(base, InputOffset::LP_FILTER, 9);
    word(base, InputOffset::LP_FREQUENCY, low_pass_frequency_to_raw(std::nullopt));
    struct Band { long type; double hz, db, q; };
    // Braced initialisers are evaluated left to right, so the two random draws come in a fixed
    // order. They put the 400 Hz gain between -4.5 and -1.5 dB and the 10 kHz gain between 0.5 and
    // 2.5 dB.
    Band const bands[4] = {{1, 90, vocal ? -2.0 : 2.5, 0.7},
                           {0, 400, -3.0 + jitter(1.5), 1.4},
                           {0, 2500, vocal ? 2.5 : 1.0, 2.0},
                           {2, 10000, 1.5 + jitter(1.0), 0.7}};
    for (int b = 0; b < 4; ++b) {
      // Each band takes four consecutive words: type, frequency, gain, Q. For b = 2 they are
      // EQ1_TYPE + 8 to EQ1_TYPE + 11.
      int const first = InputOffset::EQ1_TYPE + 4 * b;
      word(base, first, bands[b].type);
      word(base, first + 1, _frequency_hz_to_raw(bands[b].hz));
      // Random gains are rounded to a tenth of a dB before conversion: -3.27 becomes -32.7, then
      // -33, then -3.3.
      word(base, first + 2, eq_gain_to_raw(std::round(bands[b].db * 10) / 10));
      word(base, first + 3, eq_q_to_raw(bands[b].q));
    }
  }

  // The flags set the enable words, but the remaining settings are written either way, so a gate
  // or compressor switched on later starts from usable values. A disabled compressor gets a milder
  // set: ratio 2 instead of 4, threshold -10 instead of -18 dB and no make-up gain.
  void dynamics(int base, bool gate, bool compressor) {
    word(base, InputOffset::GATE_ENABLED, gate ? 1 : 0);
    word(base, InputOffset::GATE_THRESHOLD, gate_threshold_to_raw(-45));
    word(base, InputOffset::GATE_ATTACK, gate_attack_to_raw(2));
    word(base, InputOffset::GATE_DECAY, 8);
    word(base, InputOffset::GATE_HOLD, 60);
    word(base, InputOffset::COMP_ENABLED, compressor ? 1 : 0);
    word(base, InputOffset::COMP_RATIO, compressor_ratio_to_raw(compressor ? 4.0 : 2.0));
    word(base, InputOffset::COMP_ATTACK, compressor_attack_to_raw(10));
    word(base, InputOffset::COMP_RELEASE, compressor_release_to_raw(120));
    word(base, InputOffset::COMP_THRESHOLD, _signed_tenths(compressor ? -18.0 : -10.0));
    word(base, InputOffset::COMP_MAKEUP_GAIN, makeup_gain_to_raw(compressor ? 3.0 : 0.0));
  }

  // Writes one complete strip. An unused strip has its gain, fader, phantom, gate and compressor
  // at zero or off, but still takes the pan and the voice or instrument EQ curve of its role.
  void input(int channel) {
    // The base is the reference point of the strip, not its first word: the phantom and Hi-Z words
    // lie just below it, at base - 1 and base - 2.
    int const base = _model.input_parameter_base() + (channel - 1) * _model.input_stride();
    bool const used = channel <= _model.input_count;
    // The modulo keeps the index inside the table: channel 33 would take the first role again.
    Role const& role = BAND[static_cast<std::size_t>(channel - 1) % BAND.size()];
    if (used) _show.source_levels[static_cast<std::size_t>(channel - 1)] = role.source_db;
    // Hi-Z is written for channels 1 and 2 alone; on later channels base - 2 is left untouched.
    if (channel <= 2) _store().set(base - 2, 0);  // Hi-Z off
    _store().set(base - 1, used && role.phantom ? 1 : 0);
    word(base, InputOffset::GAIN, used ? role.gain_db : 0);
    word(base, InputOffset::PHASE, 1);
    // A couple of channels sit muted, as on any stage between songs.
    bool const muted = used && (role.name == "Ambiente" || role.name == "Vídeo L" || role.name == "Vídeo R");
    // The mute word is inverted: 0 is muted and 1 lets the channel through.
    word(base, InputOffset::MUTE, muted ? 0 : 1);
    word(base, InputOffset::PAN, pan_to_raw(role.pan));
    // A role at -3 dB lands between -4.5 and -1.5. Unused strips and faders at -100 or below draw
    // no random number, so models with different input counts can get different values from the
    // same seed.
    word(base, InputOffset::FADER, used ? level(role.fader_db + (role.fader_db > -100 ? jitter(1.5) : 0.0)) : 0);
    // Aux sends: the monitors get the voices and their own instrument, pre-fader.
    for (int a = 1; a <= _model.auxiliary_count; ++a) {
      // The send keeps this floor unless a rule below matches, for example a guitar on aux 1.
      double send = -120.0;
      // Muted roles with a real source level pass this test, so \"Ambiente\" at -40 dB still feeds
      // aux 7 and up.
      if (used && role.source_db > -100) {
        bool const voice = role.colour == 4 || role.colour == 5;
        if (a == 1 && voice) send = -4.0;
        else if (a == 2 && (role.colour == 2 || role.colour == 1)) send = -8.0;
        else if (a == 3 && role.colour == 1) send = -6.0;
        else if (a == 4 && role.colour == 6) send = -5.0;
        else if (a == 5 && role.colour == 3) send = -6.0;
        else if (a == 6 && voice) send = -3.0;
        else if (a >= 7 && a <= 8) send = -10.0 + jitter(2.0);
        else if (a >= 9) send = -12.0 + jitter(3.0);
      }
      // The pre-fader flag shares the word with the level, so it is OR-ed in. It is set on aux 1
      // to 6 even when the send itself is at its floor.
      long const pre = a <= 6 ? SEND_PRE_FADER_BIT : 0;
      _store().set(base + InputOffset::AUX1 + a - 1, level(std::round(send * 10) / 10, 0.0) | pre);
    }
    auto const mains = _model.input_main_offsets();
    // Both arguments are 0 dB, which puts the channel at the top of the send scale on every main
    // offset.
    for (int o : mains) _store().set(base + o, used ? level(0.0, 0.0) : 0);
    for (int o : _model.input_monitor_offsets()) _store().set(base + o, 0);
    for (int e = 1; e <= _model.effect_count; ++e) {
      // Effects 1 and 2 take their sends from the role; later ones stay at -120. The lead vocal
      // therefore gets -10, -16, -120, -120 on a model with four effects.
      double const send = !used ? -120.0 : e == 1 ? role.reverb_db : e == 2 ? role.delay_db : -120.0;
      _store().set(base + _model.input_fx_send_offset() + e - 1, level(send, 0.0));
    }
    word(base, InputOffset::DELAY, 0);
    dynamics(base, used && role.gate, used && role.compressor);
    strip_eq(base, used ? role.hpf_hz : 0, role.colour == 4 || role.colour == 5);
  }

  // The stereo digital input is two strips with the input layout, so it goes through the same
  // helpers, with gate and compressor off.
  void digital() {
    _show.digital_source_level = -20.0;
    auto const bases = _model.digital_bases();
    for (std::size_t half = 0; half < 2; ++half) {
      int const base = bases[half];
      word(base, InputOffset::PHASE, 1);
      word(base, InputOffset::MUTE, 1);
      // Raw words rather than converted pans; the halves differ so that the pair keeps its stereo
      // image.
      word(base, InputOffset::PAN, half == 0 ? 0 : 200);
      // No random offset here, so the two halves keep the same fader level.
      word(base, InputOffset::FADER, level(-12.0));
      for (int o : _model.input_main_offsets()) _store().set(base + o, level(0.0, 0.0));
      dynamics(base, false, false);
      strip_eq(base, 0, false);
    }
  }

  // An aux or main bus block (fader, phase, mute, delay, compressor, monitor pair, EQ).
  void bus(int base, double fader_db) {
    // Buses have their own layout, so offsets are added to the base directly instead of going
    // through word(), which translates input strip offsets. The offset of up to 1 dB puts the
    // masters between -3 and -1 dB.
    _store().set(base + 0, level(fader_db + jitter(1.0)));
    _store().set(base + 1, 1);
    _store().set(base + 2, 1);
    _store().set(base + 5, 0);
    _store().set(base + 6, 0);
    _store().set(base + 7, compressor_ratio_to_raw(2.0));
    _store().set(base + 8, compressor_attack_to_raw(20));
    _store().set(base + 9, compressor_release_to_raw(200));
    _store().set(base + 10, _signed_tenths(-6.0));
    _store().set(base + 11, makeup_gain_to_raw(0.0));
    _store().set(base + 14, 0);                                       // graphic EQ off
    _store().set(base + 15, 1);                                       // parametric EQ on
    _store().set(base + 17, 8);
    _store().set(base + 18, high_pass_frequency_to_raw(std::nullopt));
    _store().set(base + 19, 9);
    _store().set(base + 20, low_pass_frequency_to_raw(std::nullopt));
    constexpr double BAND_HZ[7] = {80, 200, 500, 1200, 3000, 6000, 12000};
    for (int b = 0; b < 7; ++b) {
      // Seven bands of four words fill offsets 21 to 48; the 200 Hz band, b = 1, takes 25 to 28
      // and is the one with a 2 dB cut.
      int const first = base + 21 + 4 * b;
      _store().set(first, 0);
      _store().set(first + 1, _frequency_hz_to_raw(BAND_HZ[b]));
      _store().set(first + 2, eq_gain_to_raw(b == 1 ? -2.0 : 0.0));
      _store().set(first + 3, eq_q_to_raw(1.4));
    }
    // Fifteen more gain words, one in every four from offset 51 to 107, all flat.
    for (int k = 0; k < 15; ++k) _store().set(base + 51 + 4 * k, eq_gain_to_raw(0.0));
  }

  void effects() {
    auto const processors = _model.fx_processor_bases();
    auto const algorithms = _model.fx_algorithm_bases();
    auto const controls = _model.fx_control_bases();
    // Four entries, indexed by processor, so the effect count must not exceed four. The first
    // value comes from a different enum than the rest.
    constexpr int ALGORITHM[4] = {static_cast<int>(Fx1Algorithm::REVERB_HALL), static_cast<int>(Fx2Algorithm::DELAY_1),
                                  static_cast<int>(Fx2Algorithm::REVERB_PLATE), static_cast<int>(Fx2Algorithm::SYMPHONIC)};
    bool const is_32 = _model.is_32();
    for (int i = 0; i < _model.effect_count; ++i) {
      int const ret = _model.fx_return_base() + i * _model.fx_return_stride();
      _store().set(ret + 0, level(-6.0 + jitter(1.0)));
      _store().set(ret + 1, 1);
      // The effect returns reach aux 1 and aux 6, the two that also carry the voices; other auxes
      // get the -120 floor.
      for (int a = 1; a <= _model.auxiliary_count; ++a) _store().set(ret + 2 + a - 1, level(a == 1 || a == 6 ? -10.0 : -120.0, 0.0));
      // The aux loop above ends at ret + 1 + auxiliary_count, so that count must stay below this
      // offset or its last sends would be overwritten here.
      _store().set(ret + (is_32 ? 16 : 10), level(0.0, 0.0));
      _store().set(ret + (is_32 ? 17 : 11), level(0.0, 0.0));
      int const p = processors[static_cast<std::size_t>(i)];
      _store().set(p, 1);
      _store().set(p + 2, 8);
      _store().set(p + 3, high_pass_frequency_to_raw(std::nullopt));
      _store().set(p + 4, 9);
      _store().set(p + 5, low_pass_frequency_to_raw(std::nullopt));
      for (int b = 0; b < 4; ++b) {
        _store().set(p + 6 + 4 * b, 0);
        // Squares spread the bands upwards: 200, 800, 1800 and 3200 Hz.
        _store().set(p + 7 + 4 * b, _frequency_hz_to_raw(200.0 * (b + 1) * (b + 1)));
        _store().set(p + 8 + 4 * b, eq_gain_to_raw(0.0));
        _store().set(p + 9 + 4 * b, eq_q_to_raw(1.4));
      }
      // Each processor adds 16 to the algorithm number per position, so the third one stores its
      // algorithm plus 32.
      _store().set(algorithms[static_cast<std::size_t>(i)], ALGORITHM[i] + 16 * i);
      _store().set(controls[static_cast<std::size_t>(i)][0], 40 + 10 * i);
      _store().set(controls[static_cast<std::size_t>(i)][1], 55 - 5 * i);
      _store().set(_model.fx_preset_base() + i, static_cast<long>(i));
    }
  }

  void groups() {
    // DCA member words 4-7 and mute-group words 1-4 hold channel bits (channel c at bit c - 1).
    struct Members { int first, last; };
    // Inclusive channel ranges. Channel 16 belongs to two groups, and {0, -1} is an empty one
    // because the loop demands c >= 1.
    constexpr Members DCA_MEMBERS[8] = {{1, 8}, {12, 16}, {9, 11}, {19, 20}, {17, 18}, {21, 22}, {16, 16}, {0, -1}};
    for (int i = 0; i < _model.dca_count; ++i) {
      int const base = _model.dca_base() + i * DCA_STRIDE;
      _store().set(base + 0, 1);
      // The voice group sits at exactly 0 dB and draws no random number; the others land between
      // -3 and -1 dB.
      _store().set(base + 1, level(i == 1 ? 0.0 : -2.0 + jitter(1.0)));
      long low = 0, high = 0;
      // Channels 1 to 16 go into the low word and later ones into the high word. Channels 12 to 16
      // set bits 11 to 15, giving low = 0xF800; channels 19 and 20 set bits 2 and 3, giving high =
      // 0x000C. Channels beyond the model's inputs are dropped.
      for (int c = DCA_MEMBERS[i].first; c >= 1 && c <= DCA_MEMBERS[i].last && c <= _model.input_count; ++c) {
        if (c <= 16) low |= 1L << (c - 1);
        else high |= 1L << (c - 17);
      }
      _store().set(base + 4, low);
      _store().set(base + 5, high);
    }
    for (int i = 0; i < _model.mute_group_count; ++i) {
      int const base = _model.mute_group_base() + i * _model.mute_group_stride();
      _store().set(base + 0, 0);
      _store().set(base + 1, i == 0 ? 0x00FF : i == 1 ? 0xF800 : 0);  // drums; voices
    }
    if (!_model.is_32()) {
      for (int g = 0; g < 4; ++g) {
        int const base = PHANTOM_GROUP_BASE + g * PHANTOM_GROUP_STRIDE;
        _store().set(base, 0);
        _store().set(base + 1, g == 0 ? 0xF8C0 : 0);  // overheads, hi-hat and voices
        _store().set(base + 2, 0);
      }
      _store().set(SIGNAL_GENERATOR_POWER_PARAMETER, 0);
      _store().set(SIGNAL_GENERATOR_BASE, 2);  // pink noise
      _store().set(SIGNAL_GENERATOR_BASE + 1, 1000);
      _store().set(SIGNAL_GENERATOR_BASE + 2, level(-20.0, 0.0));
      for (int d = 0; d < _model.auxiliary_count + 2; ++d) _store().set(SIGNAL_GENERATOR_BASE + 3 + d, 0);
    }
    // Linked pairs: overheads (7-8) and keys (17-18) on inputs; the side fills (aux 7-8).
    _store().set(_model.input_link_parameter(), (1 << 3) | (_model.input_count >= 18 ? 1 << 8 : 0));
    _store().set(_model.output_link_parameter(), 1 << 3);
  }

  void routing() {
    int const tracks = _model.recorder_channel_count;
    int const base = _model.recorder_base();
    // The recorder block is a run of tables, each one word per track, so a table starts at a
    // multiple of the track count. Tracks without a matching input get 0: with 16 inputs, track 17
    // is unassigned.
    for (int t = 0; t < tracks; ++t) {
      _store().set(base + t, t + 1 <= _model.input_count ? t + 1 : 0);  // REC IN: channel t + 1
      _store().set(base + tracks + t, t + 1 <= _model.input_count ? t + 1 : 0);
      if (!_model.is_32()) {
        _store().set(base + 2 * tracks + t, 100);
        _store().set(base + 3 * tracks + t, 100);
      }
    }
    for (int i = 0; i < _model.input_source_count(); ++i) _store().set(_model.input_source_base() + i, 1);
    // Patch entries are 1-based, so this is the straight one-to-one patch.
    for (int i = 0; i < _model.input_patch_count(); ++i) _store().set(_model.input_patch_base() + i, i + 1);
    for (int h = 0; h < _model.output_patch_count(); ++h)
      _store().set(_model.output_patch_base() + h, h < _model.auxiliary_count ? h + 1 : 0);
  }

  void names_and_colours() {
    auto& names = _show.object_names;
    // Indexes the role table without the modulo used in input(), so the input count must not
    // exceed its 32 entries.
    for (int c = 1; c <= _model.input_count; ++c) names[static_cast<std::size_t>(c - 1)] = BAND[static_cast<std::size_t>(c - 1)].name;
    auto const groups = _model.object_indices();
    auto name_group = [&](std::vector<int> const& indices, auto const& labels) {
      for (std::size_t i = 0; i < indices.size() && i < labels.size(); ++i)
        names[static_cast<std::size_t>(indices[i])] = labels[i];
    };
    // The helper stops at the shorter of the two lists, so a model with fewer objects uses just
    // the first labels.
    name_group(groups.digital, std::array<std::string_view, 2>{"USB L", "USB R"});
    name_group(groups.fx, FX_NAMES);
    name_group(groups.aux, AUX_NAMES);
    name_group(groups.masters, std::array<std::string_view, 2>{"Main L", "Main R"});
    name_group(groups.dca, DCA_NAMES);
    for (int i = 0; i < _model.object_count(); ++i) {
      auto const parameter = _model.color_parameter_for_object(i);
      if (!parameter) continue;
      // Objects in none of the groups tested below, such as DCAs, keep 0. Aux colours cycle
      // through 4, 5 and 6 by object index, not by aux number.
      long colour = 0;
      if (i < _model.input_count) colour = BAND[static_cast<std::size_t>(i)].colour;
      else if (std::ranges::find(groups.aux, i) != groups.aux.end()) colour = 4 + (i % 3);
      else if (std::ranges::find(groups.fx, i) != groups.fx.end()) colour = 11;
      else if (std::ranges::find(groups.masters, i) != groups.masters.end()) colour = 12;
      else if (std::ranges::find(groups.digital, i) != groups.digital.end()) colour = 7;
      _store().set(*parameter, colour);
    }
    for (std::size_t s = 0; s < SCENE_NAMES.size(); ++s) _show.scene_names[s] = SCENE_NAMES[s];
  }

  MixerModel const& _model;
  std::mt19937 _random;
  Show _show;
};

}  // namespace

// The builder is a temporary that ends with this expression, so its reference to the model never
// outlives the call.
Show make_show(MixerModel const& model, std::uint32_t seed) { return ShowBuilder(model, seed).build(); }

}  // namespace qelvo::console::sim

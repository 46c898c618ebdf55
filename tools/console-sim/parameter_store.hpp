#pragma once
#include <array>
#include <memory>
#include <span>

#include "console/types.hpp"

namespace qelvo::console::sim {

// Every parameter word of the console, 0 to 65535, each an unsigned 16-bit value.
class ParameterStore {
 public:
  static constexpr std::size_t SIZE = 65536;
  using Words = std::array<ParameterValue, SIZE>;

  ParameterStore() : _words(std::make_unique<Words>()) { _words->fill(0); }
  ParameterStore(ParameterStore const& other) : _words(std::make_unique<Words>(*other._words)) {}
  ParameterStore& operator=(ParameterStore const& other) {
    *_words = *other._words;
    return *this;
  }
  ParameterStore(ParameterStore&&) noexcept = default;
  ParameterStore& operator=(ParameterStore&&) noexcept = default;

  ParameterValue get(ParameterNumber parameter) const { return (*_words)[parameter]; }
  void set(ParameterNumber parameter, ParameterValue value) { (*_words)[parameter] = value; }
  // Word arithmetic in the show and the meters uses ints; values are cut to 16 bits.
  void set(int parameter, long value) {
    (*_words)[static_cast<ParameterNumber>(parameter)] = static_cast<ParameterValue>(value);
  }
  ParameterValue operator[](int parameter) const { return (*_words)[static_cast<ParameterNumber>(parameter)]; }

  std::span<const ParameterValue> words() const { return *_words; }

 private:
  std::unique_ptr<Words> _words;  // 128 KiB: kept off the stack, copied whole for scene snapshots
};

}  // namespace qelvo::console::sim

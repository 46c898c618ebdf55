#pragma once
#include <array>
#include <optional>
#include <string>

#include "console/protocol/commands.hpp"
#include "parameter_store.hpp"

namespace qelvo::console::sim {

// The console's 12 scene slots: a name each and, once saved, a snapshot of every parameter.
class SceneBank {
 public:
  static constexpr int COUNT = SCENE_COUNT;

  explicit SceneBank(std::array<std::string, COUNT> names) : _names(std::move(names)) {}

  static bool valid(int index) { return index >= 1 && index <= COUNT; }
  std::string const& name(int index) const { return _names.at(static_cast<std::size_t>(index - 1)); }
  void rename(int index, std::string name) { _names.at(static_cast<std::size_t>(index - 1)) = std::move(name); }
  void save(int index, ParameterStore const& store) { _snapshots.at(static_cast<std::size_t>(index - 1)) = store; }
  // Nothing for a slot that was never saved: recalling it leaves the mix as it is.
  ParameterStore const* snapshot(int index) const {
    auto const& slot = _snapshots.at(static_cast<std::size_t>(index - 1));
    return slot ? &*slot : nullptr;
  }

 private:
  std::array<std::string, COUNT> _names;
  std::array<std::optional<ParameterStore>, COUNT> _snapshots;
};

}  // namespace qelvo::console::sim

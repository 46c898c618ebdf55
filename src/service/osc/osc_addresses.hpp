#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "service/osc/osc_packet.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// How an address's one argument becomes the command's value, and how the state document's value
// goes back out.
enum class OscValueKind {
  level,    // dB as a number; sent back as a float
  boolean,  // any number (nonzero is on) or T/F; sent back as 0 or 1
  number,   // a number passed as it is (pan -1 to 1); sent back as a float
  integer,  // a whole number (a scene); sent back as an int
  text,     // a string (a name); not sent back: names are not part of the state broadcasts
  trigger,  // no value: a press (a nonzero argument, or none); a zero (a button's release) does nothing
};

// What one OSC address does: the control-socket command it stands for (without its value) and
// where its value lives in the state document.
struct OscRoute {
  Json command;
  OscValueKind kind;
  std::string state_pointer;  // JSON pointer into the state document; empty when not readable
  bool live = false;          // a continuous control (faders, pan, send levels)
  // Where the value goes in the command: "value", or "index" for a scene number.
  char const* value_field = "value";
};

// The route of an address on this model; nothing for an address outside the address space
// (including object numbers the model does not have).
std::optional<OscRoute> resolve_osc_address(std::string_view address, console::MixerModel const& model);

// Every address of the model that has a state value, in a stable order.
std::vector<std::string> readable_osc_addresses(console::MixerModel const& model);

// The value of a readable route in a state document, as it is sent to OSC clients.
std::optional<OscArgument> osc_state_value(OscRoute const& route, Json const& document);

// The command for a message to `route` with these arguments, ready for the command path; a refusal
// text (Portuguese, for the `/error` reply) when the arguments do not fit. A trigger released (zero)
// gives a command of null: nothing to do.
struct OscCommand {
  std::optional<Json> command;
  std::optional<std::string> refusal;
};
OscCommand osc_command(OscRoute const& route, std::string_view address, std::vector<OscArgument> const& arguments);

}  // namespace qelvo::service

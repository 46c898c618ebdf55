#pragma once
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// Text of the refusal a musician connection gets for anything but `sync` and its own sends.
inline constexpr char const* MUSICIAN_REFUSED = "Comando não permitido para este músico";

// Whether a musician whose profile (public view: `auxiliary`, `sources`) is attached to the
// connection may send `message`: a `send` or `send_pre` from one of the profile's sources into
// the profile's aux bus, with the aux number taken the way the command path takes it.
bool permitted_send(Json const& profile, Json const& message);

}  // namespace qelvo::service

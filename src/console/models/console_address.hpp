#pragma once
#include <cstdint>

namespace qelvo::console {

// Every console of the family serves its control link on this port; it cannot be changed.
inline constexpr std::uint16_t CONSOLE_PORT = 8088;

// The address a console has out of the box, used until one is configured or discovered.
inline constexpr char const* DEFAULT_CONSOLE_HOST = "192.168.100.3";

}  // namespace qelvo::console

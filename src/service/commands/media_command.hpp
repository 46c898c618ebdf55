#pragma once
#include "service/commands/command_path.hpp"

namespace qelvo::service {

// The `media` branch: transport, source and file selection of the media unit.
void add_media_command(CommandTable& table);

}  // namespace qelvo::service

#pragma once
#include <string>
#include <string_view>

namespace qelvo::console::sim {

class SimConsole;

// The control interface for use from outside the process: one command per line, sent as a
// WebSocket text message to the simulator (or typed on stdin with --stdin-control).
inline constexpr std::string_view CONTROL_HELP =
    "Control commands (a text WebSocket message to the simulator, or a line on stdin with --stdin-control):\n"
    "  get <parameter>                  value of a parameter\n"
    "  push <parameter> <value> ...     change parameters on the console itself (0x25 to every client)\n"
    "  scene <1-12>                     recall a scene on the console itself (0x01 to every client)\n"
    "  name <0-63> <text>               rename an object on the console itself\n"
    "  identity [<name>]                report another model name (none: the model's label)\n"
    "  silent on|off                    stop answering / answer again\n"
    "  delay <milliseconds>             delay every outgoing frame\n"
    "  drop-reads <n>                   leave the next n read requests unanswered\n"
    "  ignore-write <parameter>         ignore the next write to a parameter\n"
    "  malformed                        send a frame with a wrong checksum to every client\n"
    "  close                            close every connection\n"
    "  refuse on|off                    refuse new connections / accept again\n"
    "  restart                          apply pending LAN settings and drop every connection\n"
    "  help                             this text\n"
    "Replies: \"ok\", a value, or \"error: <reason>\".\n";

// Runs one command against the simulator and returns the reply text.
std::string run_control_command(SimConsole& sim, std::string_view line);

}  // namespace qelvo::console::sim

// The events Kiv reports with the "event" command, as members of
// "data"."event", in the order in which the service looks for them (the
// first one found decides what the event is), and the other commands that
// the service answers.
#pragma once

#include <array>
#include <string_view>

namespace engb::kivsim {

inline constexpr char kEventCommand[] = "event";

inline constexpr std::array<std::string_view, 10> kEventKinds = {
    "threat_detected",    "shield_change",   "scan_started",
    "scan_finished2",     "update_started",  "update_finished",
    "restart_shutdown_request", "components_change_completed", "last_update_time",
    "vps_updated"};

// Every command name the service answers; it answers no other.
inline constexpr std::array<std::string_view, 4> kServiceCommands = {"event", "status", "farewell", "registered"};

bool IsEventKind(std::string_view name);
bool IsServiceCommand(std::string_view name);

}  // namespace engb::kivsim

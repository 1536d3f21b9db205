// Values the service keeps in the agent's registry key (the product key,
// HKLM, 32-bit view): the time of the engine's last update ("LUT") and the
// definitions release date and version of the last "vps_updated" event
// ("VRD", "VCV").
#pragma once

#include "bridge/avcontrol/core/update_info.h"

#include <cstdint>
#include <optional>
#include <string>

bool WriteLastUpdateTime(std::int64_t time);
// "VCV" is written only when "VRD" was.
bool WriteDefinitionsRelease(std::uint64_t releaseDate, const std::string& versionUtf8);
// The stored pair, when "VRD" is REG_BINARY of at most 8 bytes and "VCV"
// (at most 256 characters) can be read.
std::optional<engb::avcontrol::StoredDefinitions> ReadDefinitionsRelease();

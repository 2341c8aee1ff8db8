#pragma once

#include <nlohmann/json.hpp>

#include "platform/RasEntry.h"

namespace varonel {

// An entry as a JSON object with one member per field (addresses as dotted text); how file-backed phonebooks
// keep entries. Reading starts from the defaults, so missing members keep them.
nlohmann::json RasEntryToJson(const RasEntry& entry);
// false when json is not an object or a member has the wrong type.
bool RasEntryFromJson(const nlohmann::json& json, RasEntry& out);

}  // namespace varonel

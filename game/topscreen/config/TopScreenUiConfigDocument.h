#pragma once

// The single-screen HUD document as a JSON value, between the text codec and the record: decoding checks
// the frame (root, schema, allowed members) and then reads the option members in their fixed order, the
// first failure naming its member; encoding writes the version 2 document with all 36 options. Used only
// by the text codec of this folder, so the JSON header stays out of the record's readers.

#include <string>

#include <nlohmann/json.hpp>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

// Decodes a version 2 or version 1 document into `*out`, which is written only when every member
// passed; a failure answers false with its message and never throws.
bool DecodeTopScreenUiConfigDocument(const nlohmann::json& document, TopScreenUiConfig* out, std::string* error);

// The version 2 document of the record; enumerations outside their tables are written as "unknown".
nlohmann::json EncodeTopScreenUiConfigDocument(const TopScreenUiConfig& config);

}  // namespace WexorNativeGame

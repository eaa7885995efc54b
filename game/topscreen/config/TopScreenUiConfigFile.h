#pragma once

// The single-screen HUD file: one JSON object with "schema" "wexor_topscreen_ui_v2" (or the older
// "wexor_topscreen_ui_v1") and optional option members named after the fields of `TopScreenUiConfig`.
// Reading checks the document's frame: the file opens, holds strict JSON within the engine's document
// bounds, is an object with a known schema and only the members that schema allows. The option values are
// not decoded yet: a file that passes leaves the record it is read into as it was. Saving writes every
// field of the record under its own key (enumerations by name) and replaces the file atomically.
// Failures answer false with a message and never throw.

#include <filesystem>
#include <string>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

// "cannot open TopScreen UI config: <path>"; "cannot parse TopScreen UI config: <reader's message>";
// "TopScreen UI config output is null"; "TopScreen UI config root must be an object"; "TopScreen UI
// config schema is missing"; "TopScreen UI config schema must be wexor_topscreen_ui_v2"; "unknown
// TopScreen UI config field: <key>" for the first member in byte order that the schema does not allow.
bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error);

// Writes the version 2 document through a temporary "<path>.tmp.<pid>.<n>" beside the file, then renames it
// over the file; a failure leaves the old file and no temporary. "TopScreen UI config path is empty",
// "cannot open temporary TopScreen UI config: <temporary>", "cannot write temporary TopScreen UI config:
// <temporary>", "cannot replace TopScreen UI config: <system message>".
bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error);

}  // namespace WexorNativeGame

#pragma once

// The controls file: one JSON object whose "schema" is "wexor_native_controls_v1" and whose other
// top-level members (all optional) describe a `NativeControlConfig`. Reading checks the document's
// frame: the file opens, holds strict JSON within the engine's document bounds, is an object of the
// twelve known members and names this schema. The members' contents are not decoded yet: a file that
// passes leaves the configuration it is read into as it was. Failures answer false with a message and
// never throw.

#include <filesystem>
#include <string>

#include "game/input/NativeControlConfig.h"

namespace WexorNativeGame {

inline constexpr const char* kNativeControlConfigSchema = "wexor_native_controls_v1";

// "cannot open native control config: <path>"; "cannot parse native control config: <reader's
// message>"; "native control config root/output is invalid" for a null output or a root that is no
// object; "unknown native control config field: <name>" for the first unknown member in byte order;
// "native control config schema must be wexor_native_controls_v1".
bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error);

}  // namespace WexorNativeGame

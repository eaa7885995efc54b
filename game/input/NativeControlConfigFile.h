#pragma once

// The controls file: one JSON object whose "schema" is "wexor_native_controls_v1" and whose other
// top-level members (all optional) describe a `NativeControlConfig`. Decoding starts from the preset of the
// document's "profile" ("keyboard_mouse" without one) and lets every present member override the fields
// it names; unknown top-level members, wrong types and unknown names are refused, nested objects may carry
// members of their own that are ignored. The decoded record is validated before it is handed out.
//
// The text form is stable: two-space indentation, members in byte order at every level, every member
// and all 25 actions always written, decimals as the single-precision value widened to double in the
// shortest form that reads back ("0.3499999940395355" for 0.35f), non-ASCII bytes unescaped, a final line
// feed. Writing replaces the file atomically through a temporary "<path>.tmp.<pid>.<n>" beside the file a
// link at the path ends at; a failure leaves the old file and no temporary.
//
// Every operation answers false with one message on failure, leaves its output untouched then, and never
// throws.

#include <filesystem>
#include <string>
#include <string_view>

#include "game/input/NativeControlConfig.h"

namespace WexorNativeGame {

inline constexpr const char* kNativeControlConfigSchema = "wexor_native_controls_v1";

// Reads only a regular file of at most a few MiB (see vuri/utils/filesystemtools/RegularFile.h):
// "cannot open native control config: <path>" when nothing is there, the same followed by " is a
// folder", " is not a regular file", " is larger than <n> bytes" or " cannot be read: <system message>"
// for what is not read; then what `ParseNativeControlConfigText` answers for the file's bytes.
bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error);

// Serialises and replaces the file; a missing parent folder is created. "native control config path is
// empty", the serialiser's messages, "cannot create native control config directory: <system message>",
// "cannot open temporary native control config: <temporary>", "cannot write temporary native control
// config", "cannot replace native control config: <system message>".
bool SaveNativeControlConfig(const std::filesystem::path& path, const NativeControlConfig& config, std::string* error);

// The text form of a valid record. "native control config text output is null", the validation's
// messages, the decoder's message for a value that has no name (written as "unknown"), and "cannot
// serialise native control config: <library message>" for a string that is not UTF-8.
bool SerializeNativeControlConfigText(const NativeControlConfig& config, std::string* text, std::string* error);

// Strict JSON (no comments) within the engine's document bounds, then decoding. A syntax error, a bound
// exceeded or a wrong JSON type where the library's typed access reads ("aim", "free_camera", the
// calibration's strings) answer "cannot parse native control config: <library message>".
bool ParseNativeControlConfigText(std::string_view text, NativeControlConfig* out, std::string* error);

// Removes the temporaries "<file>.tmp.<pid>.<n>" beside the file the path (or the link at it) names whose
// process no longer runs: what a writer interrupted by a crash left. This process's own are kept.
void RemoveStaleNativeControlConfigTemporaries(const std::filesystem::path& path);

}  // namespace WexorNativeGame

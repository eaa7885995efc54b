#pragma once

// The single-screen HUD file: one JSON object with "schema" "wexor_topscreen_ui_v2" (or the older
// "wexor_topscreen_ui_v1", read but never written) and optional option members named after the fields
// of `TopScreenUiConfig`. An absent member keeps its default, never the value of an earlier record.
// Every function answers false with one message (the error text may be null), never throws, and leaves
// its output untouched when it fails, so callers keep their previous configuration.

#include <filesystem>
#include <string>
#include <string_view>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

// Strict JSON (no comments) within the engine's document bounds, then the decode: "cannot parse
// TopScreen UI config: <reader's message>", "TopScreen UI config output is null", "TopScreen UI config
// root must be an object", "TopScreen UI config schema is missing", "TopScreen UI config schema must be
// wexor_topscreen_ui_v2", "unknown TopScreen UI config field: <key>" for the first member in byte order
// that the schema does not allow, then the first failing option's own message.
bool ParseTopScreenUiConfigText(std::string_view text, TopScreenUiConfig* out, std::string* error);

// The version 2 document with all 36 options, two-space indentation, keys in byte order and a final
// newline. The document is decoded again first, so a record the reader would refuse (an option out of
// its range) is never written: that fails with the reader's message. "TopScreen UI config text output
// is null" for a null text.
bool SerializeTopScreenUiConfigText(const TopScreenUiConfig& config, std::string* text, std::string* error);

// Reads the whole file, a regular one of at most a few MiB only (see
// vuri/utils/filesystemtools/RegularFile.h), and parses it: "cannot open TopScreen UI config: <path>" when
// nothing is there, the same followed by " is a folder", " is not a regular file", " is larger than <n>
// bytes" or " cannot be read: <system message>" for what is not read; then the parser's messages.
bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error);

// Serialises the record and writes it through a temporary "<path>.tmp.<pid>.<n>" beside the file, synced,
// then renamed over the file; a failure leaves the old file and no temporary. "TopScreen UI config path
// is empty", the serialiser's message, "cannot open temporary TopScreen UI config: <temporary>", "cannot
// write temporary TopScreen UI config: <temporary>", "cannot replace TopScreen UI config: <system
// message>".
bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error);

}  // namespace WexorNativeGame

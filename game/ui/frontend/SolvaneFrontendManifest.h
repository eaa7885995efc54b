#pragma once

// What the Oxbrim front end reads from outside: its section "oxbrim_frontend" of the process manifest
// (the preparation kit writes it) and the player's saved block "Oxbrim" of the engine configuration.
// Both are decoded once into plain records; every number is range-checked before it is narrowed, and
// any refusal throws with the text the front end shows.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace SolvaneFrontend {

// The option keys of the block "Oxbrim", by option index.
inline constexpr std::array<const char*, 9> Keys = {
    "targeting",        "first_person_camera", "motion_control", "hud_size",      "camera_distance",
    "camera_inversion", "movement_speed",      "roll_speed",     "roll_recovery",
};
// The highest value of each option, by index; every range starts at 0 and is checked as unsigned.
inline constexpr std::array<std::uint32_t, 9> kOptionMaximum = {1, 1, 1, 3, 6, 3, 2, 2, 2};
inline constexpr std::int32_t kManualJumpMaximum = 2;
inline constexpr int kOxbrimBlockSchema = 1;

// Every option within its range.
bool ValidOptionValues(const std::array<std::int32_t, 9>& values);

// The manifest section as the settings use it.
struct FrontendManifest {
    std::uint32_t contextPointer = 0;  // a word that is non-zero once the game's context exists
    std::uint32_t saveContext = 0;     // the game's save context (option bytes at +0x0F, +0x2D, +0x13D8)
    std::map<std::string, std::uint32_t, std::less<>> functions;  // title function -> guest entry
};

// Reads the section from the manifest's text (parsed with the engine's bounds). Throws the JSON
// library's error for text that is not JSON or has no "oxbrim_frontend", and a std::runtime_error
// naming the member when "context_pointer" or "save_context" is not an unsigned 32-bit number or
// "functions" is not an object of unsigned 32-bit addresses.
FrontendManifest ParseFrontendManifest(std::string_view text);

// The member "presentation" of the section as the screen probe reads it: the schema and the two title
// functions, each as an unsigned 32-bit number (nothing when it is some other value).
struct PresentationManifest {
    std::optional<std::uint32_t> schema;
    std::optional<std::uint32_t> getMode;     // "ScreenPresentation_GetMode"
    std::optional<std::uint32_t> trySetMode;  // "ScreenPresentation_TrySetMode"
};

// Throws the JSON library's error for text that is not JSON or lacks the section, the member, "schema",
// "functions" or either function, and "Unsupported OxBrim presentation modes" unless "modes" is exactly
// ["single", "dual"].
PresentationManifest ParsePresentationManifest(std::string_view text);

// The player's saved choices.
struct SavedOxbrimSettings {
    std::array<std::int32_t, 9> values{};
    std::int32_t manualJump = 0;
};

// Reads a saved block: "schema" must equal 1 ("Unsupported Oxbrim settings version"), each of the nine
// keys must be there as a number (the JSON library's error otherwise) within its range ("Invalid Oxbrim
// settings"); "manual_jump" is optional and counts as 0 when absent or out of range.
SavedOxbrimSettings ReadOxbrimBlock(const nlohmann::json& block);
// The block every save writes: "schema" 1, the nine keys and "manual_jump".
nlohmann::json OxbrimBlock(const std::array<std::int32_t, 9>& values, std::int32_t manualJump);

}  // namespace SolvaneFrontend

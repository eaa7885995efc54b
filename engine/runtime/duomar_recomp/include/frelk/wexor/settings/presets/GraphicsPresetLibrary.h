#pragma once
// The user's named graphics presets and their "GraphicsPresets" block in the engine configuration. A
// user preset keeps the look of the game only: the host-owned options (window, output, presentation,
// texture packs, grass rule lists, saved grass block, reflection materials) stay at their defaults in
// it and are never stored, because loading a preset takes them from the current settings. Names are
// compared after trimming outer spaces and tabs, folding only A-Z to a-z, byte by byte. Presets that a
// newer version wrote, or that cannot be read, are kept as read and written back, never offered. A
// block that cannot be read at all, or that a newer version wrote, leaves the library read-only, so
// that saving never writes over what the user had. A plain value without a lock: its owner serialises
// access.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

enum class GraphicsPresetNameError : std::uint8_t {
    None = 0,
    Empty = 1,
    TooLong = 2,
    InvalidCharacter = 3,
    Reserved = 4
};

// Names are limited in bytes, not in characters.
inline constexpr std::size_t kMaximumGraphicsPresetNameBytes = 40;

// JSON pointers of the host-owned members of a "Graphics" block.
inline constexpr std::array<std::string_view, 8> kHostOwnedPaths{
    "/Window",        "/Output",      "/Presentation",     "/TexturePacks",
    "/Grass/Sources", "/Grass/Masks", "/GrassSavedPreset", "/Effects/Reflections/Materials",
};

struct UserGraphicsPreset {
    std::string name;           // as the user typed it, without outer blanks
    GraphicsSettings settings;  // `Preset` Custom, host-owned options at their defaults
};

struct GraphicsPresetLibrary {
    struct PreservedPreset {
        std::string name;          // normalised
        std::string graphicsJson;  // the preset's "Graphics" value as read, as compact JSON text
    };

    std::vector<UserGraphicsPreset> presets;  // in the order first saved or read: the menu's order
    std::vector<PreservedPreset> preserved;   // written back after the user presets
    std::string readOnlyReason;               // empty unless the library must not be changed or stored

    // Without leading and trailing spaces and tabs; nothing else changes.
    static std::string NormalizeName(std::string_view name);
    // Checks the normalised name: not empty, at most 40 bytes, no "##", no control byte (below 0x20 or
    // 0x7F; bytes from 0x80 are allowed), and none of the built-in preset names in any case.
    static GraphicsPresetNameError ValidateName(std::string_view name);
    // The message shown for an error; "Invalid preset name." for a value outside the enumeration.
    static const char* DescribeNameError(GraphicsPresetNameError error);

    // Reads a stored block. Never throws on content and never fails: every problem is a message (appended
    // to `messages` when given) and the rest is read. A null block, or "Presets" null, is an empty library.
    static GraphicsPresetLibrary Deserialize(const nlohmann::json& block, std::vector<std::string>* messages);

    // The first user preset of an equal name, or null; preserved presets are not searched.
    const UserGraphicsPreset* Find(std::string_view name) const;
    // Replaces the preset of an equal name in place (taking the new spelling) or appends one, and drops
    // any preserved preset of that name. Does not check the name: callers validate it first.
    void Save(std::string_view name, const GraphicsSettings& settings);
    // Removes the first preset of an equal name, keeping the others' order; false when there is none.
    bool Remove(std::string_view name);
    // The first preset whose options equal the settings' in their written form, host-owned options
    // aside; null when the settings are not Custom.
    const UserGraphicsPreset* Match(const GraphicsSettings& settings) const;
    // The "GraphicsPresets" block: the user presets without their host-owned members, then the
    // preserved ones as read, and "SchemaVersion" 1.
    nlohmann::json Serialize() const;
};

}  // namespace Frelk::Wexor

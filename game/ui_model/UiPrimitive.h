#pragma once

// The vocabulary in which the native UI and the single-screen HUD describe what they draw: one primitive
// per solid or textured rectangle (or free quad) on a canvas 240 units high with y growing downwards, the
// identity of a UI texture and the pixels it resolves to, and the ten UI subsystems of the game.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wexor::ui {

// The game's UI subsystems; every value above 9 is invalid.
enum class UiSubsystem : std::uint8_t {
    GameplayHud = 0,
    PauseShell = 1,
    Items = 2,
    Equipment = 3,
    QuestStatus = 4,
    Map = 5,
    SystemMenu = 6,
    FileSelect = 7,
    NameEntry = 8,
    TouchControls = 9,
};
inline constexpr std::size_t kUiSubsystemCount = 10;

// "gameplay_hud" .. "touch_controls"; "invalid" above 9.
std::string_view UiSubsystemName(UiSubsystem subsystem);

// An open code shared by every builder of primitives.
using UiPrimitiveRole = std::uint8_t;

struct UiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct UiColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct UiQuadVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

// Names one texture; an empty key means no texture. The addresses tell apart textures the game moves in
// guest memory: 0 when the pixels are not read from a guest object.
struct UiTextureIdentity {
    std::uint32_t object_address = 0;
    std::uint32_t data_address = 0;
    std::string key;
};

// Keys of the game's own textures and of the native pause-shared textures begin with "wexor/"; the native
// replacement art lives under "orbin/".
bool IsWexorHudTextureIdentity(const UiTextureIdentity& identity);

// A resolved texture, usable only when width and height are non-zero and rgba holds width × height × 4
// bytes (RGBA8, rows from the top). replacement_pending: a replacement is still loading, so the texture
// must be resolved again on later frames.
struct UiTexturePixels {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool replacement_pending = false;
};

// One drawing instruction. It is drawn only when visible, with a colour alpha above 0, and either with an
// explicit quad or a destination of positive width and height; primitives are drawn by ascending layer,
// equal layers in list order.
struct UiPrimitive {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiPrimitiveRole role = 0;
    std::uint32_t owner_address = 0;       // the guest function or object whose drawing this reproduces
    std::uint32_t descriptor_address = 0;  // the source quad's descriptor in guest memory
    std::uint32_t source_quad = 0;         // the element's index within its builder
    UiTextureIdentity texture;
    UiRect destination;
    UiRect uv;  // normalised (u, v, width, height)
    UiColor color;
    std::uint32_t layer = 0;
    bool visible = true;
    bool uv_rotated = false;  // the texture turned 90 degrees clockwise
    std::array<UiQuadVertex, 4> quad{};
    bool use_quad = false;    // draw quad as the triangles (0, 1, 2) and (2, 1, 3)
    bool alpha_mask = false;  // only the texture's alpha shapes the colour
    float intensity = 1.0f;
};

}  // namespace wexor::ui

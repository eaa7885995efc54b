/*
 * Gives HUD elements their shared steps: test the texture identity, turn a texel rectangle into
 * uvs, and append a filled record to the caller's list.
 */
#include "game/topscreen/hud/TopScreenHudPrimitive.h"

#include <utility>

namespace WexorNativeGame {

bool IsTopScreenHudTextureEmpty(const wexor::ui::UiTextureIdentity& texture) {
    return texture.key.empty();
}

wexor::ui::UiRect TopScreenHudAtlasUv(float x, float y, float w, float h, float width, float height) {
    // Width and height must not be zero. Texels (0, 64, 128, 32) on a 512 × 256 texture give (0,
    // 0.25, 0.25, 0.125).
    return {x / width, y / height, w / width, h / height};
}

void AppendTopScreenHudPrimitive(std::vector<wexor::ui::UiPrimitive>& primitives,
                                 const wexor::ui::UiTextureIdentity& texture, const TopScreenHudPrimitiveFill& fill) {
    wexor::ui::UiPrimitive primitive;
    // An element of another subsystem overwrites this on the appended primitive, as the items hint
    // does.
    primitive.subsystem = wexor::ui::UiSubsystem::GameplayHud;
    primitive.role = fill.role;
    primitive.owner_address = fill.owner_address;
    primitive.descriptor_address = fill.descriptor_address;
    primitive.source_quad = fill.source_quad;
    primitive.texture = texture;
    primitive.destination = fill.destination;
    primitive.uv = fill.uv;
    primitive.color = fill.color;
    primitive.layer = fill.layer;
    primitive.visible = fill.visible;
    primitives.push_back(std::move(primitive));
}

}  // namespace WexorNativeGame

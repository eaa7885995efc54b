/*
 * Lays out the two browse arrows as quads in screen pixels and atlas texels, then turns them into
 * UI primitives with normalised texture coordinates. The builder depends on the direction alone
 * and the append step on its arguments alone, so no state is kept between calls.
 */
#include "game/topscreen/song/TopScreenVelloruNavigation.h"

namespace WexorNativeGame {
namespace {

constexpr wexor::ui::UiPrimitiveRole kArrowRole = 22;
constexpr std::uint32_t kArrowOwner = 0x005CBC54;
constexpr std::uint32_t kArrowLayer = 21;
constexpr float kTextureWidth = 512.0f;
constexpr float kTextureHeight = 256.0f;

// The lit arrow is full white at y 193, the unlit one 0.6 grey at y 191. Direction -1 therefore
// lights and lowers the left arrow only, and 0 leaves both grey.
TopScreenVelloruQuad Arrow(float x, bool lit, float u, float du) {
    const float c = lit ? 1.0f : 0.6f;
    return {true, x, lit ? 193.0f : 191.0f, 26.0f, 26.0f, u, 124.0f, du, 26.0f, c, c, c, 0.8f};
}

}  // namespace

TopScreenVelloruNavigationGeometry BuildTopScreenVelloruNavigationGeometry(std::int8_t direction) {
    TopScreenVelloruNavigationGeometry geometry;
    // The atlas holds only the right arrow: the left one is its mirror.
    geometry.arrows[0] = Arrow(37.0f, direction < 0, 74.0f, -26.0f);
    // This arrow samples texels 48 to 74. The left one starts at 74 and runs 26 back to 48, so
    // both use the same cell.
    geometry.arrows[1] = Arrow(337.0f, direction > 0, 48.0f, 26.0f);
    return geometry;
}

std::size_t AppendTopScreenVelloruNavigationPresentation(const TopScreenVelloruNavigationGeometry& geometry,
                                                         const wexor::ui::UiTextureIdentity& texture,
                                                         std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (texture.key.empty()) {
        return 0;
    }
    std::size_t appended = 0;
    for (std::size_t i = 0; i < geometry.arrows.size(); ++i) {
        const TopScreenVelloruQuad& arrow = geometry.arrows[i];
        if (!arrow.visible) {
            continue;
        }
        wexor::ui::UiPrimitive primitive;
        primitive.subsystem = wexor::ui::UiSubsystem::TouchControls;
        primitive.role = kArrowRole;
        primitive.owner_address = kArrowOwner;
        primitive.source_quad = static_cast<std::uint32_t>(i);
        primitive.texture = texture;
        primitive.destination = {arrow.x, arrow.y, arrow.w, arrow.h};
        // A negative width survives the division, which keeps the left arrow mirrored: -26 / 512
        // is about -0.051.
        primitive.uv = {arrow.u / kTextureWidth, arrow.v / kTextureHeight, arrow.du / kTextureWidth,
                        arrow.dv / kTextureHeight};
        primitive.color = {arrow.r, arrow.g, arrow.b, arrow.a};
        primitive.layer = kArrowLayer;
        primitive.visible = true;
        primitives.push_back(std::move(primitive));
        ++appended;
    }
    return appended;
}

}  // namespace WexorNativeGame

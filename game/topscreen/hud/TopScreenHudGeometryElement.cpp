/*
 * Turns a list of placed atlas pieces into primitives: each element supplies its rectangle, atlas
 * area and colour, and the family supplies the role, owner, layer and quad numbering they share.
 */
#include "game/topscreen/hud/TopScreenHudGeometryElement.h"

#include "game/topscreen/hud/TopScreenHudPrimitive.h"

namespace WexorNativeGame {

std::size_t AppendTopScreenHudGeometryElements(std::span<const TopScreenHudGeometryElement> elements,
                                               const TopScreenHudElementFamily& family,
                                               const wexor::ui::UiTextureIdentity& texture,
                                               std::vector<wexor::ui::UiPrimitive>& primitives) {
    if (IsTopScreenHudTextureEmpty(texture)) {
        return 0;
    }
    std::size_t appended = 0;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        const TopScreenHudGeometryElement& e = elements[k];
        // Alpha is compared with exactly 0, so 0.01 is still drawn. Families that do not require
        // alpha append and count fully transparent elements as well.
        if (!e.visible || (family.require_alpha && e.a == 0.0f)) {
            continue;
        }
        TopScreenHudPrimitiveFill fill;
        fill.role = family.role;
        fill.owner_address = family.owner_address;
        // Numbered by position in the list, not by the count appended: with first quad 10 and
        // element 1 hidden, elements 0 and 2 get quads 10 and 12.
        fill.source_quad = family.first_quad + static_cast<std::uint32_t>(k);
        fill.destination = {e.x, e.y, e.w, e.h};
        fill.uv = TopScreenHudAtlasUv(e.atlas_x, e.atlas_y, e.atlas_w, e.atlas_h);
        fill.color = {e.r, e.g, e.b, e.a};
        fill.layer = family.layer;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
        ++appended;
    }
    return appended;
}

}  // namespace WexorNativeGame

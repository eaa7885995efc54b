/*
 * Finds the bounds of one hero and one horse among the actors, for shadows to focus on. The actor
 * list decides which two identities count, then one walk over the draw stream merges the caster
 * boxes of their draws. Slot 0 of the result is the hero and slot 1 the horse, and a slot stays at
 * its default when its actor or a matching draw is absent.
 */
#include "frelk/wexor/grass/pass/GrassShadowFocus.h"

#include <algorithm>
#include <optional>

#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint8_t kFocusHeroKind = 0;
constexpr std::uint8_t kFocusHorseKind = 2;

float FocusSquaredDistance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float x = a[0] - b[0];
    const float y = a[1] - b[1];
    const float z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The first box is copied whole, because the default extents of an invalid box must not take part
// in the min and max.
void MergeFocusBox(RendererDuomar::ShadowBounds& into, const RendererDuomar::ShadowBounds& box) {
    if (!into.valid) {
        into = box;
        into.valid = true;
        return;
    }
    for (int axis = 0; axis < 3; ++axis) {
        into.min[axis] = std::min(into.min[axis], box.min[axis]);
        into.max[axis] = std::max(into.max[axis], box.max[axis]);
    }
}

}  // namespace

std::array<RendererDuomar::ShadowBounds, 2> ResolveShadowFocus(std::span<const GrassInteractor> actors,
                                                               const RendererDuomar::PicaResolvedDrawStreamView& stream,
                                                               std::uint64_t room, std::uint32_t colorTarget) {
    const GrassInteractor* hero = nullptr;
    for (const GrassInteractor& actor : actors) {
        // The lowest identity wins, so the choice does not depend on the order of the list.
        if (actor.kind == kFocusHeroKind && (hero == nullptr || actor.identity < hero->identity)) {
            hero = &actor;
        }
    }
    const GrassInteractor* horse = nullptr;
    float horseDistance = 0.0f;
    for (const GrassInteractor& actor : actors) {
        if (actor.kind != kFocusHorseKind) {
            continue;
        }
        // Without a hero each distance is 0, so the tie rule below picks the horse with the lowest
        // identity.
        const float distance = hero != nullptr ? FocusSquaredDistance(actor.position, hero->position) : 0.0f;
        if (horse == nullptr || distance < horseDistance ||
            (distance == horseDistance && actor.identity < horse->identity)) {
            horse = &actor;
            horseDistance = distance;
        }
    }
    // Identities are compared only for actors that exist: a draw of identity 0 is no actor's when one
    // is missing.
    const std::optional<std::uint64_t> heroIdentity =
        hero != nullptr ? std::optional<std::uint64_t>(hero->identity) : std::nullopt;
    const std::optional<std::uint64_t> horseIdentity =
        horse != nullptr ? std::optional<std::uint64_t>(horse->identity) : std::nullopt;

    std::array<RendererDuomar::ShadowBounds, 2> focus{};
    if (stream.draws == nullptr || (!heroIdentity && !horseIdentity)) {
        return focus;
    }
    for (std::size_t i = 0; i < stream.drawCount; ++i) {
        const RendererDuomar::PicaResolvedDrawRecord& draw = stream.draws[i];
        // Only native actor geometry drawn into the given room and color target counts, since the
        // same actor may also be drawn into other targets.
        if (!draw.nativeActorGeometry || !draw.shadowCaster.bounds.valid ||
            draw.resolvedRenderTargetState.namespaceId != room ||
            draw.resolvedRenderTargetState.colorPhysicalAddress != colorTarget) {
            continue;
        }
        // An empty optional never equals a value, so a missing actor matches no draw.
        if (heroIdentity == draw.nativeActorIdentity) {
            MergeFocusBox(focus[0], draw.shadowCaster.bounds);
        }
        if (horseIdentity == draw.nativeActorIdentity) {
            MergeFocusBox(focus[1], draw.shadowCaster.bounds);
        }
    }
    return focus;
}

}  // namespace Frelk::Wexor

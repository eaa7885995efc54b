/*
 * Reads quads from the guest's item renderer, picks a region by each quad's centre and turns the
 * result into HUD primitives. A fixed owner word leads to the renderer and that to its vertex
 * streams; a missing link ends the call before anything is appended. The vertex alphas met on the
 * way go back through `opacity`, a record that ResolveTopScreenDpadGroupAlpha turns into one
 * alpha.
 */
#include "game/topscreen/hud/TopScreenNativeItemIconCopies.h"

#include <algorithm>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kItemRendererOwner = 0x0050AF48;
constexpr std::uint32_t kOwnerRenderer = 0x10C;
constexpr std::uint32_t kCopiedQuads = 5;
constexpr std::size_t kRegion4 = 4;

// The region holding `centre`, or the table's size for none.
std::size_t FindRegion(TopScreenHudPoint centre) {
    // Neighbouring regions share edges, so the first match decides: a centre at (300, 60) fits
    // regions 0 and 1 and gets 0. A NaN coordinate fails the comparisons and ends in no region.
    for (std::size_t r = 0; r < kNativeItemIconRegions.size(); ++r) {
        const TopScreenNativeItemIconRegion& region = kNativeItemIconRegions[r];
        if (centre[0] >= region.min_x && centre[0] <= region.max_x && centre[1] >= region.min_y &&
            centre[1] <= region.max_y) {
            return r;
        }
    }
    return kNativeItemIconRegions.size();
}

TopScreenQuadMapping RegionMapping(std::size_t r, TopScreenHudPoint centre, const TopScreenTouchRowOffsets& rows) {
    if (r >= kNativeItemIconRegions.size()) {
        // Off screen: the centre lands on (500, 300).
        return {centre, {500.0f, 300.0f}, 1.0f};
    }
    const TopScreenNativeItemIconRegion& region = kNativeItemIconRegions[r];
    TopScreenHudPoint target = region.target;
    // A target_row of -1 must skip this, as the cast would turn it into a huge index. With rows[0]
    // = 5, region 0's target becomes (366, 33).
    if (region.target_row >= 0) {
        target[1] += rows[static_cast<std::size_t>(region.target_row)];
    }
    return {region.source, target, region.scale};
}

}  // namespace

bool AppendTopScreenNativeItemIconCopies(NativeA32Memory& memory, const TopScreenTouchRowOffsets& rowOffsets,
                                         float hudAlpha, const wexor::ui::UiTextureIdentity& texture,
                                         std::vector<wexor::ui::UiPrimitive>& primitives, std::string* error,
                                         bool withRegion4, TopScreenNativeItemOpacity* opacity) {
    if (IsTopScreenHudTextureEmpty(texture)) {
        return Fail(error, "native TopScreen item-icon texture is unavailable");
    }
    std::uint32_t owner = 0;
    std::uint32_t renderer = 0;
    if (!memory.Read32(kItemRendererOwner, &owner) || owner == 0 || !memory.Read32(owner + kOwnerRenderer, &renderer) ||
        renderer == 0) {
        return Fail(error, "native TopScreen PlayState item renderer is unavailable");
    }
    TopScreenRendererStreams streams;
    if (!ReadTopScreenRendererStreams(memory, renderer, &streams) || streams.positions == 0 || streams.uvs == 0 ||
        streams.colours == 0 || streams.translations == 0) {
        return Fail(error, "native TopScreen item geometry stream is unavailable");
    }
    TopScreenNativeItemOpacity seen;
    // NaN from the guest reads as transparent.
    const float alphaScale = hudAlpha > 0.0f ? std::min(hudAlpha, 1.0f) : 0.0f;
    bool ok = true;
    for (std::uint32_t i = 0; i < kCopiedQuads; ++i) {
        TopScreenRendererQuad quad;
        if (!ReadTopScreenRendererQuad(memory, streams, i, &quad)) {
            ok = Fail(error, "cannot read a native TopScreen item source quad");
            break;
        }
        // Vertices are (x, y, z) triples, so 0 and 9 are the x of the first and last vertex, 1 and
        // 10 their y. With x at 270 and 310 and no translation, the centre is at 290.
        const TopScreenHudPoint centre{quad.translation[0] + (quad.vertices[0] + quad.vertices[9]) * 0.5f,
                                       quad.translation[1] + (quad.vertices[1] + quad.vertices[10]) * 0.5f};
        const std::size_t region = FindRegion(centre);
        const float vertexAlpha = quad.color[3];
        // Recorded before the region 4 skip and without hudAlpha, so the caller learns the alpha
        // even of an icon that is not drawn. When two quads share a region, the later one wins.
        if (region == 0) seen.region0 = vertexAlpha;
        if (region == 3) seen.region3 = vertexAlpha;
        if (region == kRegion4) seen.region4 = vertexAlpha;
        if (region == kRegion4 && !withRegion4) {
            continue;
        }
        TopScreenHudPrimitiveFill fill;
        fill.role = 7;
        fill.owner_address = kTopScreenHudButtonsOwner;
        fill.descriptor_address = renderer;
        fill.source_quad = i;
        fill.destination = TopScreenRendererQuadDestination(quad, RegionMapping(region, centre, rowOffsets));
        fill.uv = TopScreenRendererQuadUv(quad);
        fill.color = {quad.color[0], quad.color[1], quad.color[2], alphaScale * vertexAlpha};
        fill.layer = 13;
        fill.visible = fill.color.a != 0.0f;
        AppendTopScreenHudPrimitive(primitives, texture, fill);
    }
    // Also written after a failed quad read, with what was seen up to then; the early returns
    // above leave the caller's record alone.
    if (opacity != nullptr) {
        *opacity = seen;
    }
    return ok;
}

float ResolveTopScreenDpadGroupAlpha(const TopScreenNativeItemOpacity& opacity, bool nestedOwner) {
    // A region that held no quad keeps its default of 1, so the fallback below is reached only
    // when neither stored alpha is above 0. For example, 0 and 0.4 give 0.4.
    const float a = opacity.region0 > 0.0f ? opacity.region0 : opacity.region3;
    if (a > 0.0f) {
        return std::min(a, 1.0f);
    }
    return nestedOwner ? 0.3f : 1.0f;
}

}  // namespace WexorNativeGame

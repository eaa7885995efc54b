/*
 * Walks from the guest's Quest model owner to its main renderer and first child, and tests each
 * quad's on-screen centre against a square around one HUD spot. A match is first recorded in the
 * caller's list and then moved away in the guest's vertex stream, so the list holds the positions
 * from before the move. The append step works from that list alone and touches no guest memory.
 * Capturing again before the game rewrites the stream finds the moved quads out of reach and
 * leaves them out of the refilled list.
 */
#include "game/topscreen/hud/TopScreenQuestBButtonCopies.h"

#include <bit>
#include <cmath>
#include <utility>

#include "game/topscreen/config/TopScreenUiConfig.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"
#include "game/topscreen/hud/TopScreenHudGuestFloat.h"
#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/topscreen/hud/TopScreenHudRendererQuad.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kModelOwner = 0x004FC688;
constexpr std::uint32_t kQuestDrawOwner = 0x0042B9F4;
constexpr const char* kRenderersFailed = "cannot read TopScreen Quest B renderers";
constexpr const char* kCopyFailed = "cannot copy the TopScreen Quest B quads";

// Square test area: `reach` is half the side, measured from the centre along each axis.
struct CopyArea {
    float x = 0.0f;
    float y = 0.0f;
    float reach = 0.0f;
};

// Copies and parks the quads of one renderer near the area; a renderer of another shape copies nothing.
bool CopyRenderer(NativeA32Memory& memory, std::uint32_t renderer, std::uint32_t source, float atlasWidth,
                  float atlasHeight, const CopyArea& area, std::vector<TopScreenQuestCopiedQuad>& copies,
                  std::string* error) {
    std::uint32_t count = 0;
    float width = 0.0f;
    float height = 0.0f;
    TopScreenRendererStreams streams;
    if (renderer == 0 || !memory.Read32(renderer, &count) || !ReadTopScreenHudFloat(memory, renderer + 4, &width) ||
        !ReadTopScreenHudFloat(memory, renderer + 8, &height) ||
        !ReadTopScreenRendererStreams(memory, renderer, &streams)) {
        return Fail(error, kRenderersFailed);
    }
    // The quad count, atlas size and four streams together identify the expected renderer. A
    // mismatch is success with nothing copied, while a null renderer or a failed read above is an
    // error.
    if (count < 1 || count > 8 || width != atlasWidth || height != atlasHeight || streams.positions == 0 ||
        streams.uvs == 0 || streams.colours == 0 || streams.translations == 0) {
        return true;
    }
    const std::uint32_t positions = streams.positions;
    for (std::uint32_t i = 0; i < count; ++i) {
        TopScreenRendererQuad quad;
        if (!ReadTopScreenRendererQuad(memory, streams, i, &quad)) {
            return Fail(error, kCopyFailed);
        }
        const std::array<float, 12>& vertices = quad.vertices;
        TopScreenQuestCopiedQuad copy;
        copy.source = source;
        for (std::uint32_t k = 0; k < 8; ++k) {
            copy.uvs[k / 2][k % 2] = quad.uvs[k];
        }
        copy.color = quad.color;
        float cx = 0.0f, cy = 0.0f;
        // Vertices are stored relative to the quad's translation, so it is added before averaging.
        // The centre is therefore in screen space, like the area.
        for (std::uint32_t v = 0; v < 4; ++v) {
            copy.positions[v] = {vertices[v * 3] + quad.translation[0], vertices[v * 3 + 1] + quad.translation[1]};
            cx += copy.positions[v][0] * 0.25f;
            cy += copy.positions[v][1] * 0.25f;
        }
        // Written as a negated `<=` so that a NaN centre is skipped too.
        if (!(std::fabs(cx - area.x) <= area.reach && std::fabs(cy - area.y) <= area.reach)) {
            continue;
        }
        copies.push_back(copy);
        // Parked in the game's own stream: the translation stays, the vertices move.
        if (!memory.IsWritable(positions + i * 48, 48)) {
            return Fail(error, kCopyFailed);
        }
        for (std::uint32_t v = 0; v < 4; ++v) {
            // Subtracting the screen centre, translation included, cancels the translation the
            // game adds later. With a vertex mean of 148 and a translation of 100, cx is 248; the
            // mean becomes 148 + 500 - 248 = 400, which shows at 500.
            const float x = vertices[v * 3] + 500.0f - cx;
            const float y = vertices[v * 3 + 1] + 300.0f - cy;
            if (!memory.Write32(positions + i * 48 + v * 12, std::bit_cast<std::uint32_t>(x)) ||
                !memory.Write32(positions + i * 48 + v * 12 + 4, std::bit_cast<std::uint32_t>(y))) {
                return Fail(error, kCopyFailed);
            }
        }
    }
    return true;
}

}  // namespace

bool CaptureTopScreenQuestBButtonCopies(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                        std::vector<TopScreenQuestCopiedQuad>* copies, std::string* error) {
    if (copies == nullptr) {
        return Fail(error, "missing Quest B copy output");
    }
    copies->clear();
    std::uint32_t owner = 0;
    if (!memory.Read32(kModelOwner, &owner)) {
        return Fail(error, "cannot read TopScreen Quest model owner");
    }
    // No owner means there is nothing to copy, and the list stays empty.
    if (owner == 0) {
        return true;
    }
    std::uint32_t mainRenderer = 0;
    std::uint32_t childCount = 0;
    std::uint32_t child = 0;
    std::uint32_t childRenderer = 0;
    // The child's renderer is read only through a non-null child pointer; otherwise it stays 0.
    if (!memory.Read32(owner + 0x10C, &mainRenderer) || !memory.Read32(owner + 0x224, &childCount) ||
        !memory.Read32(owner + 0x0C, &child) || (child != 0 && !memory.Read32(child + 8, &childRenderer))) {
        return Fail(error, kRenderersFailed);
    }
    // The same reference point for either HUD layout.
    const float s = config.hud_scale;
    // At scale 1 with no margins the area is centred on (248, 24) and reaches 24 each way. The
    // scale pulls it towards the top right corner and the margins push it inwards.
    const CopyArea area{400.0f - 152.0f * s - static_cast<float>(config.hud_margin_x),
                        24.0f * s + static_cast<float>(config.hud_margin_y), 24.0f * s};
    if (!CopyRenderer(memory, mainRenderer, 0, 512.0f, 512.0f, area, *copies, error)) {
        return false;
    }
    // With a child count of 0 the second renderer is ignored. With a non-zero count, a null first
    // child reaches CopyRenderer as renderer 0 and fails.
    return childCount == 0 || CopyRenderer(memory, childRenderer, 1, 256.0f, 128.0f, area, *copies, error);
}

std::size_t AppendTopScreenQuestBButtonCopiesPresentation(const std::vector<TopScreenQuestCopiedQuad>& copies,
                                                          const wexor::ui::UiTextureIdentity& mainTexture,
                                                          const wexor::ui::UiTextureIdentity& childTexture,
                                                          std::vector<wexor::ui::UiPrimitive>& primitives) {
    std::size_t appended = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const TopScreenQuestCopiedQuad& q = copies[i];
        const wexor::ui::UiTextureIdentity& texture = q.source == 0 ? mainTexture : childTexture;
        if (IsTopScreenHudTextureEmpty(texture)) {
            continue;
        }
        wexor::ui::UiPrimitive p;
        p.subsystem = wexor::ui::UiSubsystem::GameplayHud;
        p.role = q.source == 0 ? 7 : 9;
        p.owner_address = kQuestDrawOwner;
        // Index in `copies`, not in the guest renderer; copies skipped for an empty texture leave
        // gaps in the numbering.
        p.source_quad = static_cast<std::uint32_t>(i);
        p.texture = texture;
        // Treats the quad as an upright rectangle: vertex 1 gives the far x and vertex 2 the far
        // y, both measured from vertex 0.
        p.destination = {q.positions[0][0], q.positions[0][1], q.positions[1][0] - q.positions[0][0],
                         q.positions[2][1] - q.positions[0][1]};
        // V is flipped. Guest values of 1.0 at vertex 0 and 0.75 at vertex 2 give a start of 0 and
        // a height of 0.25.
        p.uv = {q.uvs[0][0], 1.0f - q.uvs[0][1], q.uvs[1][0] - q.uvs[0][0], q.uvs[0][1] - q.uvs[2][1]};
        p.color = {q.color[0], q.color[1], q.color[2], q.color[3]};
        p.layer = 12;
        // A fully transparent quad is still appended and counted, only marked invisible.
        p.visible = q.color[3] != 0.0f;
        primitives.push_back(std::move(p));
        ++appended;
    }
    return appended;
}

}  // namespace WexorNativeGame

/*
 * Packs the directional shadow history into the uniform block a receiver reads, either into the
 * struct or as a run of bytes. Both forms take their values from the same two helpers, PackHead
 * and PackLayoutHead, and must agree in member order. The displayed layout fills slot 0. An older
 * one fills slot 1 while the two are blended, and otherwise that slot is zero.
 */
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::RendererDuomar {
namespace {

float Clamped(float value, float low, float high) {
    // The finite test comes first because std::clamp hands a NaN straight through. Positive
    // infinity also gives the low bound, not the high one.
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
}

// The members before the layouts, and a layout's members before its page table: packed apart so the byte
// form can append the page tables straight from the history.
struct ReceiverHead {
    std::array<float, 4> shadow_state{};
    std::array<float, 4> receiver{};
    std::array<std::uint32_t, 4> extent{};
    std::array<float, 4> dissolve{};
    std::array<float, 16> contact_projection{};
};
// The byte form writes this struct whole, so its size has to end exactly where the layouts begin.
// The asserts check sizes and one offset only; swapping two of the four-component members would
// still compile.
static_assert(sizeof(ReceiverHead) == offsetof(PicaDirectionalShadowReceiverUniforms, layouts));
static_assert(offsetof(ReceiverHead, contact_projection) ==
              offsetof(PicaDirectionalShadowReceiverUniforms, contact_projection));

struct LayoutHead {
    std::array<float, 16> input_to_light{};
    std::array<float, 4> camera_light{};
    std::array<std::array<float, 4>, kVirtualShadowMaxLevels> levels{};
};
static_assert(sizeof(LayoutHead) == offsetof(PicaVirtualShadowLayoutUniforms, page_table));

const PicaDirectionalShadowOlderLayout* BlendedOlder(const PicaDirectionalShadowHistoryState& history) {
    const PicaDirectionalShadowOlderLayout* older = history.olderLayout.get();
    // This one condition decides the blend flag, the dissolve values and slot 1 alike, so they
    // cannot disagree. A NaN weight fails the comparison and means no blend.
    return history.weight < 1.0f && older != nullptr && older->layout.levelCount > 0 ? older : nullptr;
}

ReceiverHead PackHead(const std::array<float, 16>& viewToWorld, const PicaDirectionalShadowHistoryState& history,
                      float receiverW) {
    const PicaDirectionalShadowOlderLayout* older = BlendedOlder(history);
    const bool blended = older != nullptr;
    const std::uint32_t side = history.displayedLayout.resolution;
    // At least one layout across keeps the division below away from zero.
    const float across = static_cast<float>(std::max<std::uint32_t>(history.layoutsAcross, 1));
    const float sideTexels = static_cast<float>(side);
    const float inverseSide = side != 0 ? 1.0f / sideTexels : 0.0f;

    ReceiverHead head;
    // The second value is one texel as a fraction of all the layouts side by side: a side of 1024
    // with two across gives 1 / 2048. The dissolve member carries the same for a single layout, 1
    // / 1024.
    head.shadow_state = {Clamped(history.strength, 0.0f, 4.0f), side != 0 ? 1.0f / (sideTexels * across) : 0.0f,
                         history.displayedLayout.maximumDistance, std::max(history.bias, 0.0f)};
    head.receiver = {Clamped(history.normalBias, 0.0f, 10.0f), history.contactValid ? 1.0f : 0.0f, 0.0f, receiverW};
    // The last component is a set of bits: 1 is always there and 2 joins it during a blend, so it
    // reads 1 or 3.
    head.extent = {side, side, std::min<std::uint32_t>(history.pcfRadius, kPicaDirectionalShadowMaxPcfRadius),
                   1u | (blended ? 2u : 0u)};
    // Columns become texel offsets: column 1 at a side of 1024 starts at 1024. Without a blend the
    // weight is written as 1, whatever the history holds.
    head.dissolve = {blended ? Clamped(history.weight, 0.0f, 1.0f) : 1.0f, inverseSide,
                     static_cast<float>(history.displayedColumn) * sideTexels,
                     blended ? static_cast<float>(older->column) * sideTexels : 0.0f};
    // Without a valid contact matrix the projection stays zero, and receiver[1] says so with 0.
    if (history.contactValid) {
        head.contact_projection = Wexor::MultiplyDirectionalShadowMatrices(history.contactMatrix, viewToWorld);
    }
    return head;
}

LayoutHead PackLayoutHead(const std::array<float, 16>& viewToWorld, const VirtualShadowLayout& layout) {
    LayoutHead head;
    head.input_to_light = Wexor::MultiplyDirectionalShadowMatrices(layout.lightMatrix, viewToWorld);
    // The count is capped at the size of the array, and the capped value is also what goes into
    // camera_light, so it never exceeds the levels written. Entries past it stay zero.
    const std::uint32_t count = std::min(layout.levelCount, kVirtualShadowMaxLevels);
    head.camera_light = {layout.focusXy[0], layout.focusXy[1], layout.focusDepth, static_cast<float>(count)};
    for (std::uint32_t i = 0; i < count; ++i) {
        const VirtualShadowLevel& level = layout.levels[i];
        head.levels[i] = {static_cast<float>(level.originX), static_cast<float>(level.originY), level.pageSize, 0.0f};
    }
    return head;
}

void PackLayout(const std::array<float, 16>& viewToWorld, const VirtualShadowLayout& layout,
                const VirtualShadowPageTable& pageTable, PicaVirtualShadowLayoutUniforms& out) {
    const LayoutHead head = PackLayoutHead(viewToWorld, layout);
    out.input_to_light = head.input_to_light;
    out.camera_light = head.camera_light;
    out.levels = head.levels;
    out.page_table = pageTable;
}

void Append(std::vector<std::uint8_t>& bytes, const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

}  // namespace

PicaDirectionalShadowReceiverUniforms PackPicaDirectionalShadowReceiverUniforms(
    const std::array<float, 16>& viewToWorld, const PicaDirectionalShadowHistoryState& history) {
    // The block starts zeroed, so receiver[3] comes out as 0 in this form.
    PicaDirectionalShadowReceiverUniforms uniforms{};
    PackPicaDirectionalShadowReceiverUniforms(viewToWorld, history, uniforms);
    return uniforms;
}

void PackPicaDirectionalShadowReceiverUniforms(const std::array<float, 16>& viewToWorld,
                                               const PicaDirectionalShadowHistoryState& history,
                                               PicaDirectionalShadowReceiverUniforms& uniforms) {
    // receiver.w belongs to the binding, which writes the light mask after packing.
    const ReceiverHead head = PackHead(viewToWorld, history, uniforms.receiver[3]);
    uniforms.shadow_state = head.shadow_state;
    uniforms.receiver = head.receiver;
    uniforms.extent = head.extent;
    uniforms.dissolve = head.dissolve;
    uniforms.contact_projection = head.contact_projection;
    PackLayout(viewToWorld, history.displayedLayout, history.pageTable, uniforms.layouts[0]);
    if (const PicaDirectionalShadowOlderLayout* older = BlendedOlder(history)) {
        PackLayout(viewToWorld, older->layout, older->pageTable, uniforms.layouts[1]);
    } else {
        // The block may hold an older layout from the previous pack, which has to be cleared once
        // the blend is over.
        uniforms.layouts[1] = {};
    }
}

void PackPicaDirectionalShadowReceiverBytes(const std::array<float, 16>& viewToWorld,
                                            const PicaDirectionalShadowHistoryState& history, float receiverW,
                                            std::vector<std::uint8_t>& bytes) {
    // The appends below must follow the struct's order: head, then for each layout its head and
    // its page table. The buffer is emptied first, so a reused one holds a single block.
    bytes.clear();
    bytes.reserve(sizeof(PicaDirectionalShadowReceiverUniforms));
    const ReceiverHead head = PackHead(viewToWorld, history, receiverW);
    Append(bytes, &head, sizeof(head));
    const LayoutHead displayed = PackLayoutHead(viewToWorld, history.displayedLayout);
    Append(bytes, &displayed, sizeof(displayed));
    Append(bytes, history.pageTable.data(), sizeof(history.pageTable));
    if (const PicaDirectionalShadowOlderLayout* older = BlendedOlder(history)) {
        const LayoutHead layout = PackLayoutHead(viewToWorld, older->layout);
        Append(bytes, &layout, sizeof(layout));
        Append(bytes, older->pageTable.data(), sizeof(older->pageTable));
    } else {
        // Fills slot 1 with zeros and brings the buffer to the full block size, matching the
        // cleared slot of the struct form.
        bytes.resize(sizeof(PicaDirectionalShadowReceiverUniforms), 0);
    }
}

}  // namespace Frelk::RendererDuomar

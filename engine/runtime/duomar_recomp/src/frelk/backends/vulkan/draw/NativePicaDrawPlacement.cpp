// A draw's place on its render target, and the last one kept for the next draw of the same inputs.
#include "frelk/backends/vulkan/draw/NativePicaDrawPlacement.h"

#include <bit>

#include "frelk/interfaces/PicaDrawView.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"

namespace Frelk {
namespace {

using WexorNativeGame::WexorPicaLane;
using WexorNativeGame::WexorPicaLaneDifference;

// Compares the two input records as raw bytes, in three lanes at offsets 0, 16 and 32, and reports
// equality when the combined difference is clear.
bool SameInputs(const NativePicaDrawPlacementInputs& a, const NativePicaDrawPlacementInputs& b) {
    // A field that changes the record's size must change the lane count too, or its bytes would go
    // uncompared. Padding would be compared as well, so each byte of the record needs a settled
    // value.
    static_assert(sizeof(NativePicaDrawPlacementInputs) == 3 * sizeof(WexorPicaLane));
    const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
    return WexorNativeGame::WexorPicaLaneClear(WexorPicaLaneDifference(x, y) | WexorPicaLaneDifference(x + 16, y + 16) |
                                               WexorPicaLaneDifference(x + 32, y + 32));
}

}  // namespace

NativePicaDrawPlacement PlaceNativePicaDraw(const RendererDuomar::PicaDrawView& draw, std::uint32_t tw,
                                            std::uint32_t th, std::uint32_t outputHeight, std::uint8_t effectiveDomain,
                                            NativePicaPictureKind kind) {
    const std::uint32_t fw = draw.framebufferWidth;
    const std::uint32_t fh = draw.framebufferHeight;
    NativePicaDrawPlacement placement;
    // The mapping comes first because the viewport and scissor are both derived from it.
    placement.mapping = MapNativePicaPicture(fw, fh, tw, th, outputHeight, effectiveDomain, kind);
    placement.viewport = MapNativePicaViewport(draw, placement.mapping);
    const std::array<float, 4>& viewport = placement.viewport;
    const NativePicaRect scissor = MapNativePicaScissor(draw, placement.mapping, tw, th);
    // The viewport is tested in floats before any rounding, so a picture that falls short by a
    // fraction of a pixel does not count as covering the target.
    const bool viewportCovers = viewport[0] <= 0.0f && viewport[1] <= 0.0f &&
                                viewport[0] + viewport[2] >= static_cast<float>(tw) &&
                                viewport[1] + viewport[3] >= static_cast<float>(th);
    const bool scissorCovers = scissor.x < 1 && scissor.y <= 0 && std::int64_t{scissor.x} + scissor.width >= tw &&
                               std::int64_t{scissor.y} + scissor.height >= th;
    // Coverage is judged with the scissor as mapped, before the clamp below narrows it to the
    // picture.
    placement.coversTarget = viewportCovers && scissorCovers;
    // An overlay outside the UI domain keeps its unclamped scissor and may draw beyond the
    // picture's edges. UI draws and opaque pictures are cut to them.
    placement.scissor = effectiveDomain == kNativePicaUiDomain || kind == NativePicaPictureKind::Opaque
                            ? ClampNativePicaScissorToPicture(scissor, placement.mapping, fw, fh)
                            : scissor;
    return placement;
}

// Returns a reference to the single kept placement, so a later call with other inputs overwrites
// what an earlier caller still refers to. Copy it if it must outlast the next draw.
const NativePicaDrawPlacement& NativePicaDrawPlacementMemo::Place(const RendererDuomar::PicaDrawView& draw,
                                                                  std::uint32_t tw, std::uint32_t th,
                                                                  std::uint32_t outputHeight,
                                                                  std::uint8_t effectiveDomain,
                                                                  NativePicaPictureKind kind) {
    NativePicaDrawPlacementInputs inputs;
    // Viewport floats are kept as bit patterns for the byte comparison. Thus 0.0 and -0.0 count as
    // different, which costs a recomputation but never returns a wrong placement.
    inputs.viewportBits = {
        std::bit_cast<std::uint32_t>(draw.viewportCornerX), std::bit_cast<std::uint32_t>(draw.viewportCornerY),
        std::bit_cast<std::uint32_t>(draw.viewportWidth), std::bit_cast<std::uint32_t>(draw.viewportHeight)};
    inputs.targetWidth = tw;
    inputs.targetHeight = th;
    inputs.outputHeight = outputHeight;
    inputs.framebufferWidth = draw.framebufferWidth;
    inputs.framebufferHeight = draw.framebufferHeight;
    inputs.scissor = {draw.scissorX1, draw.scissorY1, draw.scissorX2, draw.scissorY2};
    inputs.effectiveDomain = effectiveDomain;
    inputs.kind = static_cast<std::uint8_t>(kind);
    // Whatever PlaceNativePicaDraw reads from the draw has to appear among these inputs. A value
    // left out could change without the memo noticing, and the old placement would be returned.
    inputs.scissorMode = draw.scissorMode;
    if (!held_ || !SameInputs(inputs, inputs_)) {
        placement_ = PlaceNativePicaDraw(draw, tw, th, outputHeight, effectiveDomain, kind);
        inputs_ = inputs;
        held_ = true;
    }
    return placement_;
}

}  // namespace Frelk

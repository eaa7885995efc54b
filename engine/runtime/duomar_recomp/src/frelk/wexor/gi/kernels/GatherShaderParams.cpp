/*
 * Packs the gather input and settings into the fixed parameter block for the gather kernel.
 * Enumerations and switches become integers and flag bits, other quantities become floats, and the
 * rotation sequence is reduced to ready-made counts and shifts. Slots that do not apply to the
 * chosen mode keep their default-constructed values.
 */
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/gi/SamplingSequences.h"

namespace Frelk::Renderer::DiffuseGi {

GatherShaderParams MakeGatherShaderParams(const GatherInput& input, const GatherSettings& settings) {
    GatherShaderParams p;
    p.buffer_viewport[0] = input.BufferWidth;
    p.buffer_viewport[1] = input.BufferHeight;
    p.buffer_viewport[2] = input.ViewportX;
    p.buffer_viewport[3] = input.ViewportY;
    p.extent_counts[0] = input.ViewportWidth;
    p.extent_counts[1] = input.ViewportHeight;
    p.extent_counts[2] = settings.Sections;
    p.extent_counts[3] = settings.Sectors;

    const DepthCamera& camera = input.Camera;
    p.modes[0] = static_cast<std::uint32_t>(camera.Encoding);
    // Schedules other than these two are passed as 0, so the kernel cannot tell them apart from
    // this slot.
    const bool radial = settings.Schedule == RadialSchedule::Radial || settings.Schedule == RadialSchedule::M4Radial;
    p.modes[1] = radial ? static_cast<std::uint32_t>(settings.Schedule) : 0u;
    p.modes[2] = settings.Candidates;
    // Packs independent switches into one word; shading normals raise two bits together.
    p.modes[3] = (settings.InterleaveSides ? kGatherInterleaveSides : 0u) |
                 (settings.HorizonTest ? kGatherHorizonTest : 0u) |
                 (input.NormalSource == GeometricNormalSource::RendererFaceNormals ? kGatherFaceNormals : 0u) |
                 (settings.ShadingNormals ? kGatherShadingNormals | kGatherCarryShading : 0u);

    p.view_x[0] = static_cast<float>(camera.Ax);
    p.view_x[1] = static_cast<float>(camera.Bx);
    p.view_x[2] = static_cast<float>(camera.Cx);
    p.view_y[0] = static_cast<float>(camera.Ay);
    p.view_y[1] = static_cast<float>(camera.By);
    p.view_y[2] = static_cast<float>(camera.Cy);
    p.depth[0] = static_cast<float>(camera.Near);
    // An infinite far plane is signalled by a 1 in depth[2], with depth[1] left alone, so no
    // infinity enters the block.
    if (std::isinf(camera.Far)) {
        p.depth[2] = 1.0f;
    } else {
        p.depth[1] = static_cast<float>(camera.Far);
    }

    p.gather[0] = static_cast<float>(settings.Radius);
    p.gather[1] = static_cast<float>(settings.Thickness);
    p.gather[2] = static_cast<float>(settings.Rotation);
    p.gather[3] = static_cast<float>(settings.ChordEpsilon);
    p.radial[0] = static_cast<float>(settings.RadialExponent);
    p.radial[1] = static_cast<float>(settings.RadialJitter);
    p.radial[2] = static_cast<float>(settings.SelfToleranceAngular);
    p.radial[3] = static_cast<float>(settings.SelfToleranceDepth);

    const RotationSequence& sequence = settings.Sequence;
    if (sequence.Kind == RotationKind::Stratified) {
        p.sequence[0] = kSequenceStratified | (settings.SequenceJitter ? kSequenceJitter : 0u) |
                        (FrameFlip(sequence) != 0 ? kSequenceFrameFlip : 0u);
        // The caps bound the tile to 8 by 8 pixels and the cycle to 1..64. The lower limit of 1
        // also keeps the modulo below from dividing by zero. Frame 70 with cycle 64 is sent as 6.
        const std::uint32_t tileLog2 = std::min(sequence.TileLog2, 3u);
        const std::uint32_t cycle = std::clamp(sequence.Cycle, 1u, 64u);
        p.sequence[1] = tileLog2;
        p.sequence[2] = cycle;
        p.sequence[3] = static_cast<std::uint32_t>(sequence.Frame % cycle);
        const std::uint32_t count = StratumCount(sequence);
        p.strata[0] = count;
        p.strata[1] = LatticeMultiplier(count);
        // Number of pixels in a square tile with side 2^tileLog2: a value of 2 gives a 4 by 4
        // tile, hence 16, and the cap of 3 gives 64.
        p.strata[2] = 1u << (2u * tileLog2);
        p.strata[3] = FrameShift(sequence);
        p.strata_scale[0] = StratumScaleF32(sequence);
    } else {
        // Other rotation kinds use neutral counts of one rather than zero.
        p.strata[0] = 1;
        p.strata[1] = 1;
        p.strata[2] = 1;
    }
    // These two thresholds are filled only alongside the shading normal bits in modes[3].
    if (settings.ShadingNormals) {
        p.strata_scale[1] = static_cast<float>(settings.OwnSurfaceCosine);
        p.strata_scale[2] = static_cast<float>(settings.HardEdgeRatio);
    }
    return p;
}

}  // namespace Frelk::Renderer::DiffuseGi

/*
 * Prepares the accumulator's input: it converts a gather result into flat per-pixel arrays, checks
 * a frame's array sizes, and extracts the metadata that outlives the frame. Validation checks the
 * arrays first and passes the extracted state on to the state check, so both work from the same
 * values. MakeTemporalFrame does not validate its result; Process does.
 */
#include "frelk/wexor/gi/reference/TemporalFrame.h"

#include <algorithm>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateTemporalFrame(const TemporalFrame& frame) {
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32 bits and look empty.
    const std::uint64_t n = std::uint64_t{frame.width} * frame.height;
    if (n == 0) {
        return "empty viewport";
    }
    // Normals take three values per pixel, raw light four and motion two. The kernel indexes these
    // arrays without further checks. Shading normals are not checked here, because RunFrame
    // ignores them unless their size fits.
    if (frame.depth.size() != n || frame.normals.size() != 3 * n || frame.raw.size() != 4 * n ||
        frame.motion.size() != 2 * n) {
        return "per-pixel buffers do not match the extent";
    }
    // Previous positions are required only in the mode that reads them; flow mode computes its
    // own.
    if (frame.reprojection == PreviousPositions && frame.previousPositions.size() != 3 * n) {
        return "previous positions declared but not provided";
    }
    // Ids are optional, but a partial array would be read past its end.
    if (!frame.surfaceIds.empty() && frame.surfaceIds.size() != n) {
        return "surface ids do not match the extent";
    }
    return ValidateTemporalFrameState(TemporalStateOf(frame));
}

TemporalFrameState TemporalStateOf(const TemporalFrame& frame) {
    // Copies no pixel arrays, so the state stays small enough to keep between frames; of the ids
    // only their presence is recorded.
    TemporalFrameState state;
    state.width = frame.width;
    state.height = frame.height;
    state.frameIndex = frame.frameIndex;
    state.viewId = frame.viewId;
    state.resetHistory = frame.resetHistory;
    state.invalidateHistory = frame.invalidateHistory;
    state.preExposure = frame.preExposure;
    state.transportKey = frame.transportKey;
    state.viewX = frame.viewX;
    state.viewY = frame.viewY;
    state.jitter = frame.jitter;
    state.cameraToPrevious = frame.cameraToPrevious;
    state.motionDirection = frame.motionDirection;
    state.motionUnits = frame.motionUnits;
    state.jitterConvention = frame.jitterConvention;
    state.reprojection = frame.reprojection;
    state.hasSurfaceIds = !frame.surfaceIds.empty();
    return state;
}

TemporalFrame MakeTemporalFrame(const GatherInput& input, const PreparedGeometry& geometry,
                                const std::vector<PixelGather>& pixels) {
    TemporalFrame frame;
    frame.width = input.ViewportWidth;
    frame.height = input.ViewportHeight;
    // Each row holds the factors for the horizontal and vertical image position and then the
    // constant term, the order in which the kernel inverts the mapping.
    frame.viewX = {input.Camera.Ax, input.Camera.Bx, input.Camera.Cx};
    frame.viewY = {input.Camera.Ay, input.Camera.By, input.Camera.Cy};
    // Direction 1 with units 1 gives a positive scale by the image size. The motion array stays
    // zero here, so history is looked up at the same pixel unless the caller fills in motion.
    frame.motionDirection = 1;
    frame.motionUnits = 1;
    frame.jitterConvention = 1;
    frame.reprojection = FlowAndDepth;
    const std::size_t n = std::size_t{frame.width} * frame.height;
    frame.depth.assign(n, 0.0);
    frame.normals.assign(3 * n, 0.0);
    frame.raw.assign(4 * n, 0.0);
    frame.motion.assign(2 * n, 0.0);
    // Shading normals are taken all or none: a count that differs from the viewport leaves the
    // array empty.
    const bool shading = geometry.ShadingNormals.size() == n;
    if (shading) {
        frame.shadingNormals.assign(3 * n, 0.0);
    }
    // The prepared geometry is viewport-sized like the gather; a short one leaves its missing receivers
    // without a surface rather than reading past it.
    const std::size_t count = std::min(n, pixels.size());
    for (std::size_t i = 0; i < count; ++i) {
        const PixelGather& pixel = pixels[i];
        frame.raw[4 * i + 0] = pixel.Indirect.r;
        frame.raw[4 * i + 1] = pixel.Indirect.g;
        frame.raw[4 * i + 2] = pixel.Indirect.b;
        frame.raw[4 * i + 3] = pixel.Visibility;
        if (!pixel.Valid || i >= geometry.Depth.size() || i >= geometry.Normals.size()) {
            // A pixel without a surface gets visibility 1, the same value a neutral history
            // element holds, while its depth and normal stay zero.
            frame.raw[4 * i + 3] = 1.0;
            continue;
        }
        frame.depth[i] = geometry.Depth[i];
        frame.normals[3 * i + 0] = geometry.Normals[i].x;
        frame.normals[3 * i + 1] = geometry.Normals[i].y;
        frame.normals[3 * i + 2] = geometry.Normals[i].z;
        if (shading) {
            frame.shadingNormals[3 * i + 0] = geometry.ShadingNormals[i].x;
            frame.shadingNormals[3 * i + 1] = geometry.ShadingNormals[i].y;
            frame.shadingNormals[3 * i + 2] = geometry.ShadingNormals[i].z;
        }
    }
    return frame;
}

}  // namespace Frelk::Renderer::DiffuseGi

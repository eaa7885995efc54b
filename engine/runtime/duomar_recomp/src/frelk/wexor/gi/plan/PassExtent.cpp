/*
 * Describes the pixel areas a pass works on and how a reduced work buffer maps to its full-size
 * output. MakeWorkScaleExtent builds an extent and ValidatePassExtent judges one, both using
 * WorkAxis, so the subsampling rule has a single definition. The camera and motion helpers then
 * carry per-pixel quantities between the two grids.
 */
#include "frelk/wexor/gi/plan/PassExtent.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

constexpr std::uint32_t kMaxAxis = 16384;

// Whether offset + size stays inside limit, without forming a sum that could wrap.
bool Inside(std::uint32_t offset, std::uint32_t size, std::uint32_t limit) {
    return offset <= limit && size <= limit - offset;
}

std::uint32_t WorkAxis(std::uint32_t size, std::uint32_t scale, std::uint32_t phase) {
    if (size <= phase) {
        return 0;
    }
    // Counts the texels phase, phase + scale, phase + 2 * scale and so on that lie below size. For
    // size 10, scale 4 and phase 1 this gives (10 + 4 - 1 - 1) / 4 = 3, the texels 1, 5 and 9. The
    // sum is formed in 64 bits so that it cannot wrap.
    return static_cast<std::uint32_t>((std::uint64_t{size} + scale - 1 - phase) / scale);
}

const char* ValidateWorkScale(const PassExtent& e) {
    if (e.workPhase >= e.workScale) {
        return "work phase outside the block";
    }
    // Both output axes must exceed the phase, or WorkAxis would find no texel to sample and return
    // 0.
    if (e.outputWidth == 0 || e.outputHeight <= e.workPhase || e.outputWidth <= e.workPhase ||
        e.outputWidth > kMaxAxis || e.outputHeight > kMaxAxis) {
        return "work-scale output extent out of range";
    }
    if (e.viewportWidth != e.width || e.viewportHeight != e.height || e.viewportX != 0 || e.viewportY != 0) {
        return "a work-scale pass runs on its whole buffer";
    }
    if (e.width != WorkAxis(e.outputWidth, e.workScale, e.workPhase) ||
        e.height != WorkAxis(e.outputHeight, e.workScale, e.workPhase)) {
        return "work extent does not subsample the output";
    }
    return "";
}

}  // namespace

const char* ValidatePassExtent(const PassExtent& e) {
    if (e.width == 0 || e.height == 0) {
        return "empty buffers";
    }
    if (e.width > kMaxAxis || e.height > kMaxAxis) {
        return "buffers larger than 16384 per axis";
    }
    // Tested separately because Inside accepts a size of zero.
    if (e.viewportWidth == 0 || e.viewportHeight == 0) {
        return "empty viewport";
    }
    if (!Inside(e.viewportX, e.viewportWidth, e.width) || !Inside(e.viewportY, e.viewportHeight, e.height)) {
        return "viewport outside the buffers";
    }
    // At scale 1 an output extent of 0 means the buffer extent; any other value must equal it.
    if (e.workScale == 1) {
        if (e.workPhase != 0 || (e.outputWidth != 0 && e.outputWidth != e.width) ||
            (e.outputHeight != 0 && e.outputHeight != e.height)) {
            return "a pass without a work scale writes its outputs at the buffer extent";
        }
        return "";
    }
    if (e.workScale == 2 || e.workScale == 4) {
        return ValidateWorkScale(e);
    }
    return "work scale must be 1, 2 or 4";
}

PassExtent MakeWorkScaleExtent(std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
    PassExtent e;
    if (scale <= 1) {
        e.width = e.viewportWidth = width;
        e.height = e.viewportHeight = height;
        return e;
    }
    e.workScale = scale;
    // Gives phase 0 at scale 2 and phase 1 at scale 4, the texel just before the block's centre.
    e.workPhase = (scale - 1) / 2;
    e.outputWidth = width;
    e.outputHeight = height;
    e.width = e.viewportWidth = WorkAxis(width, scale, e.workPhase);
    e.height = e.viewportHeight = WorkAxis(height, scale, e.workPhase);
    return e;
}

OutputExtent PassOutputExtent(const PassExtent& extent) {
    if (extent.workScale > 1) {
        return {extent.outputWidth, extent.outputHeight};
    }
    return {extent.width, extent.height};
}

DepthCamera WorkScaleCamera(const DepthCamera& camera, const PassExtent& extent) {
    if (extent.workScale <= 1 || extent.outputWidth == 0 || extent.outputHeight == 0) {
        return camera;
    }
    const double s = extent.workScale;
    const double wo = extent.outputWidth;
    const double ho = extent.outputHeight;
    const double ww = extent.width;
    const double hw = extent.height;
    // A work pixel's centre (x + 0.5) / Ww samples output texel s x + phase, whose centre is
    // (s x + phase + 0.5) / Wo: the same u scaled by s Ww / Wo and shifted by k / Wo.
    const double k = extent.workPhase + 0.5 - 0.5 * s;
    // With the phases MakeWorkScaleExtent picks, k is -0.5 at scale 2 (0 + 0.5 - 1) and at scale 4
    // (1 + 0.5 - 2). When the output divides evenly by the scale, s * ww / wo is 1 and just the
    // constant terms move.
    DepthCamera out = camera;
    out.Ax = camera.Ax * s * ww / wo;
    out.Bx = camera.Bx * s * hw / ho;
    out.Cx = camera.Cx + k * camera.Ax / wo + k * camera.Bx / ho;
    out.Ay = camera.Ay * s * ww / wo;
    out.By = camera.By * s * hw / ho;
    out.Cy = camera.Cy + k * camera.Ay / wo + k * camera.By / ho;
    return out;
}

std::array<double, 2> WorkMotionScale(const PassExtent& extent) {
    if (extent.workScale < 2 || extent.width == 0 || extent.height == 0) {
        return {1.0, 1.0};
    }
    const double s = extent.workScale;
    // The inverse of the factor WorkScaleCamera applies. A 1081 wide output at scale 4 has 270
    // work pixels, so x becomes 1081 / 1080; an evenly divided axis gives 1.
    return {extent.outputWidth / (s * extent.width), extent.outputHeight / (s * extent.height)};
}

}  // namespace Frelk::Renderer::DiffuseGi

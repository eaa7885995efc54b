/*
 * Works out the sizes and sample counts of a PICA display transfer and supplies the compute shader
 * that carries it out. The plan starts from native sizes and flags, scales the output to the size
 * of the actual source, and is refused if sampling would leave that source. The shader's push
 * constants have the same three pairs as the plan: source extent, destination extent and sample
 * count.
 */
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint32_t kUnsupportedModeBits = 0x8u | 0x10000u;

// The error pointer may be null. A successful build leaves the caller's string untouched.
std::optional<PicaDisplayTransferPlan> Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return std::nullopt;
}

// round(source x output x 2^keep / native source), in integers.
std::uint64_t ScaledExtent(std::uint32_t nativeSource, std::uint32_t source, std::uint32_t nativeOutput,
                           std::uint32_t keep) {
    // Adding half the divisor first turns the truncating division into rounding. A native source
    // of 240, an actual source of 480 and a native output of 200 give 96120 / 240, so 400; with
    // keep set to 1 the result is 800.
    return (std::uint64_t{nativeSource} / 2 + std::uint64_t{source} * nativeOutput * (std::uint64_t{1} << keep)) /
           nativeSource;
}

}  // namespace

bool PicaDisplayTransferPlan::SamplingFitsSource() const {
    if (sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 || destinationHeight == 0) {
        return false;
    }
    const auto countValid = [](std::uint32_t count) { return count == 1 || count == 2; };
    if (!countValid(sampleCountX) || !countValid(sampleCountY)) {
        return false;
    }
    // With two samples per pixel the source may be one short: 399 source pixels suffice for 200
    // outputs, since 399 + 1 equals 400. The shader then repeats the last pixel. With one sample
    // there is no such slack.
    return std::uint64_t{sourceWidth} + sampleCountX - 1 >= std::uint64_t{destinationWidth} * sampleCountX &&
           std::uint64_t{sourceHeight} + sampleCountY - 1 >= std::uint64_t{destinationHeight} * sampleCountY;
}

std::optional<PicaDisplayTransferPlan> BuildPicaDisplayTransferPlan(const PicaDisplayTransferPlanInput& input,
                                                                    std::string* error) {
    if (input.nativeSourceWidth == 0 || input.nativeSourceHeight == 0 || input.nativeOutputWidth == 0 ||
        input.nativeOutputHeight == 0 || input.sourceWidth == 0 || input.sourceHeight == 0) {
        return Refuse(error, "PICA display transfer has a zero extent");
    }
    // Bits 24 and 25 select the scaling: 0 keeps both axes, 1 halves the width, 2 halves both and
    // 3 is refused.
    const std::uint32_t scaling = (input.flags >> 24) & 3u;
    if ((input.flags & kUnsupportedModeBits) != 0 || scaling == 3) {
        return Refuse(error, "PICA display transfer mode is unsupported");
    }
    const std::uint32_t sx = scaling == 1 || scaling == 2 ? 1 : 0;
    const std::uint32_t sy = scaling == 2 ? 1 : 0;
    // The output is widened to 64 bits before the shift, so doubling a large extent cannot wrap
    // and slip past the check.
    if (input.nativeSourceWidth < (std::uint64_t{input.nativeOutputWidth} << sx) ||
        input.nativeSourceHeight < (std::uint64_t{input.nativeOutputHeight} << sy)) {
        return Refuse(error, "PICA display transfer samples outside its native source image");
    }
    // Keeping the resolution moves the factor of two from sampling to size: the output doubles on
    // that axis and its sample count below falls from 2 to 1.
    const std::uint32_t kx = input.keepResolution != 0 ? sx : 0;
    const std::uint32_t ky = input.keepResolution != 0 ? sy : 0;
    const std::uint64_t width = ScaledExtent(input.nativeSourceWidth, input.sourceWidth, input.nativeOutputWidth, kx);
    const std::uint64_t height =
        ScaledExtent(input.nativeSourceHeight, input.sourceHeight, input.nativeOutputHeight, ky);
    // Rounding can yield 0 for a very small source, and the upper bound makes the casts below
    // lossless.
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
        return Refuse(error, "PICA display transfer output extent is invalid");
    }
    PicaDisplayTransferPlan plan;
    plan.sourceWidth = input.sourceWidth;
    plan.sourceHeight = input.sourceHeight;
    plan.destinationWidth = static_cast<std::uint32_t>(width);
    plan.destinationHeight = static_cast<std::uint32_t>(height);
    plan.sampleCountX = (1u << sx) >> kx;
    plan.sampleCountY = (1u << sy) >> ky;
    plan.scalingMode = scaling;
    // The native check above does not cover this, because the scaled extents are rounded
    // separately.
    if (!plan.SamplingFitsSource()) {
        return Refuse(error, "PICA display transfer samples outside its source image");
    }
    return plan;
}

// Work groups cover 8 by 8 pixels, so a dispatch rounded up to whole groups reaches past the
// output, and those pixels return early. Averages round down twice, first within a row and then
// between rows: 1 and 2 above 2 and 3 give 1 and 2, then 1, although the plain mean is 2.
std::string BuildPicaDisplayTransferComputeShader() {
    return R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D source_image;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D destination_image;
layout(set = 0, binding = 2) uniform sampler source_sampler;

layout(push_constant) uniform TransferState {
    uvec2 source_extent;
    uvec2 destination_extent;
    uvec2 sample_count;
} transfer;

// One source pixel as 8-bit integers; a read one pixel beyond the source takes its last pixel.
uvec4 load_source(ivec2 pixel) {
    ivec2 clamped = clamp(pixel, ivec2(0), ivec2(transfer.source_extent) - ivec2(1));
    vec4 value = texelFetch(sampler2D(source_image, source_sampler), clamped, 0);
    return uvec4(clamp(value,0.0,1.0)*255.0+0.5);
}

// A row of one or two samples, averaged rounding down.
uvec4 load_row(ivec2 pixel) {
    uvec4 left = load_source(pixel);
    if (transfer.sample_count.x != 2u) {
        return left;
    }
    uvec4 right = load_source(pixel + ivec2(1, 0));
    return (left+right)/2u;
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= transfer.destination_extent.x || pixel.y >= transfer.destination_extent.y) {
        return;
    }
    ivec2 origin = ivec2(pixel * transfer.sample_count);
    uvec4 color = load_row(origin);
    if (transfer.sample_count.y == 2u) {
        uvec4 lower = load_row(origin + ivec2(0, 1));
        color = (color+lower)/2u;
    }
    imageStore(destination_image, ivec2(pixel), vec4(color) / 255.0);
}
)";
}

}  // namespace Frelk::Wexor

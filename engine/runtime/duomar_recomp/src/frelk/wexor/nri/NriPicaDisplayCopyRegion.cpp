// The region half of the display copy pass: the checks of a derived-copy rectangle and the derive shader.
#include <cstdlib>

#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"

namespace Frelk::Wexor {

namespace {

// 2^31 is the first value a signed 32-bit shader int cannot hold, so the limits below compare with
// strictly less: 2147483647 passes and 2147483648 does not.
constexpr std::uint64_t kSignedLimit = std::uint64_t{1} << 31;

// Widens before taking the absolute value, because the most negative 32-bit input, -2147483648,
// has no positive counterpart in 32 bits. Here it gives 2147483648.
std::uint64_t Magnitude(std::int32_t value) {
    return static_cast<std::uint64_t>(std::llabs(static_cast<long long>(value)));
}

}  // namespace

bool ValidateNriPicaDisplayCopyRegionDesc(const NriPicaDisplayCopyRegionDesc& desc) {
    // Densities and native extents become divisors in the shader, so zero is refused here. Encoded
    // formats 1 to 4 have a branch in the shader, and 0 falls through to a plain 8-bit copy.
    if (desc.source == VK_NULL_HANDLE || desc.destination == VK_NULL_HANDLE || desc.source == desc.destination ||
        desc.sourceFormat == VK_FORMAT_UNDEFINED || desc.destinationFormat == VK_FORMAT_UNDEFINED ||
        desc.rect.width == 0 || desc.rect.height == 0 || desc.sourceWidth == 0 || desc.sourceHeight == 0 ||
        desc.destinationWidth == 0 || desc.destinationHeight == 0 || desc.densityX == 0 || desc.densityY == 0 ||
        desc.sourceNativeWidth == 0 || desc.sourceNativeHeight == 0 || desc.encodedFormat > 4) {
        return false;
    }
    // The sum is formed in 64 bits. In 32 bits, x = 4294967295 with width 1 would wrap to 0 and
    // pass the bounds test.
    const std::uint64_t right = std::uint64_t{desc.rect.x} + desc.rect.width;
    const std::uint64_t bottom = std::uint64_t{desc.rect.y} + desc.rect.height;
    if (right > desc.destinationWidth || bottom > desc.destinationHeight) {
        return false;
    }
    // The largest numerators the shader forms, in unsigned 64 bits (every factor is below 2^32, so no
    // product here wraps before it is compared).
    const std::uint64_t densityX = desc.densityX;
    const std::uint64_t densityY = desc.densityY;
    // With bottom-up rows the shader subtracts the row from this same term, so it is added here to
    // bound the larger magnitude.
    const std::uint64_t bottomUp = desc.bottomUpRows ? 2 * densityY * desc.sourceNativeHeight : 0;
    // The last column is right - 1, whose centre in doubled units is 2 * (right - 1) + 1 = 2 *
    // right - 1. With right 400, no delta and a source 400 wide, the numerator is 799 * 400 =
    // 319600.
    const std::uint64_t x = (2 * right + Magnitude(desc.delta[0]) * 2 * densityX - 1) * desc.sourceWidth;
    const std::uint64_t y = (2 * bottom + Magnitude(desc.delta[1]) * 2 * densityY + bottomUp - 1) * desc.sourceHeight;
    // The denominators 2 x density x native extent are signed 32-bit values in the shader too.
    const std::uint64_t denominatorX = 2 * densityX * desc.sourceNativeWidth;
    const std::uint64_t denominatorY = 2 * densityY * desc.sourceNativeHeight;
    return x < kSignedLimit && y < kSignedLimit && denominatorX < kSignedLimit && denominatorY < kSignedLimit;
}

// Invocations outside Rect.zw return at once, so a dispatch rounded up to whole 8 by 8 groups
// writes nothing beyond the rectangle. Rect.xy is the destination origin, Layout holds density
// then native extent, and Extent holds the source size then the format. With density 1, native
// width 400 and a source 800 wide, column 10 reads 21 * 800 / 800 = texel 21.
std::string BuildPicaRawCopyDeriveComputeShader() {
    // Formats 2 to 4 cut channels to fewer bits and widen them again by repeating the high bits.
    // An 8-bit 200 becomes 25 in five bits and returns as 200 | 6 = 206, while in four bits it
    // becomes 12 and returns as 204. Format 3 turns alpha into 0 or 255 with the threshold at 128.
    return R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D SourceImage;
layout(set = 0, binding = 1, rgba8) uniform writeonly image2D DestinationImage;
layout(set = 0, binding = 2) uniform sampler SourceSampler;

layout(push_constant) uniform Derive {
    uvec4 Rect;
    ivec4 Delta;
    uvec4 Layout;
    uvec4 Extent;
} derive;

// Rounds toward minus infinity for a positive divisor. The remainder is formed from the truncating
// quotient, because GLSL leaves % undefined for negative operands.
int floorDiv(int value, int divisor) {
    int quotient = value / divisor;
    int remainder = value - quotient * divisor;
    return remainder < 0 ? quotient - 1 : quotient;
}

void main() {
    uvec2 local = gl_GlobalInvocationID.xy;
    if (local.x >= derive.Rect.z || local.y >= derive.Rect.w) {
        return;
    }
    ivec2 destination = ivec2(derive.Rect.xy + local);
    int imageWidth = int(derive.Extent.x);
    int imageHeight = int(derive.Extent.y);
    int densityX = int(derive.Layout.x);
    int densityY = int(derive.Layout.y);
    int nativeWidth = int(derive.Layout.z);
    int nativeHeight = int(derive.Layout.w);

    // Exact rational sampling with pixel centres in doubled units.
    int numeratorX = (2 * destination.x + 1 + 2 * densityX * derive.Delta.x) * imageWidth;
    int rowY = 2 * destination.y + 1 + 2 * densityY * derive.Delta.y;
    if (derive.Delta.z != 0) {
        // A captured attachment: window rows bottom-up.
        rowY = 2 * densityY * nativeHeight - rowY;
    }
    int numeratorY = rowY * imageHeight;
    int denominatorX = 2 * densityX * nativeWidth;
    int denominatorY = 2 * densityY * nativeHeight;
    int sx = clamp(floorDiv(numeratorX, denominatorX), 0, imageWidth - 1);
    int sy = clamp(floorDiv(numeratorY, denominatorY), 0, imageHeight - 1);

    vec4 value = texelFetch(sampler2D(SourceImage, SourceSampler), ivec2(sx, sy), 0);
    uvec4 q = uvec4(clamp(value, 0.0, 1.0) * 255.0 + 0.5);
    uvec4 result = q;
    uint format = derive.Extent.z;
    if (format == 1u) {
        result = uvec4(q.rgb, 255u);
    } else if (format == 2u) {
        uint r = q.r >> 3;
        uint g = q.g >> 2;
        uint b = q.b >> 3;
        result = uvec4((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255u);
    } else if (format == 3u) {
        uvec3 v = q.rgb >> 3;
        result = uvec4((v << 3) | (v >> 2), q.a >= 128u ? 255u : 0u);
    } else if (format == 4u) {
        uvec4 n = q >> 4;
        result = (n << 4) | n;
    }
    imageStore(DestinationImage, destination, vec4(result) / 255.0);
}
)";
}

}  // namespace Frelk::Wexor

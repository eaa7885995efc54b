/*
 * Supplies the GLSL compute shader that encodes an image into packed pixel bytes, stored in tiles
 * of 8 by 8 pixels with Morton order inside a tile. Each invocation builds one 32-bit output word:
 * it turns the word's byte positions into pixels, samples the source there and packs the channels
 * in the format given by the push constants. Words that start at or past the byte total are not
 * written.
 */
#include "frelk/backends/vulkan/PicaFramebufferEncodeShader.h"

namespace Frelk::RendererDuomar {

std::string_view PicaFramebufferEncodeComputeSource() {
    // With 4 bytes per pixel, word 5 covers bytes 20 to 23, which is pixel 5 of tile 0; its bits
    // 101 put bits 0 and 2 into x and bit 1 into y, giving x 3 and y 0. The native width must be a
    // multiple of 8 and not 0, since it is divided by 8 to get the tiles per row.
    return R"(#version 450
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D SourceImage;
layout(set = 0, binding = 1, r32ui) uniform restrict uimage2D OutputWords;

layout(push_constant) uniform Encode {
    uvec4 Extent;  // image width, image height, native width, native height
    uvec4 Layout;  // format, bytes per pixel, stride in words, total bytes
} encode;

uint PackedByte(uint x, uint y, uint j) {
    uint width = encode.Extent.z;
    uint height = encode.Extent.w;
    // Nearest sampling of pixel centres; memory row 0 is the image's bottom row.
    uint sx = ((2u * x + 1u) * encode.Extent.x) / (2u * width);
    uint sy = ((2u * (height - 1u - y) + 1u) * encode.Extent.y) / (2u * height);
    uvec4 q = uvec4(texelFetch(SourceImage, ivec2(sx, sy), 0) * 255.0 + 0.5);
    uint format = encode.Layout.x;
    if (format == 0u) {
        return j == 0u ? q.a : (j == 1u ? q.b : (j == 2u ? q.g : q.r));
    }
    if (format == 1u) {
        return j == 0u ? q.b : (j == 1u ? q.g : q.r);
    }
    uint p;
    if (format == 2u) {
        p = ((q.r >> 3u) << 11u) | ((q.g >> 2u) << 5u) | (q.b >> 3u);
    } else if (format == 3u) {
        p = ((q.r >> 3u) << 11u) | ((q.g >> 3u) << 6u) | ((q.b >> 3u) << 1u) | (q.a >> 7u);
    } else {
        p = ((q.r >> 4u) << 12u) | ((q.g >> 4u) << 8u) | ((q.b >> 4u) << 4u) | (q.a >> 4u);
    }
    return j == 0u ? (p & 0xFFu) : (p >> 8u);
}

void main() {
    uint w = gl_GlobalInvocationID.x;
    uint totalBytes = encode.Layout.w;
    if (4u * w >= totalBytes) {
        return;
    }
    uint bytesPerPixel = encode.Layout.y;
    uint tilesPerRow = encode.Extent.z / 8u;
    uint word = 0u;
    for (uint i = 0u; i < 4u && 4u * w + i < totalBytes; ++i) {
        uint k = 4u * w + i;
        uint t = k / bytesPerPixel;
        uint j = k % bytesPerPixel;
        uint tile = t / 64u;
        uint m = t % 64u;
        uint x = (tile % tilesPerRow) * 8u + ((m & 1u) | ((m >> 1u) & 2u) | ((m >> 2u) & 4u));
        uint y = (tile / tilesPerRow) * 8u + (((m >> 1u) & 1u) | ((m >> 2u) & 2u) | ((m >> 3u) & 4u));
        word |= (PackedByte(x, y, j) & 0xFFu) << (8u * i);
    }
    uint stride = encode.Layout.z;
    imageStore(OutputWords, ivec2(int(w % stride), int(w / stride)), uvec4(word, 0u, 0u, 0u));
}
)";
}

}  // namespace Frelk::RendererDuomar

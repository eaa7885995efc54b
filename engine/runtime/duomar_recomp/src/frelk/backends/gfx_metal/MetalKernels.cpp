// The two compute kernels, compiled from source at start-up like the combiner programs.
//
// The read-back kernel returns early outside the texture: without non-uniform threadgroups the grid is
// rounded up to whole 8 × 8 groups, and those extra threads would write past the row or past the buffer.

#include "frelk/backends/gfx_metal/GfxRenderingAPIMetal.h"

namespace Frelk {

const char* const kMetalKernelSource = R"(#include <metal_stdlib>
using namespace metal;

struct CoordUniforms {
    uint2 coords[1024];
};

kernel void depthKernel(depth2d<float, access::read> depthTexture [[texture(0)]],
                        constant CoordUniforms& coordUniforms [[buffer(0)]],
                        device float* output [[buffer(1)]],
                        ushort2 position [[thread_position_in_grid]]) {
    output[position.x] = depthTexture.read(coordUniforms.coords[position.x]);
}

kernel void convertToRGB5A1(texture2d<half, access::read> inputTexture [[texture(0)]],
                            device short* output [[buffer(0)]],
                            uint2 gid [[thread_position_in_grid]]) {
    if (gid.x >= inputTexture.get_width() || gid.y >= inputTexture.get_height()) {
        return;
    }
    uint index = gid.x + inputTexture.get_width() * gid.y;
    half4 pixel = inputTexture.read(gid);
    uint r = uint(pixel.r * 0x1F);
    uint g = uint(pixel.g * 0x1F);
    uint b = uint(pixel.b * 0x1F);
    uint a = pixel.a > 0 ? 1 : 0;
    output[index] = short((r << 11) | (g << 6) | (b << 1) | a);
}
)";

}  // namespace Frelk

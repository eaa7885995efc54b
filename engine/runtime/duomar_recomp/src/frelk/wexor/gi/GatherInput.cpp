/*
 * Checks the extents, viewport and array sizes of a gather input and returns the text of the first
 * problem found. When these pass, the answer of the camera check becomes the result.
 */
#include "frelk/wexor/gi/GatherInput.h"

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateGatherInput(const GatherInput& input) {
    // Widened before multiplying, so 65536 x 65536 gives 2^32 rather than wrapping to 0.
    const std::uint64_t texels = std::uint64_t{input.BufferWidth} * input.BufferHeight;
    if (texels == 0) {
        return "empty buffers";
    }
    if (input.ViewportWidth == 0 || input.ViewportHeight == 0) {
        return "empty viewport";
    }
    // The 64-bit sums keep a huge offset from wrapping round to a small one. A viewport that ends
    // exactly on the buffer edge passes.
    if (std::uint64_t{input.ViewportX} + input.ViewportWidth > input.BufferWidth ||
        std::uint64_t{input.ViewportY} + input.ViewportHeight > input.BufferHeight) {
        return "viewport outside the buffers";
    }
    // Radiance holds three values per texel, so a 4 x 2 buffer needs 8 depths, 8 classes and 24
    // radiance values.
    if (input.Depth.size() != texels || input.Classes.size() != texels || input.Radiance.size() != 3 * texels) {
        return "buffer sizes do not match the declared extent";
    }
    if (input.NormalSource == GeometricNormalSource::RendererFaceNormals &&
        input.FaceNormals.size() != input.Radiance.size()) {
        return "renderer face normals declared but not provided";
    }
    if (!input.ShadingNormals.empty() && input.ShadingNormals.size() != input.Radiance.size()) {
        return "shading normals do not match the declared extent";
    }
    return ValidateDepthCamera(input.Camera);
}

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// The compute shader of the raw copy GPU encoder ("pica_framebuffer_encode.comp", GLSL 450): it resamples
// a render target's colour image to the native extent by nearest sampling of pixel centres, packs each
// texel in a PICA colour-buffer format and lays the texels out in 8 × 8 Morton-ordered tiles with memory
// row 0 at the image's bottom, four output bytes per invocation, exactly as EncodePicaFramebuffer does on
// the CPU. Set 0: binding 0 `SourceImage` (sampler2D), binding 1 `OutputWords` (r32ui, row stride in
// words). Push constants `Encode`: `Extent` = (image width, image height, native width, native height) and
// `Layout` = (format, bytes per pixel, stride, total bytes). Workgroups of 64; unsigned 32-bit arithmetic
// throughout, so (2 × native width + 1) × image width and (2 × native height + 1) × image height must stay
// below 2^32.
#include <string_view>

namespace Frelk::RendererDuomar {

std::string_view PicaFramebufferEncodeComputeSource();

}  // namespace Frelk::RendererDuomar

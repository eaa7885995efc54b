#pragma once
// Translation of the interface's sampler, blend and cull codes into OpenGL enums, and the read-back packing.
// Pure: no graphics call.
#include <GL/glew.h>

#include <cstdint>

namespace Frelk {

GLenum OpenGLWrapFromCombinerClamp(unsigned int code);  // 0 repeat, 1 mirrored, 2 clamp, 3 mirror-clamp
GLenum OpenGLNativeFilter(std::uint8_t code);
// Magnification has no mip levels: a mip filter code magnifies with its base filter.
GLenum OpenGLNativeMagFilter(std::uint8_t code);
GLenum OpenGLNativeWrap(std::uint8_t code);
GLenum OpenGLBlendEquation(std::uint8_t code);
GLenum OpenGLBlendFactor(std::uint8_t code);
// One RGBA8 pixel as RGBA5551: five bits per colour channel, alpha as one bit.
std::uint16_t PackRgba5551(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
// The 16-bit depth of a packed depth-stencil value (24-bit depth, 8-bit stencil).
std::uint16_t DepthStencilToDepth16(std::uint32_t value);

}  // namespace Frelk

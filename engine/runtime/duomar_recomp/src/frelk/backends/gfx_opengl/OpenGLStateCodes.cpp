/*
 * Maps small integer state codes to OpenGL enums for wrapping, filtering and blending, and packs
 * colour and depth into 16 bits. The functions keep no state, and each code lookup has a fallback,
 * so an unknown code still gives a usable enum. The two wrap numberings must not be mixed: 2 is
 * clamp to edge for the combiner but mirrored repeat for OpenGLNativeWrap.
 */
#include "frelk/backends/gfx_opengl/OpenGLStateCodes.h"

namespace Frelk {

GLenum OpenGLWrapFromCombinerClamp(unsigned int code) {
    switch (code) {
        case 1:
            return GL_MIRRORED_REPEAT;
        case 2:
            return GL_CLAMP_TO_EDGE;
        case 3:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return GL_REPEAT;
    }
}

GLenum OpenGLNativeFilter(std::uint8_t code) {
    switch (code) {
        case 1:
            return GL_LINEAR;
        case 2:
            return GL_NEAREST_MIPMAP_NEAREST;
        case 3:
            return GL_LINEAR_MIPMAP_NEAREST;
        case 4:
            return GL_NEAREST_MIPMAP_LINEAR;
        case 5:
            return GL_LINEAR_MIPMAP_LINEAR;
        default:
            return GL_NEAREST;
    }
}

GLenum OpenGLNativeMagFilter(std::uint8_t code) {
    // Magnification takes no mipmap modes, so codes 3 and 5 keep just their linear part.
    return code == 1 || code == 3 || code == 5 ? GL_LINEAR : GL_NEAREST;
}

GLenum OpenGLNativeWrap(std::uint8_t code) {
    switch (code) {
        case 0:
            return GL_CLAMP_TO_EDGE;
        case 2:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_REPEAT;
    }
}

GLenum OpenGLBlendEquation(std::uint8_t code) {
    switch (code) {
        case 1:
            return GL_FUNC_SUBTRACT;
        case 2:
            return GL_FUNC_REVERSE_SUBTRACT;
        case 3:
            return GL_MIN;
        case 4:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum OpenGLBlendFactor(std::uint8_t code) {
    static constexpr GLenum kFactors[] = {
        GL_ZERO,
        GL_ONE,
        GL_SRC_COLOR,
        GL_ONE_MINUS_SRC_COLOR,
        GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR,
        GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA,
        GL_CONSTANT_COLOR,
        GL_ONE_MINUS_CONSTANT_COLOR,
        GL_CONSTANT_ALPHA,
        GL_ONE_MINUS_CONSTANT_ALPHA,
        GL_SRC_ALPHA_SATURATE,
    };
    // The table order is the code numbering; codes from 15 up give GL_ONE.
    return code < sizeof(kFactors) / sizeof(kFactors[0]) ? kFactors[code] : GL_ONE;
}

std::uint16_t PackRgba5551(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // For example 255, 128, 0 with alpha 1 packs to 0xFC01: any nonzero alpha sets the low bit.
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a != 0 ? 1 : 0));
}

std::uint16_t DepthStencilToDepth16(std::uint32_t value) {
    // Keeps the top 14 bits in place and clears the low two: 0x1237ABCD gives 0x1234.
    return static_cast<std::uint16_t>((value >> 16) & 0xFFFCu);
}

}  // namespace Frelk

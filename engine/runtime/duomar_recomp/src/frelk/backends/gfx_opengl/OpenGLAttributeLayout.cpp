/*
 * Turns the combiner features of a shader into an ordered list of vertex attributes, each a GLSL
 * name with its float count. OpenGLAttributes lets ForEachOpenGLAttribute walk the features and
 * appends one entry per callback, taking the name from OpenGLAttributeName, so the list keeps the
 * order of that walk.
 */
#include "frelk/backends/gfx_opengl/OpenGLAttributeLayout.h"

#include <cstdio>

namespace Frelk {

std::string OpenGLAttributeName(OpenGLAttributeKind kind, int index) {
    char name[32] = {};
    switch (kind) {
        case OpenGLAttributeKind::Position:
            return "aVtxPos";
        case OpenGLAttributeKind::TexCoord:
            std::snprintf(name, sizeof(name), "aTexCoord%d", index);
            return name;
        case OpenGLAttributeKind::TexClampS:
            // The axis letter is an argument, so index 1 gives aTexClampS1 here and aTexClampT1 in
            // the next case.
            std::snprintf(name, sizeof(name), "aTexClamp%s%d", "S", index);
            return name;
        case OpenGLAttributeKind::TexClampT:
            std::snprintf(name, sizeof(name), "aTexClamp%s%d", "T", index);
            return name;
        case OpenGLAttributeKind::ThirdTexCoord:
            return "aWexorPicaTexCoord2";
        case OpenGLAttributeKind::Fog:
            return "aFog";
        case OpenGLAttributeKind::Grayscale:
            return "aGrayscaleColor";
        case OpenGLAttributeKind::Input:
            std::snprintf(name, sizeof(name), "aInput%d", index);
            return name;
        case OpenGLAttributeKind::ShadowCoordinate:
            return "aWexorShadowTexCoord";
    }
    // A kind outside the cases above gets an empty name.
    return {};
}

std::vector<OpenGLAttribute> OpenGLAttributes(const CCFeatures& features) {
    std::vector<OpenGLAttribute> attributes;
    ForEachOpenGLAttribute(features, [&attributes](OpenGLAttributeKind kind, int index, int floats) {
        attributes.push_back({OpenGLAttributeName(kind, index), static_cast<std::uint8_t>(floats)});
    });
    return attributes;
}

}  // namespace Frelk

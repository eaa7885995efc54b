#pragma once
// The GLSL codec of the outline geometry guide's normals, one text for every shader that writes or reads
// the guide (the instrumented PICA fragment shaders and the scanout):
//   uint pica_geometry_encode_normal(vec3 n): octahedral mapping into packUnorm2x16, never 0 for a valid
//     normal, 0 for the zero vector;
//   vec3 pica_geometry_decode_normal(uint encoded): 0 decodes to the zero vector;
//   vec3 pica_geometry_face_normal(vec3 to_eye, vec3 dx, vec3 dy): the normal of the two derivative vectors
//     facing the eye, zero when their squared area is not above 1.0e-20.
#include <string_view>

namespace Frelk::Wexor {

std::string_view PicaGeometryNormalCodecShaderText();

}  // namespace Frelk::Wexor

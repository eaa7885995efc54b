#pragma once
// How the diffuse GI gather reads depth: the encoding of the stored values, the planes, and the UV-to-ray
// map. The camera looks down -z; a viewport pixel's centre (x + 0.5, y + 0.5) has u = px / width and
// v = py / height, its ray is (Ax u + Bx v + Cx, Ay u + By v + Cy, -1), and a point at view depth z on it
// lies at the ray times z.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

enum class DepthEncoding : std::uint8_t {
    Undeclared = 0,
    Perspective = 1,
    ReversedPerspective = 2,
    Linear = 3,
    ReversedLinear = 4,
};

struct DepthCamera {
    DepthEncoding Encoding = DepthEncoding::Perspective;
    double Near = 0.0;
    double Far = 0.0;  // may be +infinity only with ReversedPerspective
    double Ax = 0.0;
    double Bx = 0.0;
    double Cx = 0.0;
    double Ay = 0.0;
    double By = 0.0;
    double Cy = 0.0;
};

// Empty when the camera is usable, else the first failing test's message. Never throws.
const char* ValidateDepthCamera(const DepthCamera& camera);

// The view depth of a stored depth value; a quiet NaN for an undeclared or unknown encoding.
double DecodeViewDepth(double stored, const DepthCamera& camera);

}  // namespace Frelk::Renderer::DiffuseGi

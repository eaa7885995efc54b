#pragma once
// One section of a reference gather: the line through a pixel on the screen that is the image of a plane
// through the receiver containing the view vector. Its setup holds the receiver point, the section frame,
// the lobe components, the line's screen direction and how far each side reaches before it leaves the
// sphere of the gather radius.
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

struct SectionSetup {
    bool Valid = false;
    Vec3 Point;          // the receiver P
    Vec3 ViewDir;        // unit, toward the camera
    Vec3 Tangent;        // the section tangent
    Vec3 LobeNormal;     // the shading normal when used, else the geometric normal
    Vec3 Normal;         // the geometric normal
    double LobeA = 0.0;  // LobeNormal . ViewDir
    double LobeB = 0.0;  // LobeNormal . Tangent
    double DirX = 0.0;   // unit screen direction of the + side
    double DirY = 0.0;
    double Extent[2] = {0.0, 0.0};  // pixels reached by the + and the - side
};

// phi runs from the section frame's first axis toward its second. Uses the settings' Radius and
// ShadingNormals.
SectionSetup SetupSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                          double phi, const GatherSettings& settings);

}  // namespace Frelk::Renderer::DiffuseGi

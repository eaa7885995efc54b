#pragma once
// Whether a PICA draw gets toon shading, and why not: the outcome the toon decisions return and the
// telemetry counts.
#include <cstdint>

namespace Frelk::Wexor {

enum class PicaToonEligibility : std::uint8_t {
    Applied = 0,       // the toon edit is built
    Disabled = 1,      // toon mode Off
    OutsideScene = 2,  // the draw is not in the scene domain
    NoDepth = 3,       // no depth test or no depth write
    Blended = 4,       // reserved: counted, produced by no classifier
    NoRgb = 5,         // the colour mask has none of red, green, blue
    Unsupported = 6,   // the shader lacks what the edit needs
};

}  // namespace Frelk::Wexor

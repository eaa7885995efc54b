#pragma once

// What a generated PICA fragment shader writes, as the renderer needs to know before it builds a
// pipeline: which `out` locations the text declares, where the PICA colour goes and whether the text
// writes its own depth. The fragment generator fills it from what it writes; a textual analysis of a
// finished shader can fill the same record. Plain value; equal when all six fields are equal.

#include <cstdint>

namespace Frelk::RendererDuomar {

enum class PicaFragmentDepthOutput : std::uint8_t {
    NotAnalysed = 0,
    FixedFunction = 1,  // the text never names "gl_FragDepth"
    ShaderWritten = 2,  // the text writes "gl_FragDepth"
};

struct PicaFragmentOutputContract {
    bool valid = false;
    std::uint32_t output_mask = 0;        // bit n for every `out` declaration at location n below 32
    std::uint8_t primary_location = 255;  // location of "pica_color"; 255 when there is none
    PicaFragmentDepthOutput depth_output = PicaFragmentDepthOutput::NotAnalysed;
    bool location_out_of_range = false;  // an `out` declaration at location 32 or above
    bool duplicate_location = false;     // two declarations share a location, or "pica_color" twice

    // The one contract a text can be cut down to a depth-only shadow caster by: valid, only "pica_color",
    // at location 0, and no depth of its own.
    bool CanonicalNative() const;

    bool operator==(const PicaFragmentOutputContract&) const = default;
};

}  // namespace Frelk::RendererDuomar

#pragma once

// The fixed pieces of a generated PICA fragment shader, each appended by one function from the plain
// choices the generator has already made: the interface (inputs, resources, uniform block, output), the
// helper functions, the parametric texture selection and the tail of main (alpha test, depth, fog,
// colour or shadow-map output). Locale-free and deterministic; the generator decides the order and
// records the offsets between the pieces.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

struct WexorPicaFragmentTextPlan {
    bool parametric = false;
    bool usampler_texture0 = false;    // texture 0 is an unsigned-integer (shadow) texture
    bool shadow_sampling = false;      // the shadow 2D sampling functions are written
    bool shadow_output = false;        // the draw writes the shadow map (fragment operation mode 3)
    bool raster_depth = false;         // the PICA depth is the window depth: no depth arithmetic, no depth write
    bool fog = false;                  // specialised: fog mode 5
    bool fog_flip = false;             // specialised: register 0x0E0 bit 16
    bool alpha_test = false;           // specialised: register 0x104 bit 0
    std::uint32_t alpha_function = 0;  // specialised: register 0x104 bits 4-6
};

// "#version 450", the seven inputs and, in parametric mode, the structs of the parametric programs.
void AppendWexorPicaFragmentInterface(std::string& text, const WexorPicaFragmentTextPlan& plan);

// The texture samplers, the uniform block "PicaFragmentUniforms", the shadow-map image and the output.
void AppendWexorPicaFragmentResources(std::string& text, const WexorPicaFragmentTextPlan& plan);

// byteround3/byteround1, pica_texture_lod, the texture-0 functions, pica_sample_texture1/2 and the
// shadow-map output functions.
void AppendWexorPicaFragmentHelpers(std::string& text, const WexorPicaFragmentTextPlan& plan);

// pica_native_texture0, pica_native_texture3 and pica_native_texture (parametric mode).
void AppendWexorPicaParametricTextureFunctions(std::string& text, const WexorPicaFragmentTextPlan& plan);

// The statements of main before the lighting code: the colour and combiner locals.
void AppendWexorPicaFragmentPreamble(std::string& text);

// Parametric mode: the combiner inputs and the evaluation of the uniform program into "combiner_output".
void AppendWexorPicaParametricCombiner(std::string& text);

void AppendWexorPicaFragmentAlphaTest(std::string& text, const WexorPicaFragmentTextPlan& plan);

// The depth locals; then the fog, when the plan has it. Returns true when fog code was written.
void AppendWexorPicaFragmentDepth(std::string& text, const WexorPicaFragmentTextPlan& plan);
bool AppendWexorPicaFragmentFog(std::string& text, const WexorPicaFragmentTextPlan& plan);

// The depth write and "pica_color", or the shadow-map update.
void AppendWexorPicaFragmentOutput(std::string& text, const WexorPicaFragmentTextPlan& plan);

}  // namespace WexorNativeGame

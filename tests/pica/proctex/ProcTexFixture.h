#pragma once

// Procedural-texture test inputs: a register state named by field (plain numbers, so that refused values
// can be written), table contents, a sweep of configurations, and the GLSL shaders that host the
// specialised sampler and the parametric library (fragment shaders over a texture-coordinate gradient, a
// compute shader that calls the library's functions case by case).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

struct ProcTexSettings {
    bool enabled = true;
    unsigned coordinate_source = 0;
    unsigned u_clamp = 0;
    unsigned v_clamp = 0;
    unsigned color_combiner = 0;
    unsigned alpha_combiner = 0;
    bool separate_alpha = false;
    bool noise = false;
    unsigned u_shift = 0;
    unsigned v_shift = 0;
    std::uint16_t bias = 0;             // the unit's 16-bit float, raw
    std::uint32_t noise_u = 0;          // register 0x0A9: amplitude (low half), phase (high half)
    std::uint32_t noise_v = 0;          // register 0x0AA
    std::uint32_t noise_frequency = 0;  // register 0x0AB: u (low half), v (high half)
    unsigned filter = 0;
    unsigned lod_min = 0;
    unsigned lod_max = 0;
    unsigned width = 0;
    std::array<unsigned, 4> offsets{};
};

// Writes the unit's registers (0x080 bits 8-10 and 0x0A8..0x0AD) into `state`, leaving the rest.
void WriteProcTexRegisters(PicaRegisterStateBuilder& state, const ProcTexSettings& settings);

WexorNativeGame::WexorPicaDrawPacket ProcTexPacket(const ProcTexSettings& settings,
                                                   const WexorNativeGame::WexorPicaProcTexLutState& tables = {});

// Value tables with values and differences anywhere in their ranges, colour tables of distinct bytes.
WexorNativeGame::WexorPicaProcTexLutState RandomProcTexTables(std::uint32_t seed);

// Configurations that every generator path accepts: each clamp, shift, combiner and filter, with and
// without noise and separate alpha, each coordinate source, biases that put the level of detail between
// levels, minimum levels above maximum ones and maximum levels above 7. The first ten configurations
// already hold every value of every field.
std::vector<ProcTexSettings> ProcTexConfigurationSweep();

// A fragment shader that sets the three texture coordinates from a gradient over the pixel position and
// writes pica_sample_proctex(), defined by `body`: the specialised text, or the parametric library with
// the uniform block "fragment_uniforms" that holds "proctex_program" at binding 0.
std::string ProcTexSpecialisedFragmentShader(std::string_view sampler);
std::string ProcTexParametricFragmentShader();

// Lavapipe (Mesa 22) turns every dynamic index into a large constant array into a chain of comparisons,
// and the specialised sampler's three tables then take minutes to compile per shader. For draws there,
// the three constant tables move into a read-only storage buffer at binding 1 (std430, the same names),
// whose contents are the text's own literals read back; the rest of the text stays as generated. False
// with the reason in `error` when the text does not hold the three tables as the generator writes them.
struct ProcTexStorageSampler {
    std::string text;
    std::vector<std::byte> tables;
};
bool MoveProcTexTablesToStorage(std::string_view sampler, ProcTexStorageSampler& out, std::string& error);

// One call of the compute shader: `function` 0 pt_unorm(argument, bits), 1 pt_float16(argument),
// 2 pica_proctex_evaluate(arguments.xy, arguments.zw), 3 pica_sample_proctex() with every texture
// coordinate at arguments.xy; each over program `program`. Same layout as the GLSL struct.
struct ProcTexCall {
    std::uint32_t function = 0;
    std::uint32_t argument = 0;
    std::uint32_t bits = 0;
    std::uint32_t program = 0;
    std::array<float, 4> arguments{};
};

// The compute shader: input = kProcTexComputePrograms programs, then the calls; output = one vec4 per
// call. One text for every dispatch, so that lavapipe compiles it once per run (its shader cache).
inline constexpr std::size_t kProcTexComputePrograms = 16;
std::string ProcTexComputeShader();

}  // namespace wexor::test

#pragma once

// Vertex shader generation: a draw's PICA vertex program, translated to GLSL, wrapped into one GLSL 450
// vertex shader for Vulkan, with its state key, source identity, uniform record and the shared temporal
// program (hook offsets, recognised layouts, previous-frame excerpts).
//
// The wrapper declares all sixteen inputs "pica_input0".."pica_input15" (location = register), the seven
// outputs the fragment shader reads, the uniform block "PicaVertexUniforms" (set 0, binding 0, std140:
// b, flip_viewport, i[4], f[96]) and the sixteen output registers, then the translated program and a main
// that maps the output registers to the outputs by their semantics (1.0 for a semantic nobody maps), clamps
// the primary colour to [0, 1] through abs, snaps depths just outside the PICA clip range onto it and
// mirrors y when the renderer sets `flip_viewport`. Renderer code splices at the recorded offsets and finds
// these names in the text, so names, order and spelling are part of the interface, and equal inputs give
// byte-identical text.
//
// Generation refuses an out-of-range program (no words, more than 4096, more than 4096 descriptors or an
// entry point past the program), a program the translator refuses, and offsets that do not fit the text;
// it then answers false with one message and publishes no temporal program. Pure over its arguments.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "runtime/pica/vertex/WexorPicaSharedVertexUniforms.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"

namespace WexorNativeGame {

struct WexorPicaGeneratedVertexShader {
    std::uint64_t key = 0;
    std::string source;
    Frelk::RendererDuomar::PicaShaderSourceIdentity source_identity{};
    std::shared_ptr<const WexorPicaTemporalVertexProgram> temporal_program;
    // Held by reference, so copies of the record (and of a draw plan) share it.
    WexorPicaSharedVertexUniforms uniforms;
};

// Builds the shader of `packet` (whose decoded state is `decoded`) into `shader`, which is reset first and
// complete only when this returns true. Messages: "PICA vertex program or entrypoint is invalid", "PICA
// vertex program could not be decompiled", "generated PICA vertex hook layout is invalid".
bool GenerateWexorPicaVertexShader(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                   WexorPicaGeneratedVertexShader& shader, std::string* error);

// The names the translator writes for input register n ("pica_input<n>") and output register n
// ("pica_output<n>").
std::string InputRegisterName(std::uint32_t n);
std::string OutputRegisterName(std::uint32_t n);

// `text` with every file-scope name of the translated program and of main's locals given the suffix
// "_previous", so that a previous-frame copy fits beside the current one in one shader: the identifiers
// "uniforms", "pica_ndc_z", "exec_shader", "sanitize_mul", "pica_position", "conditional_code",
// "address_registers", "get_offset_register", "pica_raw_primary_color" and those beginning with
// "pica_output", "reg_tmp" or "sub_". Every other identifier keeps its name: the inputs, the shader outputs
// and the block members read as "uniforms.f".
std::string PreviousScopedSource(std::string_view text);

}  // namespace WexorNativeGame

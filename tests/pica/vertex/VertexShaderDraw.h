#pragma once

// A draw for the vertex-shader generator tests: an assembled program with its loaded word counts, the
// output maps given per enabled output register, and the generator called over the packet and the state
// decoded from the same registers, as the submission queue decodes it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {

// The code of a component that carries no semantic.
inline constexpr unsigned kNoSemantic = 0x1F;

struct VertexShaderBuild {
    bool ok = false;
    std::string error;
    WexorNativeGame::WexorPicaGeneratedVertexShader shader;
};

// An output register and the semantic codes of its components x, y, z, w.
using OutputSemantics = std::pair<unsigned, std::array<unsigned, 4>>;

class VertexShaderDraw {
public:
    // Loads the assembler's words up to its extent and its descriptors.
    explicit VertexShaderDraw(const VertexProgramAssembler& program);

    PicaRegisterStateBuilder& Registers() { return registers_; }
    // Enables the given output registers and gives the n-th of them (in register order) map n.
    VertexShaderDraw& Outputs(std::vector<OutputSemantics> outputs);
    VertexShaderDraw& LoadedWords(std::uint64_t program_words, std::uint64_t descriptor_words);
    VertexShaderDraw& Entry(unsigned offset);

    WexorNativeGame::WexorPicaDrawPacket Packet() const;
    WexorNativeGame::WexorPicaDecodedDrawState Decoded() const;
    VertexShaderBuild Generate() const;

private:
    VertexProgramAssembler program_;
    std::uint64_t program_words_ = 0;
    std::uint64_t descriptor_words_ = 0;
    PicaRegisterStateBuilder registers_;
};

// Moves inputs 0, 1 and 2 to output registers 0, 1 and 2, then ends.
VertexProgramAssembler PassThroughProgram();

// PassThroughProgram: moves inputs 0, 1 and 2 to output registers 0, 1 and 2, which carry position, primary colour and
// texture coordinate 0.
VertexShaderDraw PassThroughDraw();

}  // namespace wexor::test

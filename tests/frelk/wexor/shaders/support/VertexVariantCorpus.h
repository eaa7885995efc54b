#pragma once

// Generated vertex shaders the variant tests edit: the pass-through program, a matrix program whose
// position is the product of the float uniforms c0..c3 and input 0, and the game-idiom program in several
// forms (its surface and transform layouts found or not). Each comes with its key and temporal program.

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/pica/vertex/VertexShaderDraw.h"

namespace wexor::test {

struct VertexVariantCase {
    std::string name;
    WexorNativeGame::WexorPicaGeneratedVertexShader shader;
};

// o0 = (dot(c0, v0), dot(c1, v0), dot(c2, v0), dot(c3, v0)); input 2 moved to texture coordinate 0.
inline VertexShaderDraw MatrixDraw() {
    VertexProgramAssembler p;
    static const char* kLetters[] = {"x", "y", "z", "w"};
    for (std::uint32_t k = 0; k < 4; ++k) {
        p.Arith(VertexOp::DP4, Out(0).Mask(kLetters[k]), Uni(k), In(0));
    }
    p.Arith(VertexOp::MOV, Out(2), In(2));
    p.End();
    VertexShaderDraw draw(p);
    draw.Outputs({{0, {0, 1, 2, 3}}, {2, {12, 13, kNoSemantic, kNoSemantic}}});
    return draw;
}

inline std::vector<VertexVariantCase> VertexVariantCorpus() {
    std::vector<std::pair<std::string, VertexShaderDraw>> draws;
    draws.emplace_back("pass_through", PassThroughDraw());
    draws.emplace_back("matrix", MatrixDraw());
    draws.emplace_back("game", GameVertexDraw());
    draws.emplace_back("game_rigid_only", GameVertexDraw({.skinned_switch = false}));
    draws.emplace_back("game_short_tint", GameVertexDraw({.short_tint_block = true}));
    draws.emplace_back("game_relative_view", GameVertexDraw({.relative_view_chain = true}));
    std::vector<VertexVariantCase> corpus;
    for (const auto& [name, draw] : draws) {
        VertexShaderBuild build = draw.Generate();
        EXPECT_TRUE(build.ok) << name << ": " << build.error;
        if (build.ok) corpus.push_back({name, std::move(build.shader)});
    }
    return corpus;
}

// The image of the block "PicaVertexUniforms" (and of "PicaPreviousVertexUniforms"): b, flip_viewport,
// i[4] at 16 and f[96] at 80; 1616 bytes.
struct VertexUniformImage {
    std::vector<std::byte> bytes = std::vector<std::byte>(1616);

    VertexUniformImage& Booleans(std::uint32_t bits) {
        std::memcpy(bytes.data(), &bits, 4);
        return *this;
    }
    VertexUniformImage& F(std::size_t index, std::array<float, 4> value) {
        std::memcpy(bytes.data() + 80 + index * 16, value.data(), 16);
        return *this;
    }
    // Rows f[first..first+3] of a row-major 4 x 4 matrix.
    VertexUniformImage& Rows(std::size_t first, const std::array<std::array<float, 4>, 4>& rows,
                             std::size_t count = 4) {
        for (std::size_t k = 0; k < count; ++k)
            F(first + k, rows[k]);
        return *this;
    }
};

}  // namespace wexor::test

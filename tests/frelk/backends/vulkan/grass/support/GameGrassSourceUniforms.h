#pragma once
// The vertex uniforms of a grass source drawn by the game-idiom vertex program (tests/pica/vertex): texture
// coordinates by route 0 (input 4, scale 0.5) through the program's transform rows, identity projection
// and model-view matrices. Shared by the grass source tests and the grass surface benchmark.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"

namespace wexor::test {

inline void SetGrassUniformRow(std::vector<std::uint8_t>& bytes, std::size_t index, std::array<float, 4> value) {
    std::memcpy(bytes.data() + 80 + index * 16, value.data(), 16);
}

inline std::vector<std::uint8_t> GameGrassSourceUniforms() {
    std::vector<std::uint8_t> bytes(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    const std::uint32_t booleans = (1u << 0) | (1u << 5) | (1u << 6);
    std::memcpy(bytes.data(), &booleans, 4);
    for (std::size_t r = 0; r < 4; ++r) {
        std::array<float, 4> row{};
        row[r] = 1.0f;
        SetGrassUniformRow(bytes, r, row);
        if (r < 3) {
            SetGrassUniformRow(bytes, 4 + r, row);
            SetGrassUniformRow(bytes, 20 + r, row);
        }
    }
    SetGrassUniformRow(bytes, 12, {0.75f, 0.25f, 0.125f, 0.5f});
    SetGrassUniformRow(bytes, 13, {-0.5f, 1.25f, 0.25f, -0.125f});
    SetGrassUniformRow(bytes, 15, {0, 5, 0, 0});
    SetGrassUniformRow(bytes, 16, {0, 0, 1, 2});
    SetGrassUniformRow(bytes, 17, {0, 0, 0, 0});
    SetGrassUniformRow(bytes, 18, {0, 1, 0, 0});
    SetGrassUniformRow(bytes, 19, {0.5f, 0, 0, 0});
    SetGrassUniformRow(bytes, 24, {0, 0, 0, 0.375f});
    return bytes;
}

}  // namespace wexor::test

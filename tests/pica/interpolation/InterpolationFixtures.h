#pragma once

// Small frames for the transition analysis and the sampler: scene draws with real vertex data (positions,
// bone indices and texture coordinates per vertex, a colour per instance) behind the game's model program
// (base matrix at 4, a two-bone palette at 20, vector 93 = (0, 1, 2, 3), vector 95 starting (3, 4)).

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"

namespace wexor::test {

// Vertex layout of `ModelDraw`: binding 0 per vertex, 24 bytes: position float3 at 0 (location 0), bone
// index int16 at 12 (location 6), texture coordinate float2 at 16 (location 8); binding 1 per instance,
// 16 bytes: colour float4 (location 3).
inline constexpr std::uint16_t kModelVertexStride = 24;
inline constexpr std::size_t kModelVertexCount = 4;

// The model program: skeleton enabled by boolean 0 with bone indices at input 6, texture coordinate set 0
// from input 8 and scrollable, the base-matrix group {4, 1} and the palette {20, 10}.
std::shared_ptr<const WexorNativeGame::WexorPicaTemporalVertexProgram> ModelProgram();

// A scene draw of four vertices, non-indexed, whose vertices 0 and 1 use bone 0 and vertices 2 and 3
// bone 1; base and bone matrices are identities, other uniforms distinct finite values.
WexorNativeGame::WexorPicaVulkanDrawPlan ModelDraw(std::uint64_t id, std::uint32_t sourcePc);

WexorNativeGame::WexorPicaVisualFrame FrameOf(std::uint64_t sequence,
                                              std::vector<WexorNativeGame::WexorPicaVulkanDrawPlan> draws);

// Every current draw i matched to previous draw pairs[i] (-1: unmatched) as a unique match.
WexorNativeGame::VisualDrawMatching MatchingOf(std::initializer_list<int> pairs, std::size_t previousCount);

// Writes a value into vertex record `vertex` of a binding at a byte offset.
template <typename T>
void PutVertex(WexorNativeGame::WexorPicaVulkanDrawPlan& plan, std::size_t binding, std::size_t vertex,
               std::size_t offset, T value) {
    auto& bytes = plan.vertexBindings[binding].MutableBytes();
    std::memcpy(bytes.data() + vertex * plan.vertexBindings[binding].stride + offset, &value, sizeof(T));
}

template <typename T>
T GetVertex(const std::vector<WexorNativeGame::WexorPicaVulkanVertexBinding>& bindings, std::size_t binding,
            std::size_t vertex, std::size_t offset) {
    T value{};
    std::memcpy(&value, bindings[binding].Bytes().data() + vertex * bindings[binding].stride + offset, sizeof(T));
    return value;
}

// Rows first..first+2 of the float uniforms set to the 3x4 matrix `rows`.
void PutMatrix(WexorNativeGame::WexorPicaVulkanDrawPlan& plan, std::size_t first,
               const std::array<std::array<float, 4>, 3>& rows);

}  // namespace wexor::test

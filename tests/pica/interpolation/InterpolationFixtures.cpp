// Model draws and frames for the analysis and sampler tests.

#include "tests/pica/interpolation/InterpolationFixtures.h"

#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {

using namespace WexorNativeGame;

// Built once, on the first call; later calls return the same pointer, so all draws from ModelDraw
// share one program object. It is const because a change for one test would reach the others.
std::shared_ptr<const WexorPicaTemporalVertexProgram> ModelProgram() {
    static const auto program = [] {
        auto made = std::make_shared<WexorPicaTemporalVertexProgram>();
        auto& skeleton = made->hook_layout.skeleton;
        skeleton.operation = 1;
        skeleton.enable_boolean_uniform = 0;
        skeleton.multiple_influence_boolean_uniform = 255;
        skeleton.palette_first_uniform = 20;
        skeleton.rows_per_matrix = 3;
        skeleton.bone_index_input = 6;
        skeleton.bone_weight_input = 7;
        skeleton.maximum_influences = 1;
        auto& coordinates = made->hook_layout.texture_coordinates[0];
        coordinates.present = 1;
        coordinates.route_count = 1;
        coordinates.routes[0].input_register = 8;
        // A group is a first row and a matrix count, three rows to a matrix: {4, 1} covers rows 4
        // to 6, {20, 10} covers rows 20 to 49.
        made->uniform_groups = {WexorPicaVertexUniformGroup{4, 1}, WexorPicaVertexUniformGroup{20, 10}};
        made->qmd_texture_coordinates = {1, 0, 0};
        return std::shared_ptr<const WexorPicaTemporalVertexProgram>(std::move(made));
    }();
    return program;
}

void PutMatrix(WexorPicaVulkanDrawPlan& plan, std::size_t first, const std::array<std::array<float, 4>, 3>& rows) {
    for (std::size_t r = 0; r < 3; ++r) {
        plan.vertexShader.uniforms.Mutable().f[first + r] = rows[r];
    }
}

WexorPicaVulkanDrawPlan ModelDraw(std::uint64_t id, std::uint32_t sourcePc) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(id);
    plan.sourcePc = sourcePc;
    plan.vertexShader.temporal_program = ModelProgram();
    plan.vertexCount = kModelVertexCount;
    auto& uniforms = plan.vertexShader.uniforms.Mutable();
    // Bit 0 is the boolean that ModelProgram names in enable_boolean_uniform, so clearing it would
    // turn skinning off for this draw.
    uniforms.b = 1u << 0 | 1u << 2;  // skinned, palette indices from the vertices
    // The filler goes in first because the matrices and the special vectors below overwrite parts
    // of it. Its first component tells the rows apart: row 10 starts with 2.5.
    for (std::size_t v = 0; v < uniforms.f.size(); ++v) {
        uniforms.f[v] = {0.25f * static_cast<float>(v), 1.0f, -2.0f, 0.5f};
    }
    constexpr std::array<std::array<float, 4>, 3> kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    PutMatrix(plan, 4, kIdentity);
    PutMatrix(plan, 20, kIdentity);
    // Bone 1 takes rows 23 to 25. The other eight matrices of the palette group keep the filler,
    // so they are not rigid transforms.
    PutMatrix(plan, 23, kIdentity);
    uniforms.f[89] = {0.0f, 0.0f, 0.0f, 0.0f};
    uniforms.f[92] = {1.0f, 1.0f, 1.0f, 1.0f};
    uniforms.f[93] = {0.0f, 1.0f, 2.0f, 3.0f};
    uniforms.f[95] = {3.0f, 4.0f, 0.0f, 0.0f};

    WexorPicaVulkanVertexBinding perVertex;
    perVertex.binding = 0;
    perVertex.stride = kModelVertexStride;
    // PutVertex copies without a bounds check, so the buffer needs its full 24 * 4 = 96 bytes
    // before the loop below. Whatever the loop leaves out, such as position z, stays zero.
    perVertex.bytes.assign(kModelVertexStride * kModelVertexCount, 0);
    WexorPicaVulkanVertexBinding perInstance;
    perInstance.binding = 1;
    perInstance.stride = 16;
    perInstance.inputRate = 1;
    perInstance.bytes.assign(16, 0);
    plan.vertexBindings = {perVertex, perInstance};
    // The last number of an entry is its byte offset, which must agree with the offsets passed to
    // PutVertex below.
    plan.vertexAttributes = {{0, 0, 3, 3, 0}, {6, 0, 2, 1, 12}, {8, 0, 3, 2, 16}, {3, 1, 3, 4, 0}};
    for (std::size_t k = 0; k < kModelVertexCount; ++k) {
        PutVertex(plan, 0, k, 0, static_cast<float>(k));
        PutVertex(plan, 0, k, 4, 1.0f);
        // PutVertex takes the width of its copy from the argument's type; without the cast it
        // would write four bytes instead of two.
        PutVertex(plan, 0, k, 12, static_cast<std::int16_t>(k < 2 ? 0 : 1));
        PutVertex(plan, 0, k, 16, 0.5f);
    }
    PutVertex(plan, 1, 0, 0, 1.0f);
    return plan;
}

WexorPicaVisualFrame FrameOf(std::uint64_t sequence, std::vector<WexorPicaVulkanDrawPlan> draws) {
    WexorPicaVisualFrame frame;
    frame.sequence = sequence;
    // The submission id has to be read before the next line moves the draws away. The fill below
    // reads frame.draws instead, since the parameter is moved from by then.
    frame.scanout = SyntheticTransfer(100 + sequence, draws.empty() ? 0 : draws.back().submissionId);
    frame.draws = std::move(draws);
    frame.memoryFills.push_back(SyntheticFill(frame.draws.empty() ? 0 : frame.draws.front().submissionId));
    return frame;
}

VisualDrawMatching MatchingOf(std::initializer_list<int> pairs, std::size_t previousCount) {
    VisualDrawMatching matching;
    for (const int previous : pairs) {
        if (previous < 0) {
            matching.matches.emplace_back();
            ++matching.unmatchedCurrent;
            continue;
        }
        matching.matches.push_back(VisualDrawMatch{static_cast<std::uint64_t>(previous), VisualDrawMatchKind::Unique});
        ++matching.uniqueMatches;
    }
    // This holds when no previous draw is named twice. For pairs {0, -1} and three previous draws
    // it gives 3 - 1 = 2.
    matching.unmatchedPrevious = previousCount - matching.uniqueMatches;
    return matching;
}

}  // namespace wexor::test

// The pipeline view of a selection against the plain computation, a copy of the draw's view with the
// result's shaders, the uber fragment shader and the list topology of a fan written into it: for every
// topology, with and without the result and the uber fragment shader, in every order of taking and giving
// back, the whole view and the look-up inputs captured from it are the plain copy's. A view that takes
// nothing is the draw's own, a change after the whole view was made shows in it, and a copy makes its own.
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineView.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace wexor::test {
namespace {

using Frelk::NativePicaPipelineInputs;
using Frelk::NativePicaPipelineView;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaVertexAttributeView;
using Frelk::RendererDuomar::PicaVertexBindingView;
using Frelk::Wexor::PicaShaderPipelineResult;

// A draw whose own and uber shader members all differ from the result's, with vertex input and codes.
struct Draw {
    PicaDrawView view;
    std::array<std::uint8_t, 8> vertices{};
    std::array<PicaVertexBindingView, 2> bindings{};
    std::array<PicaVertexAttributeView, 3> attributes{};
    std::string vertexSource = "draw vertex";
    std::string fragmentSource = "draw fragment";
    std::string uberSource = "uber fragment";

    explicit Draw(std::uint8_t topology, std::uint32_t seed) {
        std::mt19937 random(seed);
        const auto byte = [&random] { return static_cast<std::uint8_t>(random() & 0xFF); };
        view.drawId = 0x1234;
        view.topology = topology;
        view.cullMode = byte() % 3;
        view.flipped = (byte() & 1) != 0;
        view.colorWriteMask = byte();
        view.blendEnabled = true;
        view.blendSourceColor = byte() % 16;
        view.depthCompare = byte() % 8;
        view.stencilReference = byte();
        view.vertexShaderKey = 0x11;
        view.vertexShaderSource = vertexSource;
        view.vertexSourceIdentity = {1, 2, 3};
        view.fragmentShaderKey = 0x22;
        view.fragmentShaderSource = fragmentSource;
        view.fragmentSourceIdentity = {4, 5, 6};
        view.fragmentHookLayout.source_length = 13;
        view.fragmentHookLayout.features = 1;
        view.uberFragmentKey = 0x33;
        view.uberFragmentSource = uberSource;
        view.uberFragmentSourceIdentity = {7, 8, 9};
        view.uberFragmentHookLayout.source_length = 14;
        view.uberFragmentHookLayout.features = 2;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView[3] = 0.5f;
        bindings[0] = {0, 12, false, vertices};
        bindings[1] = {1, 4, true, vertices};
        attributes[0] = {0, 0, 3, 3, 0};
        attributes[1] = {1, 0, 1, 4, 8};
        attributes[2] = {2, 1, 2, 2, byte()};
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
    }
};

PicaShaderPipelineResult Result() {
    PicaShaderPipelineResult result;
    result.vertex_source = "result vertex";
    result.vertex_key = 0x44;
    result.vertex_identity = {10, 11, 12};
    result.fragment_source = "result fragment";
    result.fragment_key = 0x55;
    result.fragment_identity = {13, 14, 15};
    return result;
}

// The plain computation: the draw's view copied, then each step written into the copy.
PicaDrawView Plain(const PicaDrawView& draw, const PicaShaderPipelineResult* result, bool uber) {
    PicaDrawView view = draw;
    if (result != nullptr) {
        view.vertexShaderSource = result->vertex_source;
        view.vertexShaderKey = result->vertex_key;
        view.vertexSourceIdentity = result->vertex_identity;
        view.fragmentShaderSource = result->fragment_source;
        view.fragmentShaderKey = result->fragment_key;
        view.fragmentSourceIdentity = result->fragment_identity;
        if (view.topology == 2) {
            view.topology = 0;
        }
    }
    if (uber) {
        view.fragmentShaderKey = draw.uberFragmentKey;
        view.fragmentShaderSource = draw.uberFragmentSource;
        view.fragmentSourceIdentity = draw.uberFragmentSourceIdentity;
        view.fragmentHookLayout = draw.uberFragmentHookLayout;
    }
    return view;
}

// The members the steps write, and the ones they leave, compared with the views' texts by address.
void ExpectSameView(const PicaDrawView& got, const PicaDrawView& expected) {
    EXPECT_EQ(got.topology, expected.topology);
    EXPECT_EQ(got.vertexShaderKey, expected.vertexShaderKey);
    EXPECT_EQ(got.vertexShaderSource.data(), expected.vertexShaderSource.data());
    EXPECT_EQ(got.vertexShaderSource.size(), expected.vertexShaderSource.size());
    EXPECT_EQ(got.vertexSourceIdentity, expected.vertexSourceIdentity);
    EXPECT_EQ(got.fragmentShaderKey, expected.fragmentShaderKey);
    EXPECT_EQ(got.fragmentShaderSource.data(), expected.fragmentShaderSource.data());
    EXPECT_EQ(got.fragmentShaderSource.size(), expected.fragmentShaderSource.size());
    EXPECT_EQ(got.fragmentSourceIdentity, expected.fragmentSourceIdentity);
    EXPECT_EQ(got.fragmentHookLayout, expected.fragmentHookLayout);
    EXPECT_EQ(got.uberFragmentKey, expected.uberFragmentKey);
    EXPECT_EQ(got.uberFragmentSource.data(), expected.uberFragmentSource.data());
    EXPECT_EQ(got.uberFragmentHookLayout, expected.uberFragmentHookLayout);
    EXPECT_EQ(got.drawId, expected.drawId);
    EXPECT_EQ(got.cullMode, expected.cullMode);
    EXPECT_EQ(got.colorWriteMask, expected.colorWriteMask);
    EXPECT_TRUE(got.lightBinding == expected.lightBinding);
    EXPECT_EQ(got.vertexBindings.data(), expected.vertexBindings.data());
    EXPECT_EQ(got.vertexAttributes.data(), expected.vertexAttributes.data());
}

// Made with every byte set, so that bytes a capture leaves would differ.
NativePicaPipelineInputs Captured(const NativePicaPipelineView& view, const NativePicaShaderProgram& program) {
    NativePicaPipelineInputs inputs;
    std::memset(static_cast<void*>(&inputs), 0xA5, sizeof(inputs));
    EXPECT_TRUE(Frelk::CaptureNativePicaPipelineInputs(view, program, 3, true, false, 4, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                                       true, inputs));
    return inputs;
}

// The steps a selection takes: the result first, then the uber fragment shader taken and given back.
struct Steps {
    const char* name;
    bool result;
    std::vector<bool> uber;  // each TakeUberFragment in order
};

TEST(NativePicaPipelineViewTest, WholeViewAndInputsAreThePlainCopys) {
    const std::vector<Steps> table = {
        {"nothing", false, {}},
        {"result", true, {}},
        {"result and uber", true, {true}},
        {"uber given back", true, {true, false}},
        {"uber again", true, {true, false, true}},
        {"uber without result", false, {true}},
        {"uber given back without result", false, {true, false}},
    };
    const PicaShaderPipelineResult result = Result();
    NativePicaShaderProgram program;
    program.vertexIdentity = {21, 22, 23};
    program.fragmentOutputs = 0x3;
    for (std::uint8_t topology = 0; topology < 5; ++topology) {
        for (const Steps& steps : table) {
            SCOPED_TRACE(std::string(steps.name) + ", topology " + std::to_string(topology));
            const Draw draw(topology, 7u + topology);
            NativePicaPipelineView view(draw.view);
            if (steps.result) {
                view.TakeShaders(result);
            }
            for (const bool uber : steps.uber) {
                // Made before each change, so that a whole view kept past a change would show.
                (void)view.View();
                view.TakeUberFragment(uber);
            }
            const bool uber = !steps.uber.empty() && steps.uber.back();
            const PicaDrawView expected = Plain(draw.view, steps.result ? &result : nullptr, uber);
            EXPECT_EQ(view.Topology(), expected.topology);
            const NativePicaPipelineInputs fast = Captured(view, program);
            ExpectSameView(view.View(), expected);
            const PicaDrawView& converted = view;
            EXPECT_EQ(&converted, &view.View());
            // The plain copy's own capture: a view that takes nothing is its draw's, topology included.
            const NativePicaPipelineInputs plain = Captured(NativePicaPipelineView(expected), program);
            EXPECT_TRUE(Frelk::SameNativePicaPipelineInputs(fast, plain));
            EXPECT_EQ(fast.Size(), plain.Size());
        }
    }
}

TEST(NativePicaPipelineViewTest, ViewThatTakesNothingIsTheDrawsOwn) {
    const Draw draw(2, 3);
    const NativePicaPipelineView view(draw.view);
    EXPECT_EQ(&view.View(), &draw.view);
    EXPECT_EQ(&view.Draw(), &draw.view);
    EXPECT_EQ(view.Topology(), 2);

    // A selection without a draw holds a default view.
    const NativePicaPipelineView none;
    const PicaDrawView fresh;
    ExpectSameView(none.View(), fresh);
    EXPECT_EQ(none.View().logicOperation, fresh.logicOperation);
}

TEST(NativePicaPipelineViewTest, CopiesNameTheSameStepsAndMakeTheirOwnView) {
    const Draw draw(2, 5);
    const PicaShaderPipelineResult result = Result();
    NativePicaPipelineView view(draw.view);
    view.TakeShaders(result);
    view.TakeUberFragment(true);
    const PicaDrawView& made = view.View();

    NativePicaPipelineView copy(view);
    EXPECT_NE(&copy.View(), &made);
    ExpectSameView(copy.View(), Plain(draw.view, &result, true));

    // An assigned view drops the whole view it had made.
    NativePicaPipelineView assigned(draw.view);
    assigned.TakeShaders(result);
    (void)assigned.View();
    assigned = view;
    ExpectSameView(assigned.View(), Plain(draw.view, &result, true));
    // The original changes on its own.
    view.TakeUberFragment(false);
    ExpectSameView(view.View(), Plain(draw.view, &result, false));
    ExpectSameView(copy.View(), Plain(draw.view, &result, true));
}

}  // namespace
}  // namespace wexor::test

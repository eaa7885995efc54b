// The draw views the submitter fills from built plans: the uniform blocks against the blocks shaderc lays
// out for the generated shaders, the view arrays and limits, the replacement values of frame
// interpolation, and the defaults of a view built member by member.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "runtime/pica/plan/WexorQmdVertexSemanticLocations.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"
#include "tests/pica/support/SpirvBlockOffsets.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaDrawView;
using vulkan::CompilesToValidSpirv;
using vulkan::ShaderStage;

// What a view points at, copied during the backend call (the view's arrays live only for it).
struct CapturedDraw {
    PicaDrawView view;
    std::vector<std::uint8_t> vertexUniforms;
    std::vector<std::uint8_t> fragmentUniforms;
    std::vector<Frelk::RendererDuomar::PicaVertexBindingView> bindings;
    std::vector<Frelk::RendererDuomar::PicaVertexAttributeView> attributes;
    std::vector<Frelk::RendererDuomar::PicaTextureView> textures;
};

class CapturingBackend : public RecordingPicaRenderBackend {
public:
    bool SubmitPicaDraw(const PicaDrawView& draw, std::string* error) override {
        CapturedDraw captured;
        captured.view = draw;
        captured.vertexUniforms.assign(draw.vertexUniformBytes.begin(), draw.vertexUniformBytes.end());
        captured.fragmentUniforms.assign(draw.fragmentUniformBytes.begin(), draw.fragmentUniformBytes.end());
        captured.bindings.assign(draw.vertexBindings.begin(), draw.vertexBindings.end());
        captured.attributes.assign(draw.vertexAttributes.begin(), draw.vertexAttributes.end());
        captured.textures.assign(draw.textures.begin(), draw.textures.end());
        captured_.push_back(std::move(captured));
        return RecordingPicaRenderBackend::SubmitPicaDraw(draw, error);
    }

    const std::vector<CapturedDraw>& Captured() const { return captured_; }

private:
    std::vector<CapturedDraw> captured_;
};

WexorPicaVulkanDrawPlan ScenePlan(WexorPicaVulkanShaderSourceCache* cache = nullptr,
                                  const SyntheticSubmissionBuilder& builder = SyntheticSubmissionBuilder{}) {
    WexorPicaDrawSubmission submission = builder.Build(11);
    WexorPicaVulkanDrawPlan plan;
    std::string error;
    EXPECT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, cache)) << error;
    return plan;
}

template <typename T>
T Read(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(WexorPicaVulkanDrawView, UniformBlocksMatchTheBlocksShadercLaysOutForTheGeneratedShaders) {
    WexorPicaVulkanDrawPlan plan = ScenePlan();
    plan.drawState.flipped = true;
    plan.drawState.depth_range = -0.75f;
    plan.drawState.near_plane = 0.125f;
    plan.drawState.z_buffering = false;
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr));
    const CapturedDraw& draw = backend.Captured().at(0);

    std::vector<std::uint32_t> vertexWords;
    ASSERT_TRUE(CompilesToValidSpirv(plan.VertexSource(), ShaderStage::Vertex, "plan.vert", &vertexWords));
    const auto vertexOffsets = BlockMemberOffsets(vertexWords, 0);
    ASSERT_EQ(vertexOffsets.size(), 4u);  // b, flip_viewport, i, f
    const std::vector<std::uint8_t>& v = draw.vertexUniforms;
    ASSERT_EQ(v.size(), 1616u);
    EXPECT_EQ(Read<std::uint32_t>(v, vertexOffsets.at(0)), plan.vertexShader.uniforms->b);
    EXPECT_EQ(vertexOffsets.at(1), 4u);
    EXPECT_EQ(Read<std::uint32_t>(v, vertexOffsets.at(1)), 1u);
    EXPECT_EQ(std::memcmp(v.data() + vertexOffsets.at(2), &plan.vertexShader.uniforms->i, 64), 0);
    EXPECT_EQ(std::memcmp(v.data() + vertexOffsets.at(3), &plan.vertexShader.uniforms->f, 1536), 0);
    EXPECT_EQ(vertexOffsets.at(3) + 1536, v.size());

    std::vector<std::uint32_t> fragmentWords;
    ASSERT_TRUE(CompilesToValidSpirv(plan.FragmentSource(), ShaderStage::Fragment, "plan.frag", &fragmentWords));
    const auto fragmentOffsets = BlockMemberOffsets(fragmentWords, 4);
    const std::vector<std::uint8_t>& f = draw.fragmentUniforms;
    ASSERT_EQ(f.size(), 6112u);
    const auto* record = reinterpret_cast<const std::uint8_t*>(&plan.fragmentShader.uniforms.Get());
    // Members 3, 4 and 5 are the depth members; member 6 (fog_color) takes the record from byte 116 on.
    EXPECT_EQ(fragmentOffsets.at(3), 116u);
    EXPECT_EQ(fragmentOffsets.at(5), 124u);
    EXPECT_EQ(fragmentOffsets.at(6), 128u);
    EXPECT_EQ(Read<float>(f, fragmentOffsets.at(3)), -0.75f);
    EXPECT_EQ(Read<float>(f, fragmentOffsets.at(4)), 0.125f);
    EXPECT_EQ(Read<std::uint32_t>(f, fragmentOffsets.at(5)), 1u);
    EXPECT_EQ(std::memcmp(f.data(), record, 116), 0);
    EXPECT_EQ(std::memcmp(f.data() + 128, record + 116, 2100 - 116), 0);
    EXPECT_EQ(std::memcmp(f.data() + 2112, record + 2112, 6112 - 2112), 0);
}

TEST(WexorPicaVulkanDrawView, ViewsCarryThePlanArraysShadersAndFixedFunctionState) {
    WexorPicaVulkanShaderSourceCache cache;
    cache.parametricUber = true;
    const WexorPicaVulkanDrawPlan plan = ScenePlan(&cache);
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 3, nullptr));
    const CapturedDraw& draw = backend.Captured().at(0);
    const PicaDrawView& view = draw.view;
    EXPECT_EQ(view.drawId, 11u);
    EXPECT_EQ(view.namespaceId, 3u);
    EXPECT_EQ(view.canonicalIdentity, plan.canonicalIdentity);
    EXPECT_EQ(view.vertexShaderKey, plan.vertexShader.key);
    EXPECT_EQ(view.fragmentSourceIdentity, plan.fragmentShader.source_identity);
    EXPECT_EQ(view.fragmentHookLayout.tag, 10u);
    EXPECT_EQ(view.fragmentHookLayout.source_length, plan.FragmentSource().size());
    EXPECT_EQ(view.uberFragmentKey, plan.uberFragmentShader.state_key);
    EXPECT_NE(view.uberFragmentKey, 0u);
    EXPECT_EQ(view.uberFragmentSourceIdentity, plan.uberFragmentShader.source_identity);
    EXPECT_EQ(view.uberFragmentHookLayout.tag, 10u);
    EXPECT_NE(view.temporalVertexProgram.hook_layout.tag, 0u);
    EXPECT_FALSE(view.temporalVertexTailSource.empty());
    ASSERT_EQ(draw.bindings.size(), plan.vertexBindings.size());
    EXPECT_TRUE(draw.bindings.back().perInstance);
    EXPECT_EQ(draw.bindings[0].stride, 36u);
    EXPECT_EQ(draw.bindings[0].bytes.data(), plan.vertexBindings[0].Bytes().data());
    ASSERT_EQ(draw.attributes.size(), 16u);
    EXPECT_EQ(draw.attributes[1].offset, 12u);
    ASSERT_EQ(draw.textures.size(), 1u);
    EXPECT_EQ(draw.textures[0].width, 256u);
    EXPECT_EQ(draw.textures[0].bytes.size(), plan.textures[0].Bytes().size());
    EXPECT_EQ(draw.textures[0].contentIdentity, plan.textures[0].contentIdentity);
    EXPECT_EQ(view.indexBytes.data(), plan.IndexBytes().data());
    EXPECT_TRUE(view.indexed);
    EXPECT_TRUE(view.geometryIdentityAvailable);
    EXPECT_EQ(view.qmdPositionLocation, 0u);
    EXPECT_EQ(view.qmdTexcoordLocation, 1u);
    EXPECT_EQ(view.lightingLut.entryCount, 6144u);
    EXPECT_TRUE(view.lightingLut.valid);
    EXPECT_EQ(view.fragmentFeatures.schema, plan.fragmentFeatures.fragment_lighting_layout.version == 1 ? 2u : 1u);
    EXPECT_EQ(view.fragmentFeatures.fogMode, 5u);
    EXPECT_TRUE(view.fragmentFeatures.fogEnabled);
    // Register 0x104 holds 0x8051: enabled, function 5, reference 0x80.
    EXPECT_TRUE(view.alphaTestEnabled);
    EXPECT_EQ(view.alphaTestFunction, 5u);
    EXPECT_EQ(view.alphaTestReference, 0x80u);
    EXPECT_EQ(DecodeWexorPicaAlphaTest(0x8051), 0x00800501u);
    EXPECT_TRUE(view.depthTestEnabled);
    EXPECT_EQ(view.depthCompare, 5u);
    EXPECT_EQ(view.cullMode, 2u);
    EXPECT_TRUE(view.blendEnabled);
    EXPECT_EQ(view.blendSourceColor, 6u);
    EXPECT_EQ(view.framebufferWidth, 400u);
    EXPECT_TRUE(view.vertexArtifacts.empty());
    EXPECT_EQ(view.temporalCorrespondenceMode, 0u);
}

TEST(WexorPicaVulkanDrawView, OverridesReplaceTheirValuesAndTheLimitsRefuseBeforeTheBackend) {
    const WexorPicaVulkanDrawPlan plan = ScenePlan();
    ASSERT_TRUE(plan.geometryIdentityAvailable);
    WexorPicaVertexUniformState vertexUniforms = plan.vertexShader.uniforms;
    vertexUniforms.b = 0xABCD;
    WexorPicaFragmentUniformState fragmentUniforms = plan.fragmentShader.uniforms.Get();
    fragmentUniforms.fragment_control[1] = 0x00004071;  // alpha test: function 7, reference 0x40
    Frelk::RendererDuomar::PicaNativeLightBinding light;
    light.hasWorldToView = true;
    std::vector<WexorPicaVulkanVertexBinding> bindings = plan.vertexBindings;
    WexorPicaVulkanDrawOverrides overrides;
    overrides.vertexUniforms = &vertexUniforms;
    overrides.fragmentUniforms = &fragmentUniforms;
    overrides.lightBinding = &light;
    overrides.vertexBindings = &bindings;
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, &overrides));
    const CapturedDraw& draw = backend.Captured().at(0);
    EXPECT_FALSE(draw.view.geometryIdentityAvailable);
    EXPECT_EQ(Read<std::uint32_t>(draw.vertexUniforms, 0), 0xABCDu);
    EXPECT_EQ(draw.view.alphaTestFunction, 7u);
    EXPECT_EQ(draw.view.alphaTestReference, 0x40u);
    EXPECT_TRUE(draw.view.lightBinding.hasWorldToView);
    EXPECT_EQ(draw.bindings.at(0).bytes.data(), bindings[0].Bytes().data());

    struct Case {
        const char* message;
        std::size_t bindings;
        std::size_t attributes;
        std::size_t textures;
    };
    for (const Case& c : {Case{"native PICA draw exceeds the 16 vertex binding limit", 17, 16, 1},
                          Case{"native PICA draw exceeds the 16 vertex attribute limit", 2, 17, 1},
                          Case{"native PICA draw exceeds the three texture unit limit", 2, 16, 4}}) {
        SCOPED_TRACE(c.message);
        WexorPicaVulkanDrawPlan over = plan;
        over.vertexAttributes.resize(c.attributes);
        over.textures.resize(c.textures);
        std::vector<WexorPicaVulkanVertexBinding> many(c.bindings);
        WexorPicaVulkanDrawOverrides replaced;
        replaced.vertexBindings = &many;
        CapturingBackend refusing;
        std::string error;
        EXPECT_FALSE(SubmitWexorPicaVulkanDrawPlan(refusing, over, &error, 1, &replaced));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(PrepareWexorPicaVulkanSequenceDraw(refusing, over, nullptr, 1, &replaced));
        EXPECT_TRUE(refusing.calls.empty());
    }
}

TEST(WexorPicaVulkanDrawView, APlanWithoutUberFragmentAndADefaultViewHaveTheirDefaults) {
    const WexorPicaVulkanDrawPlan plan = ScenePlan();  // built without a cache: no uber fragment
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr));
    EXPECT_EQ(backend.Captured().at(0).view.uberFragmentKey, 0u);
    EXPECT_TRUE(backend.Captured().at(0).view.uberFragmentSource.empty());
    EXPECT_EQ(backend.Captured().at(0).view.uberFragmentHookLayout.source_length, 0u);

    const PicaDrawView view;
    EXPECT_EQ(view.logicOperation, 3u);
    EXPECT_EQ(view.blendSourceColor, 1u);
    EXPECT_EQ(view.blendSourceAlpha, 1u);
    EXPECT_EQ(view.blendDestinationColor, 0u);
    EXPECT_EQ(view.alphaTestFunction, 1u);
    EXPECT_EQ(view.depthCompare, 1u);
    EXPECT_EQ(view.stencilFunction, 1u);
    EXPECT_EQ(view.qmdPositionLocation, 0xFFu);
    EXPECT_EQ(view.qmdTexcoordLocation, 0xFFu);
    EXPECT_EQ(view.uberFragmentKey, 0u);
    EXPECT_TRUE(view.vertexBindings.empty());
    EXPECT_EQ(view.lightingLut.entries, nullptr);
    EXPECT_EQ(view.fragmentHookLayout.tag, 10u);
    EXPECT_EQ(view.fragmentFeatures.lightingLayout.version, 1u);
    EXPECT_EQ(view.canonicalIdentity.schema_version, 3u);
}

TEST(WexorPicaVulkanDrawView, QmdSemanticLocationsFollowTheModelFormat) {
    WexorPicaDecodedDrawState state = SyntheticSubmissionBuilder{}.Build().decoded_state;
    state.vertex_shader_input_map[0] = 4;
    state.vertex_shader_input_map[1] = 9;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(state), 0x0904);
    WexorPicaDecodedDrawState noTexcoord = state;
    noTexcoord.attributes[1].component_count = 3;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(noTexcoord), 0xFF04);
    WexorPicaDecodedDrawState flat = state;
    flat.attributes[0].component_count = 2;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(flat), 0xFFFF);
    WexorPicaDecodedDrawState none = state;
    none.attribute_count = 0;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(none), 0xFFFF);
}

TEST(WexorPicaVulkanDrawView, ClearsForwardToTheBackend) {
    RecordingPicaRenderBackend backend;
    EXPECT_TRUE(ClearWexorPicaVulkanRenderTarget(backend, 4, 0x18000000, nullptr));
    backend.RefuseNext("ClearPicaRenderTarget", "no such target");
    std::string error;
    EXPECT_FALSE(ClearWexorPicaVulkanRenderTarget(backend, 5, 0x18000000, &error));
    EXPECT_EQ(error, "no such target");
    EXPECT_EQ(backend.calls.at(0), "ClearPicaRenderTarget(4,402653184)");
}

}  // namespace
}  // namespace wexor::test

// The draw views the submitter fills from built plans: the uniform blocks against the blocks shaderc lays
// out for the generated shaders, the view arrays and limits, the replacement values of frame
// interpolation, the defaults of a view built member by member, and views built through a caller's scratch
// against views built plainly.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaSceneWater.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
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
    // A plain copy, so its scalars stay usable. Its spans over the uniform blocks, bindings,
    // attributes and textures point at storage that ends with the call; use the vectors below for
    // those.
    PicaDrawView view;
    std::vector<std::uint8_t> vertexUniforms;
    std::vector<std::uint8_t> fragmentUniforms;
    // These are copies of the elements only. The byte spans inside them still point into the plan,
    // so the plan must outlive any look at them.
    std::vector<Frelk::RendererDuomar::PicaVertexBindingView> bindings;
    std::vector<Frelk::RendererDuomar::PicaVertexAttributeView> attributes;
    std::vector<Frelk::RendererDuomar::PicaTextureView> textures;
};

// Keeps a lasting copy of each submitted view and leaves the call log and the answers to the
// recording base class.
class CapturingBackend : public RecordingPicaRenderBackend {
public:
    // The view is captured before the base class is asked, so a draw that the base refuses is
    // captured too. The base's answer is returned unchanged.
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

    // A reference to an element lasts only until the next submission, which may make the vector
    // grow and move its contents.
    const std::vector<CapturedDraw>& Captured() const { return captured_; }

private:
    std::vector<CapturedDraw> captured_;
};

// Builds a plan with id 11 through the consuming form, so the plan takes the payloads over from a
// submission that ends here. Without a cache the plan has no uber fragment.
WexorPicaVulkanDrawPlan ScenePlan(WexorPicaVulkanShaderSourceCache* cache = nullptr,
                                  const SyntheticSubmissionBuilder& builder = SyntheticSubmissionBuilder{}) {
    WexorPicaDrawSubmission submission = builder.Build(11);
    WexorPicaVulkanDrawPlan plan;
    std::string error;
    // A refusal is reported here, but the plan is returned all the same, since ASSERT cannot be
    // used in a function with a result.
    EXPECT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, cache)) << error;
    return plan;
}

// Reads a value at a byte offset that need not be aligned for its type. There is no bounds check,
// so callers first assert the size of the block.
template <typename T>
T Read(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The expected offsets come from compiling the shader text the plan carries, not from constants of
// the packing code. If either the generated block or the packing changes alone, the two no longer
// meet.
TEST(WexorPicaVulkanDrawView, UniformBlocksMatchTheBlocksShadercLaysOutForTheGeneratedShaders) {
    WexorPicaVulkanDrawPlan plan = ScenePlan();
    // Each of these members is stored in the blocks apart from the uniform records. The values
    // differ from one another, so a swapped pair would show.
    plan.drawState.flipped = true;
    plan.drawState.depth_range = -0.75f;
    plan.drawState.near_plane = 0.125f;
    plan.drawState.z_buffering = false;
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr));
    const CapturedDraw& draw = backend.Captured().at(0);

    std::vector<std::uint32_t> vertexWords;
    // This is a precondition for the rest: without valid SPIR-V there are no offsets to compare
    // with.
    ASSERT_TRUE(CompilesToValidSpirv(plan.VertexSource(), ShaderStage::Vertex, "plan.vert", &vertexWords));
    const auto vertexOffsets = BlockMemberOffsets(vertexWords, 0);
    ASSERT_EQ(vertexOffsets.size(), 4u);  // b, flip_viewport, i, f
    const std::vector<std::uint8_t>& v = draw.vertexUniforms;
    // The size adds up as 4 bytes of b, 4 of the flip word, 8 of padding up to 16, then 64 bytes
    // of i and 1536 of f, which gives 1616.
    ASSERT_EQ(v.size(), 1616u);
    EXPECT_EQ(Read<std::uint32_t>(v, vertexOffsets.at(0)), plan.vertexShader.uniforms->b);
    EXPECT_EQ(vertexOffsets.at(1), 4u);
    // The flag is a full 32-bit word in the block, and flipped gives 1. It comes from the draw
    // state and not from the vertex record.
    EXPECT_EQ(Read<std::uint32_t>(v, vertexOffsets.at(1)), 1u);
    // The four integer vectors of 16 bytes are compared as one run, which also shows that the
    // record has no gaps the block lacks. The 96 float vectors below are treated the same way.
    EXPECT_EQ(std::memcmp(v.data() + vertexOffsets.at(2), &plan.vertexShader.uniforms->i, 64), 0);
    EXPECT_EQ(std::memcmp(v.data() + vertexOffsets.at(3), &plan.vertexShader.uniforms->f, 1536), 0);
    // The float array must end exactly where the block ends, so no member and no padding follows
    // it.
    EXPECT_EQ(vertexOffsets.at(3) + 1536, v.size());

    std::vector<std::uint32_t> fragmentWords;
    ASSERT_TRUE(CompilesToValidSpirv(plan.FragmentSource(), ShaderStage::Fragment, "plan.frag", &fragmentWords));
    const auto fragmentOffsets = BlockMemberOffsets(fragmentWords, 4);
    const std::vector<std::uint8_t>& f = draw.fragmentUniforms;
    // Asserted first because the reads and comparisons below go up to byte 6112 unchecked.
    ASSERT_EQ(f.size(), 6112u);
    // The record is viewed as raw bytes, since the block is expected to repeat it in long runs,
    // shifted around the depth members.
    const auto* record = reinterpret_cast<const std::uint8_t*>(&plan.fragmentShader.uniforms.Get());
    // Members 3, 4 and 5 are the depth members; member 6 (fog_color) takes the record from byte 116 on.
    EXPECT_EQ(fragmentOffsets.at(3), 116u);
    EXPECT_EQ(fragmentOffsets.at(5), 124u);
    EXPECT_EQ(fragmentOffsets.at(6), 128u);
    EXPECT_EQ(Read<float>(f, fragmentOffsets.at(3)), -0.75f);
    EXPECT_EQ(Read<float>(f, fragmentOffsets.at(4)), 0.125f);
    // The word states the opposite of the draw state's member: z_buffering is false, so it is 1.
    EXPECT_EQ(Read<std::uint32_t>(f, fragmentOffsets.at(5)), 1u);
    // Up to the depth members the block and the record are identical.
    EXPECT_EQ(std::memcmp(f.data(), record, 116), 0);
    // The three depth words take 12 bytes the record does not have, so record byte 116 lands at
    // 128. The run is 2100 - 116 = 1984 bytes long and ends at 128 + 1984 = 2112.
    EXPECT_EQ(std::memcmp(f.data() + 128, record + 116, 2100 - 116), 0);
    // From 2112 on the offsets agree again, because the 12 inserted bytes use up the record's
    // bytes 2100 to 2111. The remaining 4000 bytes match without a shift.
    EXPECT_EQ(std::memcmp(f.data() + 2112, record + 2112, 6112 - 2112), 0);
}

// Checks the passage from plan to view: identities and state by value, large payloads by address,
// so that submitting a draw does not copy them.
TEST(WexorPicaVulkanDrawView, ViewsCarryThePlanArraysShadersAndFixedFunctionState) {
    WexorPicaVulkanShaderSourceCache cache;
    // Set so that the plan has an uber fragment, whose members would otherwise stay at their
    // defaults.
    cache.parametricUber = true;
    const WexorPicaVulkanDrawPlan plan = ScenePlan(&cache);
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 3, nullptr));
    const CapturedDraw& draw = backend.Captured().at(0);
    const PicaDrawView& view = draw.view;
    // The id that ScenePlan gives its submission. The namespace below is the argument of the
    // submit call and not part of the plan.
    EXPECT_EQ(view.drawId, 11u);
    EXPECT_EQ(view.namespaceId, 3u);
    EXPECT_EQ(view.canonicalIdentity, plan.canonicalIdentity);
    EXPECT_EQ(view.vertexShaderKey, plan.vertexShader.key);
    EXPECT_EQ(view.fragmentSourceIdentity, plan.fragmentShader.source_identity);
    EXPECT_EQ(view.fragmentHookLayout.tag, 10u);
    // The layout's positions refer to the fragment text, so its recorded length has to be that of
    // the text in the same view.
    EXPECT_EQ(view.fragmentHookLayout.source_length, plan.FragmentSource().size());
    EXPECT_EQ(view.uberFragmentKey, plan.uberFragmentShader.state_key);
    // Zero means no uber fragment, so without this check the equality above would also hold for a
    // plan that lacks one.
    EXPECT_NE(view.uberFragmentKey, 0u);
    EXPECT_EQ(view.uberFragmentSourceIdentity, plan.uberFragmentShader.source_identity);
    EXPECT_EQ(view.uberFragmentHookLayout.tag, 10u);
    EXPECT_NE(view.temporalVertexProgram.hook_layout.tag, 0u);
    EXPECT_FALSE(view.temporalVertexTailSource.empty());
    ASSERT_EQ(draw.bindings.size(), plan.vertexBindings.size());
    // The constant binding comes last, and its per-instance rate has to survive as a flag. Read
    // per vertex, it would run past its single element.
    EXPECT_TRUE(draw.bindings.back().perInstance);
    EXPECT_EQ(draw.bindings[0].stride, 36u);
    // The same address shows that the view points into the plan's payload. The plan must therefore
    // stay alive and unchanged during the call.
    EXPECT_EQ(draw.bindings[0].bytes.data(), plan.vertexBindings[0].Bytes().data());
    ASSERT_EQ(draw.attributes.size(), 16u);
    EXPECT_EQ(draw.attributes[1].offset, 12u);
    ASSERT_EQ(draw.textures.size(), 1u);
    EXPECT_EQ(draw.textures[0].width, 256u);
    EXPECT_EQ(draw.textures[0].bytes.size(), plan.textures[0].Bytes().size());
    EXPECT_EQ(draw.textures[0].contentIdentity, plan.textures[0].contentIdentity);
    // The indices are passed by address as well.
    EXPECT_EQ(view.indexBytes.data(), plan.IndexBytes().data());
    EXPECT_TRUE(view.indexed);
    EXPECT_TRUE(view.geometryIdentityAvailable);
    // Position is routed to input 0 and the texture coordinate to input 1 in this scene. A draw
    // without a recognised layout would have 0xFF in both.
    EXPECT_EQ(view.qmdPositionLocation, 0u);
    EXPECT_EQ(view.qmdTexcoordLocation, 1u);
    EXPECT_EQ(view.lightingLut.entryCount, 6144u);
    EXPECT_TRUE(view.lightingLut.valid);
    EXPECT_EQ(view.fragmentFeatures.schema, plan.fragmentFeatures.fragment_lighting_layout.version == 1 ? 2u : 1u);
    EXPECT_EQ(view.fragmentFeatures.fogMode, 5u);
    EXPECT_TRUE(view.fragmentFeatures.fogEnabled);
    // Register 0x104 holds 0x8051: enabled, function 5, reference 0x80.
    EXPECT_TRUE(view.alphaTestEnabled);
    // From 0x8051, bit 0 gives enabled, the three bits from bit 4 give 5, and the byte from bit 8
    // gives 0x80.
    EXPECT_EQ(view.alphaTestFunction, 5u);
    EXPECT_EQ(view.alphaTestReference, 0x80u);
    // The decoded form is one word with a byte for each part: 0x01 enabled lowest, then function
    // 0x05, then reference 0x80, which together make 0x00800501.
    EXPECT_EQ(DecodeWexorPicaAlphaTest(0x8051), 0x00800501u);
    EXPECT_TRUE(view.depthTestEnabled);
    EXPECT_EQ(view.depthCompare, 5u);
    EXPECT_EQ(view.cullMode, 2u);
    EXPECT_TRUE(view.blendEnabled);
    EXPECT_EQ(view.blendSourceColor, 6u);
    EXPECT_EQ(view.framebufferWidth, 400u);
    // Submitted without overrides, so the members for correspondence between frames stay at their
    // defaults.
    EXPECT_TRUE(view.vertexArtifacts.empty());
    EXPECT_EQ(view.temporalCorrespondenceMode, 0u);
}

// Overrides let a draw be repeated with other values without touching the plan. The second half
// checks that too many array elements are turned away before any backend call.
TEST(WexorPicaVulkanDrawView, OverridesReplaceTheirValuesAndTheLimitsRefuseBeforeTheBackend) {
    const WexorPicaVulkanDrawPlan plan = ScenePlan();
    // The flag must be true in the plan, or the false seen in the view below would not be the work
    // of the overrides.
    ASSERT_TRUE(plan.geometryIdentityAvailable);
    // Taken by value, so the edit stays in this copy and does not reach the record the plan holds.
    WexorPicaVertexUniformState vertexUniforms = plan.vertexShader.uniforms;
    vertexUniforms.b = 0xABCD;
    WexorPicaFragmentUniformState fragmentUniforms = plan.fragmentShader.uniforms.Get();
    // This word feeds the view's alpha test as well as the fragment block, so replacing the record
    // must change both.
    fragmentUniforms.fragment_control[1] = 0x00004071;  // alpha test: function 7, reference 0x40
    Frelk::RendererDuomar::PicaNativeLightBinding light;
    light.hasWorldToView = true;
    std::vector<WexorPicaVulkanVertexBinding> bindings = plan.vertexBindings;
    // The overrides only point at the values. Each of them has to live until the submit call
    // returns; a null member keeps the plan's own value.
    WexorPicaVulkanDrawOverrides overrides;
    overrides.vertexUniforms = &vertexUniforms;
    overrides.fragmentUniforms = &fragmentUniforms;
    overrides.lightBinding = &light;
    overrides.vertexBindings = &bindings;
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, &overrides));
    const CapturedDraw& draw = backend.Captured().at(0);
    // The replaced bindings hold the same bytes here, and still the identity is withdrawn: it was
    // made for the plan's bindings and says nothing about others.
    EXPECT_FALSE(draw.view.geometryIdentityAvailable);
    // Member b stands at offset 0 of the vertex block, so this reads the replaced value.
    EXPECT_EQ(Read<std::uint32_t>(draw.vertexUniforms, 0), 0xABCDu);
    EXPECT_EQ(draw.view.alphaTestFunction, 7u);
    EXPECT_EQ(draw.view.alphaTestReference, 0x40u);
    EXPECT_TRUE(draw.view.lightBinding.hasWorldToView);
    EXPECT_EQ(draw.bindings.at(0).bytes.data(), bindings[0].Bytes().data());

    // The three counts of one draw. Each case exceeds exactly one limit, so the message cannot
    // come from another.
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
        // The added elements are default ones. That is enough, because the refusal depends on the
        // number of elements and not on what they hold.
        over.vertexAttributes.resize(c.attributes);
        over.textures.resize(c.textures);
        // The binding count is set through the override, so the limit has to apply to the bindings
        // the draw will use and not only to those of the plan.
        std::vector<WexorPicaVulkanVertexBinding> many(c.bindings);
        WexorPicaVulkanDrawOverrides replaced;
        replaced.vertexBindings = &many;
        CapturingBackend refusing;
        std::string error;
        EXPECT_FALSE(SubmitWexorPicaVulkanDrawPlan(refusing, over, &error, 1, &replaced));
        EXPECT_EQ(error, c.message);
        // Preparing a draw for a sequence has the same limits, and like the submit call it accepts
        // a null error pointer.
        EXPECT_FALSE(PrepareWexorPicaVulkanSequenceDraw(refusing, over, nullptr, 1, &replaced));
        // Neither attempt may leave a trace in the log, so the checks must come before the first
        // backend call.
        EXPECT_TRUE(refusing.calls.empty());
    }
}

// The view's attributes are copied from the plan's list as a block; each must still be the plan's
// attribute member for member, for every count the limits let through.
TEST(WexorPicaVulkanDrawView, AttributeViewsAreThePlanAttributesMemberForMember) {
    // One plan supplies the rest of the draw, and each case swaps only the attribute list.
    const WexorPicaVulkanDrawPlan plan = ScenePlan();
    // Every member of every attribute distinct, and the extremes of each member's range.
    std::vector<WexorPicaVulkanVertexAttribute> varied;
    // Locations run backwards from 15 to 0, so none equals its index. Offsets grow by 0x0101,
    // which changes both bytes: 3, 0x0104 and so on up to 0x0F12. A wrong element, a swapped byte
    // or a shifted member would therefore show.
    for (std::uint8_t i = 0; i < 16; ++i) {
        // The arithmetic is done in int, and braces reject an implicit narrowing to the smaller
        // members, hence the casts.
        varied.push_back({.location = static_cast<std::uint8_t>(15 - i),
                          .binding = static_cast<std::uint8_t>(i / 2),
                          .format = static_cast<std::uint8_t>(i % 4),
                          .componentCount = static_cast<std::uint8_t>(1 + i % 4),
                          .offset = static_cast<std::uint16_t>(0x0101u * i + 3)});
    }
    // With all bits set, a member that spilled into its neighbour or lost its upper bits would be
    // seen next to the all-zero element between the two extremes.
    const WexorPicaVulkanVertexAttribute extreme{
        .location = 0xFF, .binding = 0xFF, .format = 0xFF, .componentCount = 0xFF, .offset = 0xFFFF};
    // The counts 0, 1, 3, 15 and 16 include the empty list, the full limit and one below it, which
    // are the places where a copy made in blocks could go wrong.
    const std::vector<std::pair<const char*, std::vector<WexorPicaVulkanVertexAttribute>>> cases = {
        {"none", {}},
        {"one", {varied[3]}},
        {"extreme", {extreme, WexorPicaVulkanVertexAttribute{0, 0, 0, 0, 0}, extreme}},
        {"fifteen", {varied.begin(), varied.begin() + 15}},
        {"sixteen", varied},
    };
    for (const auto& [name, attributes] : cases) {
        SCOPED_TRACE(name);
        WexorPicaVulkanDrawPlan changed = plan;
        changed.vertexAttributes.assign(attributes.begin(), attributes.end());
        CapturingBackend backend;
        // Even location 0xFF is accepted: the submit call passes the values through and limits
        // only how many there are.
        ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, changed, nullptr, 1, nullptr));
        const CapturedDraw& draw = backend.Captured().at(0);
        // The size is part of the span and can be read after the call; the elements are read from
        // the captured copy.
        ASSERT_EQ(draw.view.vertexAttributes.size(), attributes.size());
        ASSERT_EQ(draw.attributes.size(), attributes.size());
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            SCOPED_TRACE(i);
            const WexorPicaVulkanVertexAttribute& a = attributes[i];
            const Frelk::RendererDuomar::PicaVertexAttributeView& out = draw.attributes[i];
            EXPECT_EQ(out.location, a.location);
            EXPECT_EQ(out.binding, a.binding);
            EXPECT_EQ(out.format, a.format);
            EXPECT_EQ(out.componentCount, a.componentCount);
            EXPECT_EQ(out.offset, a.offset);
        }
    }
}

// A backend must be able to tell a missing uber fragment from a present one, so key, text and
// layout length all have to be empty together.
TEST(WexorPicaVulkanDrawView, APlanWithoutUberFragmentAndADefaultViewHaveTheirDefaults) {
    const WexorPicaVulkanDrawPlan plan = ScenePlan();  // built without a cache: no uber fragment
    CapturingBackend backend;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr));
    EXPECT_EQ(backend.Captured().at(0).view.uberFragmentKey, 0u);
    EXPECT_TRUE(backend.Captured().at(0).view.uberFragmentSource.empty());
    EXPECT_EQ(backend.Captured().at(0).view.uberFragmentHookLayout.source_length, 0u);

    // Built directly and not by the submitter, as code that fills a view member by member would
    // start.
    const PicaDrawView view;
    // Several of the defaults below are not zero. A view therefore has to be constructed and not
    // cleared to zero bytes, which would select another operation, factor or comparison.
    EXPECT_EQ(view.logicOperation, 3u);
    EXPECT_EQ(view.blendSourceColor, 1u);
    EXPECT_EQ(view.blendSourceAlpha, 1u);
    EXPECT_EQ(view.blendDestinationColor, 0u);
    EXPECT_EQ(view.alphaTestFunction, 1u);
    EXPECT_EQ(view.depthCompare, 1u);
    EXPECT_EQ(view.stencilFunction, 1u);
    // 0 is a valid shader input, so an absent location is marked with 0xFF.
    EXPECT_EQ(view.qmdPositionLocation, 0xFFu);
    EXPECT_EQ(view.qmdTexcoordLocation, 0xFFu);
    EXPECT_EQ(view.uberFragmentKey, 0u);
    EXPECT_TRUE(view.vertexBindings.empty());
    EXPECT_EQ(view.lightingLut.entries, nullptr);
    EXPECT_EQ(view.fragmentHookLayout.tag, 10u);
    EXPECT_EQ(view.fragmentFeatures.lightingLayout.version, 1u);
    EXPECT_EQ(view.canonicalIdentity.schema_version, 3u);
}

// The result packs two shader inputs into 16 bits: the position in the low byte and the texture
// coordinate in the high byte.
TEST(WexorPicaVulkanDrawView, QmdSemanticLocationsFollowTheModelFormat) {
    WexorPicaDecodedDrawState state = SyntheticSubmissionBuilder{}.Build().decoded_state;
    // Attribute 0 goes to input 4 and attribute 1 to input 9, which gives 0x0904. The inputs
    // differ from the attribute numbers, so returning the attribute number would fail.
    state.vertex_shader_input_map[0] = 4;
    state.vertex_shader_input_map[1] = 9;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(state), 0x0904);
    WexorPicaDecodedDrawState noTexcoord = state;
    // With three components attribute 1 no longer fits as a texture coordinate. Only the high byte
    // becomes 0xFF, and the position is still reported.
    noTexcoord.attributes[1].component_count = 3;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(noTexcoord), 0xFF04);
    WexorPicaDecodedDrawState flat = state;
    // Without a three-component position the whole result is 0xFFFF, although attribute 1 would
    // still qualify on its own.
    flat.attributes[0].component_count = 2;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(flat), 0xFFFF);
    WexorPicaDecodedDrawState none = state;
    // The attribute records are still filled in, so the count has to be honoured before any of
    // them is read.
    none.attribute_count = 0;
    EXPECT_EQ(ResolveWexorQmdVertexSemanticLocations(none), 0xFFFF);
}

// The clear helper adds nothing of its own: arguments, result and error text pass straight
// through, and a null error pointer is accepted on success.
TEST(WexorPicaVulkanDrawView, ClearsForwardToTheBackend) {
    RecordingPicaRenderBackend backend;
    EXPECT_TRUE(ClearWexorPicaVulkanRenderTarget(backend, 4, 0x18000000, nullptr));
    // Queued after the first clear, so it applies to the second one.
    backend.RefuseNext("ClearPicaRenderTarget", "no such target");
    std::string error;
    EXPECT_FALSE(ClearWexorPicaVulkanRenderTarget(backend, 5, 0x18000000, &error));
    EXPECT_EQ(error, "no such target");
    // The log prints the address in decimal: 0x18000000 is 402653184.
    EXPECT_EQ(backend.calls.at(0), "ClearPicaRenderTarget(4,402653184)");
}

// Bit for bit, and each snapshot the same object: what a view taking another equal binding would break.
void ExpectSameLightBinding(const Frelk::RendererDuomar::PicaNativeLightBinding& a,
                            const Frelk::RendererDuomar::PicaNativeLightBinding& b) {
    // The number of lights is fixed by the array type, so both sides have the same length and no
    // size check is needed.
    for (std::size_t i = 0; i < a.selectedLights.size(); ++i) {
        const auto& x = a.selectedLights[i];
        const auto& y = b.selectedLights[i];
        EXPECT_EQ(x.kind, y.kind) << i;
        EXPECT_EQ(x.sourceIdentity, y.sourceIdentity) << i;
        // Raw bytes are compared because == takes 0.0 and -0.0 as equal, while the view has to
        // carry the exact bits.
        EXPECT_EQ(std::memcmp(&x.positionWorld, &y.positionWorld, sizeof(x.positionWorld)), 0) << i;
        EXPECT_EQ(std::memcmp(&x.values, &y.values, sizeof(x.values)), 0) << i;
        EXPECT_EQ(std::memcmp(&x.radius, &y.radius, sizeof(x.radius)), 0) << i;
    }
    EXPECT_EQ(a.hasWorldToView, b.hasWorldToView);
    // Compared even when hasWorldToView is false, since the view must repeat the binding as it is,
    // unused values included.
    EXPECT_EQ(std::memcmp(&a.worldToView, &b.worldToView, sizeof(a.worldToView)), 0);
    // Equality of these pointers means the same object. An equal snapshot at another address
    // counts as a difference.
    EXPECT_EQ(a.scenePointLights, b.scenePointLights);
    EXPECT_EQ(a.sceneDirectionalLights, b.sceneDirectionalLights);
    EXPECT_EQ(a.waterBodies, b.waterBodies);
    EXPECT_EQ(a.roomShadowShells, b.roomShadowShells);
}

// Compares where the spans point and how long they are, not what they contain. That is the
// stricter test wherever both views must refer to the same payload.
template <typename T>
void ExpectSameSpan(std::span<const T> a, std::span<const T> b) {
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(a.size(), b.size());
}

void ExpectSameTexture(const Frelk::RendererDuomar::PicaTextureView& a,
                       const Frelk::RendererDuomar::PicaTextureView& b) {
    // Both textures come from views of the same plan, so the byte and copy reference spans must
    // agree by address, while the sampler state and identities agree by value.
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.format, b.format);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.wrapS, b.wrapS);
    EXPECT_EQ(a.wrapT, b.wrapT);
    EXPECT_EQ(a.minLinear, b.minLinear);
    EXPECT_EQ(a.magLinear, b.magLinear);
    EXPECT_EQ(a.mipLinear, b.mipLinear);
    EXPECT_EQ(a.lodBiasRaw, b.lodBiasRaw);
    EXPECT_EQ(a.minMipLevel, b.minMipLevel);
    EXPECT_EQ(a.maxMipLevel, b.maxMipLevel);
    EXPECT_EQ(a.physicalAddress, b.physicalAddress);
    ExpectSameSpan(a.bytes, b.bytes);
    EXPECT_EQ(a.contentIdentity, b.contentIdentity);
    EXPECT_EQ(a.contentIdentityValid, b.contentIdentityValid);
    EXPECT_EQ(a.baseLevelIdentity, b.baseLevelIdentity);
    EXPECT_EQ(a.baseLevelIdentityValid, b.baseLevelIdentityValid);
    ExpectSameSpan(a.copyReferences, b.copyReferences);
}

// Every member of two captured views: the arrays and blocks the view pointed into the submission's own
// storage for by content, the spans into the plan by address.
void ExpectSameDraw(const CapturedDraw& x, const CapturedDraw& y) {
    // The captured views supply the scalars and the spans into the plan. The arrays and blocks
    // come from x and y themselves, because the views' own spans over them have ended.
    const PicaDrawView& a = x.view;
    const PicaDrawView& b = y.view;
    EXPECT_EQ(a.drawId, b.drawId);
    EXPECT_EQ(a.namespaceId, b.namespaceId);
    EXPECT_EQ(a.commandListAddress, b.commandListAddress);
    EXPECT_EQ(a.commandListOffsetWords, b.commandListOffsetWords);
    EXPECT_EQ(a.domain, b.domain);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.provenance, b.provenance);
    EXPECT_EQ(a.sourcePc, b.sourcePc);
    EXPECT_EQ(a.nativeValue, b.nativeValue);
    EXPECT_EQ(a.nativeProjectedShadow, b.nativeProjectedShadow);
    EXPECT_EQ(a.nativeActorGeometry, b.nativeActorGeometry);
    EXPECT_EQ(a.nativeActorIdentity, b.nativeActorIdentity);
    EXPECT_EQ(a.isolatedLighting, b.isolatedLighting);
    EXPECT_EQ(a.temporalIdentity, b.temporalIdentity);
    EXPECT_EQ(a.staticShadowActor, b.staticShadowActor);
    ExpectSameLightBinding(a.lightBinding, b.lightBinding);
    EXPECT_EQ(a.canonicalIdentity, b.canonicalIdentity);
    EXPECT_EQ(a.vertexShaderKey, b.vertexShaderKey);
    EXPECT_EQ(a.fragmentShaderKey, b.fragmentShaderKey);
    // The type is given explicitly so that the text can convert to a span; template deduction does
    // not look through such a conversion.
    ExpectSameSpan<char>(a.vertexShaderSource, b.vertexShaderSource);
    ExpectSameSpan<char>(a.fragmentShaderSource, b.fragmentShaderSource);
    EXPECT_EQ(a.vertexSourceIdentity, b.vertexSourceIdentity);
    EXPECT_EQ(a.fragmentSourceIdentity, b.fragmentSourceIdentity);
    EXPECT_EQ(a.temporalVertexProgram.hook_layout, b.temporalVertexProgram.hook_layout);
    ExpectSameSpan<char>(a.temporalVertexProgram.previous_program_source,
                         b.temporalVertexProgram.previous_program_source);
    ExpectSameSpan<char>(a.temporalVertexProgram.previous_main_source, b.temporalVertexProgram.previous_main_source);
    ExpectSameSpan<char>(a.temporalVertexTailSource, b.temporalVertexTailSource);
    EXPECT_EQ(a.fragmentHookLayout, b.fragmentHookLayout);
    EXPECT_EQ(a.uberFragmentKey, b.uberFragmentKey);
    ExpectSameSpan<char>(a.uberFragmentSource, b.uberFragmentSource);
    EXPECT_EQ(a.uberFragmentSourceIdentity, b.uberFragmentSourceIdentity);
    EXPECT_EQ(a.uberFragmentHookLayout, b.uberFragmentHookLayout);
    EXPECT_EQ(a.fragmentFeatures.schema, b.fragmentFeatures.schema);
    EXPECT_EQ(a.fragmentFeatures.lightingEnabled, b.fragmentFeatures.lightingEnabled);
    EXPECT_EQ(a.fragmentFeatures.fogEnabled, b.fragmentFeatures.fogEnabled);
    EXPECT_EQ(a.fragmentFeatures.fogDepthFlipped, b.fragmentFeatures.fogDepthFlipped);
    EXPECT_EQ(a.fragmentFeatures.fogMode, b.fragmentFeatures.fogMode);
    EXPECT_EQ(a.fragmentFeatures.lightingLayout, b.fragmentFeatures.lightingLayout);
    EXPECT_EQ(a.fragmentFeatures.surfaceColorResponse, b.fragmentFeatures.surfaceColorResponse);
    EXPECT_EQ(a.fragmentFeatures.surfaceColorResponseExtra, b.fragmentFeatures.surfaceColorResponseExtra);
    // Each path packs its blocks into its own storage, so only the contents can be equal. This is
    // where a block wrongly kept from an earlier draw would appear.
    EXPECT_EQ(x.vertexUniforms, y.vertexUniforms);
    EXPECT_EQ(x.fragmentUniforms, y.fragmentUniforms);
    // Sizes are asserted before the loop because it indexes both lists by the first one's size.
    ASSERT_EQ(x.bindings.size(), y.bindings.size());
    for (std::size_t i = 0; i < x.bindings.size(); ++i) {
        EXPECT_EQ(x.bindings[i].binding, y.bindings[i].binding);
        EXPECT_EQ(x.bindings[i].stride, y.bindings[i].stride);
        EXPECT_EQ(x.bindings[i].perInstance, y.bindings[i].perInstance);
        // The list of bindings is rebuilt for each path, but the bytes behind each element are the
        // plan's or the override's, hence the check by address.
        ExpectSameSpan(x.bindings[i].bytes, y.bindings[i].bytes);
    }
    ASSERT_EQ(x.attributes.size(), y.attributes.size());
    for (std::size_t i = 0; i < x.attributes.size(); ++i) {
        EXPECT_EQ(x.attributes[i].location, y.attributes[i].location);
        EXPECT_EQ(x.attributes[i].binding, y.attributes[i].binding);
        EXPECT_EQ(x.attributes[i].format, y.attributes[i].format);
        EXPECT_EQ(x.attributes[i].componentCount, y.attributes[i].componentCount);
        EXPECT_EQ(x.attributes[i].offset, y.attributes[i].offset);
    }
    EXPECT_EQ(a.geometryIdentity, b.geometryIdentity);
    EXPECT_EQ(a.geometryContentVersion, b.geometryContentVersion);
    EXPECT_EQ(a.geometryIdentityAvailable, b.geometryIdentityAvailable);
    EXPECT_EQ(a.qmdPositionLocation, b.qmdPositionLocation);
    EXPECT_EQ(a.qmdTexcoordLocation, b.qmdTexcoordLocation);
    ExpectSameSpan(a.indexBytes, b.indexBytes);
    EXPECT_EQ(a.indexed, b.indexed);
    EXPECT_EQ(a.indicesAre16Bit, b.indicesAre16Bit);
    EXPECT_EQ(a.baseVertex, b.baseVertex);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(x.textures.size(), y.textures.size());
    for (std::size_t i = 0; i < x.textures.size(); ++i) {
        ExpectSameTexture(x.textures[i], y.textures[i]);
    }
    // The table entries are compared by pointer: both views must refer to the one set the plan
    // holds, or both to none.
    EXPECT_EQ(a.lightingLut.entries, b.lightingLut.entries);
    EXPECT_EQ(a.lightingLut.entryCount, b.lightingLut.entryCount);
    EXPECT_EQ(a.lightingLut.identity, b.lightingLut.identity);
    EXPECT_EQ(a.lightingLut.valid, b.lightingLut.valid);
    EXPECT_EQ(a.topology, b.topology);
    EXPECT_EQ(a.cullMode, b.cullMode);
    // The viewport and depth values are compared as bits for the same reason as the light values:
    // a case that changes only the sign of a zero must not pass unnoticed.
    EXPECT_EQ(std::memcmp(&a.viewportCornerX, &b.viewportCornerX, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.viewportCornerY, &b.viewportCornerY, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.viewportWidth, &b.viewportWidth, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.viewportHeight, &b.viewportHeight, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.depthRange, &b.depthRange, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.nearPlane, &b.nearPlane, sizeof(float)), 0);
    EXPECT_EQ(a.wBuffering, b.wBuffering);
    EXPECT_EQ(a.flipped, b.flipped);
    EXPECT_EQ(a.framebufferWidth, b.framebufferWidth);
    EXPECT_EQ(a.framebufferHeight, b.framebufferHeight);
    EXPECT_EQ(a.colorPhysicalAddress, b.colorPhysicalAddress);
    EXPECT_EQ(a.depthPhysicalAddress, b.depthPhysicalAddress);
    EXPECT_EQ(a.colorFormat, b.colorFormat);
    EXPECT_EQ(a.depthFormat, b.depthFormat);
    EXPECT_EQ(a.scissorMode, b.scissorMode);
    EXPECT_EQ(a.scissorX1, b.scissorX1);
    EXPECT_EQ(a.scissorY1, b.scissorY1);
    EXPECT_EQ(a.scissorX2, b.scissorX2);
    EXPECT_EQ(a.scissorY2, b.scissorY2);
    EXPECT_EQ(a.colorWriteMask, b.colorWriteMask);
    EXPECT_EQ(a.fragmentOperationMode, b.fragmentOperationMode);
    EXPECT_EQ(a.logicOperation, b.logicOperation);
    EXPECT_EQ(a.blendEnabled, b.blendEnabled);
    EXPECT_EQ(a.blendColorEquation, b.blendColorEquation);
    EXPECT_EQ(a.blendAlphaEquation, b.blendAlphaEquation);
    EXPECT_EQ(a.blendSourceColor, b.blendSourceColor);
    EXPECT_EQ(a.blendDestinationColor, b.blendDestinationColor);
    EXPECT_EQ(a.blendSourceAlpha, b.blendSourceAlpha);
    EXPECT_EQ(a.blendDestinationAlpha, b.blendDestinationAlpha);
    // All four components at once, again by bits, which the case with an alpha of -0 depends on.
    EXPECT_EQ(std::memcmp(&a.blendConstantColor, &b.blendConstantColor, sizeof(a.blendConstantColor)), 0);
    EXPECT_EQ(a.alphaTestEnabled, b.alphaTestEnabled);
    EXPECT_EQ(a.alphaTestFunction, b.alphaTestFunction);
    EXPECT_EQ(a.alphaTestReference, b.alphaTestReference);
    EXPECT_EQ(a.depthTestEnabled, b.depthTestEnabled);
    EXPECT_EQ(a.depthWriteEnabled, b.depthWriteEnabled);
    EXPECT_EQ(a.depthCompare, b.depthCompare);
    EXPECT_EQ(a.stencilEnabled, b.stencilEnabled);
    EXPECT_EQ(a.stencilFunction, b.stencilFunction);
    EXPECT_EQ(a.stencilReference, b.stencilReference);
    EXPECT_EQ(a.stencilInputMask, b.stencilInputMask);
    EXPECT_EQ(a.stencilWriteMask, b.stencilWriteMask);
    EXPECT_EQ(a.stencilFailOperation, b.stencilFailOperation);
    EXPECT_EQ(a.stencilDepthFailOperation, b.stencilDepthFailOperation);
    EXPECT_EQ(a.stencilPassOperation, b.stencilPassOperation);
    ExpectSameSpan(a.vertexArtifacts, b.vertexArtifacts);
    EXPECT_EQ(a.temporalCorrespondenceMode, b.temporalCorrespondenceMode);
}

// A draw of the agreement table: the plan and overrides it is submitted with.
struct AgreementDraw {
    // Neither pointer owns its target, so plans and overrides must outlive the table. Null
    // overrides mean that the draw uses the plan's own values.
    const WexorPicaVulkanDrawPlan* plan;
    const WexorPicaVulkanDrawOverrides* overrides;
    // Varied from draw to draw, so that a reused view also has to take over a value that belongs
    // to the call and not to the plan.
    std::uint64_t namespaceId;
    bool releaseFirst = false;  // the scratch is released before the draw
};

// Each sequence of draws is submitted twice, once with each view built from nothing and once with
// one scratch carried from draw to draw. The plain result is the reference: whatever the scratch
// keeps from an earlier draw must not be visible.
TEST(WexorPicaVulkanDrawView, ViewsBuiltThroughAScratchEqualViewsBuiltPlainly) {
    using Frelk::RendererDuomar::PicaNativeLightBinding;
    using Frelk::RendererDuomar::PicaSceneDirectionalLights;
    using Frelk::RendererDuomar::PicaScenePointLights;
    // The plan is enriched here before any case copies it, so that each kind of light data is
    // present and can be changed or taken away.
    WexorPicaVulkanDrawPlan base = ScenePlan();
    PicaNativeLightBinding& light = base.lightBinding;
    // Light 0 has a radius of +0, which a later case turns into -0. Light 2 is left at its
    // defaults, so that cases can change it from there.
    light.selectedLights[0] = {2, 0x1000, {1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 0.125f, 1.0f, 0.0f, 0.75f}, 0.0f};
    light.selectedLights[1] = {1, 0x2000, {}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 4.0f};
    light.hasWorldToView = true;
    // The transform is the identity matrix, so its other elements are +0 and can be given a
    // negative sign or a value one at a time.
    light.worldToView[0] = light.worldToView[5] = light.worldToView[10] = light.worldToView[15] = 1.0f;
    // The snapshots may be empty because only their addresses matter. A later case replaces each
    // light snapshot with an equally empty one at another address.
    light.scenePointLights = std::make_shared<const PicaScenePointLights>();
    light.sceneDirectionalLights = std::make_shared<const PicaSceneDirectionalLights>();
    light.waterBodies = std::make_shared<const Frelk::RendererDuomar::PicaSceneWaterBodies>();
    // The base sets the members only some draws set but the uber fragment's, which a case adds.
    ASSERT_TRUE(base.lightingLuts);
    // The case that removes the temporal program would test nothing if the base had none.
    ASSERT_TRUE(base.vertexShader.temporal_program);
    // The uber fragment works the other way round: the base lacks it, so going back from the case
    // that adds it must clear the view's members again.
    ASSERT_FALSE(base.sharedUberFragmentSource);

    // Each case changes one member of the binding or of the draw; the bit-level ones are equal by the
    // binding's own operator== and must still reach the view as they are.
    const std::vector<std::pair<const char*, std::function<void(WexorPicaVulkanDrawPlan&)>>> changes = {
        {"nothing", [](WexorPicaVulkanDrawPlan&) {}},
        {"light kind", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[2].kind = 1; }},
        {"light source", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[1].sourceIdentity = 7; }},
        {"light position", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[0].positionWorld[1] = 9; }},
        {"light value", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[1].values[5] = 0.0f; }},
        {"radius -0", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[0].radius = -0.0f; }},
        // Each light's identity-to-radius run and the transform are compared 16 bytes at a time: one
        // change in every 16-byte run of every light and of the transform.
        {"light colour", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[0].values[1] = 0.0f; }},
        {"light depth", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[1].positionWorld[2] = 1; }},
        {"last light source", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[2].sourceIdentity = 3; }},
        {"last light colour", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[2].values[2] = 1; }},
        {"last light radius", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.selectedLights[2].radius = 2.0f; }},
        {"transform row 2", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.worldToView[6] = 0.5f; }},
        {"transform row 3", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.worldToView[10] = 2.0f; }},
        {"transform row 4", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.worldToView[15] = -1.0f; }},
        {"no transform", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.hasWorldToView = false; }},
        {"transform", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.worldToView[3] = 2.0f; }},
        {"transform -0", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.worldToView[1] = -0.0f; }},
        {"unused transform",
         [](WexorPicaVulkanDrawPlan& p) {
             // The element changed here has no effect while the flag is off, yet it must appear in
             // the view.
             p.lightBinding.hasWorldToView = false;
             p.lightBinding.worldToView[7] = 5.0f;
         }},
        {"point lights",
         [](WexorPicaVulkanDrawPlan& p) {
             // The new snapshot has the same contents at a new address. Keeping the previous
             // pointer would look right by value and still refer to the wrong object.
             p.lightBinding.scenePointLights = std::make_shared<const PicaScenePointLights>();
         }},
        {"directional lights",
         [](WexorPicaVulkanDrawPlan& p) {
             // The same for the directional lights, which have a pointer of their own and need
             // their own check.
             p.lightBinding.sceneDirectionalLights = std::make_shared<const PicaSceneDirectionalLights>();
         }},
        {"water", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding.waterBodies.reset(); }},
        {"no binding", [](WexorPicaVulkanDrawPlan& p) { p.lightBinding = {}; }},
        {"draw id", [](WexorPicaVulkanDrawPlan& p) { p.submissionId = 12; }},
        {"vertex uniforms", [](WexorPicaVulkanDrawPlan& p) { p.vertexShader.uniforms.Mutable().f[3][1] = 6.0f; }},
        {"equal vertex record",
         [](WexorPicaVulkanDrawPlan& p) { p.vertexShader.uniforms = p.vertexShader.uniforms.Get(); }},
        {"default vertex record",
         [](WexorPicaVulkanDrawPlan& p) { p.vertexShader.uniforms = WexorPicaSharedVertexUniforms{}; }},
        {"flip", [](WexorPicaVulkanDrawPlan& p) { p.drawState.flipped = !p.drawState.flipped; }},
        {"no textures", [](WexorPicaVulkanDrawPlan& p) { p.textures.clear(); }},
        {"fragment uniforms",
         [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.uniforms.Mutable().fog_color[2] = 0.5f; }},
        {"equal fragment record",
         [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.uniforms = p.fragmentShader.uniforms.Get(); }},
        {"default fragment record",
         [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.uniforms = WexorPicaSharedFragmentUniforms{}; }},
        {"depth scale", [](WexorPicaVulkanDrawPlan& p) { p.drawState.depth_range = 0.25f; }},
        {"depth offset -0", [](WexorPicaVulkanDrawPlan& p) { p.drawState.near_plane = -0.0f; }},
        {"w-buffering", [](WexorPicaVulkanDrawPlan& p) { p.drawState.z_buffering = !p.drawState.z_buffering; }},
        // The fixed-function state is compared as runs of 16 bytes, the last overlapping the one before:
        // a member in each run, the run's first and last, the topology and the alpha test word.
        {"colour address", [](WexorPicaVulkanDrawPlan& p) { p.drawState.color_physical_address ^= 0x100; }},
        {"depth format",
         [](WexorPicaVulkanDrawPlan& p) {
             // Picks whichever format the plan does not have, so the case is a real change
             // whatever the scene uses. The cull mode and topology cases do likewise.
             p.drawState.depth_format = p.drawState.depth_format == WexorPicaDepthFormat::D24S8
                                            ? WexorPicaDepthFormat::D16
                                            : WexorPicaDepthFormat::D24S8;
         }},
        {"framebuffer height", [](WexorPicaVulkanDrawPlan& p) { p.drawState.height ^= 2; }},
        {"viewport width", [](WexorPicaVulkanDrawPlan& p) { p.drawState.half_width += 8.0f; }},
        {"viewport corner", [](WexorPicaVulkanDrawPlan& p) { p.drawState.corner_y ^= 4; }},
        {"scissor", [](WexorPicaVulkanDrawPlan& p) { p.drawState.y2 ^= 16; }},
        {"cull mode", [](WexorPicaVulkanDrawPlan& p) { p.drawState.cull_mode = p.drawState.cull_mode == 1 ? 2 : 1; }},
        {"stencil pass", [](WexorPicaVulkanDrawPlan& p) { p.drawState.stencil_pass_operation ^= 5; }},
        {"blend enabled", [](WexorPicaVulkanDrawPlan& p) { p.drawState.blend_enabled = !p.drawState.blend_enabled; }},
        {"blend factor", [](WexorPicaVulkanDrawPlan& p) { p.drawState.blend_destination_alpha ^= 3; }},
        {"blend red", [](WexorPicaVulkanDrawPlan& p) { p.drawState.blend_constant[0] = 0.5f; }},
        {"blend alpha -0", [](WexorPicaVulkanDrawPlan& p) { p.drawState.blend_constant[3] = -0.0f; }},
        {"topology", [](WexorPicaVulkanDrawPlan& p) { p.drawState.topology = p.drawState.topology == 1 ? 0 : 1; }},
        {"alpha test",
         [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.uniforms.Mutable().fragment_control[1] ^= 0x00004071; }},
        // The fragment hook layout's inputs likewise: each run of 16 bytes, the interface version and the
        // output contract.
        {"text size", [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.text_size += 1; }},
        {"body offset", [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.main_body_offset += 1; }},
        {"combiner end", [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.combiner_end_offset -= 1; }},
        {"feature flags", [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.feature_flags ^= 0x8; }},
        {"last texture input",
         [](WexorPicaVulkanDrawPlan& p) {
             // The last of the three inputs, with its kind switched to one it does not have at
             // present.
             WexorPicaFragmentTextureInput& input = p.fragmentShader.texture_inputs[2];
             input.kind = input.kind == WexorPicaFragmentTextureKind::Shadow2D ? WexorPicaFragmentTextureKind::Plain2D
                                                                               : WexorPicaFragmentTextureKind::Shadow2D;
         }},
        {"interface version", [](WexorPicaVulkanDrawPlan& p) { p.fragmentShader.interface_version = 0; }},
        {"contract valid",
         [](WexorPicaVulkanDrawPlan& p) {
             // Toggled and not set, so the value differs from the base in either state.
             p.fragmentShader.output_contract.valid = !p.fragmentShader.output_contract.valid;
         }},
        {"contract duplicate",
         [](WexorPicaVulkanDrawPlan& p) {
             p.fragmentShader.output_contract.duplicate_location = !p.fragmentShader.output_contract.duplicate_location;
         }},
        // Members only some draws set: a view built over one that had them must be back at the defaults.
        {"no lighting tables", [](WexorPicaVulkanDrawPlan& p) { p.lightingLuts.reset(); }},
        {"no temporal program", [](WexorPicaVulkanDrawPlan& p) { p.vertexShader.temporal_program.reset(); }},
        {"uber fragment",
         [](WexorPicaVulkanDrawPlan& p) {
             // The uber fragment reuses the plan's fragment shader but has its own key and its own
             // string, so its members cannot be mistaken for those of the ordinary fragment.
             p.uberFragmentShader = p.fragmentShader;
             p.uberFragmentShader.state_key = 0x55;
             p.sharedUberFragmentSource = std::make_shared<const std::string>(p.FragmentSource());
         }},
    };
    // The replacement binding of frame interpolation, equal to the base's but for one light.
    PicaNativeLightBinding replaced = base.lightBinding;
    // Light 2 is the only difference from the base binding. A comparison that stopped after the
    // first two lights would miss it.
    replaced.selectedLights[2].radius = 3.0f;
    WexorPicaVulkanDrawOverrides overrides;
    overrides.lightBinding = &replaced;
    // Replaced fragment uniforms are packed for the draw; a replaced viewport changes the depth words.
    WexorPicaFragmentUniformState fragment = base.fragmentShader.uniforms;
    // Changed in a copy, so the base's own record keeps its fog colour and the draws after the
    // override must show that one again.
    fragment.fog_color[0] = 0.75f;
    // Starting from the viewport of the base draw leaves the depth scale as the only replaced
    // value.
    WexorPicaViewportState viewport = WexorPicaViewportOf(base.drawState);
    viewport.depth_scale = 0.5f;
    WexorPicaVulkanDrawOverrides fragmentAndViewport;
    // Both replacements together: the record comes from one override and the depth words within
    // the same block from the other.
    fragmentAndViewport.fragmentUniforms = &fragment;
    fragmentAndViewport.viewport = &viewport;
    // With the viewport alone, the plan's own fragment record is combined with foreign depth
    // words. A block reused because the record is unchanged would carry the wrong scale.
    WexorPicaVulkanDrawOverrides viewportOnly;
    viewportOnly.viewport = &viewport;
    // A replaced blend colour reaches the view, and the next draw's own colour does again.
    const std::array<float, 4> blendColor{0.25f, 0.5f, 0.75f, 1.0f};
    WexorPicaVulkanDrawOverrides blendOnly;
    blendOnly.blendColor = &blendColor;
    // Replaced vertex uniforms are packed for the draw, never taken for the plan's own record's block.
    WexorPicaVertexUniformState vertex = base.vertexShader.uniforms;
    // One element differs from the base record, so a block taken from the plan's own record would
    // be wrong in just that element.
    vertex.f[0][2] = 0.5f;
    WexorPicaVulkanDrawOverrides vertexOnly;
    vertexOnly.vertexUniforms = &vertex;
    // One binding too many: refused before the backend, between accepted draws.
    WexorPicaVulkanDrawOverrides tooMany;
    // 17 default bindings, one above the limit of 16.
    const std::vector<WexorPicaVulkanVertexBinding> bindings(17);
    tooMany.vertexBindings = &bindings;

    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A copy shares much with the base, so the two plans differ only in what the case changes.
        // In the first case they are equal and differ only in address.
        WexorPicaVulkanDrawPlan other = base;
        change(other);
        // Equal, changed, changed again, back, through the overrides, refused, alternating, then between
        // replaced and own fragment records and depth words, between replaced and own vertex records and
        // blend colours, and across a release of the scratch.
        const std::vector<AgreementDraw> draws = {
            {&base, nullptr, 1},
            {&other, nullptr, 1},
            {&other, nullptr, 2},
            {&base, nullptr, 2},
            {&base, &overrides, 1},
            {&other, &overrides, 2},
            {&other, &tooMany, 1},
            {&other, nullptr, 1},
            {&base, nullptr, 2},
            {&other, nullptr, 1},
            {&base, nullptr, 1},
            {&base, &fragmentAndViewport, 1},
            {&base, nullptr, 1},
            {&other, &viewportOnly, 2},
            {&other, nullptr, 2},
            {&base, &viewportOnly, 1},
            {&other, &fragmentAndViewport, 1},
            {&other, nullptr, 1},
            {&other, &vertexOnly, 1},
            {&other, nullptr, 2},
            {&base, &vertexOnly, 2},
            {&base, nullptr, 1},
            {&base, &blendOnly, 1},
            {&base, nullptr, 1},
            {&other, &blendOnly, 2},
            {&other, nullptr, 2},
            {&other, nullptr, 1, true},
            {&base, nullptr, 2, true},
        };
        // Two backends, so that the captures of the two paths line up index by index.
        CapturingBackend plain;
        CapturingBackend scratched;
        // One scratch lasts for the whole sequence of a case. A new one for each draw would have
        // nothing left over and so nothing to get wrong.
        WexorPicaVulkanDrawViewScratch scratch;
        for (const AgreementDraw& draw : draws) {
            // Released between draws, the scratch must start again without relying on what it held
            // before. Doing so twice, before each of the last two draws, also covers a release
            // soon after another.
            if (draw.releaseFirst) {
                scratch.Release();
            }
            std::string plainError;
            std::string scratchError;
            // The plain call comes first and gets its own error string, so neither path can borrow
            // the other's message.
            const bool plainOk =
                SubmitWexorPicaVulkanDrawPlan(plain, *draw.plan, &plainError, draw.namespaceId, draw.overrides);
            // The same draw with the same overrides and namespace; the scratch as the last
            // argument is the only difference.
            const bool scratchOk = SubmitWexorPicaVulkanDrawPlan(scratched, *draw.plan, &scratchError, draw.namespaceId,
                                                                 draw.overrides, nullptr, &scratch);
            // This matters for the draw with 17 bindings: both paths must refuse it, and with the
            // same words.
            EXPECT_EQ(plainOk, scratchOk);
            EXPECT_EQ(plainError, scratchError);
        }
        // One draw of the table is refused and so never captured: 28 draws leave 27 captures. Both
        // counts are asserted before the captures are compared by index.
        ASSERT_EQ(plain.Captured().size(), draws.size() - 1);
        ASSERT_EQ(scratched.Captured().size(), plain.Captured().size());
        for (std::size_t i = 0; i < plain.Captured().size(); ++i) {
            // The index is that of the capture. From 6 on it is one behind the table, since the
            // refused draw stands at position 6: capture 6 belongs to draw 7.
            SCOPED_TRACE(i);
            // Compared while the base, the changed plan and the overrides are still alive, because
            // the captured views keep spans and pointers into them.
            ExpectSameDraw(scratched.Captured()[i], plain.Captured()[i]);
        }
    }
}

}  // namespace
}  // namespace wexor::test

// The shader pipeline request of a draw written over a request kept from earlier draws: after each draw of
// a sequence that turns every optional part on and off again, the kept request equals one built anew for
// that draw, member by member.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/pipelines/NativePicaDrawShaderInputs.h"

namespace wexor::test {
namespace {

using Frelk::NativePicaDrawShaderInputs;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::Wexor::PicaShaderPipelineRequest;

// The request of a draw written into a request made anew.
PicaShaderPipelineRequest FreshRequest(const PicaDrawView& view, const NativePicaDrawShaderInputs& inputs) {
    PicaShaderPipelineRequest request;
    // The writer gets a request holding only default members, so whatever it leaves unwritten
    // stays a default here. In a kept request the same omission would leave the previous draw's
    // value, and that difference is what the comparison catches.
    Frelk::WriteNativePicaShaderRequest(view, inputs, request);
    return request;
}

// The checks are EXPECT rather than ASSERT, so one stale member does not hide those after it.
// Members are listed by hand: one added to the request is not compared until it gets a line here.
void ExpectSameRequest(const PicaShaderPipelineRequest& kept, const PicaShaderPipelineRequest& fresh) {
    EXPECT_EQ(kept.vertex_source, fresh.vertex_source);
    // Equal characters are not enough: both requests must point at the same storage, so a kept
    // request still referring to another copy of the same text fails here.
    EXPECT_EQ(kept.vertex_source.data(), fresh.vertex_source.data());
    EXPECT_EQ(kept.vertex_key, fresh.vertex_key);
    EXPECT_EQ(kept.fragment_source, fresh.fragment_source);
    EXPECT_EQ(kept.fragment_source.data(), fresh.fragment_source.data());
    EXPECT_EQ(kept.fragment_key, fresh.fragment_key);
    EXPECT_EQ(kept.framebuffer_width, fresh.framebuffer_width);
    EXPECT_EQ(kept.framebuffer_height, fresh.framebuffer_height);
    EXPECT_EQ(kept.fragment_mode, fresh.fragment_mode);
    EXPECT_EQ(kept.depth_test, fresh.depth_test);
    EXPECT_EQ(kept.depth_write, fresh.depth_write);
    EXPECT_EQ(kept.blend.enabled, fresh.blend.enabled);
    EXPECT_EQ(kept.blend.equation, fresh.blend.equation);
    EXPECT_EQ(kept.blend.factors, fresh.blend.factors);
    EXPECT_EQ(kept.blend.constant, fresh.blend.constant);
    EXPECT_EQ(kept.color_mask, fresh.color_mask);
    EXPECT_EQ(kept.perspective, fresh.perspective);
    EXPECT_EQ(kept.directional_shadow_receiver, fresh.directional_shadow_receiver);
    EXPECT_EQ(kept.domain, fresh.domain);
    EXPECT_EQ(kept.depth_compare, fresh.depth_compare);
    EXPECT_EQ(kept.layer, fresh.layer);
    EXPECT_EQ(kept.point_shadow_receiver, fresh.point_shadow_receiver);
    EXPECT_EQ(kept.isolated_lighting, fresh.isolated_lighting);
    EXPECT_EQ(kept.temporal_motion, fresh.temporal_motion);
    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN
    // matches itself when its bits are the same.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kept.reflection.reflectivity),
              std::bit_cast<std::uint32_t>(fresh.reflection.reflectivity));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kept.reflection.roughness),
              std::bit_cast<std::uint32_t>(fresh.reflection.roughness));
    EXPECT_EQ(kept.reflection_present, fresh.reflection_present);
    EXPECT_EQ(kept.native_fidelity, fresh.native_fidelity);
    // This form asks only for operator== on the type; a failure says that the two layouts differ,
    // but not in which member.
    EXPECT_TRUE(kept.vertex_hooks.hook_layout == fresh.vertex_hooks.hook_layout);
    EXPECT_EQ(kept.vertex_hooks.previous_program_source, fresh.vertex_hooks.previous_program_source);
    EXPECT_EQ(kept.vertex_hooks.previous_main_source, fresh.vertex_hooks.previous_main_source);
    EXPECT_TRUE(kept.fragment_hooks == fresh.fragment_hooks);
    EXPECT_TRUE(kept.canonical_vertex == fresh.canonical_vertex);
    EXPECT_TRUE(kept.canonical_fragment == fresh.canonical_fragment);
    EXPECT_EQ(kept.surface_lighting, fresh.surface_lighting);
    EXPECT_EQ(kept.pbr.texture_slot, fresh.pbr.texture_slot);
    EXPECT_EQ(kept.pbr.native_lighting, fresh.pbr.native_lighting);
    EXPECT_EQ(kept.pbr.native_attenuation, fresh.pbr.native_attenuation);
    EXPECT_EQ(kept.pbr.seams, fresh.pbr.seams);
    EXPECT_EQ(kept.relief, fresh.relief);
}

TEST(NativePicaShaderRequest, AKeptRequestWrittenForADrawIsTheRequestBuiltForIt) {
    // These texts stay at one address for the whole test, so views into them remain valid through
    // every draw of the sequence.
    static const std::string vertexText = "vertex text";
    static const std::string fragmentText = "fragment text";
    static const std::string previousProgram = "previous program";
    static const std::string previousMain = "previous main";

    // Every member the request takes from the draw set away from its default.
    PicaDrawView rich;
    rich.vertexShaderSource = vertexText;
    rich.vertexShaderKey = 0x1111;
    rich.fragmentShaderSource = fragmentText;
    rich.fragmentShaderKey = 0x2222;
    rich.framebufferWidth = 240;
    rich.framebufferHeight = 400;
    rich.fragmentOperationMode = 3;
    rich.depthTestEnabled = true;
    rich.depthWriteEnabled = true;
    rich.depthCompare = 5;
    rich.blendEnabled = true;
    rich.blendColorEquation = 1;
    rich.blendAlphaEquation = 2;
    rich.blendSourceColor = 6;
    rich.blendDestinationColor = 7;
    rich.blendSourceAlpha = 8;
    rich.blendDestinationAlpha = 9;
    rich.blendConstantColor = {0.25f, -0.5f, 1.0f, 0.75f};
    rich.colorWriteMask = 0xF;
    rich.temporalVertexProgram.hook_layout.tag = 7;
    rich.temporalVertexProgram.hook_layout.main_begin = 12;
    rich.temporalVertexProgram.hook_layout.surface.normal_temporary = 4;
    rich.temporalVertexProgram.previous_program_source = previousProgram;
    rich.temporalVertexProgram.previous_main_source = previousMain;
    rich.fragmentHookLayout.hooks[2] = 40;
    rich.fragmentHookLayout.features = 0x13;
    rich.vertexSourceIdentity = {1, 2, 3};
    rich.fragmentSourceIdentity = {4, 5, 6};
    NativePicaDrawShaderInputs richInputs;
    richInputs.perspective = true;
    richInputs.domain = 1;
    richInputs.layer = 2;
    richInputs.directionalShadowLighting = true;
    richInputs.pointShadowReceiver = true;
    richInputs.surfaceLighting = true;
    richInputs.nativeSurfacePath = true;
    richInputs.temporal = true;
    richInputs.reflectionProfile.reflectivity = 0.5f;
    richInputs.reflectionProfile.roughness = 0.125f;
    richInputs.reflectionProfileApplied = true;
    richInputs.nativeFidelity = true;
    // The word packs a number together with flags: the 2 is expected back as pbr.texture_slot, and
    // the three flags as the three pbr switches that are summed below.
    richInputs.materialWord = 2 | Frelk::kNativePicaMaterialFragmentLighting |
                              Frelk::kNativePicaMaterialLightingUsesMaterial | Frelk::kNativePicaMaterialUvSeams;
    richInputs.reliefUnit = 1;

    // A draw with everything at its defaults, and a dependency flush that keeps the reflection profile
    // but does not apply it.
    const PicaDrawView bare;
    const NativePicaDrawShaderInputs bareInputs;
    // Copying the rich draw means only the lines below differ from it. In particular the temporal
    // input stays true and the profile keeps its 0.5 and 0.125.
    PicaDrawView flushed = rich;
    flushed.blendEnabled = false;
    flushed.temporalVertexProgram = {};
    NativePicaDrawShaderInputs flushInputs = richInputs;
    flushInputs.dependencyFlush = true;
    flushInputs.reflectionProfileApplied = false;
    flushInputs.nativeFidelity = false;
    flushInputs.materialWord = Frelk::kNativePicaNoMaterialWord;

    // The order matters more than the draws themselves: rich to bare and rich to flush show values
    // that fail to turn off, while bare to rich and flush to rich show values that fail to come
    // back. The entries hold pointers, so the views and inputs above must outlive the loop.
    const struct {
        const char* name;
        const PicaDrawView* view;
        const NativePicaDrawShaderInputs* inputs;
    } draws[] = {{"rich", &rich, &richInputs},      {"bare", &bare, &bareInputs}, {"rich", &rich, &richInputs},
                 {"flush", &flushed, &flushInputs}, {"rich", &rich, &richInputs}, {"bare", &bare, &bareInputs}};
    // What the draw's inputs decide, past plain copies.
    const PicaShaderPipelineRequest built = FreshRequest(rich, richInputs);
    EXPECT_EQ(built.point_shadow_receiver, 1);
    EXPECT_EQ(built.temporal_motion, 1);
    EXPECT_EQ(built.reflection_present, 1);
    EXPECT_EQ(built.reflection.roughness, 0.125f);
    EXPECT_EQ(built.native_fidelity, 1);
    // The request holds the blend constant as 32-bit patterns, not floats: -0.5f is expected as
    // 0xBF000000.
    EXPECT_EQ(built.blend.constant[1], std::bit_cast<std::uint32_t>(-0.5f));
    EXPECT_EQ(built.pbr.texture_slot, 2);
    // With each switch being 0 or 1, a sum of 3 means all three are set; a failure does not tell
    // which one is missing.
    EXPECT_EQ(built.pbr.native_lighting + built.pbr.native_attenuation + built.pbr.seams, 3);
    EXPECT_EQ(built.relief, 1);
    const PicaShaderPipelineRequest flush = FreshRequest(flushed, flushInputs);
    // The temporal input is still true for this draw, yet no motion is expected once its temporal
    // vertex program is emptied and it is marked as a dependency flush.
    EXPECT_EQ(flush.temporal_motion, 0);
    // The nativeFidelity input is false here and the result is still 1, so a plain copy of the
    // input would fail this check.
    EXPECT_EQ(flush.native_fidelity, 1);
    EXPECT_EQ(flush.reflection_present, 0);
    // A draw without a material word gets 0xFF as its slot, which keeps it apart from the real
    // slot 2 above.
    EXPECT_EQ(flush.pbr.texture_slot, 0xFF);

    // Declared outside the loop and not reset between draws, so each write lands on what the draw
    // before it left behind.
    PicaShaderPipelineRequest kept;
    for (const auto& draw : draws) {
        // The trace adds the draw's name to any failure inside ExpectSameRequest. Names repeat in
        // the sequence, so it tells the kind of draw and not its position.
        SCOPED_TRACE(draw.name);
        Frelk::WriteNativePicaShaderRequest(*draw.view, *draw.inputs, kept);
        ExpectSameRequest(kept, FreshRequest(*draw.view, *draw.inputs));
    }
}

}  // namespace
}  // namespace wexor::test

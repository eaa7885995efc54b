// The NRI PICA pipeline bridge over a scripted core table: its configuration and layout refusals, the
// layout and descriptor pools it asks for, the pipeline cache, the refusals of CreatePipeline, the
// translation of a description, the library retry with its statistics and failure lines, and the
// pipeline wrappers. Every scripted object must be destroyed by Shutdown.
#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/support/Isolated.h"
#include "tests/frelk/support/nri/FakeNriPicaInterop.h"
#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::NriPicaExecutionConfig;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineBridge;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::NriPicaPipelineStatistics;
using Call = ScriptedNriCore::Call;

// The third word is the one difference between the two programs, so their hashes differ and a swap
// of vs= and fs= would show. The vertex words are also the input behind the literal
// 4c3a42f5f5d2d350 in the hash, failure-line and trace tests: change one word here and all three
// literals must be computed again.
constexpr std::uint32_t kVertexWords[] = {0x07230203u, 0x00010000u, 1u};
constexpr std::uint32_t kFragmentWords[] = {0x07230203u, 0x00010000u, 2u};
// Binding 0 advances 12 bytes per vertex, binding 1 advances 4 bytes per instance. The trace test
// prints these as b0=12/0 and b1=4/1, so the strides and rates are fixed by that literal too.
constexpr VkVertexInputBindingDescription kBindings[] = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX},
                                                         {1, 4, VK_VERTEX_INPUT_RATE_INSTANCE}};
// The second attribute sits at index 1 but has location 3. The gap is what lets the translation
// test tell a kept location from a plain array index.
constexpr VkVertexInputAttributeDescription kAttributes[] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                             {3, 1, VK_FORMAT_R8G8B8A8_UNORM, 0}};

// The accepted baseline: tests copy it and alter what they need. The program and vertex arrays it
// names have static storage, so the description stays usable after the return even where it only
// refers to them. Depth test, stencil, blending and culling keep their defaults, and the trace
// test spells those defaults out, so a field set here changes that expected line as well.
NriPicaGraphicsPipelineDesc ValidDesc() {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertexSpirv = kVertexWords;
    desc.fragmentSpirv = kFragmentWords;
    desc.vertexBindings = kBindings;
    desc.vertexAttributes = kAttributes;
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
    desc.colorAttachmentCount = 1;
    desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.colorBlend[0].colorWriteMask = 0xF;
    desc.depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    return desc;
}

// Owned draws are on, so Initialize asks for one descriptor pool per frame, which means two pools
// here. Tests that must not create pools, or that count them differently, change the returned copy
// before they pass it on.
NriPicaExecutionConfig Config(std::uint32_t setsPerPool = 4) {
    NriPicaExecutionConfig config;
    config.framesInFlight = 2;
    config.descriptorSetsPerPool = setsPerPool;
    config.ownedDraws = true;
    return config;
}

// Compares field by field. A counter added to the statistics has to be added here too, or the
// check that refused descriptions count nothing would not notice it.
bool SameStatistics(const NriPicaPipelineStatistics& a, const NriPicaPipelineStatistics& b) {
    return a.initialCacheBytes == b.initialCacheBytes && a.creationAttempts == b.creationAttempts &&
           a.created == b.created && a.creationNanoseconds == b.creationNanoseconds &&
           a.creationFailures == b.creationFailures && a.libraryFallbacks == b.libraryFallbacks;
}

class NriPicaPipelineBridgeTest : public testing::Test {
protected:
    // Shutdown comes before the count because the bridge member is destroyed only after TearDown,
    // when its objects would still be alive. This also runs for tests that never got through
    // Initialize or stopped at a failed ASSERT, so Shutdown has to cope with a bridge in any
    // state, including one already shut down.
    void TearDown() override {
        bridge.Shutdown();
        EXPECT_EQ(core.LiveObjects(), 0) << "the bridge left render-interface objects behind";
    }

    // The order of the members matters: the interop is built over the core table, and the bridge
    // comes last so that it is destroyed first, while the interop and table it was initialized
    // with still exist.
    ScriptedNriCore core;
    FakeNriPicaInterop interop{core};
    NriPicaPipelineBridge bridge;
};

TEST_F(NriPicaPipelineBridgeTest, RefusesUnusableInteropsAndConfigurationsWithTheirReasons) {
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA pipeline bridge is not initialized");
    // When the interop itself is unavailable, its own reason must come through unchanged instead
    // of a general message from the bridge.
    interop.available = false;
    interop.reason = "NRI device creation failed";
    EXPECT_FALSE(bridge.Initialize(interop, Config()));
    EXPECT_EQ(bridge.UnavailableReason(), "NRI device creation failed");
    interop.available = true;

    struct Row {
        std::uint32_t frames;
        std::uint32_t sets;
        bool accepted;
    };
    // A pool holds 11 samplers and 11 textures per set in u32 counts: more sets than fit are refused.
    const Row rows[] = {{2, 0, false},          {0, 4, false},          {2, 390451572u, true},
                        {2, 390451573u, false}, {2, 477218588u, false}, {1, 1, true}};
    // The limit is 4294967295. 11 * 390451572 = 4294967292 still fits; 11 * 390451573 = 4294967303
    // does not, and wrapped to 32 bits it would ask for a pool of only 7 samplers. 11 * 477218588
    // = 5249404468 is too large as well, though its wrapped value, 954437172, looks plausible.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sets);
        NriPicaExecutionConfig config = Config(row.sets);
        config.framesInFlight = row.frames;
        config.ownedDraws = false;  // no pool of that size is asked for
        // The rows share one bridge, so each Initialize replaces the outcome of the one before.
        // The fourth row follows an accepted one and must still end unavailable: a refusal may not
        // leave the earlier layout in use.
        EXPECT_EQ(bridge.Initialize(interop, config), row.accepted);
        EXPECT_EQ(bridge.Available(), row.accepted);
        EXPECT_EQ(bridge.UnavailableReason(), row.accepted ? "" : "NRI PICA execution configuration is invalid");
    }

    // An available interop without a core table gives the same reason as a failed layout creation,
    // because without the table no layout can be made.
    interop.coreTable = false;
    EXPECT_FALSE(bridge.Initialize(interop, Config()));
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA descriptor pipeline layout creation failed");
    interop.coreTable = true;
    // Script queues results for one kind of call. They are used up one per call in order, and
    // calls after that succeed again.
    core.Script(Call::PipelineLayout, {nri::Result::FAILURE});
    EXPECT_FALSE(bridge.Initialize(interop, Config()));
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA descriptor pipeline layout creation failed");
    EXPECT_FALSE(bridge.DescriptorLayoutOwnedByNri());
    // After a failed Initialize there is no layout to build against, so even a valid description
    // must give null.
    EXPECT_EQ(bridge.CreatePipeline(ValidDesc(), NriPicaPipelineFactory::Default), nullptr);
}

// Initializes with 512 sets per pool and reads back what the table was asked for. The layout is
// checked row by row against kPicaNriDescriptorBindings, then the totals per type are checked
// against the pool sizes. A change to that table has to be carried into the totals, the pool
// multipliers and the set limit of the configuration test together.
TEST_F(NriPicaPipelineBridgeTest, TheLayoutFollowsTheDescriptorContractAndEveryFrameGetsAPool) {
    ASSERT_TRUE(bridge.Initialize(interop, Config(512)));
    EXPECT_TRUE(bridge.Available());
    EXPECT_TRUE(bridge.DescriptorLayoutOwnedByNri());
    EXPECT_TRUE(bridge.DescriptorsOwnedByNri());
    EXPECT_TRUE(bridge.OwnedDrawsEnabled());

    const std::vector<nri::DescriptorRangeDesc> ranges = core.LayoutRanges();
    ASSERT_EQ(ranges.size(), Frelk::RendererDuomar::kPicaNriDescriptorBindings.size());
    // Indexed by the numeric value of the descriptor type, so a type whose value is 9 or more
    // would write past the end; enlarge the array before the binding table uses one.
    std::array<int, 9> perType{};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto& row = Frelk::RendererDuomar::kPicaNriDescriptorBindings[i];
        EXPECT_EQ(ranges[i].baseRegisterIndex, row.binding);
        EXPECT_EQ(ranges[i].descriptorNum, 1u);
        // Only bindings 0 and 6 are visible to the vertex stage; the rest belong to the fragment
        // stage. A range with the wrong stage would leave a shader without its resource.
        const bool vertex = row.binding == 0 || row.binding == 6;
        EXPECT_EQ(ranges[i].shaderStages, vertex ? nri::Stage::VERTEX_SHADER : nri::Stage::FRAGMENT_SHADER)
            << row.binding;
        ++perType[static_cast<std::size_t>(ranges[i].descriptorType)];
    }
    EXPECT_EQ(perType[static_cast<std::size_t>(nri::DescriptorType::CONSTANT_BUFFER)], 7);
    EXPECT_EQ(perType[static_cast<std::size_t>(nri::DescriptorType::TEXTURE)], 11);
    EXPECT_EQ(perType[static_cast<std::size_t>(nri::DescriptorType::SAMPLER)], 11);
    EXPECT_EQ(perType[static_cast<std::size_t>(nri::DescriptorType::STORAGE_TEXTURE)], 1);
    EXPECT_EQ(perType[static_cast<std::size_t>(nri::DescriptorType::STRUCTURED_BUFFER)], 1);
    const std::vector<nri::RootConstantDesc> roots = core.LayoutRootConstants();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].registerIndex, 0u);
    EXPECT_EQ(roots[0].size, 32u);

    const std::vector<nri::DescriptorPoolDesc> pools = core.Pools();
    ASSERT_EQ(pools.size(), 2u);
    // One pool for each of the two frames in flight. Every maximum is the per-set total from above
    // times the 512 sets, for example 7 * 512 = 3584 constant buffers and 11 * 512 = 5632
    // textures. A smaller maximum could let the pool run dry before its last set.
    for (const nri::DescriptorPoolDesc& pool : pools) {
        EXPECT_EQ(pool.descriptorSetMaxNum, 512u);
        EXPECT_EQ(pool.samplerMaxNum, 11u * 512u);
        EXPECT_EQ(pool.constantBufferMaxNum, 7u * 512u);
        EXPECT_EQ(pool.textureMaxNum, 11u * 512u);
        EXPECT_EQ(pool.storageTextureMaxNum, 512u);
        EXPECT_EQ(pool.bufferMaxNum, 512u);
    }
}

TEST_F(NriPicaPipelineBridgeTest, AFailedPoolSwitchesOwnedDrawsOffButNotTheBridge) {
    // The second frame's sets cannot be allocated: the first frame's pool must go too.
    core.Script(Call::DescriptorSets, {nri::Result::SUCCESS, nri::Result::OUT_OF_MEMORY});
    // Initialize still reports success: losing the pools costs the owned draws, not the bridge.
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    EXPECT_TRUE(bridge.Available());
    EXPECT_FALSE(bridge.DescriptorsOwnedByNri());
    EXPECT_FALSE(bridge.OwnedDrawsEnabled());
    EXPECT_EQ(core.LiveObjects(), 1) << "only the layout stays";
    // Creating a pipeline needs the layout but no descriptor set, so it keeps working without
    // pools.
    EXPECT_TRUE(bridge.PreparePipeline(ValidDesc(), NriPicaPipelineFactory::Default));
}

// Owned draws are enabled exactly when they were asked for and every frame owns its descriptors, through
// every way Initialize can end and through Reset and Shutdown.
TEST_F(NriPicaPipelineBridgeTest, OwnedDrawsAreEnabledExactlyWhenAskedForAndEveryFrameOwnsItsDescriptors) {
    // Ties the two getters together, with the request as the third term. Both sides could be wrong
    // in the same way, so the table below also states the absolute value it expects for each case.
    const auto agrees = [&](bool asked) {
        EXPECT_EQ(bridge.OwnedDrawsEnabled(), asked && bridge.DescriptorsOwnedByNri());
    };
    agrees(true);  // not initialized
    using Script = void (*)(ScriptedNriCore&);
    struct Case {
        const char* name;
        bool ownedDraws;
        std::uint32_t framesInFlight;
        Script script;
        bool enabled;
    };
    // With three frames the last pool fails only after two were made, so the release of several
    // finished pools is covered, not just of one. The case with failing sets has its pool created
    // and then fails one step later.
    const Case cases[] = {
        {"owned, three frames", true, 3, [](ScriptedNriCore&) {}, true},
        {"not owned", false, 2, [](ScriptedNriCore&) {}, false},
        {"the first pool fails", true, 2,
         [](ScriptedNriCore& c) { c.Script(Call::DescriptorPool, {nri::Result::FAILURE}); }, false},
        {"the last pool fails", true, 3,
         [](ScriptedNriCore& c) {
             c.Script(Call::DescriptorPool, {nri::Result::SUCCESS, nri::Result::SUCCESS, nri::Result::FAILURE});
         },
         false},
        {"the second frame's sets fail", true, 2,
         [](ScriptedNriCore& c) {
             c.Script(Call::DescriptorSets, {nri::Result::SUCCESS, nri::Result::OUT_OF_MEMORY});
         },
         false},
        {"one frame", true, 1, [](ScriptedNriCore&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script must be queued before Initialize, since that is where pools and sets are
        // created. All cases share one core, so each script has to be used up by its own case; a
        // result left over would fail a later one.
        c.script(core);
        NriPicaExecutionConfig config = Config();
        config.ownedDraws = c.ownedDraws;
        config.framesInFlight = c.framesInFlight;
        ASSERT_TRUE(bridge.Initialize(interop, config));
        EXPECT_EQ(bridge.OwnedDrawsEnabled(), c.enabled);
        agrees(c.ownedDraws);
        // Reset and Shutdown are checked separately because they end differently: a reset keeps
        // the bridge and its descriptors, while a shutdown releases them, and the flag has to
        // follow in both cases.
        bridge.Reset();
        agrees(c.ownedDraws);
        bridge.Shutdown();
        agrees(c.ownedDraws);
    }
    // Here Initialize ends before it reaches the pools, the one exit the table above does not
    // cover.
    core.Script(Call::PipelineLayout, {nri::Result::FAILURE});
    EXPECT_FALSE(bridge.Initialize(interop, Config()));
    agrees(true);
}

// Each row spoils a fresh ValidDesc and expects null. The refusal has to come before the core
// table is called, which is why both the call count and the statistics are checked at the end.
TEST_F(NriPicaPipelineBridgeTest, RefusedDescriptionsGiveNullAndLeaveTheStatisticsAlone) {
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    // 0x10000 is the smallest value that does not fit in 16 bits. Cut down to 16 bits it would
    // become 0, so a binding would silently turn into binding 0 and a stride into no step at all.
    // The arrays are declared outside the rows because the row functions capture them by
    // reference.
    const VkVertexInputBindingDescription wideBinding[] = {{0x10000, 12, VK_VERTEX_INPUT_RATE_VERTEX}};
    const VkVertexInputBindingDescription wideStride[] = {{0, 0x10000, VK_VERTEX_INPUT_RATE_VERTEX}};
    const VkVertexInputAttributeDescription wideAttribute[] = {{0, 0x10000, VK_FORMAT_R32_SFLOAT, 0}};
    const VkVertexInputAttributeDescription unknownFormat[] = {{0, 0, VK_FORMAT_UNDEFINED, 0}};
    struct Row {
        const char* name;
        // A std::function and not a plain function pointer, because some rows capture the local
        // arrays above.
        std::function<void(NriPicaGraphicsPipelineDesc&)> change;
    };
    const Row rows[] = {
        {"no depth format", [](NriPicaGraphicsPipelineDesc& d) { d.depthFormat = VK_FORMAT_UNDEFINED; }},
        {"no colour attachment", [](NriPicaGraphicsPipelineDesc& d) { d.colorAttachmentCount = 0; }},
        {"nine colour attachments", [](NriPicaGraphicsPipelineDesc& d) { d.colorAttachmentCount = 9; }},
        {"line list", [](NriPicaGraphicsPipelineDesc& d) { d.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; }},
        {"point list", [](NriPicaGraphicsPipelineDesc& d) { d.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; }},
        {"cull front and back", [](NriPicaGraphicsPipelineDesc& d) { d.cullMode = VK_CULL_MODE_FRONT_AND_BACK; }},
        {"no vertex program", [](NriPicaGraphicsPipelineDesc& d) { d.vertexSpirv = {}; }},
        {"no fragment program", [](NriPicaGraphicsPipelineDesc& d) { d.fragmentSpirv = {}; }},
        {"colour format without NRI form",
         [](NriPicaGraphicsPipelineDesc& d) { d.colorFormats[0] = VK_FORMAT_R4G4_UNORM_PACK8; }},
        {"17-bit binding", [&](NriPicaGraphicsPipelineDesc& d) { d.vertexBindings = wideBinding; }},
        {"17-bit stride", [&](NriPicaGraphicsPipelineDesc& d) { d.vertexBindings = wideStride; }},
        {"17-bit attribute binding", [&](NriPicaGraphicsPipelineDesc& d) { d.vertexAttributes = wideAttribute; }},
        {"attribute format without NRI form",
         [&](NriPicaGraphicsPipelineDesc& d) { d.vertexAttributes = unknownFormat; }},
    };
    const NriPicaPipelineStatistics before = bridge.PipelineStatistics();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NriPicaGraphicsPipelineDesc desc = ValidDesc();
        row.change(desc);
        EXPECT_EQ(bridge.CreatePipeline(desc, NriPicaPipelineFactory::Default), nullptr);
    }
    // A refused description is neither an attempt nor a failure. Those counters move only once a
    // creation reaches NRI, as the retry and failure-line tests show.
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 0u);
    EXPECT_TRUE(SameStatistics(bridge.PipelineStatistics(), before));
}

// One description with a distinct value in nearly every field is sent through PreparePipeline, and
// the recorded call is compared with it. Distinct values make swapped fields visible, such as
// stencil pass and depth-fail. Some inputs lie outside the Vulkan enums on purpose, to pin what
// the conversion falls back to.
TEST_F(NriPicaPipelineBridgeTest, ADescriptionIsTranslatedIntoNrisTerms) {
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    NriPicaGraphicsPipelineDesc desc = ValidDesc();
    desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    desc.cullMode = VK_CULL_MODE_BACK_BIT;
    desc.frontFace = VK_FRONT_FACE_CLOCKWISE;
    desc.sampleCount = VK_SAMPLE_COUNT_4_BIT;
    desc.depthTest = true;
    desc.depthCompareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;
    desc.stencilEnable = true;
    // The order is fail, pass, depth fail, compare, compare mask, write mask, reference. Both
    // masks are wider than 8 bits and only the low byte survives: 0x1FF becomes 0xFF and 0x2AB
    // becomes 0xAB.
    desc.stencilFront = {VK_STENCIL_OP_REPLACE,
                         VK_STENCIL_OP_INCREMENT_AND_WRAP,
                         VK_STENCIL_OP_INVERT,
                         VK_COMPARE_OP_EQUAL,
                         0x1FF,
                         0x2AB,
                         0};
    // VkStencilOp ends at 7 and VkCompareOp at 7, so 9 and 8 are past their tables. The first must
    // become KEEP and the second NONE.
    desc.stencilBack = {static_cast<VkStencilOp>(9),
                        VK_STENCIL_OP_KEEP,
                        VK_STENCIL_OP_ZERO,
                        static_cast<VkCompareOp>(8),
                        0x0F,
                        0xF0,
                        0};
    desc.colorAttachmentCount = 2;
    desc.colorFormats[1] = VK_FORMAT_R16G16B16A16_SFLOAT;
    // The colour half uses ordinary values, the alpha half the fallbacks: 19 is the first value
    // after the last blend factor, and the zero op comes from the advanced blend extension, not
    // from the five basic ops.
    desc.colorBlend[0] = {VK_TRUE,
                          VK_BLEND_FACTOR_SRC_ALPHA,
                          VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
                          VK_BLEND_OP_REVERSE_SUBTRACT,
                          VK_BLEND_FACTOR_ZERO,
                          static_cast<VkBlendFactor>(19),
                          VK_BLEND_OP_ZERO_EXT,
                          0x7};
    ASSERT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
    const ScriptedNriCore::PipelineCall call = core.Pipelines().at(0);
    EXPECT_EQ(call.topology, nri::Topology::TRIANGLE_STRIP);
    EXPECT_EQ(call.cullMode, nri::CullMode::BACK);
    EXPECT_FALSE(call.frontCounterClockwise);
    EXPECT_EQ(call.sampleNum, 4u);
    // The description holds 32-bit words while NRI takes a size in bytes: three words must arrive
    // as 12.
    EXPECT_EQ(call.vertexBytes, sizeof(kVertexWords));
    // InitializePipelineCache was not called here, and Initialize requests no cache by itself, as
    // the cache test shows. The first creation therefore has to make an empty one.
    EXPECT_TRUE(call.cacheSet) << "a cache exists even when none was loaded";
    EXPECT_EQ(call.depth.compareFunc, nri::CompareFunc::GREATER_EQUAL);
    EXPECT_FALSE(call.depth.write);
    EXPECT_EQ(call.stencil.front.compareFunc, nri::CompareFunc::EQUAL);
    EXPECT_EQ(call.stencil.front.fail, nri::StencilFunc::REPLACE);
    EXPECT_EQ(call.stencil.front.pass, nri::StencilFunc::INCREMENT_AND_WRAP);
    EXPECT_EQ(call.stencil.front.depthFail, nri::StencilFunc::INVERT);
    EXPECT_EQ(call.stencil.front.compareMask, 0xFFu);
    EXPECT_EQ(call.stencil.front.writeMask, 0xABu);
    EXPECT_EQ(call.stencil.back.fail, nri::StencilFunc::KEEP) << "stencil ops past the table keep";
    EXPECT_EQ(call.stencil.back.compareFunc, nri::CompareFunc::NONE);
    EXPECT_EQ(call.depthStencilFormat, nri::Format::D24_UNORM_S8_UINT);
    ASSERT_EQ(call.streams.size(), 2u);
    EXPECT_EQ(call.streams[1].stride, 4u);
    EXPECT_EQ(call.streams[1].bindingSlot, 1u);
    EXPECT_EQ(call.streams[1].stepRate, nri::VertexStreamStepRate::PER_INSTANCE);
    ASSERT_EQ(call.attributes.size(), 2u);
    // The location is carried over as 3; using the attribute's index would give 1 and feed the
    // wrong shader input.
    EXPECT_EQ(call.attributes[1].vkLocation, 3u);
    EXPECT_EQ(call.attributes[1].streamIndex, 1u);
    EXPECT_EQ(call.attributes[1].format, nri::Format::RGBA8_UNORM);
    const nri::ColorAttachmentDesc& color = call.colors.at(0);
    EXPECT_TRUE(color.blendEnabled);
    EXPECT_EQ(color.colorBlend.srcFactor, nri::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(color.colorBlend.dstFactor, nri::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(color.colorBlend.func, nri::BlendFunc::REVERSE_SUBTRACT);
    EXPECT_EQ(color.alphaBlend.dstFactor, nri::BlendFactor::ZERO) << "a factor past the table becomes zero";
    EXPECT_EQ(color.alphaBlend.func, nri::BlendFunc::ADD) << "an advanced blend op becomes add";
    EXPECT_EQ(color.colorWriteMask, 0x7u);
    EXPECT_EQ(call.colors.at(1).format, nri::Format::RGBA16_SFLOAT);
    EXPECT_EQ(call.logicFunc, nri::LogicFunc::NONE);
}

// Covers two places where a field-by-field copy would change what is drawn: depth writes without a
// depth test, and the logic op that leaves the target untouched. It also checks the count of
// created pipelines over both ways of creating them.
TEST_F(NriPicaPipelineBridgeTest, DepthWritesWithTheTestOffCompareAlwaysAndNoOpMasksEveryAttachment) {
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    struct DepthRow {
        bool test;
        bool write;
        nri::CompareFunc expected;
    };
    // Vulkan itself writes no depth while the test is off. The bridge keeps the write by comparing
    // with ALWAYS, which passes every fragment. All three rows ask for LESS_OR_EQUAL, so the first
    // two also show that the requested op is ignored while the test is off.
    for (const DepthRow& row :
         {DepthRow{false, false, nri::CompareFunc::NONE}, DepthRow{false, true, nri::CompareFunc::ALWAYS},
          DepthRow{true, true, nri::CompareFunc::LESS_EQUAL}}) {
        NriPicaGraphicsPipelineDesc desc = ValidDesc();
        desc.depthTest = row.test;
        desc.depthWrite = row.write;
        desc.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
        nri::Pipeline* pipeline = bridge.CreatePipeline(desc, NriPicaPipelineFactory::Default);
        ASSERT_NE(pipeline, nullptr);
        // CreatePipeline hands the pipeline to the caller, who must destroy it through the core
        // table, or TearDown would count it as left behind. The checks that follow read the
        // recorded call and not the pipeline, so they are valid after the destruction.
        core.Table().DestroyPipeline(pipeline);
        EXPECT_EQ(core.Pipelines().back().depth.compareFunc, row.expected);
        EXPECT_EQ(core.Pipelines().back().depth.write, row.write);
    }

    NriPicaGraphicsPipelineDesc desc = ValidDesc();
    desc.colorAttachmentCount = 3;
    desc.colorFormats[1] = desc.colorFormats[2] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.colorBlend[1].colorWriteMask = desc.colorBlend[2].colorWriteMask = 0xF;
    desc.logicOpEnable = true;
    desc.logicOp = VK_LOGIC_OP_XOR;
    EXPECT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
    EXPECT_EQ(core.Pipelines().back().logicFunc, nri::LogicFunc::XOR);
    EXPECT_EQ(core.Pipelines().back().colors.at(2).colorWriteMask, 0xFu);
    // NO_OP keeps the destination colour, but its NRI counterpart is NONE, which means no logic op
    // and would let the colours be written. The bridge gets the same effect by clearing the write
    // masks.
    desc.logicOp = VK_LOGIC_OP_NO_OP;
    EXPECT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
    const ScriptedNriCore::PipelineCall call = core.Pipelines().back();
    EXPECT_EQ(call.logicFunc, nri::LogicFunc::NONE);
    // The masks are cleared in every slot NRI has, not only in the three attachments the
    // description uses.
    ASSERT_EQ(call.colors.size(), nri::MAX_COLOR_ATTACHMENTS);
    for (const nri::ColorAttachmentDesc& color : call.colors) {
        EXPECT_EQ(color.colorWriteMask, nri::ColorWrite::NONE);
    }
    // Three pipelines from the depth rows and two from PreparePipeline: prepared pipelines count
    // as created just like the returned ones.
    EXPECT_EQ(bridge.PipelineStatistics().created, 5u);
}

// Every defined compare op is covered, and half of the logic ops. The last entry of each table, 8
// and 16, is the first value past its Vulkan enum and must map to NONE, not read beyond a lookup
// table. NO_OP gives NONE as well, so a caller that has to mask the colours must look at the
// Vulkan op, not at the converted result.
TEST(NriPicaPipelineConversions, CompareAndLogicOpsMapOntoNrisNames) {
    using Frelk::RendererDuomar::ToNriCompare;
    using Frelk::RendererDuomar::ToNriLogic;
    const std::pair<VkCompareOp, nri::CompareFunc> compares[] = {
        {VK_COMPARE_OP_NEVER, nri::CompareFunc::NEVER},
        {VK_COMPARE_OP_LESS, nri::CompareFunc::LESS},
        {VK_COMPARE_OP_EQUAL, nri::CompareFunc::EQUAL},
        {VK_COMPARE_OP_LESS_OR_EQUAL, nri::CompareFunc::LESS_EQUAL},
        {VK_COMPARE_OP_GREATER, nri::CompareFunc::GREATER},
        {VK_COMPARE_OP_NOT_EQUAL, nri::CompareFunc::NOT_EQUAL},
        {VK_COMPARE_OP_GREATER_OR_EQUAL, nri::CompareFunc::GREATER_EQUAL},
        {VK_COMPARE_OP_ALWAYS, nri::CompareFunc::ALWAYS},
        {static_cast<VkCompareOp>(8), nri::CompareFunc::NONE},
    };
    for (const auto& [op, expected] : compares) {
        EXPECT_EQ(ToNriCompare(op), expected) << op;
    }
    const std::pair<VkLogicOp, nri::LogicFunc> logic[] = {
        {VK_LOGIC_OP_CLEAR, nri::LogicFunc::CLEAR},
        {VK_LOGIC_OP_AND_REVERSE, nri::LogicFunc::AND_REVERSE},
        {VK_LOGIC_OP_AND_INVERTED, nri::LogicFunc::AND_INVERTED},
        {VK_LOGIC_OP_NO_OP, nri::LogicFunc::NONE},
        {VK_LOGIC_OP_XOR, nri::LogicFunc::XOR},
        {VK_LOGIC_OP_EQUIVALENT, nri::LogicFunc::EQUIVALENT},
        {VK_LOGIC_OP_COPY_INVERTED, nri::LogicFunc::COPY_INVERTED},
        {VK_LOGIC_OP_SET, nri::LogicFunc::SET},
        {static_cast<VkLogicOp>(16), nri::LogicFunc::NONE},
    };
    for (const auto& [op, expected] : logic) {
        EXPECT_EQ(ToNriLogic(op), expected) << op;
    }
}

TEST(NriPicaPipelineConversions, ProgramHashesAreFnv1aOverLittleEndianBytes) {
    using Frelk::RendererDuomar::NriPicaTraceProgramHash;
    // An empty program leaves the start value untouched, so this line pins the start value itself.
    // Any other one would change every vs= and fs= printed in the failure and trace lines.
    EXPECT_EQ(NriPicaTraceProgramHash({}), 0x14650fb0739d0383ull);
    // Computed by an independent script over the bytes 03 02 23 07 00 00 01 00 01 00 00 00.
    EXPECT_EQ(NriPicaTraceProgramHash(kVertexWords), 0x4c3a42f5f5d2d350ull);
}

// Default uses libraries only when allLibraries is set; Startup uses them when either switch is
// set; Monolithic ignores both. The second and third rows have the same switches and differ only
// in the factory, which shows that the factory decides.
TEST_F(NriPicaPipelineBridgeTest, TheLibraryModeFollowsTheFactoryAndTheSwitches) {
    struct Row {
        bool allLibraries;
        bool libraries;
        NriPicaPipelineFactory factory;
        nri::PipelineLibraryMode expected;
    };
    constexpr auto kLibraries = nri::PipelineLibraryMode::PIPELINE_LIBRARIES;
    constexpr auto kMonolithic = nri::PipelineLibraryMode::MONOLITHIC;
    const Row rows[] = {
        {true, false, NriPicaPipelineFactory::Default, kLibraries},
        {false, true, NriPicaPipelineFactory::Default, kMonolithic},
        {false, true, NriPicaPipelineFactory::Startup, kLibraries},
        {true, false, NriPicaPipelineFactory::Startup, kLibraries},
        {false, false, NriPicaPipelineFactory::Startup, kMonolithic},
        {true, true, NriPicaPipelineFactory::Monolithic, kMonolithic},
    };
    for (const Row& row : rows) {
        NriPicaExecutionConfig config = Config();
        config.allLibraries = row.allLibraries;
        config.libraries = row.libraries;
        ASSERT_TRUE(bridge.Initialize(interop, config));
        EXPECT_TRUE(bridge.PreparePipeline(ValidDesc(), row.factory));
        EXPECT_EQ(core.Pipelines().back().libraryMode, row.expected)
            << row.allLibraries << row.libraries << static_cast<int>(row.factory);
    }
}

// With allLibraries set, each creation first tries libraries and, if that fails, tries once more
// without them. The caller sees one call, so the pair counts as one attempt and one failure, even
// when the retry succeeds. In the first row the same attempt therefore raises both the failures
// and the created count, and the two do not add up to the attempts.
TEST_F(NriPicaPipelineBridgeTest, AFailedLibraryCreationIsRetriedOnceMonolithicallyAndReported) {
    NriPicaExecutionConfig config = Config();
    config.allLibraries = true;
    ASSERT_TRUE(bridge.Initialize(interop, config));
    struct Row {
        // First the result of the library creation, then that of the retry. The printed result= is
        // the retry's: 0 for SUCCESS in the first row, 3 for OUT_OF_MEMORY in the second. The list
        // only points to its values, which live as long as the rows because those are
        // brace-initialized in place.
        std::initializer_list<nri::Result> script;
        bool created;
        std::uint64_t fallbacks;
        const char* line;
    };
    const Row rows[] = {
        {{nri::Result::FAILURE, nri::Result::SUCCESS}, true, 1, "libraries=1 result=0 fallback=monolithic\n"},
        {{nri::Result::UNSUPPORTED, nri::Result::OUT_OF_MEMORY}, false, 0, "libraries=1 result=3 fallback=failed\n"},
    };
    for (const Row& row : rows) {
        const NriPicaPipelineStatistics before = bridge.PipelineStatistics();
        // The core keeps the calls of all rows, so each row looks only at the two added after this
        // point.
        const std::size_t callsBefore = core.Pipelines().size();
        core.Script(Call::GraphicsPipeline, row.script);
        testing::internal::CaptureStderr();
        nri::Pipeline* pipeline = bridge.CreatePipeline(ValidDesc(), NriPicaPipelineFactory::Default);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pipeline != nullptr, row.created);
        core.Table().DestroyPipeline(pipeline);
        const std::vector<ScriptedNriCore::PipelineCall> calls = core.Pipelines();
        ASSERT_EQ(calls.size(), callsBefore + 2);
        EXPECT_EQ(calls[callsBefore].libraryMode, nri::PipelineLibraryMode::PIPELINE_LIBRARIES);
        EXPECT_EQ(calls[callsBefore + 1].libraryMode, nri::PipelineLibraryMode::MONOLITHIC);
        const NriPicaPipelineStatistics after = bridge.PipelineStatistics();
        EXPECT_EQ(after.creationAttempts - before.creationAttempts, 1u);
        // A fallback is counted only when the retry gave a pipeline; the second row, where both
        // fail, leaves the counter alone.
        EXPECT_EQ(after.libraryFallbacks - before.libraryFallbacks, row.fallbacks);
        EXPECT_EQ(after.creationFailures - before.creationFailures, 1u);
        EXPECT_EQ(after.created - before.created, row.created ? 1u : 0u);
        const std::string expected = "KESTROWE_NRI_PIPELINE_CREATE_FAILED vs=4c3a42f5f5d2d350 fs=";
        EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
        EXPECT_NE(err.find(row.line), std::string::npos) << err;
    }
}

TEST_F(NriPicaPipelineBridgeTest, FailureLinesStopAfterSixteenButFailuresAreStillCounted) {
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    // Queues one failure per planned creation. Were a monolithic failure retried, the retry would
    // take the next result from the queue and the call count below would exceed 18.
    for (int i = 0; i < 18; ++i) {
        core.Script(Call::GraphicsPipeline, {nri::Result::FAILURE});
    }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(bridge.CreatePipeline(ValidDesc(), NriPicaPipelineFactory::Monolithic), nullptr);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    // Each failure line ends in fallback=none here, since a monolithic creation has nothing to
    // fall back to, so counting that ending counts the lines. The search resumes one character
    // later so that it does not find the same match again.
    for (std::size_t at = err.find("fallback=none\n"); at != std::string::npos;
         at = err.find("fallback=none\n", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 16u);
    EXPECT_EQ(core.Calls(Call::GraphicsPipeline), 18u) << "a monolithic failure is not retried";
    EXPECT_EQ(bridge.PipelineStatistics().creationFailures, 18u);
    EXPECT_EQ(bridge.PipelineStatistics().creationAttempts, 18u);
}

// Follows the cache through three initializations: loaded bytes refused, loaded bytes accepted,
// and no cache to be had at all. The call returns whether a cache exists, not whether the bytes
// were used; initialCacheBytes tells the two apart.
TEST_F(NriPicaPipelineBridgeTest, TheCacheStartsFromAcceptedBytesOrEmptyAndOnlyOnce) {
    const std::vector<std::byte> bytes(5, std::byte{0x5A});
    EXPECT_FALSE(bridge.InitializePipelineCache(bytes)) << "not available yet";
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    core.Script(Call::PipelineCache, {nri::Result::INVALID_ARGUMENT});
    EXPECT_TRUE(bridge.InitializePipelineCache(bytes));
    EXPECT_NE(bridge.PipelineCache(), nullptr);
    // The request with 5 bytes is refused and followed by one with 0, so unusable saved data costs
    // a warm start but not the cache.
    EXPECT_EQ(core.CacheRequests(), (std::vector<std::size_t>{5, 0}));
    EXPECT_EQ(bridge.PipelineStatistics().initialCacheBytes, 0u);
    EXPECT_TRUE(bridge.InitializePipelineCache(bytes));
    EXPECT_EQ(core.CacheRequests().size(), 2u) << "a second call changes nothing";

    // A new Initialize starts without a cache, so the bytes are taken again. The rule that only
    // the first call counts holds per initialization, not for the life of the bridge.
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    EXPECT_TRUE(bridge.InitializePipelineCache(bytes));
    EXPECT_EQ(bridge.PipelineStatistics().initialCacheBytes, 5u);

    // Both creations refused: no cache, and pipelines are still made without one.
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    core.Script(Call::PipelineCache, {nri::Result::FAILURE, nri::Result::FAILURE});
    EXPECT_FALSE(bridge.InitializePipelineCache(bytes));
    EXPECT_TRUE(bridge.PreparePipeline(ValidDesc(), NriPicaPipelineFactory::Default));
    // The failure is remembered. The script is used up by now, so a further cache request from the
    // creation would succeed and cacheSet would be true.
    EXPECT_FALSE(core.Pipelines().back().cacheSet);
    EXPECT_TRUE(bridge.GetPipelineCacheData().empty());
}

// Reading the cache takes two calls: one for the size, one for the bytes. Every way either can go
// wrong must give an empty vector, never a partly filled one that might be saved and loaded later.
TEST_F(NriPicaPipelineBridgeTest, CacheDataIsEmptyUnlessNriReportsAUsableSize) {
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    EXPECT_TRUE(bridge.GetPipelineCacheData().empty()) << "no cache yet";
    ASSERT_TRUE(bridge.InitializePipelineCache({}));
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6};
    core.SetCacheData(data);
    EXPECT_EQ(bridge.GetPipelineCacheData(), data);

    struct Row {
        const char* name;
        std::size_t reported;
        std::initializer_list<nri::Result> script;
    };
    // The third size is 2147483649, one byte above the limit, and has to be refused before a
    // buffer is allocated. The last row reports 3 bytes while six are stored, so the read comes
    // back larger than the buffer made for it.
    const Row rows[] = {
        {"size query fails", data.size(), {nri::Result::FAILURE}},
        {"size 0", 0, {}},
        {"size above 2 GiB", (std::size_t{1} << 31) + 1, {}},
        {"read fails", data.size(), {nri::Result::SUCCESS, nri::Result::FAILURE}},
        {"read larger than the buffer", 3, {}},
    };
    for (const Row& row : rows) {
        core.SetReportedCacheSize(row.reported);
        core.Script(Call::CacheData, row.script);
        EXPECT_TRUE(bridge.GetPipelineCacheData().empty()) << row.name;
    }
}

TEST_F(NriPicaPipelineBridgeTest, BindWrapsAVulkanPipelineOnceAndDropForgetsIt) {
    // Made-up handles that name no real pipeline; they only need to be distinct and not null,
    // since the bridge uses them to find the wrapper.
    const auto pipeline = reinterpret_cast<VkPipeline>(std::uintptr_t{0x1000});
    const auto other = reinterpret_cast<VkPipeline>(std::uintptr_t{0x2000});
    EXPECT_FALSE(bridge.Bind(0, pipeline)) << "not available";
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    EXPECT_FALSE(bridge.Bind(0, VK_NULL_HANDLE));
    EXPECT_TRUE(bridge.Bind(0, pipeline));
    EXPECT_TRUE(bridge.Bind(1, pipeline));
    EXPECT_EQ(interop.wraps, 1u);
    ASSERT_EQ(interop.binds.size(), 2u);
    // Both binds must use the same wrapper, which is made at the first bind and then looked up by
    // handle.
    EXPECT_EQ(interop.binds[0].second, interop.binds[1].second);
    EXPECT_EQ(interop.binds[1].first, 1u);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);

    // A failed wrap must not be remembered. With an empty entry in place, the next bind of the
    // same handle would find it and never try again, and the bind after the failure would not
    // succeed.
    interop.wrapFails = true;
    EXPECT_FALSE(bridge.Bind(0, other));
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u) << "a failed wrap leaves no entry";
    interop.wrapFails = false;
    EXPECT_TRUE(bridge.Bind(0, other));

    // An unknown handle is ignored. A known one loses its wrapper at once, which matters because
    // Vulkan may give a destroyed pipeline's handle value to a new pipeline, and a kept wrapper
    // would then bind the old one.
    bridge.Drop(reinterpret_cast<VkPipeline>(std::uintptr_t{0x3000}));
    EXPECT_EQ(interop.wrapperDestroys, 0u);
    bridge.Drop(pipeline);
    EXPECT_EQ(interop.wrapperDestroys, 1u);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);
    // Destroys the one wrapper that is left, bringing the total to 2, while layout and descriptor
    // pools stay.
    bridge.Reset();
    EXPECT_EQ(interop.wrapperDestroys, 2u);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    EXPECT_TRUE(bridge.Available()) << "a reset keeps the bridge";
    EXPECT_TRUE(bridge.DescriptorsOwnedByNri());
}

}  // namespace
}  // namespace wexor::test

namespace wexor::test {
namespace {

// The trace switch is read once per process, so the trace runs in its own entry with it set to "1".
TEST(NriPicaPipelineTrace, ACreationPrintsItsDescriptionWhenTheTraceIsOn) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_nri_pipeline_trace");
    // The objects are local because this test does not use the fixture; the same order of
    // declaration applies, and the Shutdown and live-object check at the end stand in for its
    // TearDown.
    ScriptedNriCore core;
    FakeNriPicaInterop interop(core);
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(interop, Config()));
    // Capturing starts after Initialize, and the line must be the very first output, so nothing
    // else may be printed during a creation.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(bridge.PreparePipeline(ValidDesc(), NriPicaPipelineFactory::Default));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("KESTROWE_NRI_PIPELINE_CREATE vs=4c3a42f5f5d2d350 fs=", 0), 0u) << err;
    // The text is matched in pieces because the fs= hash and the ms= time between them are not
    // fixed here. The numbers are Vulkan's enum values, not NRI's: 3 is the triangle list, 129 the
    // depth format, 37 the colour format, and a3=1/37/0 reads as location 3 from binding 1, format
    // 37, offset 0.
    for (const char* piece :
         {" libraries=0 ms=", " topo=3 cull=0 front=0 samples=1 a2c=0 depth=0/0/0 stencil=0 logic=0/0 ds=129 colors=1",
          " c0=37:0:0/0/0/0/0/0:f b0=12/0 b1=4/1 a0=0/106/0 a3=1/37/0\n"}) {
        EXPECT_NE(err.find(piece), std::string::npos) << piece << " in " << err;
    }
    bridge.Shutdown();
    EXPECT_EQ(core.LiveObjects(), 0);
}

}  // namespace
}  // namespace wexor::test

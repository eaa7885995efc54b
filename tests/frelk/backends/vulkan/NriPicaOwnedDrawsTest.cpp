// Owned NRI draws of the PICA pipeline bridge over a scripted core table: the pool blocks and transient
// descriptors of a frame, shared constant-buffer views, the sampler cache and its translation, the
// dynamic state, the draw and its refusals, the upload arena and its fallback to the wrapped buffers,
// DrawBoundGeometry, the pipelines remembered for draws, sets bound again against sets written for
// every draw, texture lists met again against lists asked of the interop in every draw (and the memo's list
// comparison against every field's equality), and buffers named again against buffers wrapped for every
// draw. Every scripted object must be gone after Shutdown.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <set>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NriPicaOwnedTextureBytes.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "tests/frelk/support/nri/FakeNriPicaInterop.h"
#include "tests/frelk/support/nri/ScriptedNriCore.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::NriPicaExecutionConfig;
using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaOwnedDrawDesc;
using Frelk::RendererDuomar::NriPicaOwnedVertexStream;
using Frelk::RendererDuomar::NriPicaPipelineBridge;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::RendererDuomar::NriPicaSamplerKey;
using Call = ScriptedNriCore::Call;
using testing::ElementsAre;

constexpr std::uint32_t kVertexWords[] = {0x07230203u, 0x00010000u, 1u};
constexpr std::uint32_t kFragmentWords[] = {0x07230203u, 0x00010000u, 2u};
constexpr VkVertexInputBindingDescription kBindings[] = {{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}};
constexpr VkVertexInputAttributeDescription kAttributes[] = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}};
constexpr std::uint64_t kPlain = 1;
constexpr std::uint64_t kConstantBlend = 2;

template <typename Handle>
Handle Fake(std::uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

NriPicaGraphicsPipelineDesc Desc(bool constantBlend) {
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
    if (constantBlend) {
        desc.colorBlend[0].blendEnable = VK_TRUE;
        desc.colorBlend[0].srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_COLOR;
        desc.colorBlend[0].dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    }
    desc.depthFormat = VK_FORMAT_D32_SFLOAT;
    return desc;
}

class NriPicaOwnedDrawsTest : public testing::Test {
protected:
    void SetUp() override {
        interop.commandBuffer = Fake<nri::CommandBuffer*>(0xC0);
        streams[0] = {0, 0, 48, 16};
        streams[1] = {1, 64, 32, 8};
    }

    void TearDown() override {
        bridge.Shutdown();
        EXPECT_EQ(core.LiveObjects(), 0) << "the bridge left render-interface objects behind";
    }

    void Initialize(std::uint32_t setsPerPool = 512, bool uploads = false) {
        Start(bridge, interop, setsPerPool, uploads);
        core.ClearCommands();
    }
    static void Start(NriPicaPipelineBridge& started, FakeNriPicaInterop& through, std::uint32_t setsPerPool,
                      bool uploads = false) {
        NriPicaExecutionConfig config;
        config.framesInFlight = 2;
        config.descriptorSetsPerPool = setsPerPool;
        config.ownedDraws = true;
        config.ownedUploads = uploads;
        ASSERT_TRUE(started.Initialize(through, config));
        ASSERT_TRUE(started.CreateOwnedPipeline(kPlain, Desc(false), NriPicaPipelineFactory::Monolithic));
        ASSERT_TRUE(started.CreateOwnedPipeline(kConstantBlend, Desc(true), NriPicaPipelineFactory::Monolithic));
        ASSERT_TRUE(started.OwnedPipelineUsesConstantBlend(kConstantBlend));
    }

    // What each descriptor of `set` names now.
    std::vector<std::string> DescriptorIdentities(const nri::DescriptorSet* set) {
        std::vector<std::string> out;
        for (const nri::Descriptor* descriptor : core.SetDescriptors(set)) {
            out.push_back(core.DescriptorIdentity(descriptor));
        }
        return out;
    }
    // Binds `draw` through the fixture's bridge, then through `other`: `sets` gets the set each bound.
    void BindThroughBoth(NriPicaPipelineBridge& other, const NriPicaOwnedDrawDesc& draw,
                         std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>& sets) {
        core.ClearCommands();
        ASSERT_TRUE(bridge.BindOwnedDraw(draw));
        ASSERT_EQ(core.BoundSets().size(), 1u);
        sets.first = core.BoundSets()[0];
        core.ClearCommands();
        ASSERT_TRUE(other.BindOwnedDraw(draw));
        ASSERT_EQ(core.BoundSets().size(), 1u);
        sets.second = core.BoundSets()[0];
    }

    // Starts the fixture's bridge, then `remembering` over `through`, an interop that keeps a view and a
    // buffer generation, on the fixture's command buffer, with small pool blocks so that a frame's sets come
    // from several; the core makes a view of a range at the address of the last serial's view of it.
    void StartRemembering(NriPicaPipelineBridge& remembering, FakeNriPicaInterop& through) {
        core.ReuseDestroyedViewAddresses();
        Initialize();
        through.commandBuffer = interop.commandBuffer;
        through.textureViewGeneration = 5;
        through.bufferGeneration = 3;
        Start(remembering, through, 3);
    }
    // The two sets of each pair hold descriptors that name the same things.
    void ExpectSameSetIdentities(
        const std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>>& sets) {
        for (const auto& [asked, remembered] : sets) {
            const std::vector<std::string> identities = core.SetIdentities(asked);
            ASSERT_EQ(identities.size(), 31u);
            EXPECT_EQ(core.SetIdentities(remembered), identities);
        }
    }

    NriPicaOwnedDrawDesc Draw(std::uint64_t serial = 1) {
        NriPicaOwnedDrawDesc draw;
        draw.frameSlot = 0;
        draw.frameSerial = serial;
        draw.pipeline = kPlain;
        draw.uniformBuffer = Fake<VkBuffer>(0x1000);
        draw.uniformBufferSize = uniforms.size();
        draw.uniformMapped = uniforms.data();
        for (std::size_t i = 0; i < draw.uniformRanges.size(); ++i) {
            draw.uniformRanges[i] = {256 * i, 64};
        }
        draw.vertexBuffer = Fake<VkBuffer>(0x2000);
        draw.vertexBufferSize = vertices.size();
        draw.vertexMapped = vertices.data();
        draw.vertexStreams = streams.data();
        draw.vertexStreamCount = 2;
        draw.count = 3;
        for (std::size_t slot = 0; slot < draw.textures.size(); ++slot) {
            draw.textures[slot] = {Fake<VkImage>(0x3000 + 16 * slot), VK_FORMAT_R8G8B8A8_UNORM, 4, 8, 8, 1, {}};
        }
        draw.storageImage = {Fake<VkImage>(0x4000), VK_FORMAT_R32_UINT, 4, 4};
        draw.viewport = {0, 0, 16, 16, 0, 1};
        draw.scissor = {0, 0, 16, 16};
        return draw;
    }

    ScriptedNriCore core;
    FakeNriPicaInterop interop{core};
    NriPicaPipelineBridge bridge;
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(2048, 1);
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(256, 2);
    std::array<NriPicaOwnedVertexStream, 2> streams{};
};

TEST_F(NriPicaOwnedDrawsTest, RecordsOneDrawInOrderWithEveryRangeOfTheSet) {
    Initialize();
    NriPicaOwnedDrawDesc draw = Draw();
    draw.scissor = {-40000, 40000, 0x10010, 7};
    draw.stencilReferenceSet = true;
    draw.stencilReference = 3;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_THAT(core.Commands(),
                ElementsAre("UpdateDescriptorRanges", "SetDescriptorPool", "SetPipelineLayout", "SetPipeline",
                            "SetDescriptorSet", "SetRootConstants", "SetVertexBuffers", "SetVertexBuffers",
                            "SetViewports", "SetScissors", "SetStencilReference", "Draw"));
    const std::vector<const nri::Descriptor*> set = core.LastSetDescriptors();
    ASSERT_EQ(set.size(), 31u);
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_NE(set[i], nullptr) << "range " << i;
    }
    // The storage image view is the interop's storage view of the image (register 5 is range 5).
    EXPECT_EQ(set[5], interop.TextureView(Fake<VkImage>(0x4000), true));
    const nri::Viewport viewport = core.Viewports().at(0);
    EXPECT_TRUE(viewport.originBottomLeft);
    EXPECT_EQ(viewport.width, 16.0f);
    const nri::Rect scissor = core.Scissors().at(0);
    EXPECT_EQ(scissor.x, -32768);
    EXPECT_EQ(scissor.y, 32767);
    EXPECT_EQ(scissor.width, 0x10u) << "widths are truncated to 16 bits";
    EXPECT_EQ(scissor.height, 7u);
    ASSERT_EQ(core.Draws().size(), 1u);
    EXPECT_EQ(core.Draws()[0].vertexNum, 3u);
    EXPECT_EQ(core.Draws()[0].instanceNum, 1u);
    EXPECT_FALSE(bridge.LastDrawUploadsOwnedByNri());
    EXPECT_EQ(bridge.LastDrawUploadedBytes(), 0u);
}

TEST_F(NriPicaOwnedDrawsTest, ScissorCornerCoordinatesAreClampedEachOnItsOwn) {
    // The corner is handed over as one word: a negative x must not reach y, nor y's sign reach x.
    struct Case {
        std::int32_t x, y;
        std::int32_t wantX, wantY;
    };
    const Case cases[] = {
        {5, 6, 5, 6},
        {-1, 0, -1, 0},
        {0, -1, 0, -1},
        {-40000, -5, -32768, -5},
        {12, -40000, 12, -32768},
        {40000, -32768, 32767, -32768},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), -32768, 32767},
    };
    Initialize();
    for (const Case& c : cases) {
        NriPicaOwnedDrawDesc draw = Draw();
        draw.scissor = {c.x, c.y, 0xFFFF, 0x1FFFF};
        ASSERT_TRUE(bridge.BindOwnedDraw(draw));
        const nri::Rect scissor = core.Scissors().back();
        EXPECT_EQ(scissor.x, c.wantX) << c.x << ", " << c.y;
        EXPECT_EQ(scissor.y, c.wantY) << c.x << ", " << c.y;
        EXPECT_EQ(scissor.width, 0xFFFFu);
        EXPECT_EQ(scissor.height, 0xFFFFu);
    }
}

TEST_F(NriPicaOwnedDrawsTest, Draw513OfAFrameAddsAPoolBlockAndANewSerialDestroysTheTransientDescriptors) {
    Initialize();
    const std::size_t poolsAfterStart = core.Pools().size();
    EXPECT_EQ(poolsAfterStart, 2u) << "one block per frame in flight";
    // Each draw's range 0 at its own (odd) offset, as a frame's vertex blocks lie, never on one of the other
    // six, which all draws share.
    const auto drawNumber = [&](std::uint64_t serial, std::uint64_t number) {
        NriPicaOwnedDrawDesc draw = Draw(serial);
        draw.uniformRanges[0] = {2 * number + 1, 64};
        return draw;
    };
    for (int i = 0; i < 512; ++i) {
        ASSERT_TRUE(bridge.BindOwnedDraw(drawNumber(1, i)));
    }
    EXPECT_EQ(core.Pools().size(), poolsAfterStart) << "draws 1..512 use the first block";
    ASSERT_TRUE(bridge.BindOwnedDraw(drawNumber(1, 512)));
    EXPECT_EQ(core.Pools().size(), poolsAfterStart + 1) << "draw 513 adds a second block";

    // The frame made one view per distinct range (513 of range 0, six shared) and one default structured
    // view.
    const std::int64_t liveInFrame = core.LiveObjects();
    ASSERT_TRUE(bridge.BindOwnedDraw(drawNumber(2, 0)));
    const std::int64_t liveInNextFrame = core.LiveObjects();
    EXPECT_EQ(liveInFrame - liveInNextFrame, 513 + 6 + 1 - 8)
        << "the new serial destroyed the old frame's views before its first draw made eight";
    EXPECT_EQ(core.Pools().size(), poolsAfterStart + 1) << "pool blocks only grow";

    // The other frame in flight keeps its own descriptors.
    NriPicaOwnedDrawDesc other = Draw(3);
    other.frameSlot = 1;
    ASSERT_TRUE(bridge.BindOwnedDraw(other));
    EXPECT_EQ(core.LiveObjects(), liveInNextFrame + 8);
}

// Ranges met again out of the order they were first met, past the slot's last range and behind it:
// each is found, so a frame has one view per distinct range whatever order its draws bind them in.
TEST_F(NriPicaOwnedDrawsTest, RangesRevisitedOutOfOrderInAFrameReuseTheirViews) {
    Initialize();
    const std::uint64_t offsets[] = {1280, 128, 896, 128, 1280, 1792, 896, 128, 1792};
    std::set<std::pair<std::uint64_t, std::uint64_t>> distinct;
    for (const std::uint64_t offset : offsets) {
        NriPicaOwnedDrawDesc draw = Draw(1);
        draw.uniformRanges[0] = {offset, 96};
        ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << offset;
        distinct.insert({offset, 96});
    }
    std::size_t made = 0;
    for (const nri::BufferViewDesc& view : core.BufferViews()) {
        made += view.viewType == nri::BufferViewType::CONSTANT && view.size == 96 ? 1 : 0;
    }
    EXPECT_EQ(made, distinct.size());
    // The next serial forgets them: the same ranges are made again.
    NriPicaOwnedDrawDesc next = Draw(2);
    next.uniformRanges[0] = {128, 96};
    ASSERT_TRUE(bridge.BindOwnedDraw(next));
    made = 0;
    for (const nri::BufferViewDesc& view : core.BufferViews()) {
        made += view.viewType == nri::BufferViewType::CONSTANT && view.size == 96 ? 1 : 0;
    }
    EXPECT_EQ(made, distinct.size() + 1);
}

// The frame's view table against a plain map of the frame's ranges, over random draws whose blocks rise
// through the buffer as a frame's do, bound out of offset order, mixed with ranges met again near the end
// and far back: every range gets the view it got first, and only new ranges get new views.
TEST_F(NriPicaOwnedDrawsTest, ConstantViewsOfRandomDrawsAgreeWithAPlainMapOfTheFramesRanges) {
    uniforms.assign(std::size_t{1} << 20, 1);
    Initialize();
    std::mt19937 random(199);
    const auto constantViews = [&] {
        std::size_t made = 0;
        for (const nri::BufferViewDesc& view : core.BufferViews()) {
            made += view.viewType == nri::BufferViewType::CONSTANT ? 1 : 0;
        }
        return made;
    };
    for (std::uint64_t serial = 1; serial <= 3; ++serial) {
        std::map<std::pair<std::uint64_t, std::uint64_t>, const nri::Descriptor*> plain;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> met;
        const std::size_t madeBefore = constantViews();
        std::uint64_t next = 0;
        for (int d = 0; d < 400; ++d) {
            NriPicaOwnedDrawDesc draw = Draw(serial);
            for (std::size_t i = 0; i < draw.uniformRanges.size(); ++i) {
                const std::uint32_t kind = random() % 8;
                std::pair<std::uint64_t, std::uint64_t> range;
                if (kind < 4 || met.empty()) {
                    // A new block past the others, its size one of a few.
                    range = {next, 16u * (1 + random() % 4)};
                    next += 64u * (1 + random() % 3);
                } else if (kind < 6) {
                    range = met[met.size() - 1 - random() % std::min<std::size_t>(met.size(), 12)];
                } else if (kind < 7) {
                    range = met[random() % met.size()];
                } else {
                    // The size of a met range with another size: a different range at the same offset.
                    range = met[random() % met.size()];
                    range.second += 16;
                }
                draw.uniformRanges[i] = {range.first, range.second};
                met.push_back(range);
            }
            ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << "serial " << serial << " draw " << d;
            const std::vector<const nri::Descriptor*> set = core.LastSetDescriptors();
            for (std::size_t i = 0; i < draw.uniformRanges.size(); ++i) {
                const std::pair<std::uint64_t, std::uint64_t> range{draw.uniformRanges[i].offset,
                                                                    draw.uniformRanges[i].size};
                const nri::Descriptor* view = set[Frelk::RendererDuomar::kNriPicaUniformRegisters[i]];
                const auto [known, inserted] = plain.try_emplace(range, view);
                ASSERT_EQ(known->second, view) << "serial " << serial << " draw " << d << " range " << i;
            }
        }
        EXPECT_EQ(constantViews() - madeBefore, plain.size()) << "one view per distinct range of serial " << serial;
        std::set<const nri::Descriptor*> distinct;
        for (const auto& [range, view] : plain) {
            distinct.insert(view);
        }
        EXPECT_EQ(distinct.size(), plain.size()) << "distinct ranges have distinct views";
    }
}

TEST_F(NriPicaOwnedDrawsTest, EqualUniformRangesShareOneViewAndTheStructuredViewIsMadeOncePerFrame) {
    Initialize();
    NriPicaOwnedDrawDesc draw = Draw();
    draw.uniformRanges[3] = draw.uniformRanges[1];
    draw.uniformRanges[6] = draw.uniformRanges[1];
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    std::vector<nri::BufferViewDesc> views = core.BufferViews();
    ASSERT_EQ(views.size(), 6u) << "five constant-buffer views and the default structured view";
    EXPECT_EQ(views.back().viewType, nri::BufferViewType::SHADER_RESOURCE);
    EXPECT_EQ(views.back().offset, 0u);
    EXPECT_EQ(views.back().size, 16u);
    EXPECT_EQ(views.back().structureStride, 16u);
    const std::vector<const nri::Descriptor*> set = core.LastSetDescriptors();
    // The contract lists the registers in order, so range i is register i: ranges 1, 3 and 6 are registers
    // 4, 12 and 17.
    EXPECT_EQ(set[4], set[12]);
    EXPECT_EQ(set[4], set[17]);
    EXPECT_NE(set[4], set[6]);

    // The next draw of the frame finds the frame's views of the same ranges and its default view.
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(core.BufferViews().size(), 6u) << "views are made once per frame, range and buffer";
    EXPECT_EQ(core.LastSetDescriptors(), set);
    // The same ranges of another uniform buffer are other views, and so is its default view.
    NriPicaOwnedDrawDesc otherBuffer = draw;
    otherBuffer.uniformBuffer = Fake<VkBuffer>(0x1100);
    ASSERT_TRUE(bridge.BindOwnedDraw(otherBuffer));
    EXPECT_EQ(core.BufferViews().size(), 6u + 6u);
    EXPECT_NE(core.LastSetDescriptors()[4], set[4]);
    // A new frame makes its own.
    ASSERT_TRUE(bridge.BindOwnedDraw(Draw(2)));
    EXPECT_EQ(core.BufferViews().size(), 6u + 6u + 8u);
    draw.frameSerial = 2;
    draw.structuredRange = {512, 48};
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    views = core.BufferViews();
    EXPECT_EQ(views.back().offset, 512u);
    EXPECT_EQ(views.back().size, 48u);
    EXPECT_EQ(views.back().structureStride, 16u);
    draw.structuredRange = {2040, 16};
    EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << "a structured range past the uniform buffer";
}

TEST_F(NriPicaOwnedDrawsTest, SamplersAreCachedByKeyAndTranslatedWithRepeatForEveryOtherAddressMode) {
    Initialize();
    NriPicaOwnedDrawDesc draw = Draw();
    draw.textures[0].sampler = {1, 0, 1, 1, 2, -0.5f, 1.0f, 4.0f, false};
    draw.textures[1].sampler = {0, 1, 0, 3, 7, 0.0f, 0.0f, 16.0f, true};
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    std::vector<nri::SamplerDesc> samplers = core.Samplers();
    ASSERT_EQ(samplers.size(), 3u) << "two keys of their own and the default key of the other nine slots";
    EXPECT_EQ(samplers[0].minification, nri::Filter::LINEAR);
    EXPECT_EQ(samplers[0].magnification, nri::Filter::NEAREST);
    EXPECT_EQ(samplers[0].mip, nri::Filter::LINEAR);
    EXPECT_EQ(samplers[0].u, nri::AddressMode::MIRRORED_REPEAT);
    EXPECT_EQ(samplers[0].v, nri::AddressMode::CLAMP_TO_EDGE);
    EXPECT_EQ(samplers[0].w, nri::AddressMode::REPEAT);
    EXPECT_EQ(samplers[0].mipBias, -0.5f);
    EXPECT_EQ(samplers[0].mipMin, 1.0f);
    EXPECT_EQ(samplers[0].mipMax, 4.0f);
    EXPECT_EQ(samplers[0].compareFunc, nri::CompareFunc::NONE);
    EXPECT_FALSE(samplers[0].isInteger);
    EXPECT_EQ(samplers[1].u, nri::AddressMode::REPEAT) << "address mode 3 repeats";
    EXPECT_EQ(samplers[1].v, nri::AddressMode::REPEAT);
    EXPECT_TRUE(samplers[1].isInteger);

    std::swap(draw.textures[0].sampler, draw.textures[1].sampler);
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(core.Samplers().size(), 3u) << "keys seen before come from the cache";

    draw.textures[2].sampler.maxLod = 8.0f;
    core.Script(Call::Sampler, {nri::Result::FAILURE});
    EXPECT_FALSE(bridge.BindOwnedDraw(draw));
    ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << "a failed creation leaves no cache entry";
    EXPECT_EQ(core.Samplers().size(), 5u);
}

TEST(NriPicaSamplerKey, ComparesEveryFieldInOrderWithFloatsAsFloats) {
    const NriPicaSamplerKey base{1, 1, 1, 2, 2, 0.0f, 0.0f, 4.0f, false};
    NriPicaSamplerKey negativeZero = base;
    negativeZero.mipBias = -0.0f;
    EXPECT_EQ(base, negativeZero) << "floats compare as floats";
    NriPicaSamplerKey laterField = base;
    laterField.integer = true;
    EXPECT_NE(base, laterField);
    EXPECT_LT(base, laterField);
    NriPicaSamplerKey earlierField = base;
    earlierField.minFilter = 0;
    earlierField.integer = true;
    EXPECT_LT(earlierField, base) << "the first differing field decides";
    NriPicaSamplerKey negativeBias = base;
    negativeBias.mipBias = -1.0f;
    EXPECT_LT(negativeBias, base) << "a negative float orders below zero, unlike its bits";
    NriPicaSamplerKey large = base;
    large.addressModeU = 0xFFFFFFFFu;
    EXPECT_GT(large, base) << "integers compare unsigned";
}

// The memo's comparison of texture lists against the fields' own equality: lists one field apart in each
// field and slot, floats equal as floats but not as bits, a NaN, and random lists drawn from few values so
// that equal lists are common.
TEST(NriPicaOwnedTextureLists, CompareAsEveryFieldsEqualitySays) {
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    using Frelk::RendererDuomar::SameNriPicaOwnedTextures;
    using Textures = std::array<NriPicaOwnedTexture, 11>;
    Textures base{};
    for (std::size_t slot = 0; slot < base.size(); ++slot) {
        base[slot] = {Fake<VkImage>(0x3000 + 16 * slot),       VK_FORMAT_R8G8B8A8_UNORM, 4, 8, 8, 1,
                      {1, 1, 0, 2, 2, 0.0f, 0.0f, 4.0f, false}};
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Change {
        const char* name;
        void (*apply)(NriPicaOwnedTexture&);
    };
    const Change changes[] = {
        {"image", [](NriPicaOwnedTexture& t) { t.image = Fake<VkImage>(0x9000); }},
        {"image high bits",
         [](NriPicaOwnedTexture& t) { t.image = Fake<VkImage>((std::uintptr_t{1} << 40) | 0x3000); }},
        {"format", [](NriPicaOwnedTexture& t) { t.format = VK_FORMAT_R32_UINT; }},
        {"usage", [](NriPicaOwnedTexture& t) { t.usage |= VK_IMAGE_USAGE_STORAGE_BIT; }},
        {"width", [](NriPicaOwnedTexture& t) { t.width = 9; }},
        {"height", [](NriPicaOwnedTexture& t) { t.height = 0x10008; }},
        {"mips", [](NriPicaOwnedTexture& t) { t.mipCount = 2; }},
        {"min filter", [](NriPicaOwnedTexture& t) { t.sampler.minFilter = 0; }},
        {"mag filter", [](NriPicaOwnedTexture& t) { t.sampler.magFilter = 0; }},
        {"mip mode", [](NriPicaOwnedTexture& t) { t.sampler.mipMode = 1; }},
        {"address u", [](NriPicaOwnedTexture& t) { t.sampler.addressModeU = 0x80000002u; }},
        {"address v", [](NriPicaOwnedTexture& t) { t.sampler.addressModeV = 1; }},
        {"mip bias", [](NriPicaOwnedTexture& t) { t.sampler.mipBias = 0.5f; }},
        {"min lod", [](NriPicaOwnedTexture& t) { t.sampler.minLod = 1.0f; }},
        {"max lod", [](NriPicaOwnedTexture& t) { t.sampler.maxLod = 3.0f; }},
        {"integer", [](NriPicaOwnedTexture& t) { t.sampler.integer = true; }},
        {"negative zero bias", [](NriPicaOwnedTexture& t) { t.sampler.mipBias = -0.0f; }},
        {"negative zero min lod", [](NriPicaOwnedTexture& t) { t.sampler.minLod = -0.0f; }},
        {"max lod not a number",
         [](NriPicaOwnedTexture& t) { t.sampler.maxLod = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Change& change : changes) {
        for (const std::size_t slot : {std::size_t{0}, std::size_t{5}, std::size_t{10}}) {
            SCOPED_TRACE(std::string(change.name) + " in slot " + std::to_string(slot));
            Textures other = base;
            change.apply(other[slot]);
            EXPECT_EQ(SameNriPicaOwnedTextures(base, other), base == other);
            EXPECT_EQ(SameNriPicaOwnedTextures(other, base), other == base);
            EXPECT_EQ(SameNriPicaOwnedTextures(other, other), other == other);
        }
    }
    Textures withNan = base;
    withNan[3].sampler.mipBias = nan;
    EXPECT_FALSE(SameNriPicaOwnedTextures(withNan, withNan)) << "a NaN equals nothing, its own bits included";
    Textures negativeZero = base;
    negativeZero[7].sampler.maxLod = 0.0f;
    Textures positiveZero = negativeZero;
    negativeZero[7].sampler.maxLod = -0.0f;
    EXPECT_TRUE(SameNriPicaOwnedTextures(negativeZero, positiveZero)) << "zeros of either sign are equal";

    std::mt19937 random(307);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    const auto randomTexture = [&] {
        const float lods[] = {0.0f, -0.0f, 1.0f, nan};
        return NriPicaOwnedTexture{
            Fake<VkImage>(0x3000 + 16 * pick(2)),
            pick(2) == 0 ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_R32_UINT,
            4 + pick(2),
            8,
            8 + pick(2),
            1,
            {pick(2), 1, 0, pick(2), 2, lods[pick(3)], 0.0f, pick(8) == 0 ? lods[pick(4)] : 4.0f, pick(2) == 0}};
    };
    std::size_t equal = 0;
    for (int i = 0; i < 4000; ++i) {
        Textures a = base;
        Textures b = base;
        // One or two slots vary, so that about one pair in eight is equal.
        for (int n = 0; n < 1 + i % 2; ++n) {
            const std::size_t slot = pick(11);
            a[slot] = randomTexture();
            b[slot] = pick(2) == 0 ? a[slot] : randomTexture();
        }
        SCOPED_TRACE(i);
        ASSERT_EQ(SameNriPicaOwnedTextures(a, b), a == b);
        equal += a == b ? 1 : 0;
    }
    EXPECT_GT(equal, 400u) << "the random lists must be equal often enough to test the equal answer";
}

// Random pairs of lists, one or two slots apart in any field (zeros of either sign and NaNs among the
// floats), each texture's padding bytes scrambled: where the bytes say equal and the first list holds no
// NaN, every field's equality says equal too; a list and its copy with other padding are equal bytes; and
// the NaN check sees a NaN in each of the three floats of any slot.
TEST(NriPicaOwnedTextureLists, EqualBytesWithoutNansAreEqualLists) {
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    using Frelk::RendererDuomar::NriPicaOwnedTexturesHoldNoNan;
    using Frelk::RendererDuomar::SameNriPicaOwnedTextureBytes;
    using Frelk::RendererDuomar::SameNriPicaOwnedTextures;
    using Textures = std::array<NriPicaOwnedTexture, 11>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 random(309);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    // The three bytes after each texture's flag, as a copy may leave them.
    const auto scramble = [&](Textures& textures) {
        for (NriPicaOwnedTexture& texture : textures) {
            unsigned char bytes[sizeof(NriPicaOwnedTexture)];
            std::memcpy(bytes, &texture, sizeof(bytes));
            for (std::size_t at = 61; at < sizeof(bytes); ++at) {
                bytes[at] = static_cast<unsigned char>(pick(256));
            }
            std::memcpy(static_cast<void*>(&texture), bytes, sizeof(bytes));
        }
    };
    const auto randomTexture = [&] {
        const float floats[] = {0.0f, -0.0f, 1.0f, 0.5f, nan};
        return NriPicaOwnedTexture{Fake<VkImage>((std::uintptr_t{pick(2)} << 40) | (0x3000 + 16 * pick(2))),
                                   pick(2) == 0 ? VK_FORMAT_R8G8B8A8_UNORM : VK_FORMAT_R32_UINT,
                                   4 + pick(2),
                                   8 + pick(2),
                                   8,
                                   1 + pick(2),
                                   {pick(2), pick(2), pick(2), pick(2), pick(2), floats[pick(4)], floats[pick(4)],
                                    pick(6) == 0 ? floats[pick(5)] : 4.0f, pick(2) == 0}};
    };
    Textures base{};
    for (NriPicaOwnedTexture& texture : base) {
        texture = randomTexture();
        texture.sampler.maxLod = 4.0f;
    }
    std::size_t sameBytes = 0;
    std::size_t differentBytes = 0;
    for (int i = 0; i < 4000; ++i) {
        SCOPED_TRACE(i);
        Textures a = base;
        Textures b = base;
        for (int n = 0; n < 1 + i % 2; ++n) {
            const std::size_t slot = pick(11);
            a[slot] = randomTexture();
            b[slot] = pick(2) == 0 ? a[slot] : randomTexture();
            if (pick(4) == 0) {
                // One field apart in the middle or at the end of the texture.
                b[slot].sampler.integer = !b[slot].sampler.integer;
            }
        }
        scramble(a);
        scramble(b);
        const bool bytes = SameNriPicaOwnedTextureBytes(a.data(), b.data(), a.size());
        if (bytes && NriPicaOwnedTexturesHoldNoNan(a.data(), a.size())) {
            ASSERT_TRUE(SameNriPicaOwnedTextures(a, b));
        }
        sameBytes += bytes ? 1 : 0;
        differentBytes += bytes ? 0 : 1;
        Textures copy = a;
        scramble(copy);
        ASSERT_TRUE(SameNriPicaOwnedTextureBytes(a.data(), copy.data(), a.size()));
    }
    EXPECT_GT(sameBytes, 400u) << "pairs of equal bytes must be common enough to test them";
    EXPECT_GT(differentBytes, 400u);

    ASSERT_TRUE(NriPicaOwnedTexturesHoldNoNan(base.data(), base.size()));
    for (std::size_t slot = 0; slot < base.size(); ++slot) {
        for (float Frelk::RendererDuomar::NriPicaSamplerKey::*field :
             {&Frelk::RendererDuomar::NriPicaSamplerKey::mipBias, &Frelk::RendererDuomar::NriPicaSamplerKey::minLod,
              &Frelk::RendererDuomar::NriPicaSamplerKey::maxLod}) {
            Textures withNan = base;
            withNan[slot].sampler.*field = nan;
            EXPECT_FALSE(NriPicaOwnedTexturesHoldNoNan(withNan.data(), withNan.size())) << "slot " << slot;
            EXPECT_TRUE(SameNriPicaOwnedTextureBytes(withNan.data(), withNan.data(), withNan.size()))
                << "the same bytes, though not an equal list";
        }
    }
}

// One byte changed at every place of every slot: each of a texture's 61 field bytes, whichever word it lies
// in, tells two lists apart, and the three padding bytes after the flag never do; nor does a byte past the
// textures compared, for runs of every length up to a whole list.
TEST(NriPicaOwnedTextureLists, EveryFieldByteOfEverySlotTellsListsApartAndNoPaddingByteDoes) {
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    using Frelk::RendererDuomar::SameNriPicaOwnedTextureBytes;
    std::array<NriPicaOwnedTexture, 11> base{};
    for (std::size_t slot = 0; slot < base.size(); ++slot) {
        base[slot] = {Fake<VkImage>(0x3000 + 16 * slot), VK_FORMAT_R8G8B8A8_UNORM, 4, 8, 8, 1, {}};
        base[slot].sampler = {1, 1, 0, 2, 2, 0.5f, 0.0f, 4.0f, false};
    }
    constexpr std::size_t kFieldBytes = 61;
    for (std::size_t slot = 0; slot < base.size(); ++slot) {
        for (std::size_t at = 0; at < sizeof(NriPicaOwnedTexture); ++at) {
            std::array<NriPicaOwnedTexture, 11> changed = base;
            unsigned char bytes[sizeof(NriPicaOwnedTexture)];
            std::memcpy(bytes, &changed[slot], sizeof(bytes));
            bytes[at] ^= 0x40;
            std::memcpy(static_cast<void*>(&changed[slot]), bytes, sizeof(bytes));
            EXPECT_EQ(SameNriPicaOwnedTextureBytes(base.data(), changed.data(), base.size()), at >= kFieldBytes)
                << "slot " << slot << " byte " << at;
            // Shorter runs of textures compare only the textures they hold.
            EXPECT_TRUE(SameNriPicaOwnedTextureBytes(base.data(), changed.data(), slot))
                << "slot " << slot << " byte " << at;
            EXPECT_EQ(SameNriPicaOwnedTextureBytes(base.data(), changed.data(), slot + 1), at >= kFieldBytes)
                << "slot " << slot << " byte " << at;
        }
    }
}

TEST_F(NriPicaOwnedDrawsTest, BlendConstantsOnlyForConstantBlendPipelinesAndIndexedDrawsWithinTheBuffer) {
    Initialize();
    NriPicaOwnedDrawDesc draw = Draw();
    draw.blendConstants = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_TRUE(core.BlendConstants().empty());
    draw.pipeline = kConstantBlend;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    ASSERT_EQ(core.BlendConstants().size(), 1u);
    EXPECT_EQ(core.BlendConstants()[0].f[1], 0.5f);

    draw.indexed = true;
    draw.baseVertex = 5;
    draw.indexOffset = 250;
    draw.count = 3;  // six bytes: ends at 256, the buffer's end
    core.ClearCommands();
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(core.Commands().end()[-2], "SetIndexBuffer");
    ASSERT_EQ(core.IndexedDraws().size(), 1u);
    EXPECT_EQ(core.IndexedDraws()[0].indexNum, 3u);
    EXPECT_EQ(core.IndexedDraws()[0].baseVertex, 5);
    draw.indexOffset = 251;
    EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << "indices past the vertex buffer";
    EXPECT_EQ(core.IndexedDraws().size(), 1u);
}

TEST_F(NriPicaOwnedDrawsTest, RefusesDrawsItCannotRecord) {
    Initialize();
    struct Row {
        const char* name;
        void (*spoil)(NriPicaOwnedDrawDesc&);
    };
    const Row rows[] = {
        {"pipeline 0", [](NriPicaOwnedDrawDesc& d) { d.pipeline = 0; }},
        {"a pipeline not owned", [](NriPicaOwnedDrawDesc& d) { d.pipeline = 99; }},
        {"no uniform buffer", [](NriPicaOwnedDrawDesc& d) { d.uniformBuffer = VK_NULL_HANDLE; }},
        {"an empty vertex buffer", [](NriPicaOwnedDrawDesc& d) { d.vertexBufferSize = 0; }},
        {"no vertex stream", [](NriPicaOwnedDrawDesc& d) { d.vertexStreamCount = 0; }},
        {"count 0", [](NriPicaOwnedDrawDesc& d) { d.count = 0; }},
        {"no storage image format", [](NriPicaOwnedDrawDesc& d) { d.storageImage.format = VK_FORMAT_UNDEFINED; }},
        {"an empty uniform range", [](NriPicaOwnedDrawDesc& d) { d.uniformRanges[4].size = 0; }},
        {"a uniform range past the buffer",
         [](NriPicaOwnedDrawDesc& d) {
             d.uniformRanges[6] = {2000, 49};
         }},
        {"a texture without mips", [](NriPicaOwnedDrawDesc& d) { d.textures[10].mipCount = 0; }},
        {"no vertex streams", [](NriPicaOwnedDrawDesc& d) { d.vertexStreams = nullptr; }},
    };
    for (const Row& row : rows) {
        NriPicaOwnedDrawDesc draw = Draw();
        row.spoil(draw);
        EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << row.name;
    }
    std::array<NriPicaOwnedVertexStream, 1> tooLong = {{{0, 200, 57, 16}}};
    NriPicaOwnedDrawDesc draw = Draw();
    draw.vertexStreams = tooLong.data();
    draw.vertexStreamCount = 1;
    EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << "a stream past the vertex buffer";
    tooLong[0] = {0, 0, 16, 0};
    EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << "a stream without stride";
    interop.textureWrapFails = true;
    EXPECT_FALSE(bridge.BindOwnedDraw(Draw()));
    interop.textureWrapFails = false;
    interop.commandBuffer = nullptr;
    EXPECT_FALSE(bridge.BindOwnedDraw(Draw())) << "no command buffer for the slot";
    EXPECT_FALSE(bridge.DrawBoundGeometry(Draw()));
}

TEST_F(NriPicaOwnedDrawsTest, UploadsGoThroughTheArenaUntilADrawNeedsMoreThanTheFirstDrawSizedIt) {
    Initialize(512, true);
    NriPicaOwnedDrawDesc small = Draw();
    small.indexed = true;
    small.indexOffset = 128;
    ASSERT_TRUE(bridge.BindOwnedDraw(small));
    EXPECT_TRUE(bridge.LastDrawUploadsOwnedByNri());
    EXPECT_EQ(bridge.LastDrawUploadedBytes(), 7u * 64 + 48 + 32 + 6);
    ASSERT_EQ(core.Buffers().size(), 2u);
    EXPECT_EQ(core.Buffers()[0].desc.size, 2048u);
    EXPECT_EQ(core.Buffers()[1].desc.size, 256u);
    const std::vector<std::uint8_t>& arenaVertices = core.BufferBytes(core.Buffers()[1].buffer);
    EXPECT_EQ(arenaVertices[64], 2u) << "the second stream was copied";
    EXPECT_EQ(arenaVertices[48], 0u) << "bytes outside the ranges were not";
    EXPECT_TRUE(interop.bufferWraps.empty() || interop.bufferWraps == std::vector<VkBuffer>{Fake<VkBuffer>(0x1000)})
        << "only the structured view wraps the renderer's uniform buffer";

    std::vector<std::uint8_t> moreVertices(512, 3);
    NriPicaOwnedDrawDesc larger = Draw();
    larger.vertexBufferSize = moreVertices.size();
    larger.vertexMapped = moreVertices.data();
    ASSERT_TRUE(bridge.BindOwnedDraw(larger));
    EXPECT_FALSE(bridge.LastDrawUploadsOwnedByNri()) << "the arena is resized only at a frame's first draw";
    EXPECT_EQ(bridge.LastDrawUploadedBytes(), 0u);
    EXPECT_EQ(core.Buffers().size(), 2u);
    EXPECT_THAT(interop.bufferWraps, testing::Contains(Fake<VkBuffer>(0x2000)));

    NriPicaOwnedDrawDesc forbidden = Draw();
    forbidden.noOwnedUpload = true;
    ASSERT_TRUE(bridge.BindOwnedDraw(forbidden));
    EXPECT_FALSE(bridge.LastDrawUploadsOwnedByNri());

    ASSERT_TRUE(bridge.BindOwnedDraw(Draw(2)));
    EXPECT_TRUE(bridge.LastDrawUploadsOwnedByNri()) << "the next frame's first draw uses the arena again";
    larger.frameSerial = 2;
    ASSERT_TRUE(bridge.BindOwnedDraw(larger));
    EXPECT_FALSE(bridge.LastDrawUploadsOwnedByNri());
    NriPicaOwnedDrawDesc nextFrame = larger;
    nextFrame.frameSerial = 3;
    ASSERT_TRUE(bridge.BindOwnedDraw(nextFrame));
    EXPECT_TRUE(bridge.LastDrawUploadsOwnedByNri()) << "a frame's first draw reconfigures the arena";
    EXPECT_EQ(core.Buffers().size(), 4u);
    // Its constant-buffer views lie in the new uniform buffer (the last view is the default structured
    // one, of the renderer's buffer).
    const std::vector<nri::BufferViewDesc> views = core.BufferViews();
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(views[views.size() - 2].buffer, core.Buffers()[2].buffer);
}

// A set written with views of the arena's buffer is written again in every serial, even under both
// generations of the interop: the arena's buffers are the bridge's own and may be made again at the old
// one's address. The same draw without uploads is written in the first serial alone.
TEST_F(NriPicaOwnedDrawsTest, SetsOfArenaViewsAreWrittenInEverySerial) {
    interop.textureViewGeneration = 7;
    interop.bufferGeneration = 3;
    for (const bool uploads : {true, false}) {
        SCOPED_TRACE(uploads ? "uploads" : "wrapped buffers");
        NriPicaPipelineBridge through;
        Start(through, interop, 512, uploads);
        std::vector<std::size_t> writes;
        for (std::uint64_t serial = 1; serial <= 3; ++serial) {
            core.ClearCommands();
            ASSERT_TRUE(through.BindOwnedDraw(Draw(serial)));
            EXPECT_EQ(through.LastDrawUploadsOwnedByNri(), uploads);
            const std::vector<std::string> commands = core.Commands();
            writes.push_back(
                static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "UpdateDescriptorRanges")));
        }
        const std::vector<std::size_t> expected =
            uploads ? std::vector<std::size_t>{1, 1, 1} : std::vector<std::size_t>{1, 0, 0};
        EXPECT_EQ(writes, expected);
        through.Shutdown();
    }
}

// Draws find their pipeline, and whether it takes blend constants, among the ids drawn lately. Ids that
// share a place there alternate, and each id drawn after it was dropped, adopted again with the other
// blend, or after Reset, is answered as its tables answer: blend constants exactly for the constant-blend
// pipelines, no draw for an id without a pipeline, and readiness only for an id with one.
TEST_F(NriPicaOwnedDrawsTest, RememberedPipelinesFollowDropsReadoptionsAndReset) {
    Initialize();
    constexpr std::uint64_t kSharing = kPlain + 64;  // the same place as kPlain, with constant blend
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kSharing, Desc(true), NriPicaPipelineFactory::Monolithic));
    struct Step {
        const char* name;
        void (*change)(NriPicaPipelineBridge&);
        std::uint64_t id;
        bool drawn;
        bool blends;
    };
    const auto none = [](NriPicaPipelineBridge&) {};
    const Step steps[] = {
        {"plain", none, kPlain, true, false},
        {"sharing its place", none, kSharing, true, true},
        {"plain again", none, kPlain, true, false},
        {"constant blend", none, kConstantBlend, true, true},
        {"dropped", [](NriPicaPipelineBridge& b) { b.DropOwned(kSharing); }, kSharing, false, false},
        {"adopted again without blend",
         [](NriPicaPipelineBridge& b) {
             ASSERT_TRUE(b.CreateOwnedPipeline(kSharing, Desc(false), NriPicaPipelineFactory::Monolithic));
         },
         kSharing, true, false},
        {"plain dropped and adopted with blend",
         [](NriPicaPipelineBridge& b) {
             b.DropOwned(kPlain);
             ASSERT_TRUE(b.CreateOwnedPipeline(kPlain, Desc(true), NriPicaPipelineFactory::Monolithic));
         },
         kPlain, true, true},
        {"after Reset", [](NriPicaPipelineBridge& b) { b.Reset(); }, kPlain, false, false},
        {"another after Reset", none, kConstantBlend, false, false},
    };
    for (const Step& step : steps) {
        step.change(bridge);
        NriPicaOwnedDrawDesc draw = Draw();
        draw.pipeline = step.id;
        const std::size_t blendsBefore = core.BlendConstants().size();
        // Readiness answers from the same places, before the draw and after it filled them.
        EXPECT_EQ(bridge.OwnedPipelineReady(step.id), step.drawn) << step.name;
        EXPECT_EQ(bridge.BindOwnedDraw(draw), step.drawn) << step.name;
        EXPECT_EQ(bridge.OwnedPipelineReady(step.id), step.drawn) << step.name;
        EXPECT_EQ(core.BlendConstants().size() - blendsBefore, step.blends ? 1u : 0u) << step.name;
        EXPECT_EQ(bridge.DrawBoundGeometry(draw), step.drawn) << step.name;
    }
}

TEST_F(NriPicaOwnedDrawsTest, DrawBoundGeometryBindsOnlyTheOtherPipelineAndDrawsTheSameGeometry) {
    Initialize();
    NriPicaOwnedDrawDesc draw = Draw();
    draw.indexed = true;
    draw.indexOffset = 0;
    draw.baseVertex = 2;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    core.ClearCommands();
    draw.pipeline = kConstantBlend;
    ASSERT_TRUE(bridge.DrawBoundGeometry(draw));
    EXPECT_THAT(core.Commands(), ElementsAre("SetPipeline", "DrawIndexed"));
    EXPECT_EQ(core.IndexedDraws().at(0).baseVertex, 2);
    draw.pipeline = 99;
    EXPECT_FALSE(bridge.DrawBoundGeometry(draw));
}

// What a draw of an agreement sequence changes against the base draw, or what happens between draws.
enum class Step {
    Base,
    Texture,          // slot 3 on another image
    Sampler,          // slot 2 with another filter
    Range,            // uniform range 4 at another offset
    Buffer,           // another uniform buffer
    State,            // other root constants, viewport, scissor, blend constants, pipeline: no descriptor
    Structured,       // an explicit structured range, a new view in every draw
    OtherSlot,        // the base draw in the other frame in flight
    ViewDestroyed,    // the interop destroyed a texture view, and may make the next one at its address
    BufferForgotten,  // the interop forgot a wrapped buffer, whose handle may name a new buffer next
    Untracked,        // the texture draw while the interop keeps no buffer generation: a set written unrecorded
    Wider,            // the explicit structured range, wider
    Shifted,          // the explicit structured range, further on
    Longer,           // uniform range 4 at its offset, longer
    NextSerial,       // both frames in flight begin their next serial
};

struct AgreementCase {
    const char* name;
    std::vector<Step> steps;
    std::size_t writes;  // the sets the reusing bridge writes
    // The reusing interop's buffer generation: 0 keeps none, so no set is taken to hold what an earlier
    // serial wrote into it.
    std::uint64_t bufferGeneration = 0;
};

// One sequence through a bridge that binds written sets again (its interop keeps a view generation, and
// in the later cases a buffer generation, under which a set keeps what an earlier serial wrote into it)
// and a bridge that writes every draw's set, over one core: every draw binds a set that, when its serial
// ends, holds what the other bridge's draw's set holds, descriptor by descriptor as the sets were written
// (views and samplers by description, interop views by token). The reusing bridge writes only where the
// table says.
TEST_F(NriPicaOwnedDrawsTest, SetsBoundAgainHoldWhatWritingEveryDrawsSetWouldHold) {
    using enum Step;
    const std::vector<AgreementCase> cases = {
        {"same contents", {Base, Base, Base}, 1},
        {"a changed texture", {Base, Texture, Base, Texture}, 2},
        {"a changed sampler", {Base, Sampler, Base, Sampler}, 2},
        {"a changed range", {Base, Range, Base, Range}, 2},
        // Back on the first buffer the default structured view is made anew, so the list is new.
        {"a changed buffer", {Base, Buffer, Buffer, Base}, 3},
        {"dynamic state only", {Base, State, Base, State}, 1},
        {"explicit structured ranges", {Structured, Structured}, 2},
        {"structured ranges among draws otherwise the same", {Base, Structured, Base, Wider, Structured}, 4},
        {"a view destroyed", {Base, Texture, ViewDestroyed, Base, Texture, Base}, 4},
        {"a new serial", {Base, NextSerial, Base, Base}, 2},
        {"the other frame slot", {Base, OtherSlot, Base, OtherSlot}, 2},
        {"mixed",
         {Base, Texture, Sampler, Base, ViewDestroyed, Texture, Base, NextSerial, Texture, OtherSlot, Texture, Sampler,
          NextSerial, Sampler},
         9},
        // Sets kept from serial to serial: a frame's sets are taken in the order its draws come.
        {"the next serial draws the same", {Base, Texture, NextSerial, Base, Texture, Base}, 2, 3},
        {"the next serial in another order", {Base, Texture, NextSerial, Texture, Base}, 4, 3},
        {"a view destroyed between serials", {Base, NextSerial, ViewDestroyed, Base}, 2, 3},
        {"a buffer forgotten between serials", {Base, NextSerial, BufferForgotten, Base}, 2, 3},
        {"a buffer forgotten within a serial", {Base, BufferForgotten, Base, NextSerial, Base}, 2, 3},
        {"a changed range in the next serial", {Base, NextSerial, Range, NextSerial, Base}, 3, 3},
        {"a longer range in the next serial", {Base, NextSerial, Longer, NextSerial, Base}, 3, 3},
        {"a changed buffer in the next serial", {Base, NextSerial, Buffer, NextSerial, Base}, 3, 3},
        {"a changed sampler in the next serial", {Base, NextSerial, Sampler, NextSerial, Sampler}, 2, 3},
        {"structured ranges over serials",
         {Structured, NextSerial, Structured, NextSerial, Shifted, NextSerial, Structured, NextSerial, Wider,
          NextSerial, Base},
         5,
         3},
        {"a set written unrecorded in between", {Base, NextSerial, Untracked, NextSerial, Base}, 3, 3},
        {"each frame slot keeps its own", {Base, OtherSlot, NextSerial, OtherSlot, Base, Texture}, 3, 3},
        {"mixed over serials",
         {Base, Texture, Sampler, NextSerial, Base, Sampler, Texture, ViewDestroyed, Base, NextSerial, Base, Sampler,
          BufferForgotten, Texture, NextSerial, Base, Sampler, Texture},
         11,
         3},
    };
    const auto identities = [&](const nri::DescriptorSet* set) { return core.SetIdentities(set); };
    // Two pool blocks per frame at most three draws in: sets come from several blocks.
    Initialize(2);
    for (const AgreementCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNriPicaInterop reusingInterop{core};
        reusingInterop.commandBuffer = interop.commandBuffer;
        reusingInterop.textureViewGeneration = 7;
        reusingInterop.bufferGeneration = c.bufferGeneration;
        NriPicaPipelineBridge reusing;
        Start(reusing, reusingInterop, 2);
        // The fixture's bridge goes on from the last case's serials; the reusing one starts anew.
        std::uint64_t serial = 1000 * (&c - cases.data() + 1);
        std::size_t writes = 0;
        std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>> pending;
        const auto compare = [&] {
            for (const auto& [plainSet, reusedSet] : pending) {
                const std::vector<std::string> plain = identities(plainSet);
                EXPECT_EQ(plain.size(), 31u);
                EXPECT_EQ(identities(reusedSet), plain);
            }
            pending.clear();
        };
        for (const Step step : c.steps) {
            if (step == ViewDestroyed) {
                ++reusingInterop.textureViewGeneration;
                continue;
            }
            if (step == BufferForgotten) {
                ++reusingInterop.bufferGeneration;
                continue;
            }
            if (step == NextSerial) {
                compare();
                ++serial;
                continue;
            }
            NriPicaOwnedDrawDesc draw = Draw(serial);
            if (step == Texture || step == Untracked) {
                draw.textures[3].image = Fake<VkImage>(0x5000);
            } else if (step == Sampler) {
                draw.textures[2].sampler.minFilter = 1;
            } else if (step == Range) {
                draw.uniformRanges[4] = {1600, 64};
            } else if (step == Buffer) {
                draw.uniformBuffer = Fake<VkBuffer>(0x1100);
            } else if (step == State) {
                draw.rootConstants[0] = 9;
                draw.viewport = {1, 2, 8, 8, 0, 1};
                draw.scissor = {1, 1, 4, 4};
                draw.blendConstants = {0.5f, 0.5f, 0.5f, 1.0f};
                draw.pipeline = kConstantBlend;
            } else if (step == Structured) {
                draw.structuredRange = {512, 32};
            } else if (step == Longer) {
                draw.uniformRanges[4].size = 96;
            } else if (step == Wider) {
                draw.structuredRange = {512, 48};
            } else if (step == Shifted) {
                draw.structuredRange = {768, 32};
            } else if (step == OtherSlot) {
                draw.frameSlot = 1;
            }
            // The recordings differ in the set's write alone.
            const auto recorded = [&](NriPicaPipelineBridge& through, std::size_t& written) {
                core.ClearCommands();
                EXPECT_TRUE(through.BindOwnedDraw(draw));
                std::vector<std::string> commands = core.Commands();
                written = static_cast<std::size_t>(std::erase(commands, "UpdateDescriptorRanges"));
                return commands;
            };
            std::size_t plainWrites = 0;
            const std::vector<std::string> plainCommands = recorded(bridge, plainWrites);
            EXPECT_EQ(plainWrites, 1u);
            ASSERT_EQ(core.BoundSets().size(), 1u);
            const nri::DescriptorSet* plainSet = core.BoundSets()[0];
            std::size_t reusedWrites = 0;
            const std::uint64_t bufferGeneration = reusingInterop.bufferGeneration;
            if (step == Untracked) {
                reusingInterop.bufferGeneration = 0;
            }
            EXPECT_EQ(recorded(reusing, reusedWrites), plainCommands);
            reusingInterop.bufferGeneration = bufferGeneration;
            writes += reusedWrites;
            ASSERT_EQ(core.BoundSets().size(), 1u);
            pending.emplace_back(plainSet, core.BoundSets()[0]);
        }
        compare();
        EXPECT_EQ(writes, c.writes);
        reusing.Shutdown();
    }
}

// Random draws over three uniform and five vertex buffers, indexed or not, with explicit or default structured
// ranges, over serials, through a bridge whose interop keeps a buffer generation and a bridge whose interop
// keeps none (so it asks for every buffer of every draw). Now and then the interops forget their wrappers
// and wrap the buffers anew (the generation advances and every wrapper token changes), and right after
// some of those wrapping fails once. Each draw must succeed or fail alike and bind the same buffers, make
// the same views and write the same set in both, and the remembering bridge must have asked far less.
TEST_F(NriPicaOwnedDrawsTest, BuffersNamedAgainBindTheWrappersTheInteropWouldGive) {
    std::mt19937 random(309);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    Initialize();
    FakeNriPicaInterop rememberingInterop{core};
    rememberingInterop.commandBuffer = interop.commandBuffer;
    rememberingInterop.bufferGeneration = 5;
    NriPicaPipelineBridge remembering;
    Start(remembering, rememberingInterop, 512);
    std::uint64_t serial = 1;
    int failed = 0;
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        if (pick(30) == 0) {
            ++serial;
        }
        bool wrapFails = false;
        if (pick(25) == 0) {
            ++rememberingInterop.bufferGeneration;
            ++rememberingInterop.bufferEpoch;
            ++interop.bufferEpoch;
            wrapFails = pick(2) == 0;
        }
        rememberingInterop.bufferWrapFails = wrapFails;
        interop.bufferWrapFails = wrapFails;
        NriPicaOwnedDrawDesc draw = Draw(serial);
        draw.frameSlot = static_cast<std::uint32_t>(serial % 2);
        draw.uniformBuffer = Fake<VkBuffer>(0x1000 + 0x100 * pick(3));
        draw.vertexBuffer = Fake<VkBuffer>(0x2000 + 0x100 * pick(5));
        draw.uniformRanges[pick(7)] = {256 * pick(8), 64};
        if (pick(3) == 0) {
            draw.structuredRange = {512 + 16 * pick(4), 32};
        }
        draw.indexed = pick(2) == 0;
        draw.indexOffset = 96;
        struct Binding {
            bool bound = false;
            std::vector<ScriptedNriCore::BufferBind> buffers;
            std::vector<std::pair<const nri::Buffer*, std::uint64_t>> views;  // buffer and offset
            std::vector<std::string> set;
        };
        const auto bind = [&](NriPicaPipelineBridge& through) {
            core.ClearCommands();
            const std::size_t viewsBefore = core.BufferViews().size();
            Binding binding;
            binding.bound = through.BindOwnedDraw(draw);
            binding.buffers = core.BufferBinds();
            const std::vector<nri::BufferViewDesc> views = core.BufferViews();
            for (std::size_t v = viewsBefore; v < views.size(); ++v) {
                binding.views.emplace_back(views[v].buffer, views[v].offset);
            }
            if (binding.bound) {
                EXPECT_EQ(core.BoundSets().size(), 1u);
                binding.set = core.SetIdentities(core.BoundSets().back());
            }
            return binding;
        };
        const Binding asked = bind(bridge);
        const Binding remembered = bind(remembering);
        ASSERT_EQ(remembered.bound, asked.bound);
        EXPECT_EQ(remembered.buffers, asked.buffers);
        EXPECT_EQ(remembered.views, asked.views);
        EXPECT_EQ(remembered.set, asked.set);
        failed += asked.bound ? 0 : 1;
    }
    EXPECT_GT(failed, 0) << "some wraps failed";
    EXPECT_LT(rememberingInterop.bufferWraps.size() * 2, interop.bufferWraps.size());
    remembering.Shutdown();
}

// A draw names its uniform and its vertex buffer by turns. Whatever bits their handles have (among these
// pairs, some pick the same place of the bridge's buffer memo), a pair drawn again and again within one
// buffer generation is wrapped once each, and binds the wrappers the interop gives.
TEST_F(NriPicaOwnedDrawsTest, TwoBuffersNamedByTurnsAreWrappedOnceEachWhateverTheirHandles) {
    FakeNriPicaInterop remembering{core};
    remembering.commandBuffer = Fake<nri::CommandBuffer*>(0xC0);
    remembering.bufferGeneration = 7;
    Start(bridge, remembering, 512);
    for (std::uintptr_t pair = 0; pair < 64; ++pair) {
        SCOPED_TRACE(pair);
        const auto uniform = Fake<VkBuffer>(0x55770000 + 0x13570 * pair);
        const auto vertex = Fake<VkBuffer>(0x66880000 + 0x13570 * 3 * pair);
        const std::size_t before = remembering.bufferWraps.size();
        for (int draw = 0; draw < 4; ++draw) {
            NriPicaOwnedDrawDesc desc = Draw();
            desc.uniformBuffer = uniform;
            desc.vertexBuffer = vertex;
            core.ClearCommands();
            ASSERT_TRUE(bridge.BindOwnedDraw(desc));
            const std::vector<ScriptedNriCore::BufferBind> binds = core.BufferBinds();
            ASSERT_FALSE(binds.empty());
            for (const ScriptedNriCore::BufferBind& bind : binds) {
                EXPECT_EQ(bind.buffer, remembering.Buffer(vertex));
            }
        }
        EXPECT_EQ(remembering.bufferWraps.size() - before, 2u);
    }
}

// The memo's answers for lists met again whose floats compare otherwise than their bytes, through an
// interop that keeps a view generation: a list with a float that is not a number equals no list, itself
// included, so every draw of it asks the interop again; a list met again with a zero of the other sign is
// the list kept, and asks nothing.
TEST_F(NriPicaOwnedDrawsTest, ListsWhoseFloatsAreNotTheirBytesAreMetAsTheirFieldsCompare) {
    interop.textureViewGeneration = 4;
    Initialize();
    const auto asks = [&](NriPicaOwnedDrawDesc draw) {
        const std::size_t before = interop.textureWraps.size();
        EXPECT_TRUE(bridge.BindOwnedDraw(draw));
        return interop.textureWraps.size() - before;
    };
    struct Case {
        const char* name;
        float first;
        float again;
        bool asksAgain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"not a number, met again", nan, nan, true},
        {"zero, met again as minus zero", 0.0f, -0.0f, false},
        {"minus zero, met again as zero", -0.0f, 0.0f, false},
        {"the same number", 2.0f, 2.0f, false},
    };
    std::uintptr_t image = 0x7000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (float NriPicaSamplerKey::*field : {&NriPicaSamplerKey::mipBias, &NriPicaSamplerKey::maxLod}) {
            NriPicaOwnedDrawDesc draw = Draw();
            draw.textures[6].image = Fake<VkImage>(image += 16);  // a list of its own
            draw.textures[6].sampler.*field = c.first;
            EXPECT_GT(asks(draw), 0u) << "a new list asks the interop";
            draw.textures[6].sampler.*field = c.again;
            EXPECT_EQ(asks(draw) > 0, c.asksAgain);
        }
    }
}

// Lists that share the three units' images and the storage image, each differing from the first in one
// other field, met in a new order in every round. The bridge first asks the entry these images last led
// to: that entry must be compared, and a list met again in the same view generation must bind what it was
// given without asking. Between rounds the generation advances, so the memo is emptied and the lists are
// kept again at other places than the leads of the round before held.
TEST_F(NriPicaOwnedDrawsTest, ListsSharingTheirUnitImagesAreToldApartByEveryOtherField) {
    using Frelk::RendererDuomar::NriPicaOwnedStorageImage;
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    struct List {
        const char* name;
        std::array<NriPicaOwnedTexture, 11> textures;
        NriPicaOwnedStorageImage storage;
    };
    const NriPicaOwnedDrawDesc base = Draw();
    std::vector<List> lists;
    const auto add = [&](const char* name, auto change) {
        List list{name, base.textures, base.storageImage};
        change(list);
        lists.push_back(list);
    };
    add("the first", [](List&) {});
    add("slot 3 image", [](List& l) { l.textures[3].image = Fake<VkImage>(0x5000); });
    add("slot 10 image", [](List& l) { l.textures[10].image = Fake<VkImage>(0x5010); });
    add("slot 0 format", [](List& l) { l.textures[0].format = VK_FORMAT_R32_UINT; });
    add("slot 1 usage", [](List& l) { l.textures[1].usage = 6; });
    add("slot 2 width", [](List& l) { l.textures[2].width = 16; });
    add("slot 4 height", [](List& l) { l.textures[4].height = 16; });
    add("slot 5 levels", [](List& l) { l.textures[5].mipCount = 2; });
    add("slot 0 filter", [](List& l) { l.textures[0].sampler.minFilter = 1; });
    add("slot 6 address mode", [](List& l) { l.textures[6].sampler.addressModeV = 2; });
    add("slot 7 bias", [](List& l) { l.textures[7].sampler.mipBias = 0.5f; });
    add("slot 8 max lod", [](List& l) { l.textures[8].sampler.maxLod = 1.0f; });
    add("slot 9 integer", [](List& l) { l.textures[9].sampler.integer = true; });
    add("storage format", [](List& l) { l.storage.format = VK_FORMAT_R8G8B8A8_UNORM; });
    add("storage width", [](List& l) { l.storage.width = 8; });
    add("storage height", [](List& l) { l.storage.height = 8; });
    add("slot 1 image, in the lead", [](List& l) { l.textures[1].image = Fake<VkImage>(0x5020); });
    add("storage image, in the lead", [](List& l) { l.storage.image = Fake<VkImage>(0x5030); });

    Initialize();  // the fixture's bridge asks its interop for every slot of every draw
    FakeNriPicaInterop rememberingInterop{core};
    rememberingInterop.commandBuffer = interop.commandBuffer;
    rememberingInterop.textureViewGeneration = 3;
    NriPicaPipelineBridge remembering;
    Start(remembering, rememberingInterop, 512);
    std::vector<std::size_t> order(lists.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    for (std::uint64_t round = 1; round <= 4; ++round) {
        ++rememberingInterop.textureViewGeneration;
        ++rememberingInterop.viewEpoch;
        ++interop.viewEpoch;
        std::rotate(order.begin(), order.begin() + 5, order.end());
        std::reverse(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(round));
        std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>> sets;
        std::vector<std::string> names;
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::size_t index : order) {
                const List& list = lists[index];
                SCOPED_TRACE(testing::Message() << "round " << round << ", pass " << pass << ": " << list.name);
                NriPicaOwnedDrawDesc draw = Draw(round);
                draw.frameSlot = static_cast<std::uint32_t>(round % 2);
                draw.textures = list.textures;
                draw.storageImage = list.storage;
                // Only the remembering bridge asks this interop.
                const std::size_t before = rememberingInterop.textureWraps.size();
                std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*> bound;
                ASSERT_NO_FATAL_FAILURE(BindThroughBoth(remembering, draw, bound));
                EXPECT_EQ(rememberingInterop.textureWraps.size() > before, pass == 0)
                    << "a list asks once in a view generation, when it is first met";
                sets.push_back(bound);
                names.push_back(list.name);
            }
        }
        // The sets of a serial hold their descriptors until it ends.
        for (std::size_t i = 0; i < sets.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ": " << names[i]);
            const std::vector<std::string> asked = DescriptorIdentities(sets[i].first);
            ASSERT_EQ(asked.size(), 31u);
            EXPECT_EQ(DescriptorIdentities(sets[i].second), asked);
        }
    }
    remembering.Shutdown();
}

// Frames of draws over a few texture lists (some of them rare) and uniform ranges, in one frame slot or the
// other, now and then with a structured range of their own (each makes its view anew), through a bridge whose interop
// keeps a view and a buffer generation and a bridge that writes every draw's set, on a core that makes a view of a
// range at the address of the last serial's view of it. Now and then the view generation advances within a frame. The
// bridges make their views and samplers alike, so the writing bridge's descriptors tell the lists apart as the
// remembering bridge's do: the remembering bridge must bind, for a draw whose descriptors are those of an earlier draw
// of the same slot, serial and view generation, that draw's set, and for any other draw a set no other list of them was
// bound in. At the end of each frame every set holds what the other bridge's set of the same draw holds.
TEST_F(NriPicaOwnedDrawsTest, DrawsOfAFrameBindTheSetAnEarlierDrawWithTheirDescriptorsWasBoundIn) {
    std::mt19937 random(313);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    FakeNriPicaInterop rememberingInterop{core};
    NriPicaPipelineBridge remembering;
    StartRemembering(remembering, rememberingInterop);
    using Scope = std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>;  // slot, serial, view generation
    std::map<std::pair<Scope, std::vector<const nri::Descriptor*>>, const nri::DescriptorSet*> boundFor;
    std::map<Scope, std::set<const nri::DescriptorSet*>> taken;
    std::uint32_t slot = 0;
    for (std::uint64_t serial = 1; serial <= 60; ++serial) {
        // Mostly the other slot, as frames in flight alternate; sometimes the same one again.
        slot = pick(3) == 0 ? slot : 1 - slot;
        std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>> sets;
        const std::uint32_t draws = 1 + pick(8);
        for (std::uint32_t d = 0; d < draws; ++d) {
            SCOPED_TRACE(testing::Message() << "serial " << serial << ", draw " << d);
            if (pick(30) == 0) {
                ++rememberingInterop.textureViewGeneration;
                ++rememberingInterop.viewEpoch;
                ++interop.viewEpoch;
            }
            NriPicaOwnedDrawDesc draw = Draw(serial);
            draw.frameSlot = slot;
            // Lists 0 and 1 come in most frames, 2..5 in few.
            const std::uint32_t list = pick(3) != 0 ? pick(2) : 2 + pick(4);
            if (list & 1) {
                draw.textures[3].image = Fake<VkImage>(0x5000);
            }
            if (list & 2) {
                draw.textures[2].sampler.minFilter = 1;
            }
            if (list & 4) {
                draw.storageImage.image = Fake<VkImage>(0x4100);
            }
            // Each register's range: a view shared with other registers, or one of its own.
            const std::uint32_t ranges = pick(4);
            if (ranges & 1) {
                draw.uniformRanges[4] = {1600, 64};
            }
            if (ranges & 2) {
                draw.uniformRanges[6] = draw.uniformRanges[5];
            }
            if (pick(6) == 0) {
                // Its own view, whatever else it shares with an earlier draw.
                draw.structuredRange = {512 + 16 * pick(64), 32};
            }
            std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*> bound;
            ASSERT_NO_FATAL_FAILURE(BindThroughBoth(remembering, draw, bound));
            // The other bridge has just written its set with this draw's descriptors.
            const Scope scope{slot, serial, rememberingInterop.textureViewGeneration};
            const auto [found, first] = boundFor.try_emplace({scope, core.SetDescriptors(bound.first)}, bound.second);
            if (first) {
                EXPECT_TRUE(taken[scope].insert(bound.second).second) << "a new list binds a set of another";
            } else {
                EXPECT_EQ(bound.second, found->second) << "a list met again binds the set it was bound in";
            }
            sets.push_back(bound);
        }
        ExpectSameSetIdentities(sets);
    }
    remembering.Shutdown();
}

// Frames of draws over two texture lists whose uniform inputs change now and then (another renderer buffer, a
// buffer size one of the ranges no longer fits in, a range moved or made smaller), in one frame slot or the other,
// through a bridge whose interop keeps a view and a buffer generation and a bridge that makes every draw's uniform
// views and writes its set, on a core that makes a view of a range at the address of the last serial's view of it.
// Now and then the buffers are wrapped anew or the view generation advances. Both bridges must take or
// refuse each draw alike, and at the end of each frame every set holds what the other bridge's set of the same draw
// holds.
TEST_F(NriPicaOwnedDrawsTest, DrawsMetAgainTakeTheUniformViewsTheirInputsWouldBeGiven) {
    std::mt19937 random(314);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    FakeNriPicaInterop rememberingInterop{core};
    NriPicaPipelineBridge remembering;
    StartRemembering(remembering, rememberingInterop);
    std::uint32_t slot = 0;
    for (std::uint64_t serial = 1; serial <= 60; ++serial) {
        slot = pick(3) == 0 ? slot : 1 - slot;
        std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>> sets;
        const std::uint32_t draws = 1 + pick(8);
        for (std::uint32_t d = 0; d < draws; ++d) {
            SCOPED_TRACE(testing::Message() << "serial " << serial << ", draw " << d);
            if (pick(25) == 0) {
                // The renderer's buffers wrapped anew: the same buffer under another wrapper.
                ++rememberingInterop.bufferGeneration;
                ++rememberingInterop.bufferEpoch;
                ++interop.bufferEpoch;
            }
            if (pick(30) == 0) {
                ++rememberingInterop.textureViewGeneration;
                ++rememberingInterop.viewEpoch;
                ++interop.viewEpoch;
            }
            NriPicaOwnedDrawDesc draw = Draw(serial);
            draw.frameSlot = slot;
            // A structured view of its own: the frame's default one is kept by the renderer buffer alone.
            draw.structuredRange = {1024, 32};
            if (pick(2) != 0) {
                draw.textures[3].image = Fake<VkImage>(0x5000);
            }
            switch (pick(8)) {
                case 0:
                    draw.uniformBuffer = Fake<VkBuffer>(0x1100);
                    break;
                case 1:
                    // The last range (1536, 64) ends past it: the draw is refused.
                    draw.uniformBufferSize = 1599;
                    break;
                case 2:
                    draw.uniformRanges[pick(7)].offset += 16;
                    break;
                case 3:
                    draw.uniformRanges[pick(7)].size = 32;
                    break;
                default:
                    break;
            }
            std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*> bound{};
            core.ClearCommands();
            const bool asked = bridge.BindOwnedDraw(draw);
            if (asked) {
                ASSERT_EQ(core.BoundSets().size(), 1u);
                bound.first = core.BoundSets()[0];
            }
            core.ClearCommands();
            ASSERT_EQ(remembering.BindOwnedDraw(draw), asked);
            if (asked) {
                ASSERT_EQ(core.BoundSets().size(), 1u);
                bound.second = core.BoundSets()[0];
                sets.push_back(bound);
            }
        }
        ExpectSameSetIdentities(sets);
    }
    remembering.Shutdown();
}

// Draws over a pool of texture lists, more than the first index holds and met again out of order, each with
// its own images, formats, sizes, samplers and storage image, through a bridge whose interop keeps a view
// generation and a bridge that asks its interop for every slot of every draw. Between some draws the
// interops make every view anew (the generation advances, and every view token changes). Every draw's set
// must hold, when its serial ends, what the other bridge's draw's set holds, and the remembering bridge
// must have asked its interop far less.
TEST_F(NriPicaOwnedDrawsTest, TextureListsMetAgainBindWhatAskingTheInteropWouldBind) {
    using Frelk::RendererDuomar::NriPicaOwnedStorageImage;
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    struct List {
        std::array<NriPicaOwnedTexture, 11> textures;
        NriPicaOwnedStorageImage storage;
    };
    std::mt19937 random(301);
    const auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    std::vector<List> lists(48);
    for (List& list : lists) {
        for (NriPicaOwnedTexture& texture : list.textures) {
            const std::uint32_t image = pick(6);
            texture = {Fake<VkImage>(0x3000 + 16 * image),
                       image == 5 ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM,
                       4,
                       8 + image,
                       8,
                       1 + image % 2,
                       {pick(2), pick(2), pick(2), pick(3), pick(3), 0.5f * static_cast<float>(pick(2)), 0.0f,
                        static_cast<float>(pick(2)), pick(4) == 0}};
        }
        list.storage = {Fake<VkImage>(0x4000 + 16 * pick(2)), VK_FORMAT_R32_UINT, 4, 4};
    }
    // Lists that differ from the first in one field the hash does not read: the comparison tells them apart.
    lists[1] = lists[0];
    lists[1].textures[10].sampler.maxLod += 1.0f;
    lists[2] = lists[0];
    lists[2].storage.width = 8;
    lists[3] = lists[0];
    lists[3].textures[6].sampler.integer = !lists[3].textures[6].sampler.integer;

    Initialize();
    FakeNriPicaInterop rememberingInterop{core};
    rememberingInterop.commandBuffer = interop.commandBuffer;
    rememberingInterop.textureViewGeneration = 3;
    NriPicaPipelineBridge remembering;
    Start(remembering, rememberingInterop, 512);
    std::vector<std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*>> pending;
    const auto compare = [&] {
        for (const auto& [askedSet, rememberedSet] : pending) {
            const std::vector<std::string> asked = DescriptorIdentities(askedSet);
            ASSERT_EQ(asked.size(), 31u);
            EXPECT_EQ(DescriptorIdentities(rememberedSet), asked);
        }
        pending.clear();
    };
    std::uint64_t serial = 1;
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        if (i % 50 == 49) {
            compare();
            ++serial;
        }
        if (pick(40) == 0) {
            ++rememberingInterop.textureViewGeneration;
            ++rememberingInterop.viewEpoch;
            ++interop.viewEpoch;
        }
        // The first lists come back more often, as a frame's few materials do.
        const List& list = lists[pick(2) == 0 ? pick(4) : pick(static_cast<std::uint32_t>(lists.size()))];
        NriPicaOwnedDrawDesc draw = Draw(serial);
        draw.frameSlot = static_cast<std::uint32_t>(serial % 2);
        draw.textures = list.textures;
        draw.storageImage = list.storage;
        std::pair<const nri::DescriptorSet*, const nri::DescriptorSet*> bound;
        ASSERT_NO_FATAL_FAILURE(BindThroughBoth(remembering, draw, bound));
        pending.push_back(bound);
    }
    compare();
    EXPECT_LT(rememberingInterop.textureWraps.size() * 2, interop.textureWraps.size());
    remembering.Shutdown();
}

}  // namespace
}  // namespace wexor::test

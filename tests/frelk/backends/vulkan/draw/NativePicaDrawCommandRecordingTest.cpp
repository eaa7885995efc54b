// The command recording's decisions that record no command, without a renderer: a draw without a pipeline
// or with an empty viewport is counted and not recorded; a recorded draw left without a rectangle is neither
// owned nor bound and leaves the frame's scissor alone; the outline coverage pipeline is asked for as the
// draw's path needs it and counts as a draw of its own; the after-draw accounting marks grass sources and
// scene depth writers. The host stands in for the backend and records the pipelines it was asked for. The
// owned draws' sampler keys agree with the renderer's sampler rules, and their texture slots with each
// slot's texture described on its own.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace {

using Frelk::NativePicaCommandRecordingFrame;
using Frelk::NativePicaPipelineAcquisition;
using Frelk::NativePicaRenderTargetKey;
using Frelk::RendererDuomar::PicaDevicePipelineRecord;
using Frelk::RendererDuomar::PicaDrawView;

// How the outline coverage pipeline was asked for.
struct OutlineRequest {
    NativePicaPipelineAcquisition acquisition = NativePicaPipelineAcquisition::Synchronous;
    bool recorded = false;
    bool vulkanRequired = false;
    bool operator==(const OutlineRequest&) const = default;
};

void PrintTo(const OutlineRequest& request, std::ostream* os) {
    *os << "acquisition " << static_cast<int>(request.acquisition) << ", recorded " << request.recorded
        << ", Vulkan required " << request.vulkanRequired;
}

// Answers the frame it is given; the outline pipeline asked for is remembered and has no Vulkan pipeline,
// which no case here draws with.
class RecordingPartHost final : public Frelk::NativePicaCommandRecordingHost {
public:
    NativePicaCommandRecordingFrame CommandRecordingFrame() override { return frame; }
    const PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(const PicaDrawView&, Frelk::NativePicaShaderProgram&,
                                                                  bool, Frelk::Wexor::PicaShaderDomain, std::uint32_t,
                                                                  std::uint32_t, bool recorded,
                                                                  bool outlineOcclusionOnly, bool vulkanRequired,
                                                                  NativePicaPipelineAcquisition acquisition,
                                                                  bool*) override {
        EXPECT_TRUE(outlineOcclusionOnly) << "only the outline coverage pipeline is asked for without rectangles";
        EXPECT_FALSE(outline.has_value()) << "the outline coverage pipeline is asked for once per draw";
        outline = OutlineRequest{acquisition, recorded, vulkanRequired};
        return &outlineRecord;
    }
    const Frelk::TextureRecord& FallbackTexture() const override { return fallback; }

    NativePicaCommandRecordingFrame frame;
    std::optional<OutlineRequest> outline;
    PicaDevicePipelineRecord outlineRecord{.id = 9};

private:
    Frelk::TextureRecord fallback;
};

struct RecordingCase {
    const char* name;
    bool pipelined = true;
    float viewportWidth = 64.0f;
    float viewportHeight = 32.0f;
    std::uint32_t scissorWidth = 0;  // a scissor of no area leaves no rectangle
    bool excludeAll = false;         // an exclusion box over the whole 16 x 16 scissor instead
    bool outlineGuide = false;
    bool uber = false;
    bool owned = false;
    bool sceneLayerOne = false;
    bool grassProvider = false;
    std::uint8_t domain = 0;
    bool depthWrite = false;
    // Expected.
    std::optional<OutlineRequest> outline{};
    Frelk::NativePicaDrawSubmissionCounts counts{};
    bool grassSource = false;
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

const RecordingCase kRecordingCases[] = {
    {.name = "a draw without a pipeline is counted, not recorded",
     .pipelined = false,
     .outlineGuide = true,
     .counts = {.unpipelinedDraws = 1, .countedDraws = 1}},
    {.name = "an empty viewport records nothing",
     .viewportWidth = 0.0f,
     .outlineGuide = true,
     .counts = {.emptyViewportDraws = 1, .countedDraws = 1}},
    {.name = "a viewport that is not a number records nothing",
     .viewportHeight = std::numeric_limits<float>::quiet_NaN(),
     .counts = {.emptyViewportDraws = 1, .countedDraws = 1}},
    {.name = "an owned draw without rectangles is recorded, neither owned nor bound",
     .owned = true,
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 1}},
    {.name = "an exclusion box over the whole scissor leaves no rectangle",
     .scissorWidth = 16,
     .excludeAll = true,
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 1}},
    {.name = "a plain draw's outline coverage is a recorded Vulkan pipeline and counts twice",
     .outlineGuide = true,
     .outline = OutlineRequest{NativePicaPipelineAcquisition::Synchronous, true, true},
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 2, .outlineCoverageDraws = 1}},
    {.name = "an owned uber draw's outline coverage is owned only",
     .outlineGuide = true,
     .uber = true,
     .owned = true,
     .outline = OutlineRequest{NativePicaPipelineAcquisition::OwnedOnly, false, false},
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 2, .outlineCoverageDraws = 1}},
    {.name = "a plain uber draw's outline coverage is made at once as a Vulkan pipeline",
     .outlineGuide = true,
     .uber = true,
     .outline = OutlineRequest{NativePicaPipelineAcquisition::Synchronous, false, true},
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 2, .outlineCoverageDraws = 1}},
    {.name = "an owned draw's outline coverage is made at once, not required as a Vulkan pipeline",
     .outlineGuide = true,
     .owned = true,
     .outline = OutlineRequest{NativePicaPipelineAcquisition::Synchronous, true, false},
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 2, .outlineCoverageDraws = 1}},
    {.name = "a scene-layer-one draw marks its target as a grass source while a geometry provider is planned",
     .sceneLayerOne = true,
     .grassProvider = true,
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 1},
     .grassSource = true},
    {.name = "no grass source is marked without a planned geometry provider",
     .sceneLayerOne = true,
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 1}},
    {.name = "a scene draw writing depth is counted as a scene depth writer, unpipelined or not",
     .pipelined = false,
     .domain = Frelk::kNativePicaSceneDomain,
     .depthWrite = true,
     .counts = {.sceneDepthWritingDraws = 1, .unpipelinedDraws = 1, .countedDraws = 1}},
    {.name = "a depth-writing draw outside the scene domain is no scene depth writer",
     .depthWrite = true,
     .counts = {.recordedDraws = 1, .emptyScissorDraws = 1, .countedDraws = 1}},
};

class NativePicaDrawCommandRecordingTest : public testing::TestWithParam<RecordingCase> {
protected:
    NativePicaDrawCommandRecordingTest() : diagnostics_(Frelk::WexorVulkanDiagnosticsConfig{}) {
        recording_.Attach(host_, diagnostics_, bridge_);
    }

    RecordingPartHost host_;
    Frelk::WexorVulkanDiagnostics diagnostics_;
    Frelk::Wexor::NriPicaPipelineBridge bridge_;
    Frelk::NativePicaDrawSubmissionCounts counts_;
    Frelk::NativePicaDrawCommandRecording recording_{counts_};
};

void ExpectCounts(const Frelk::NativePicaDrawSubmissionCounts& actual,
                  const Frelk::NativePicaDrawSubmissionCounts& expected) {
    EXPECT_EQ(actual.recordedDraws, expected.recordedDraws);
    EXPECT_EQ(actual.emptyScissorDraws, expected.emptyScissorDraws);
    EXPECT_EQ(actual.emptyViewportDraws, expected.emptyViewportDraws);
    EXPECT_EQ(actual.sceneDepthWritingDraws, expected.sceneDepthWritingDraws);
    EXPECT_EQ(actual.unpipelinedDraws, expected.unpipelinedDraws);
    EXPECT_EQ(actual.countedDraws, expected.countedDraws);
    EXPECT_EQ(actual.outlineCoverageDraws, expected.outlineCoverageDraws);
    EXPECT_EQ(actual.phasedDraws, 0u) << "the submission counts its phased draws, not the recording";
}

TEST_P(NativePicaDrawCommandRecordingTest, DecidesWhatADrawWithoutCommandsCounts) {
    const RecordingCase& c = GetParam();
    const VkRect2D untouched{{3, 4}, {5, 6}};
    VkRect2D frameScissor = untouched;
    std::set<NativePicaRenderTargetKey> grassSources;
    host_.frame.viewport = {0.0f, 0.0f, c.viewportWidth, c.viewportHeight, 0.0f, 1.0f};
    host_.frame.scissor = &frameScissor;
    host_.frame.grassSourceTargets = c.grassProvider ? &grassSources : nullptr;

    PicaDrawView draw;
    draw.domain = c.domain;
    draw.depthWriteEnabled = c.depthWrite;
    draw.vertexCount = 3;
    if (c.excludeAll) {
        draw.scissorMode = 1;
        draw.scissorX2 = 15;
        draw.scissorY2 = 15;
    }
    Frelk::NativePicaShaderProgram program;
    Frelk::Wexor::PicaShaderPipelineResult result;
    result.output_layout.writes_outline_geometry_guide = c.outlineGuide ? 1 : 0;
    const PicaDevicePipelineRecord pipeline{.id = 4};
    Frelk::NativePicaRenderTarget target;
    target.key.colorAddress = 0x1800'0000;

    Frelk::NativePicaDrawContext context(draw);
    context.pipeline = c.pipelined ? &pipeline : nullptr;
    context.program = &program;
    context.shaderResult = &result;
    context.uberPipeline = c.uber;
    context.owned = c.owned;
    context.bridgeBound = true;
    context.scissor = {0, 0, c.excludeAll ? 16u : c.scissorWidth, 16};
    context.classification.sceneLayerOne = c.sceneLayerOne;
    context.target = &target;

    recording_.RecordNativePicaDrawCommands(context);

    EXPECT_EQ(host_.outline, c.outline);
    EXPECT_EQ(context.outlinePipeline, c.outline ? &host_.outlineRecord : nullptr);
    ExpectCounts(counts_, c.counts);
    if (c.pipelined && c.viewportWidth > 0.0f && c.viewportHeight > 0.0f) {
        EXPECT_FALSE(context.owned) << "a draw without rectangles is not owned";
        EXPECT_FALSE(context.bridgeBound) << "a draw without rectangles is not bound by the bridge";
    } else {
        EXPECT_EQ(context.owned, c.owned) << "a draw that is not recorded keeps its path";
    }
    EXPECT_EQ(frameScissor.offset.x, untouched.offset.x) << "no rectangle replaces the frame's scissor";
    EXPECT_EQ(frameScissor.extent.width, untouched.extent.width);
    EXPECT_EQ(grassSources.contains(target.key), c.grassSource);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativePicaDrawCommandRecordingTest, testing::ValuesIn(kRecordingCases));

// Every encoded filter and wrap, level limits below, at and past the uploaded levels, and biases: the key the
// owned draw describes is the renderer's sampler create info, field by field.
TEST(NativePicaOwnedSamplerKeyTest, IsTheRenderersSamplerCreateInfo) {
    using Frelk::RendererDuomar::NativeSamplerState;
    using Frelk::RendererDuomar::NriPicaSamplerKey;
    constexpr std::uint32_t kLevels[] = {0, 1, 3, 9};
    constexpr std::uint32_t kUploaded[] = {0, 1, 2, 4, 10};
    constexpr float kBiases[] = {0.0f, -1.5f, 2.25f};
    int checked = 0;
    for (std::uint8_t minFilter = 0; minFilter < 8; ++minFilter) {
        for (std::uint8_t magFilter = 0; magFilter < 8; ++magFilter) {
            for (std::uint8_t wrapS = 0; wrapS < 5; ++wrapS) {
                for (std::uint8_t wrapT = 0; wrapT < 5; ++wrapT) {
                    for (const std::uint32_t minLevel : kLevels) {
                        for (const std::uint32_t maxLevel : kLevels) {
                            for (const std::uint32_t uploaded : kUploaded) {
                                const float bias = kBiases[(minFilter + wrapT + maxLevel) % 3];
                                const NativeSamplerState state{minFilter, magFilter, wrapS,   wrapT,
                                                               bias,      minLevel,  maxLevel};
                                const bool integer = (magFilter + uploaded) % 2 == 0;
                                const VkSamplerCreateInfo info = Frelk::VulkanRules::SamplerCreateInfo(state, uploaded);
                                const NriPicaSamplerKey expected{static_cast<std::uint32_t>(info.minFilter),
                                                                 static_cast<std::uint32_t>(info.magFilter),
                                                                 static_cast<std::uint32_t>(info.mipmapMode),
                                                                 static_cast<std::uint32_t>(info.addressModeU),
                                                                 static_cast<std::uint32_t>(info.addressModeV),
                                                                 info.mipLodBias,
                                                                 info.minLod,
                                                                 info.maxLod,
                                                                 integer};
                                ASSERT_EQ(Frelk::NativePicaOwnedSamplerKey(state, uploaded, integer), expected)
                                    << "filters " << int{minFilter} << "/" << int{magFilter} << ", wraps " << int{wrapS}
                                    << "/" << int{wrapT} << ", levels " << minLevel << ".." << maxLevel << " of "
                                    << uploaded;
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 8 * 8 * 5 * 5 * 4 * 4 * 5);
}

// Units, lighting table and material maps on the fallback, on textures of their own, and a shadow unit
// left on the fallback (sampled as R32_UINT): every slot holds the description of what it samples made
// for that slot alone, whichever slots the description could take from the fallback's.
TEST(NativePicaOwnedDrawTexturesTest, EverySlotDescribesWhatItSamples) {
    using Frelk::TextureRecord;
    const auto record = [](std::uintptr_t image, std::uintptr_t registered, std::uint32_t side, std::uint8_t filter,
                           std::uint32_t levels) {
        TextureRecord texture;
        texture.image = reinterpret_cast<VkImage>(image);
        texture.registeredImage = reinterpret_cast<VkImage>(registered);
        texture.width = side;
        texture.height = side / 2;
        texture.mipLevels = levels;
        texture.uploadedLevels = levels;
        texture.appliedSampler = {filter, filter, 2, 0, 0.5f, 0, 8};
        return texture;
    };
    const TextureRecord fallback = record(0x10, 0, 1, 0, 1);
    const TextureRecord own = record(0x20, 0x21, 64, 1, 3);
    const TextureRecord map = record(0x30, 0, 16, 5, 5);
    const TextureRecord table = record(0x40, 0, 256, 0, 1);
    struct Case {
        const char* name;
        std::array<const TextureRecord*, 3> units;
        std::array<VkFormat, 3> formats;
        const TextureRecord* lightingTable;
        std::array<const TextureRecord*, Frelk::kNativePicaMaterialMapCount> maps;
    };
    constexpr VkFormat kRgba = VK_FORMAT_R8G8B8A8_UNORM;
    constexpr VkFormat kShadow = VK_FORMAT_R32_UINT;
    const Case cases[] = {
        {"everything on the fallback",
         {&fallback, &fallback, &fallback},
         {kRgba, kRgba, kRgba},
         &fallback,
         {&fallback, &fallback, &fallback, &fallback}},
        {"one unit and one map of their own",
         {&own, &fallback, &fallback},
         {kRgba, kRgba, kRgba},
         &fallback,
         {&fallback, &map, &fallback, &fallback}},
        {"a shadow unit left on the fallback",
         {&fallback, &fallback, &fallback},
         {kRgba, kShadow, kRgba},
         &fallback,
         {&fallback, &fallback, &fallback, &fallback}},
        {"a lighting table and a shadow texture of their own",
         {&own, &own, &fallback},
         {kRgba, kShadow, kRgba},
         &table,
         {&map, &map, &map, &map}},
        {"slots left empty",
         {nullptr, &own, nullptr},
         {kRgba, kRgba, kRgba},
         nullptr,
         {nullptr, nullptr, &map, nullptr}},
    };
    for (const Case& c : cases) {
        PicaDrawView draw;
        Frelk::NativePicaDrawContext context(draw);
        context.unitTextures = c.units;
        context.unitViewFormats = c.formats;
        context.lightingTable = c.lightingTable;
        context.materialMaps = c.maps;
        Frelk::RendererDuomar::NriPicaOwnedDrawDesc desc;
        Frelk::DescribeNativePicaOwnedDrawTextures(context, fallback, desc);

        std::array<Frelk::RendererDuomar::NriPicaOwnedTexture, 11> expected;
        expected.fill(Frelk::DescribeNativePicaOwnedTexture(fallback, kRgba));
        for (std::size_t unit = 0; unit < c.units.size(); ++unit) {
            if (c.units[unit] != nullptr) {
                expected[unit] = Frelk::DescribeNativePicaOwnedTexture(*c.units[unit], c.formats[unit]);
            }
        }
        if (c.lightingTable != nullptr && c.lightingTable != &fallback) {
            expected[3] = Frelk::DescribeNativePicaOwnedTexture(*c.lightingTable, kShadow);
        }
        for (std::size_t i = 0; i < c.maps.size(); ++i) {
            if (c.maps[i] != nullptr) {
                expected[5 + i] = Frelk::DescribeNativePicaOwnedTexture(*c.maps[i], kRgba);
            }
        }
        for (std::size_t slot = 0; slot < expected.size(); ++slot) {
            EXPECT_TRUE(desc.textures[slot] == expected[slot]) << c.name << ", slot " << slot;
        }
    }
}

}  // namespace

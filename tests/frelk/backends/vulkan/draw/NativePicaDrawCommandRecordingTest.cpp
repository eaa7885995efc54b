// The command recording's decisions that record no command, without a renderer: a draw without a pipeline
// or with an empty viewport is counted and not recorded; a recorded draw left without a rectangle is neither
// owned nor bound and leaves the frame's scissor alone; the outline coverage pipeline is asked for as the
// draw's path needs it and counts as a draw of its own; the after-draw accounting marks grass sources and
// scene depth writers. The host stands in for the backend and records the pipelines it was asked for. The
// owned draws' sampler keys agree with the renderer's sampler rules, their texture slots with each
// slot's texture described on its own, and a draw's description over an earlier draw's with a fresh one.
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/NriPicaOwnedDrawDesc.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/VulkanChoiceRules.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"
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
    // The defaulted comparison lets a whole optional request be compared at once, including the
    // case where no request was made.
    bool operator==(const OutlineRequest&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the fields by name;
// without it a failed comparison would show raw bytes.
void PrintTo(const OutlineRequest& request, std::ostream* os) {
    *os << "acquisition " << static_cast<int>(request.acquisition) << ", recorded " << request.recorded
        << ", Vulkan required " << request.vulkanRequired;
}

// Answers the frame it is given; the outline pipeline asked for is remembered and has no Vulkan pipeline,
// which no case here draws with.
class RecordingPartHost final : public Frelk::NativePicaCommandRecordingHost {
public:
    NativePicaCommandRecordingFrame CommandRecordingFrame() override { return frame; }
    // Ignores the draw, the program and the formats, since the cases differ in how the pipeline is
    // asked for and not in what it contains. The returned address is that of a member, so a test
    // can check that the context received exactly this record.
    const PicaDevicePipelineRecord* GetOrCreateNativePicaPipeline(const PicaDrawView&, Frelk::NativePicaShaderProgram&,
                                                                  bool, Frelk::Wexor::PicaShaderDomain, std::uint32_t,
                                                                  std::uint32_t, bool recorded,
                                                                  bool outlineOcclusionOnly, bool vulkanRequired,
                                                                  NativePicaPipelineAcquisition acquisition,
                                                                  bool*) override {
        EXPECT_TRUE(outlineOcclusionOnly) << "only the outline coverage pipeline is asked for without rectangles";
        // The request is stored in a single optional, and a second one would silently replace the
        // first. This check makes a repeated request a failure instead; each parameter gets a new
        // fixture, so the optional starts empty.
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

// The defaults describe a draw that has a pipeline and a real viewport but a scissor of zero
// width. It passes the early refusals and is recorded, yet reaches no draw command. A row names
// only what departs from that, and its expected values follow the inputs.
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

// Makes the test output show the row's sentence in place of the bytes of the structure.
void PrintTo(const RecordingCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row counts its draw once, and outline coverage adds one more, giving countedDraws 2. For
// the outline request, uber makes it unrecorded, owned drops the need for a Vulkan pipeline, and
// the two together switch acquisition to OwnedOnly. The first two rows also ask for an outline
// guide but expect no request, because a draw without a pipeline or viewport is refused before the
// outline is considered.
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
    // The recording is attached in the constructor body, when the host, diagnostics and bridge
    // members have all been built.
    NativePicaDrawCommandRecordingTest() : diagnostics_(Frelk::WexorVulkanDiagnosticsConfig{}) {
        recording_.Attach(host_, diagnostics_, bridge_);
    }

    RecordingPartHost host_;
    Frelk::WexorVulkanDiagnostics diagnostics_;
    Frelk::Wexor::NriPicaPipelineBridge bridge_;
    // Declared before the recording, which is constructed from it and counts into it. Members are
    // built in declaration order, so moving this below recording_ would hand over an object that
    // does not exist yet.
    Frelk::NativePicaDrawSubmissionCounts counts_;
    Frelk::NativePicaDrawCommandRecording recording_{counts_};
};

// Compares counter by counter so that a failure names the one that is off. The phased count is
// held to zero whatever the row expects, since recording must not touch it.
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

// Runs the real recording on a hand-built context and then looks at four traces it can leave: the
// outline request, the counters, the draw's owned and bound flags, and what the frame pointers
// lead to.
TEST_P(NativePicaDrawCommandRecordingTest, DecidesWhatADrawWithoutCommandsCounts) {
    const RecordingCase& c = GetParam();
    // Arbitrary non-zero values, so that a scissor reset to zero or replaced by the draw's own
    // would differ from them.
    const VkRect2D untouched{{3, 4}, {5, 6}};
    VkRect2D frameScissor = untouched;
    std::set<NativePicaRenderTargetKey> grassSources;
    host_.frame.viewport = {0.0f, 0.0f, c.viewportWidth, c.viewportHeight, 0.0f, 1.0f};
    host_.frame.scissor = &frameScissor;
    // A null set is how the frame says that no geometry provider is planned. A scene-layer-one
    // draw then has nowhere to mark its target, which is the difference between the two grass
    // rows.
    host_.frame.grassSourceTargets = c.grassProvider ? &grassSources : nullptr;

    PicaDrawView draw;
    draw.domain = c.domain;
    draw.depthWriteEnabled = c.depthWrite;
    draw.vertexCount = 3;
    // The box corners are inclusive and the first corner keeps its default of zero, so 0 to 15
    // covers 16 pixels on each axis. That is the whole 16 x 16 scissor, and removing it leaves
    // nothing to draw although the scissor itself is not empty.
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
    // Gives the target a key of its own, so the lookup at the end finds this target and not just
    // an entry made from a default key.
    target.key.colorAddress = 0x1800'0000;

    Frelk::NativePicaDrawContext context(draw);
    context.pipeline = c.pipelined ? &pipeline : nullptr;
    context.program = &program;
    context.shaderResult = &result;
    context.uberPipeline = c.uber;
    context.owned = c.owned;
    // Starts as bound so that the recording has to clear it. Left at false, the later check would
    // pass even if nothing were done.
    context.bridgeBound = true;
    context.scissor = {0, 0, c.excludeAll ? 16u : c.scissorWidth, 16};
    context.classification.sceneLayerOne = c.sceneLayerOne;
    context.target = &target;

    recording_.RecordNativePicaDrawCommands(context);

    EXPECT_EQ(host_.outline, c.outline);
    // The context must hold the record the host returned, or null when no outline pipeline was
    // asked for.
    EXPECT_EQ(context.outlinePipeline, c.outline ? &host_.outlineRecord : nullptr);
    ExpectCounts(counts_, c.counts);
    // A comparison with NaN is false, so the row with a NaN height goes to the second branch
    // together with the zero-width viewport. Both are refused before the path is changed, while a
    // recorded draw without rectangles loses its owned and bound state.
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

// Makes one test of each row, with a new fixture and therefore fresh counters and an empty outline
// request.
INSTANTIATE_TEST_SUITE_P(Cases, NativePicaDrawCommandRecordingTest, testing::ValuesIn(kRecordingCases));

// Every encoded filter and wrap, level limits below, at and past the uploaded levels, and biases: the key the
// owned draw describes is the renderer's sampler create info, field by field.
TEST(NativePicaOwnedSamplerKeyTest, IsTheRenderersSamplerCreateInfo) {
    using Frelk::RendererDuomar::NativeSamplerState;
    using Frelk::RendererDuomar::NriPicaSamplerKey;
    // The four levels serve as both minimum and maximum, so the pairs include a minimum above the
    // maximum. The uploaded counts include zero and a value beyond the highest level, which
    // exercises the limits from both sides.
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
                                // The bias and the integer flag are derived from the other values,
                                // so they vary without adding loops. Minimum filter 1, wrap T 1
                                // and maximum level 0 give index 2, a bias of 2.25.
                                const float bias = kBiases[(minFilter + wrapT + maxLevel) % 3];
                                const NativeSamplerState state{minFilter, magFilter, wrapS,   wrapT,
                                                               bias,      minLevel,  maxLevel};
                                const bool integer = (magFilter + uploaded) % 2 == 0;
                                // The renderer's own rule is the reference. The key is compared
                                // with what this gives and not with numbers written out here, so a
                                // change to the rule has to reach both sides.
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
                                // An assertion and not an expectation: the first mismatch ends the
                                // test, where an expectation could repeat one mistake across a
                                // great many combinations.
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
    // The product is 128000. It confirms that the loops covered the whole grid, so a shortened
    // range cannot pass by checking less.
    EXPECT_EQ(checked, 8 * 8 * 5 * 5 * 4 * 4 * 5);
}

// A record's description field by field: the handle NRI interop registered when there is one, else the
// image; the view format as asked, R32_UINT sampled as integers; the record's size and levels; and the
// sampler its applied state and uploaded levels make.
TEST(NativePicaOwnedTextureTest, DescribesTheRecordItSamples) {
    using Frelk::RendererDuomar::NriPicaOwnedTexture;
    // The last field is the handle the description should contain, written out per row so that the
    // choice between the two images is not repeated in the test's own logic.
    struct Case {
        std::uintptr_t image, registered;
        std::uint32_t width, height, mipLevels, uploadedLevels;
        Frelk::RendererDuomar::NativeSamplerState sampler;
        VkFormat format;
        std::uintptr_t described;
    };
    // Rows with a registered handle expect that one: 0x21 and not 0x20. In the second row the
    // record has five levels of which two are uploaded; the description keeps the five, while the
    // sampler is limited by the two. The last two rows use R32_UINT, which also makes the sampler
    // key an integer one.
    const Case cases[] = {
        {0x10, 0, 64, 32, 3, 3, {1, 0, 2, 0, 0.5f, 0, 8}, VK_FORMAT_R8G8B8A8_UNORM, 0x10},
        {0x20, 0x21, 8, 128, 5, 2, {5, 1, 0, 2, -1.0f, 1, 4}, VK_FORMAT_R8G8B8A8_UNORM, 0x21},
        {0x30, 0x31, 256, 1, 1, 0, {0, 0, 1, 1, 0.0f, 0, 0}, VK_FORMAT_R32_UINT, 0x31},
        {0x40, 0, 16, 16, 4, 4, {4, 1, 3, 2, 2.0f, 2, 3}, VK_FORMAT_R32_UINT, 0x40},
    };
    for (const Case& c : cases) {
        Frelk::TextureRecord record;
        // Made-up handle values, used for comparison only. No Vulkan object stands behind them.
        record.image = reinterpret_cast<VkImage>(c.image);
        record.registeredImage = reinterpret_cast<VkImage>(c.registered);
        record.width = c.width;
        record.height = c.height;
        record.mipLevels = c.mipLevels;
        record.uploadedLevels = c.uploadedLevels;
        record.appliedSampler = c.sampler;
        const NriPicaOwnedTexture expected{
            reinterpret_cast<VkImage>(c.described),
            c.format,
            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            c.width,
            c.height,
            c.mipLevels,
            Frelk::NativePicaOwnedSamplerKey(c.sampler, c.uploadedLevels, c.format == VK_FORMAT_R32_UINT)};
        EXPECT_TRUE(Frelk::DescribeNativePicaOwnedTexture(record, c.format) == expected)
            << "image 0x" << std::hex << c.image << " in format " << std::dec << c.format;
    }
}

// Units, lighting table and material maps on the fallback, on textures of their own, and a shadow unit
// left on the fallback (sampled as R32_UINT): every slot holds the description of what it samples made
// for that slot alone, whichever slots the description could take from the fallback's.
TEST(NativePicaOwnedDrawTexturesTest, EverySlotDescribesWhatItSamples) {
    using Frelk::TextureRecord;
    // Halving the side makes width and height differ, so a swap would show. For the fallback's
    // side of 1 the integer division gives a height of 0, which matters to the comparison alone.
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
    // The four records differ in handle, size and levels, so a slot that took the wrong one cannot
    // match by chance. One of them has a registered handle, which its description must use.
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
    // The shadow row is the delicate one: unit 1 samples the same fallback image as its neighbours
    // but as R32_UINT, so the fallback's ordinary description cannot be copied into its slot. The
    // last row leaves slots null, and these are expected to describe the fallback.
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
    // The recording describes every draw into one description: each case finds the slots of another draw.
    Frelk::RendererDuomar::NriPicaOwnedDrawDesc desc;
    // The one description is reused from case to case on purpose, as the recording does, so values
    // left by an earlier draw are there to be found.
    for (const Case& c : cases) {
        PicaDrawView draw;
        Frelk::NativePicaDrawContext context(draw);
        context.unitTextures = c.units;
        context.unitViewFormats = c.formats;
        context.lightingTable = c.lightingTable;
        context.materialMaps = c.maps;
        // Fills each slot with a description that no slot is expected to hold: the map texture
        // read as R32_UINT. The cases expect that texture as RGBA only, so a slot the call forgets
        // to write is caught.
        desc.textures.fill(Frelk::DescribeNativePicaOwnedTexture(map, kShadow));
        Frelk::DescribeNativePicaOwnedDrawTextures(context, fallback, desc);

        std::array<Frelk::RendererDuomar::NriPicaOwnedTexture, 11> expected;
        // The expectation starts from the fallback in each of the 11 slots and is then overwritten
        // where the case binds something. Slots that no loop below reaches, such as slot 4, stay
        // on the fallback.
        expected.fill(Frelk::DescribeNativePicaOwnedTexture(fallback, kRgba));
        // A unit pointing at the fallback is still described again with its own format. That is
        // what gives the shadow unit an integer view and sampler where the plain fallback
        // description has neither.
        for (std::size_t unit = 0; unit < c.units.size(); ++unit) {
            if (c.units[unit] != nullptr) {
                expected[unit] = Frelk::DescribeNativePicaOwnedTexture(*c.units[unit], c.formats[unit]);
            }
        }
        // A lighting table of its own goes to slot 3 as R32_UINT. A table that is the fallback
        // keeps the ordinary RGBA description, so the format depends on which texture is bound and
        // not on the slot alone.
        if (c.lightingTable != nullptr && c.lightingTable != &fallback) {
            expected[3] = Frelk::DescribeNativePicaOwnedTexture(*c.lightingTable, kShadow);
        }
        // Material maps start at slot 5, so the map at index 1 lands in slot 6.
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

// What an owned draw of the description cases below takes from its phases.
struct OwnedDrawInputs {
    bool seams = false;
    std::optional<Frelk::RendererDuomar::PicaPointShadowAssignment> receiver;
    bool directionalAtlas = false;
    bool contactShadow = false;
    bool ownUnit = false;
    bool indexed = false;
    std::uint32_t streams = 1;
    // One number that ends up both in a root constant and in a blend constant, so two draws with
    // different values differ in both places.
    float pushed = 0.0f;
};

// The frame the owned description tests record into: a viewport, a scissor and a uniform arena, and a
// bridge that is not available, so it refuses each draw once the draw is described.
struct OwnedDescriptionFrame {
    // The frame is given the addresses of this object's own scissor and uniform arena. The body
    // runs after all members are built, so both exist even though they are declared after the
    // host.
    OwnedDescriptionFrame() {
        host.frame.viewport = {1.0f, 2.0f, 64.0f, 32.0f, 0.0f, 1.0f};
        host.frame.scissor = &scissor;
        host.frame.uniformArena = &uniforms;
    }
    // A copy would carry pointers into the object it was copied from, so copying is ruled out.
    OwnedDescriptionFrame(const OwnedDescriptionFrame&) = delete;
    OwnedDescriptionFrame& operator=(const OwnedDescriptionFrame&) = delete;

    RecordingPartHost host;
    Frelk::WexorVulkanDiagnostics diagnostics{Frelk::WexorVulkanDiagnosticsConfig{}};
    Frelk::Wexor::NriPicaPipelineBridge bridge;
    VkRect2D scissor{};
    // An arena of 4096 bytes with an invented buffer handle and no mapped memory. It is enough to
    // be described, and nothing here is written through it.
    const Frelk::BufferAllocation uniforms{reinterpret_cast<VkBuffer>(std::uintptr_t{0x100}), VK_NULL_HANDLE, 4096,
                                           nullptr};
};

// Every field of two descriptions (the point-shadow receiver by what the description reads of it).
void ExpectSameDescription(const Frelk::RendererDuomar::NriPicaOwnedDrawDesc& a,
                           const Frelk::RendererDuomar::NriPicaOwnedDrawDesc& b) {
    EXPECT_EQ(a.frameSlot, b.frameSlot);
    EXPECT_EQ(a.frameSerial, b.frameSerial);
    EXPECT_EQ(a.pipeline, b.pipeline);
    EXPECT_EQ(a.uniformBuffer, b.uniformBuffer);
    EXPECT_EQ(a.uniformBufferSize, b.uniformBufferSize);
    EXPECT_EQ(a.uniformMapped, b.uniformMapped);
    for (std::size_t i = 0; i < a.uniformRanges.size(); ++i) {
        EXPECT_EQ(a.uniformRanges[i].offset, b.uniformRanges[i].offset) << "uniform range " << i;
        EXPECT_EQ(a.uniformRanges[i].size, b.uniformRanges[i].size) << "uniform range " << i;
    }
    EXPECT_EQ(a.structuredRange.offset, b.structuredRange.offset);
    EXPECT_EQ(a.structuredRange.size, b.structuredRange.size);
    EXPECT_EQ(a.vertexBuffer, b.vertexBuffer);
    EXPECT_EQ(a.vertexBufferSize, b.vertexBufferSize);
    EXPECT_EQ(a.vertexMapped, b.vertexMapped);
    EXPECT_EQ(a.noOwnedUpload, b.noOwnedUpload);
    EXPECT_EQ(a.vertexStreamCount, b.vertexStreamCount);
    // Two recordings need not keep their streams at the same address, so the pointers are compared
    // by whether they are null and the streams by content. The assertion comes before the loop
    // because the loop checks only the first pointer and then reads through both.
    ASSERT_EQ(a.vertexStreams == nullptr, b.vertexStreams == nullptr);
    for (std::uint32_t i = 0; a.vertexStreams != nullptr && i < a.vertexStreamCount; ++i) {
        EXPECT_EQ(a.vertexStreams[i].binding, b.vertexStreams[i].binding) << "stream " << i;
        EXPECT_EQ(a.vertexStreams[i].offset, b.vertexStreams[i].offset) << "stream " << i;
        EXPECT_EQ(a.vertexStreams[i].size, b.vertexStreams[i].size) << "stream " << i;
        EXPECT_EQ(a.vertexStreams[i].stride, b.vertexStreams[i].stride) << "stream " << i;
    }
    EXPECT_EQ(a.indexed, b.indexed);
    EXPECT_EQ(a.indexOffset, b.indexOffset);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.baseVertex, b.baseVertex);
    for (std::size_t slot = 0; slot < a.textures.size(); ++slot) {
        EXPECT_TRUE(a.textures[slot] == b.textures[slot]) << "slot " << slot;
    }
    EXPECT_EQ(a.storageImage.image, b.storageImage.image);
    EXPECT_EQ(a.storageImage.format, b.storageImage.format);
    EXPECT_EQ(a.storageImage.width, b.storageImage.width);
    EXPECT_EQ(a.storageImage.height, b.storageImage.height);
    EXPECT_EQ(a.rootConstants, b.rootConstants);
    EXPECT_EQ(a.viewport.x, b.viewport.x);
    EXPECT_EQ(a.viewport.y, b.viewport.y);
    EXPECT_EQ(a.viewport.width, b.viewport.width);
    EXPECT_EQ(a.viewport.height, b.viewport.height);
    EXPECT_EQ(a.viewport.minDepth, b.viewport.minDepth);
    EXPECT_EQ(a.viewport.maxDepth, b.viewport.maxDepth);
    EXPECT_EQ(a.scissor.x, b.scissor.x);
    EXPECT_EQ(a.scissor.y, b.scissor.y);
    EXPECT_EQ(a.scissor.width, b.scissor.width);
    EXPECT_EQ(a.scissor.height, b.scissor.height);
    EXPECT_EQ(a.blendConstants, b.blendConstants);
    EXPECT_EQ(a.stencilReferenceSet, b.stencilReferenceSet);
    EXPECT_EQ(a.stencilReference, b.stencilReference);
    // Both sides must have a receiver or lack one before either is dereferenced in the block
    // below.
    ASSERT_EQ(a.pointShadowReceiver.has_value(), b.pointShadowReceiver.has_value());
    if (a.pointShadowReceiver) {
        EXPECT_EQ(a.pointShadowReceiver->ids, b.pointShadowReceiver->ids);
        EXPECT_EQ(a.pointShadowReceiver->lightCount, b.pointShadowReceiver->lightCount);
        EXPECT_EQ(a.pointShadowReceiver->atlas, b.pointShadowReceiver->atlas);
        EXPECT_EQ(a.pointShadowReceiver->atlasWidth, b.pointShadowReceiver->atlasWidth);
        EXPECT_EQ(a.pointShadowReceiver->atlasHeight, b.pointShadowReceiver->atlasHeight);
    }
}

// Owned draws described one after another into the recording's one description, which the bridge (not
// available here) refuses once described: each draw's description equals the one a recording that never
// described a draw makes of it, whatever the draw before left in it (seams, a point-shadow receiver with or
// without its atlas, the shadow slots, a texture of its own, more streams, an index list, and the fields no
// step writes set as a caller might leave them).
TEST(NativePicaOwnedDrawDescriptionTest, IsTheSameOverAnyEarlierDraw) {
    Frelk::RendererDuomar::PicaPointShadowAssignment withAtlas;
    withAtlas.ids[0] = 11;
    withAtlas.lightCount = 1;
    withAtlas.atlas = 0x9000;
    withAtlas.atlasWidth = 512;
    withAtlas.atlasHeight = 256;
    // A receiver with a light but no atlas. Following the one above, it shows whether the earlier
    // atlas handle and its size of 512 x 256 are cleared or left behind.
    Frelk::RendererDuomar::PicaPointShadowAssignment withoutAtlas;
    withoutAtlas.ids[0] = 12;
    withoutAtlas.lightCount = 1;
    const OwnedDrawInputs plain{};
    // Switches on each optional part, so describing it first leaves the most behind for the next
    // draw, and describing it second requires the most to be filled in.
    const OwnedDrawInputs rich{.seams = true,
                               .receiver = withAtlas,
                               .directionalAtlas = true,
                               .contactShadow = true,
                               .ownUnit = true,
                               .indexed = true,
                               .streams = 2,
                               .pushed = 0.25f};
    const OwnedDrawInputs receiverOnly{.receiver = withoutAtlas, .streams = 2};
    const OwnedDrawInputs seamsOnly{.seams = true, .pushed = 1.5f};
    struct Case {
        const char* name;
        OwnedDrawInputs before;
        OwnedDrawInputs draw;
    };
    // The pairs run in both directions, since clearing an old value and writing a new one are
    // separate duties. The last pair repeats one draw, where nothing may build up, such as a
    // second set of streams.
    const Case cases[] = {
        {"everything, then nothing", rich, plain},
        {"nothing, then everything", plain, rich},
        {"a receiver with its atlas, then one without", rich, receiverOnly},
        {"a receiver, then seams alone", receiverOnly, seamsOnly},
        {"seams, then a receiver", seamsOnly, receiverOnly},
        {"the same draw twice", rich, rich},
    };

    // Shared by the reused and the fresh recording alike, so the frame cannot account for a
    // difference between their descriptions.
    OwnedDescriptionFrame frame;
    frame.host.frame.frameSlot = 1;
    frame.host.frame.frameNumber = 7;
    const PicaDevicePipelineRecord pipeline{.id = 4};
    Frelk::NativePicaShaderProgram program;
    Frelk::NativePicaRenderTarget target;
    target.shadowStorage.image = reinterpret_cast<VkImage>(std::uintptr_t{0x200});
    target.width = 64;
    target.height = 32;
    Frelk::TextureRecord own;
    own.image = reinterpret_cast<VkImage>(std::uintptr_t{0x300});
    own.width = 8;
    own.height = 8;
    own.mipLevels = 1;
    own.uploadedLevels = 1;
    // Builds the same draw each time it is given the same inputs, in whichever recording it is
    // handed. Context and geometry are local to the call, while the description stays in the
    // recording and is compared later.
    const auto describe = [&](Frelk::NativePicaDrawCommandRecording& recording, const OwnedDrawInputs& in) {
        Frelk::Wexor::PicaPreparedGeometry geometry;
        // Offset and stride grow with the index: stream 0 gets 0 and 16, stream 1 gets 64 and 20.
        // A stream that is mixed up or left over from a longer list is therefore visible.
        for (std::uint32_t i = 0; i < in.streams; ++i) {
            geometry.packedBindings.push_back({i, 64 * i, 48, 16 + 4 * i});
        }
        geometry.indexed = in.indexed;
        PicaDrawView draw;
        draw.vertexCount = 3;
        draw.baseVertex = in.indexed ? 5 : 0;
        draw.blendConstantColor = {in.pushed, 0.5f, 0.25f, 1.0f};
        Frelk::NativePicaDrawContext context(draw);
        context.pipeline = &pipeline;
        context.program = &program;
        context.owned = true;
        context.scissor = {0, 0, 16, 16};
        context.target = &target;
        context.geometry.geometry = &geometry;
        context.placement.buffer = reinterpret_cast<VkBuffer>(std::uintptr_t{0x400});
        context.placement.size = 1024;
        // The offset follows the number of streams, 32 for one and 64 for two, so draws with
        // different stream counts also start at different places in the buffer.
        context.placement.offset = in.streams * 32;
        context.indexOffset = in.indexed ? 512 : 0;
        context.indexCount = in.indexed ? 6 : 0;
        for (std::size_t r = 0; r < context.uniformRanges.size(); ++r) {
            // Ranges lie 256 bytes apart, and a draw with seams moves each by 16. Range 2 is then
            // at 528 and not 512, so an offset kept from the draw before does not match.
            context.uniformRanges[r] = {256 * r + (in.seams ? 16 : 0), 64, true};
        }
        // Overrides the loop above, which marks each range as present. It has to come after the
        // loop.
        context.uniformRanges[static_cast<std::size_t>(Frelk::NativePicaUniformRange::Seams)].present = in.seams;
        context.pushConstants.temporalMode = in.pushed;
        // The flag and the assignment are set from the same input, so the context never claims a
        // receiver without having its data.
        context.pointShadowReceiver = in.receiver.has_value();
        context.pointShadowAssignment = in.receiver;
        if (in.directionalAtlas) {
            context.directionalShadowAtlas = reinterpret_cast<VkImage>(std::uintptr_t{0x500});
            context.directionalShadowAtlasWidth = 128;
            context.directionalShadowAtlasHeight = 128;
        }
        if (in.contactShadow) {
            context.contactShadow = reinterpret_cast<VkImage>(std::uintptr_t{0x600});
            context.contactShadowWidth = 64;
            context.contactShadowHeight = 32;
        }
        if (in.ownUnit) {
            context.unitTextures[1] = &own;
            context.unitViewFormats[1] = VK_FORMAT_R8G8B8A8_UNORM;
        }
        // The exception is part of the expected path. The unavailable bridge refuses the draw
        // after the description is complete, so the test can inspect it without a device.
        EXPECT_THROW(recording.RecordNativePicaDrawCommands(context), std::runtime_error)
            << "the bridge refuses the described draw";
        // The context is pointed at the recording's own description and not at a copy. The next
        // draw overwrites it, so it is valid for the current draw alone.
        EXPECT_EQ(context.ownedDraw, &recording.nativePicaOwnedDrawDesc_);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::NativePicaDrawSubmissionCounts counts;
        Frelk::NativePicaDrawCommandRecording recording{counts};
        recording.Attach(frame.host, frame.diagnostics, frame.bridge);
        describe(recording, c.before);
        // Fields no step writes, as a caller may have set them between draws.
        recording.nativePicaOwnedDrawDesc_.noOwnedUpload = true;
        recording.nativePicaOwnedDrawDesc_.stencilReferenceSet = true;
        recording.nativePicaOwnedDrawDesc_.stencilReference = 9;
        describe(recording, c.draw);

        // The reference: new counters and a new recording that describes the second draw without
        // having seen the first.
        Frelk::NativePicaDrawSubmissionCounts freshCounts;
        Frelk::NativePicaDrawCommandRecording fresh{freshCounts};
        fresh.Attach(frame.host, frame.diagnostics, frame.bridge);
        describe(fresh, c.draw);
        ExpectSameDescription(recording.nativePicaOwnedDrawDesc_, fresh.nativePicaOwnedDrawDesc_);
    }
}

// Every pattern of the optional ranges (receiver, effect, surface lighting, PBR) present or absent: the owned
// description gives each uniform register the range the binding look-up names for it.
TEST(NativePicaOwnedDrawDescriptionTest, EveryUniformRegisterReadsTheRangeItsBindingNames) {
    using Frelk::NativePicaUniformRange;
    using Frelk::RendererDuomar::kNriPicaUniformRegisters;
    // The position in this list is the bit that removes the range in the loop below, so bit 0 is
    // the receiver and bit 3 is PBR.
    constexpr NativePicaUniformRange kOptional[] = {NativePicaUniformRange::Receiver, NativePicaUniformRange::Effect,
                                                    NativePicaUniformRange::SurfaceLighting,
                                                    NativePicaUniformRange::Pbr};
    OwnedDescriptionFrame frame;
    const PicaDevicePipelineRecord pipeline{.id = 4};
    Frelk::NativePicaShaderProgram program;
    Frelk::NativePicaRenderTarget target;
    target.width = 64;
    target.height = 32;
    // Empty geometry is enough, as the uniform registers do not depend on streams or indices.
    const Frelk::Wexor::PicaPreparedGeometry geometry;
    Frelk::NativePicaDrawSubmissionCounts counts;
    // One recording serves all the patterns, so a range written for one pattern must be replaced
    // when the next one needs another.
    Frelk::NativePicaDrawCommandRecording recording{counts};
    recording.Attach(frame.host, frame.diagnostics, frame.bridge);
    // Four optional ranges give 16 patterns. A set bit means absent: pattern 5, binary 0101,
    // removes the receiver and surface lighting and keeps the effect and PBR.
    for (unsigned absent = 0; absent < 16; ++absent) {
        SCOPED_TRACE(absent);
        PicaDrawView draw;
        draw.vertexCount = 3;
        Frelk::NativePicaDrawContext context(draw);
        context.pipeline = &pipeline;
        context.program = &program;
        context.owned = true;
        context.scissor = {0, 0, 16, 16};
        context.target = &target;
        context.geometry.geometry = &geometry;
        // Each range its own offset and size, so a register given another range's shows.
        for (std::size_t r = 0; r < context.uniformRanges.size(); ++r) {
            // The size identifies the range, and the offset identifies the range and the pattern.
            // The pattern adds at most 16 * 15 = 240, less than the spacing of 256, so two ranges
            // never share an offset.
            context.uniformRanges[r] = {256 * r + 16 * absent, 32 + 16 * r, true};
        }
        for (std::size_t bit = 0; bit < std::size(kOptional); ++bit) {
            // Runs after each range was marked present. The shift binds tighter than the mask, so
            // this tests the single bit that belongs to the range.
            context.uniformRanges[static_cast<std::size_t>(kOptional[bit])].present = (absent >> bit & 1u) == 0;
        }
        EXPECT_THROW(recording.RecordNativePicaDrawCommands(context), std::runtime_error)
            << "the bridge refuses the described draw";
        const Frelk::RendererDuomar::NriPicaOwnedDrawDesc& desc = recording.nativePicaOwnedDrawDesc_;
        // The look-up by binding number is the rule the description has to follow. It is asked
        // with the same ranges, so when an optional range is absent the expected range changes
        // along with it.
        for (std::size_t i = 0; i < kNriPicaUniformRegisters.size(); ++i) {
            const std::optional<NativePicaUniformRange> range =
                Frelk::NativePicaUniformBindingRange(context.uniformRanges, kNriPicaUniformRegisters[i]);
            // Each register must be given some range even when its optional one is absent; the
            // assertion also protects the dereference that follows.
            ASSERT_TRUE(range.has_value()) << "register " << kNriPicaUniformRegisters[i];
            const Frelk::NativePicaUniformSlice& slice = context.uniformRanges[static_cast<std::size_t>(*range)];
            EXPECT_EQ(desc.uniformRanges[i].offset, slice.offset) << "register " << kNriPicaUniformRegisters[i];
            EXPECT_EQ(desc.uniformRanges[i].size, slice.size) << "register " << kNriPicaUniformRegisters[i];
        }
    }
}

}  // namespace

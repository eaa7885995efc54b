// The pipeline-library cache driven through injected create and destroy functions (no device): which
// create infos it takes, which parts pipelines share, program ids, the per-part cap, a failing part seen
// by two concurrent calls, and the statistics printed on clearing.
#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nri/GraphicsPipelineLibraries.h"

namespace wexor::test::nri {
namespace {

using kestrowe_nri::GraphicsPipelineLibraries;
using kestrowe_nri::ProgramBytes;

// What the injected functions saw. Handles count up from 1; creations of `failingPart` fail, and
// `holdPart` creations wait until the test releases them.
struct FakeDriver {
    // FakeCreate and FakeDestroy hold this mutex whenever they touch the records below. Tests read
    // or change the fields without it only while no other thread is creating.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, VkPipeline>> libraries;  // part (-1: a link) and handle, in creation order
    std::vector<VkPipeline> destroyed;
    // Starting at 1 keeps a successful handle from equalling VK_NULL_HANDLE. A failed creation
    // uses up no number.
    std::uint64_t next = 1;
    // This must lie outside everything PartOf can return: -1 for a link, and at most 32 from
    // counting the trailing zeros of a 32-bit value. 99 therefore never matches in FakeCreate.
    static constexpr int kNoPart = 99;  // links are part -1
    int failingPart = kNoPart;
    int holdPart = kNoPart;
    // The two flags form a handshake: FakeCreate sets `holding` once it has stopped, and the test
    // answers with `released`. Both share the one condition variable, so each wait checks its own
    // flag.
    bool holding = false;
    bool released = false;
};
// Vulkan's function signatures have no room for a user pointer, so the fakes reach the running
// test's FakeDriver through this global. It is valid only between SetUp and the end of TearDown.
FakeDriver* driver = nullptr;

// Gives the part number that the tests use as an index: 0 vertex input, 1 pre-rasterization, 2
// fragment shader, 3 fragment output, or -1 for a link.
int PartOf(const VkGraphicsPipelineCreateInfo& info) {
    if ((info.flags & VK_PIPELINE_CREATE_LIBRARY_BIT_KHR) == 0) {
        return -1;
    }
    // The cast holds only while the library struct comes first in the pNext chain; sType is not
    // checked.
    const auto* library = static_cast<const VkGraphicsPipelineLibraryCreateInfoEXT*>(info.pNext);
    // The part is the index of the lowest set bit, so the fragment-shader flag, 4, gives 2. A
    // library info with several parts would be recorded under its lowest one only.
    return std::countr_zero(static_cast<std::uint32_t>(library->flags));
}

// Handles exactly one create info and ignores the count. On failure `out` is left untouched and
// nothing is recorded.
VkResult VKAPI_CALL FakeCreate(VkDevice, VkPipelineCache, std::uint32_t, const VkGraphicsPipelineCreateInfo* info,
                               const VkAllocationCallbacks*, VkPipeline* out) {
    const int part = PartOf(*info);
    std::unique_lock lock(driver->mutex);
    // The hold comes before the failure check, so a part that is both held and failing first
    // waits, then reports its error.
    if (part == driver->holdPart) {
        driver->holding = true;
        driver->changed.notify_all();
        // Waiting gives up the mutex, so other threads can still create and the test can set
        // `released`. That flag is never reset, so later creations of the held part pass straight
        // through.
        driver->changed.wait(lock, [] { return driver->released; });
    }
    if (part == driver->failingPart) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    *out = reinterpret_cast<VkPipeline>(driver->next++);
    // Links are recorded here too, as part -1, so a search for one part has to filter on the first
    // member.
    driver->libraries.emplace_back(part, *out);
    return VK_SUCCESS;
}

// Nothing is freed, since the handles are plain numbers; the order of the calls is kept for the
// tests to compare.
void VKAPI_CALL FakeDestroy(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*) {
    std::lock_guard lock(driver->mutex);
    driver->destroyed.push_back(pipeline);
}

template <typename T>
T Struct(VkStructureType type) {
    // Value initialisation zeroes pNext, flags and every other field, so a test names only the
    // values it cares about.
    T value{};
    value.sType = type;
    return value;
}

// A create info the libraries handle: dynamic rendering, a vertex and a fragment stage, dynamic viewport
// and scissor. Tests change fields, then call Info() to wire the pointers.
struct CreateInfoFixture {
    // The two word lists differ, so the vertex and fragment stages carry different programs.
    std::vector<std::uint32_t> vertexWords{0x07230203, 1, 2, 3};
    std::vector<std::uint32_t> fragmentWords{0x07230203, 4, 5, 6};
    // Holds pointers into the two word vectors. After a fixture is copied they still point into
    // the source until Info() runs on the copy.
    std::vector<ProgramBytes> programs;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    VkPipelineVertexInputStateCreateInfo vertexInput =
        Struct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    VkPipelineInputAssemblyStateCreateInfo inputAssembly =
        Struct<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    VkPipelineViewportStateCreateInfo viewport =
        Struct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    VkPipelineRasterizationStateCreateInfo rasterization =
        Struct<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    VkPipelineMultisampleStateCreateInfo multisample =
        Struct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    VkPipelineDepthStencilStateCreateInfo depthStencil =
        Struct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    VkPipelineColorBlendAttachmentState blend{};
    VkPipelineColorBlendStateCreateInfo colorBlend =
        Struct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    std::vector<VkDynamicState> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic =
        Struct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    VkFormat colorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    VkPipelineRenderingCreateInfo rendering =
        Struct<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    VkGraphicsPipelineCreateInfo info =
        Struct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);

    // Sets values only and leaves the pointers to Info(), so an unwired fixture can be copied
    // without its create info pointing into the original.
    CreateInfoFixture() {
        inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        // One viewport and one scissor are counted but no arrays are given, because both are
        // dynamic states by default.
        viewport.viewportCount = viewport.scissorCount = 1;
        rasterization.lineWidth = 1.0f;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
        blend.colorWriteMask = 0xF;
        colorBlend.attachmentCount = 1;
        for (VkShaderStageFlagBits stage : {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT}) {
            // This local hides the member `info` inside the loop; the member is not touched here.
            VkPipelineShaderStageCreateInfo info =
                Struct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            info.stage = stage;
            info.pName = "main";
            stages.push_back(info);
        }
    }

    // The returned reference and its pointers lead into this object. They go stale when the
    // fixture is copied from, destroyed, or has one of its vectors grown, so call this again after
    // changing a vector.
    const VkGraphicsPipelineCreateInfo& Info() {
        // Sizes are in bytes: four words give 16.
        programs = {{vertexWords.data(), vertexWords.size() * 4}, {fragmentWords.data(), fragmentWords.size() * 4}};
        // Create takes the programs without a count, so there must be one entry for each stage.
        // With three stages the fragment program is repeated as the third entry.
        programs.resize(std::max<std::size_t>(stages.size(), 2), programs.back());
        dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
        dynamic.pDynamicStates = dynamicStates.data();
        colorBlend.pAttachments = &blend;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &colorFormat;
        // The colour format arrives through this struct, while renderPass stays null from the
        // zeroed create info: that combination is dynamic rendering.
        info.pNext = &rendering;
        info.stageCount = static_cast<std::uint32_t>(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &inputAssembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &rasterization;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depthStencil;
        info.pColorBlendState = &colorBlend;
        info.pDynamicState = &dynamic;
        return info;
    }
};

class NriGraphicsPipelineLibraries : public ::testing::Test {
protected:
    void SetUp() override { driver = &fake; }
    // Clear has to run before the global is reset, because FakeDestroy dereferences it for each
    // library still cached.
    void TearDown() override {
        libraries.Clear(VK_NULL_HANDLE, FakeDestroy, nullptr);
        driver = nullptr;
    }

    // Creates from an already wired fixture (several threads may share it).
    VkResult CreateWired(const CreateInfoFixture& fixture) {
        // The linked handle is dropped on return, which leaks nothing because the fake puts no
        // object behind it.
        VkPipeline pipeline = VK_NULL_HANDLE;
        return libraries.Create(VK_NULL_HANDLE, FakeCreate, FakeDestroy, nullptr, VK_NULL_HANDLE, fixture.info,
                                fixture.programs.data(), &pipeline);
    }
    // Rewires on every call, which writes to the fixture. Threads sharing one fixture must
    // therefore wire it once and use CreateWired.
    VkResult Create(CreateInfoFixture& fixture) {
        fixture.Info();
        return CreateWired(fixture);
    }

    FakeDriver fake;
    GraphicsPipelineLibraries libraries;
};

TEST_F(NriGraphicsPipelineLibraries, UnsupportedCreateInfosAreRejectedAndCounted) {
    struct Case {
        const char* name;
        std::function<void(CreateInfoFixture&)> change;
    };
    // Each change is made on a wired create info, so that a pointer a case nulls stays null.
    const Case cases[] = {
        {"three stages",
         [](CreateInfoFixture& f) {
             // Growing the vector can move its storage and changes the count, so Info() has to run
             // again to refresh pStages and stageCount.
             f.stages.push_back(f.stages.back());
             f.programs.push_back(f.programs.back());
             f.Info();
         }},
        {"a render pass", [](CreateInfoFixture& f) { f.info.renderPass = reinterpret_cast<VkRenderPass>(1); }},
        {"a patch list", [](CreateInfoFixture& f) { f.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST; }},
        {"depth bias", [](CreateInfoFixture& f) { f.rasterization.depthBiasEnable = VK_TRUE; }},
        {"a dynamic line width",
         [](CreateInfoFixture& f) {
             // As with the stages, the new count and address reach the create info only through
             // another Info().
             f.dynamicStates.push_back(VK_DYNAMIC_STATE_LINE_WIDTH);
             f.Info();
         }},
        {"no depth-stencil state", [](CreateInfoFixture& f) { f.info.pDepthStencilState = nullptr; }},
        {"a pNext in a stage", [](CreateInfoFixture& f) { f.stages[1].pNext = &f.rendering; }},
        {"two vertex stages", [](CreateInfoFixture& f) { f.stages[1].stage = VK_SHADER_STAGE_VERTEX_BIT; }},
        {"a static viewport",
         [](CreateInfoFixture& f) {
             // Without the viewport state in the list the viewport counts as static, although the
             // create info supplies no viewport array.
             f.dynamicStates = {VK_DYNAMIC_STATE_SCISSOR};
             f.Info();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateInfoFixture fixture;
        fixture.Info();
        c.change(fixture);
        const VkGraphicsPipelineCreateInfo& info = fixture.info;
        EXPECT_FALSE(GraphicsPipelineLibraries::Supported(info, fixture.programs.data()));
        VkPipeline out = VK_NULL_HANDLE;
        EXPECT_EQ(libraries.Create(VK_NULL_HANDLE, FakeCreate, FakeDestroy, nullptr, VK_NULL_HANDLE, info,
                                   fixture.programs.data(), &out),
                  VK_ERROR_FEATURE_NOT_PRESENT);
    }
    // Supported is static and counts nothing; only the Create calls do, one for each case.
    EXPECT_EQ(libraries.Stats().rejected, std::size(cases));
    // No part is failing here, so any creation would have left a record: rejection happens before
    // the driver is called.
    EXPECT_TRUE(fake.libraries.empty());
    // The unchanged fixture serves as a control: it is accepted, so each rejection above comes
    // from that case's single change.
    CreateInfoFixture supported;
    const VkGraphicsPipelineCreateInfo& info = supported.Info();
    EXPECT_TRUE(GraphicsPipelineLibraries::Supported(info, supported.programs.data()));
}

TEST_F(NriGraphicsPipelineLibraries, DynamicStatesBelongToTheirPart) {
    // The numbers match those of PartOf, except that -1 here means a state that belongs to no
    // part, not a link. Line width is one of these, in line with its rejection in the test above.
    const std::pair<VkDynamicState, int> cases[] = {
        {VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE_EXT, 0},
        {VK_DYNAMIC_STATE_VIEWPORT, 1},
        {VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT, 1},
        {VK_DYNAMIC_STATE_DEPTH_BIAS, 1},
        {VK_DYNAMIC_STATE_CULL_MODE_EXT, 1},
        {VK_DYNAMIC_STATE_DEPTH_BOUNDS, 2},
        {VK_DYNAMIC_STATE_STENCIL_REFERENCE, 2},
        {VK_DYNAMIC_STATE_STENCIL_OP_EXT, 2},
        {VK_DYNAMIC_STATE_BLEND_CONSTANTS, 3},
        {VK_DYNAMIC_STATE_LINE_WIDTH, -1},
        {VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY_EXT, -1},
    };
    for (const auto& [state, part] : cases) {
        EXPECT_EQ(GraphicsPipelineLibraries::DynamicPart(state), part) << "state " << state;
    }
}

// Two pipelines differing in one value: the parts they share are created once, and linked twice.
TEST_F(NriGraphicsPipelineLibraries, DynamicValuesAreNormalisedOutOfThePartKeys) {
    struct Case {
        const char* name;
        std::vector<VkDynamicState> extraDynamic;
        std::function<void(CreateInfoFixture&)> change;
        // Expected creations of parts 0 to 3 over both pipelines. With static blend constants, 0
        // and 0.5 give two output libraries and one of each other part: {1, 1, 1, 2}.
        std::array<std::uint64_t, 4> created;
    };
    const auto blendConstants = [](CreateInfoFixture& f) { f.colorBlend.blendConstants[2] = 0.5f; };
    const auto compareOp = [](CreateInfoFixture& f) { f.depthStencil.depthCompareOp = VK_COMPARE_OP_GREATER; };
    const Case cases[] = {
        {"dynamic blend constants", {VK_DYNAMIC_STATE_BLEND_CONSTANTS}, blendConstants, {1, 1, 1, 1}},
        {"static blend constants", {}, blendConstants, {1, 1, 1, 2}},
        {"dynamic depth compare op", {VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT}, compareOp, {1, 1, 1, 1}},
        {"static depth compare op", {}, compareOp, {1, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cache for each case keeps the counts from adding up across cases.
        GraphicsPipelineLibraries cache;
        CreateInfoFixture first;
        // The extra states go in before the copy, so both pipelines have the same dynamic list and
        // differ only in the changed value.
        first.dynamicStates.insert(first.dynamicStates.end(), c.extraDynamic.begin(), c.extraDynamic.end());
        CreateInfoFixture second = first;
        c.change(second);
        VkPipeline out = VK_NULL_HANDLE;
        for (CreateInfoFixture* fixture : {&first, &second}) {
            // Each fixture is wired only now, after the copy, so `second` points to its own
            // changed state and not to that of `first`.
            const VkGraphicsPipelineCreateInfo& info = fixture->Info();
            EXPECT_EQ(cache.Create(VK_NULL_HANDLE, FakeCreate, FakeDestroy, nullptr, VK_NULL_HANDLE, info,
                                   fixture->programs.data(), &out),
                      VK_SUCCESS);
        }
        const GraphicsPipelineLibraries::Statistics stats = cache.Stats();
        EXPECT_EQ(stats.created, c.created);
        // Links are not shared: even two pipelines with all four parts in common are linked
        // separately.
        EXPECT_EQ(stats.links, 2u);
        ::testing::internal::CaptureStdout();
        // Clear prints statistics once work has been done; the surrounding capture keeps them out
        // of the test output.
        cache.Clear(VK_NULL_HANDLE, FakeDestroy, nullptr);
        ::testing::internal::GetCapturedStdout();
    }
}

TEST_F(NriGraphicsPipelineLibraries, ProgramIdsFollowTheWordsNotTheirAddress) {
    const std::vector<std::uint32_t> a{1, 2, 3};
    const std::vector<std::uint32_t> sameAsA{1, 2, 3};
    const std::vector<std::uint32_t> b{1, 2, 4};
    // Sizes are in bytes, so 12 covers all three words. Ids count up from 1 in the order in which
    // new contents appear.
    EXPECT_EQ(libraries.Program({a.data(), 12}), 1u);
    EXPECT_EQ(libraries.Program({b.data(), 12}), 2u);
    EXPECT_EQ(libraries.Program({sameAsA.data(), 12}), 1u);
    // 11 bytes hold two whole words, {1, 2}, which no earlier call used, so a new id is given out.
    // The next line reaches the same two words through 8 bytes of `a`.
    EXPECT_EQ(libraries.Program({sameAsA.data(), 11}), 3u) << "a partial word is dropped";
    EXPECT_EQ(libraries.Program({a.data(), 8}), 3u);
}

// 129 fragment output interfaces one after another: the first, least recently used, is destroyed.
TEST_F(NriGraphicsPipelineLibraries, EachPartKeepsAtMost128LibrariesDroppingTheLeastRecentlyUsed) {
    CreateInfoFixture fixture;
    // The bound is inclusive: 0 to 128 makes 129 creations, one above the cap.
    for (int i = 0; i <= 128; ++i) {
        // Blend constants are static in this fixture, so each value needs a fragment output
        // library of its own while the other three parts are reused.
        fixture.colorBlend.blendConstants[0] = static_cast<float>(i);
        ASSERT_EQ(Create(fixture), VK_SUCCESS);
    }
    EXPECT_EQ(libraries.CachedParts(3), 128u);
    EXPECT_EQ(libraries.CachedParts(2), 1u);
    const auto firstOutput = std::find_if(fake.libraries.begin(), fake.libraries.end(),
                                          [](const auto& library) { return library.first == 3; });
    ASSERT_NE(firstOutput, fake.libraries.end());
    // Exact equality also shows that no other part lost a library and that no linked pipeline was
    // destroyed.
    EXPECT_EQ(fake.destroyed, std::vector<VkPipeline>{firstOutput->second});
}

// The first call holds the failing fragment-shader part in creation until the second call has found it;
// both then see the part's error, nothing links, and the failed entry is gone for the next request.
TEST_F(NriGraphicsPipelineLibraries, AFailingPartFailsEveryWaitingCallWithoutALink) {
    fake.failingPart = 2;
    fake.holdPart = 2;
    CreateInfoFixture fixture;
    // Wired once before the threads start, because CreateWired only reads the fixture.
    fixture.Info();
    VkResult results[2] = {VK_SUCCESS, VK_SUCCESS};
    std::thread first([&] { results[0] = CreateWired(fixture); });
    {
        std::unique_lock lock(fake.mutex);
        // The predicate covers the case where the first thread has already stopped in FakeCreate,
        // and its notification has passed, before this wait begins.
        fake.changed.wait(lock, [&] { return fake.holding; });
    }
    std::thread second([&] { results[1] = CreateWired(fixture); });
    // The reuse count rises while the creation is still held, which shows that the second call has
    // found the first one's entry. Releasing earlier could let the entry fail and vanish first,
    // and the second call would then start a creation of its own.
    while (libraries.Stats().reused[2] == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(fake.mutex);
        // Setting the flag under the mutex prevents a lost wake-up between FakeCreate's check of
        // the predicate and its sleep.
        fake.released = true;
    }
    fake.changed.notify_all();
    first.join();
    second.join();

    EXPECT_EQ(results[0], VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(results[1], VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(libraries.Stats().links, 0u);
    EXPECT_EQ(libraries.CachedParts(2), 0u);
    fake.failingPart = FakeDriver::kNoPart;
    // Part 2 is still the held part, but `released` is still true, so this call does not stop.
    EXPECT_EQ(Create(fixture), VK_SUCCESS);
    // Only the last creation counts; the failed one did not raise the number.
    EXPECT_EQ(libraries.Stats().created[2], 1u);
}

TEST_F(NriGraphicsPipelineLibraries, ClearPrintsStatisticsOnlyAfterWorkAndDestroysEveryLibrary) {
    ::testing::internal::CaptureStdout();
    libraries.Clear(VK_NULL_HANDLE, FakeDestroy, nullptr);
    // A cache that has done no work stays silent, so a Clear on an unused one adds nothing to the
    // output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    CreateInfoFixture fixture;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Create(fixture), VK_SUCCESS);
    ASSERT_EQ(Create(fixture), VK_SUCCESS);
    libraries.Clear(VK_NULL_HANDLE, FakeDestroy, nullptr);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("KESTROWE_NRI_GPL_SHADER_PART_CREATED part=1 ms="), std::string::npos) << printed;
    EXPECT_NE(printed.find(" rss_before=0 rss_after=0\n"), std::string::npos) << printed;
    // The first Create makes the part and the second reuses it, hence one of each, while the link
    // count below reaches 2.
    EXPECT_NE(printed.find("KESTROWE_NRI_GPL_PART part=3 created=1 reused=1 ns="), std::string::npos) << printed;
    EXPECT_NE(printed.find("KESTROWE_NRI_GPL_LINK count=2 ns="), std::string::npos) << printed;
    EXPECT_NE(printed.find(" rejected=0\n"), std::string::npos) << printed;
    // The fake handed out six handles, four libraries and two links, and Clear destroys just the
    // four.
    EXPECT_EQ(fake.destroyed.size(), 4u) << "the four libraries; linked pipelines belong to the caller";
    EXPECT_EQ(libraries.CachedParts(0) + libraries.CachedParts(3), 0u);
}

}  // namespace
}  // namespace wexor::test::nri

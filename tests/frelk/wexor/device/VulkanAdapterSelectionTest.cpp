// The bring-up's decisions on made-up adapters and queue families: what each chooses and every
// refusal's text.
#include "frelk/wexor/device/VulkanAdapterSelection.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Same values as VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU and VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
// held in the byte-sized type that the candidate's deviceType takes.
constexpr std::uint8_t kIntegrated = 1;
constexpr std::uint8_t kDiscrete = 2;

// Builds a candidate that meets every suitability condition, so a test can take away one property
// and know that this alone caused the refusal. The default minor of 2 gives Vulkan 1.2, the lowest
// accepted version; passing 1 or 0 makes the adapter outdated while its capabilities stay intact.
VulkanAdapterCandidate Capable(std::uint32_t index, std::string name, std::uint8_t type, std::uint32_t maxImage,
                               std::uint32_t minor = 2) {
    VulkanAdapterCandidate candidate;
    candidate.index = index;
    candidate.name = std::move(name);
    candidate.deviceType = type;
    candidate.maxImageDimension2D = maxImage;
    candidate.hasGraphicsQueue = candidate.hasPresentQueue = candidate.supportsSwapchain = true;
    candidate.hasSurfaceFormats = candidate.hasPresentModes = true;
    candidate.apiMajor = 1;
    candidate.apiMinor = minor;
    return candidate;
}

// Works on its own copy and clears a single capability. The API version stays as given, so a
// refusal of the result is about presentation and not about an old driver.
VulkanAdapterCandidate WithoutPresentModes(VulkanAdapterCandidate candidate) {
    candidate.hasPresentModes = false;
    return candidate;
}

const std::string kNoAdapter = "no Vulkan adapter supports graphics, presentation and swapchain";

// The version is the adapter's own, as major.minor, while the required 1.2 is fixed text. The name
// must be that of the adapter being refused.
std::string Outdated(const std::string& name, const char* version) {
    return "the graphics driver of " + name + " supports Vulkan " + version +
           "; KesTrowe needs Vulkan 1.2 or newer: update the graphics driver from the GPU maker's site";
}

TEST(VulkanAdapterSelection, ScoresSuitableAdaptersAndRanksUnsuitableLowest) {
    // A discrete adapter scores its largest 2D image size plus 100000, here 16384 + 100000 =
    // 116384; an integrated one scores the size alone.
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, "a", kDiscrete, 16384)), 116384);
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, "a", kIntegrated, 16384)), 16384);
    // Unsuitable adapters get the smallest 64-bit value, which no image size can reach, so they
    // rank below even the weakest suitable one.
    EXPECT_EQ(ScoreVulkanAdapter(Capable(0, "a", kDiscrete, 16384, 1)), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ScoreVulkanAdapter(WithoutPresentModes(Capable(0, "a", kDiscrete, 16384))),
              std::numeric_limits<std::int64_t>::min());
    // The major version has to be compared first: 2.0 has a minor below 2 and would be refused if
    // the minor were checked by itself.
    VulkanAdapterCandidate vulkan2 = Capable(0, "a", kIntegrated, 1, 0);
    vulkan2.apiMajor = 2;
    EXPECT_TRUE(IsVulkanAdapterSuitable(vulkan2));
}

// requested is matched against a candidate's index field, whereas position is its place in the
// vector. The two can differ: requesting 7 in the case below yields position 1. reason is empty
// exactly when a position is expected.
struct SelectionCase {
    const char* name;
    std::vector<VulkanAdapterCandidate> candidates;
    std::optional<std::uint32_t> requested;
    std::optional<std::size_t> position;
    std::string reason;
};

TEST(VulkanAdapterSelection, ChoosesByScoreOrRequestWithTheRefusalTexts) {
    // The tie case pins the discrete bonus: 4096 + 100000 equals the integrated 104096, and the
    // earlier entry wins; at 104097 the integrated one wins even from second place. A refused
    // request never falls back to another adapter, although a suitable one is at hand in the 1.1
    // case. Without a request, an outdated adapter is named in preference to the general text,
    // even when an earlier candidate failed for another reason.
    const std::vector<SelectionCase> cases = {
        {"equal scores go to the first",
         {Capable(0, "a", kIntegrated, 8192), Capable(1, "b", kIntegrated, 8192)},
         std::nullopt,
         0,
         ""},
        {"discrete beats integrated",
         {Capable(0, "i", kIntegrated, 16384), Capable(1, "d", kDiscrete, 4096)},
         std::nullopt,
         1,
         ""},
        {"integrated 100000 larger ties and wins first",
         {Capable(0, "i", kIntegrated, 104096), Capable(1, "d", kDiscrete, 4096)},
         std::nullopt,
         0,
         ""},
        {"integrated 100001 larger wins",
         {Capable(0, "d", kDiscrete, 4096), Capable(1, "i", kIntegrated, 104097)},
         std::nullopt,
         1,
         ""},
        {"unsuitable never wins",
         {WithoutPresentModes(Capable(0, "x", kDiscrete, 65536)), Capable(1, "y", 1, 16)},
         std::nullopt,
         1,
         ""},
        {"nothing capable",
         {WithoutPresentModes(Capable(0, "x", kDiscrete, 65536))},
         std::nullopt,
         std::nullopt,
         kNoAdapter},
        {"no candidates", {}, std::nullopt, std::nullopt, kNoAdapter},
        {"only 1.1 adapters name the first of them",
         {WithoutPresentModes(Capable(0, "x", kDiscrete, 1)), Capable(1, "Old GPU", kDiscrete, 1, 1),
          Capable(2, "Older GPU", kDiscrete, 1, 0)},
         std::nullopt,
         std::nullopt,
         Outdated("Old GPU", "1.1")},
        {"request beats a higher score",
         {Capable(0, "d", kDiscrete, 16384), Capable(7, "i", kIntegrated, 1)},
         7u,
         1,
         ""},
        {"request not enumerated",
         {Capable(0, "d", kDiscrete, 16384)},
         9u,
         std::nullopt,
         "requested Vulkan adapter index was not enumerated"},
        {"request not presentation-capable",
         {WithoutPresentModes(Capable(0, "d", kDiscrete, 16384))},
         0u,
         std::nullopt,
         "requested Vulkan adapter is not presentation-capable"},
        {"request on a 1.1 adapter",
         {Capable(0, "d", kDiscrete, 16384), Capable(1, "Old GPU", kDiscrete, 1, 1)},
         1u,
         std::nullopt,
         Outdated("Old GPU", "1.1")},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VulkanAdapterSelection selection = SelectVulkanAdapter(c.candidates, c.requested);
        EXPECT_EQ(selection.position, c.position);
        EXPECT_EQ(selection.reason, c.reason);
        // Set whenever a request was made, including the cases where that request is refused.
        EXPECT_EQ(selection.explicitRequest, c.requested.has_value());
    }
}

TEST(VulkanAdapterSelection, ParsesOnlyPlainDecimalAdapterIndexes) {
    const std::string error = "WEXOR_GRAPHICS_VULKAN_ADAPTER must be an enumerated numeric adapter index";
    // 4294967295 is the largest 32-bit index and 4294967296 the first that must be refused instead
    // of wrapping to 0. The twenty-digit value exceeds 64 bits as well, so parsing into a wider
    // integer and then checking the range would not be enough. Leading zeros do not switch to
    // octal, and signs, spaces and a hex prefix are refused.
    const std::vector<std::pair<const char*, std::optional<std::uint32_t>>> cases = {
        {"0", 0u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"-1", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"0x7", std::nullopt},
        {"+7", std::nullopt},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt}};
    for (const auto& [text, index] : cases) {
        SCOPED_TRACE(text);
        const VulkanAdapterIndexResult result = ParseVulkanAdapterIndex(text);
        EXPECT_EQ(result.index, index);
        // The condition tests whether an index is expected, not its value, so index 0 counts as a
        // success and must come with an empty error.
        EXPECT_EQ(result.error, index ? "" : error);
    }
}

TEST(VulkanQueueFamilySelection, PrefersTheFirstFamilyThatDoesBoth) {
    struct Case {
        const char* name;
        std::vector<VulkanQueueFamilyCandidate> families;
        std::optional<std::uint32_t> graphics;
        std::optional<std::uint32_t> present;
    };
    // Each family lists its index, queue count, graphics support and present support. In the first
    // case families 0 and 1 would already cover both roles, yet family 2 is taken for both because
    // it does so alone. A family with zero queues is passed over even when it claims both
    // abilities.
    const std::vector<Case> cases = {
        {"both-capable beats earlier separate ones",
         {{0, 1, true, false}, {1, 1, false, true}, {2, 1, true, true}},
         2u,
         2u},
        {"separate families", {{0, 4, true, false}, {1, 1, false, true}}, 0u, 1u},
        {"families without queues are skipped", {{0, 0, true, true}, {1, 1, true, false}, {2, 1, false, true}}, 1u, 2u},
        {"no present family", {{0, 1, true, false}}, 0u, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VulkanQueueFamilies families = SelectVulkanQueueFamilies(c.families);
        EXPECT_EQ(families.graphicsFamily, c.graphics);
        EXPECT_EQ(families.presentFamily, c.present);
        // Again presence and not value: family 0 is a valid choice, and the result is complete
        // only when both roles were filled.
        EXPECT_EQ(families.Complete(), c.graphics && c.present);
    }
}

TEST(VulkanPresentDispatch, ParsesTheFourModesExactly) {
    EXPECT_EQ(ParseVulkanPresentDispatchMode(""), VulkanPresentDispatchMode::Auto);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("auto"), VulkanPresentDispatchMode::Auto);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("async"), VulkanPresentDispatchMode::Async);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("inline"), VulkanPresentDispatchMode::Inline);
    EXPECT_EQ(ParseVulkanPresentDispatchMode("graphics"), VulkanPresentDispatchMode::Graphics);
    // Matching is case-sensitive and does no trimming, and an unknown word throws instead of
    // falling back to auto.
    for (const char* bad : {"Auto", "ASYNC", " auto", "sync"}) {
        SCOPED_TRACE(bad);
        try {
            ParseVulkanPresentDispatchMode(bad);
            // Reached only if nothing was thrown. It records a failure without leaving the loop,
            // so the remaining words are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "KESTROWE_VULKAN_PRESENT_DISPATCH must be auto, async, inline or graphics");
        }
    }
}

TEST(VulkanPresentDispatch, ResolvesTheQueueTopology) {
    using Mode = VulkanPresentDispatchMode;
    struct Case {
        const char* name;
        std::uint32_t graphics, present, queueCount;
        Mode mode;
        const char* driver;
        std::uint32_t queuesToCreate, presentIndex;
        bool async;
    };
    // With a shared family, auto needs a second queue to present asynchronously: 4 available
    // queues give 2 created and present index 1, while 1 queue gives index 0 and no async. Wayland
    // changes the outcome of auto only; an explicit async still holds. Inline keeps the second
    // queue but dispatches synchronously, so async cannot be deduced from the queue count. With
    // separate families, one graphics queue is created and presentation uses index 0 of its own
    // family.
    const std::vector<Case> cases = {
        {"one shared queue", 0, 0, 1, Mode::Auto, "x11", 1, 0, false},
        {"second queue of the shared family", 0, 0, 4, Mode::Auto, "x11", 2, 1, true},
        {"wayland forces graphics", 0, 0, 4, Mode::Auto, "wayland", 1, 0, false},
        {"wayland keeps an explicit async", 0, 0, 4, Mode::Async, "wayland", 2, 1, true},
        {"inline keeps the second queue", 0, 0, 4, Mode::Inline, "x11", 2, 1, false},
        {"graphics uses one queue", 0, 0, 4, Mode::Graphics, "x11", 1, 0, false},
        {"separate families dispatch", 0, 1, 1, Mode::Auto, "x11", 1, 0, true},
        {"separate families inline", 0, 1, 4, Mode::Inline, "x11", 1, 0, false},
        {"separate families graphics", 0, 1, 4, Mode::Graphics, "wayland", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VulkanQueueTopology topology =
            ResolveVulkanQueueTopology(c.graphics, c.present, c.queueCount, c.mode, c.driver);
        EXPECT_EQ(topology.graphicsQueuesToCreate, c.queuesToCreate);
        EXPECT_EQ(topology.presentQueueIndex, c.presentIndex);
        EXPECT_EQ(topology.asyncPresentDispatch, c.async);
        // These two follow from the families alone, whatever the mode or driver. The family's
        // queue count is passed through as given, even when fewer queues are to be created.
        EXPECT_EQ(topology.sameFamily, c.graphics == c.present);
        EXPECT_EQ(topology.nriSwapchainEligible, c.graphics == c.present);
        EXPECT_EQ(topology.graphicsFamilyQueueCount, c.queueCount);
    }
}

TEST(ShaderPreparation, ReadsTheModeExactly) {
    EXPECT_EQ(ParseShaderPreparationMode(nullptr), ShaderPreparationMode::Hybrid);
    EXPECT_EQ(ParseShaderPreparationMode("uber"), ShaderPreparationMode::Uber);
    EXPECT_EQ(ParseShaderPreparationMode("hybrid"), ShaderPreparationMode::Hybrid);
    EXPECT_EQ(ParseShaderPreparationMode("complete"), ShaderPreparationMode::Complete);
    EXPECT_EQ(ParseShaderPreparationMode("sync"), ShaderPreparationMode::Sync);
    // Unlike the present dispatch parser, an unrecognised word is no error here: it selects Sync,
    // and so does a known word in the wrong case. Hybrid is the result only for an unset variable
    // or the exact word.
    EXPECT_EQ(ParseShaderPreparationMode("Hybrid"), ShaderPreparationMode::Sync);
    EXPECT_EQ(ParseShaderPreparationMode(""), ShaderPreparationMode::Sync);
}

TEST(PipelineLibraryPolicy, FollowsEnvironmentModeSupportAndDriver) {
    using Mode = ShaderPreparationMode;
    struct Case {
        const char* value;
        Mode mode;
        bool supported, dynamicRendering;
        std::uint32_t driver;
        bool requested, enabled, all;
        const char* policy;
    };
    // The rows fix the order of the rules. "1" overrides both the preparation mode and the driver
    // policy, but not missing support, and is the only value that sets all. Otherwise the mode is
    // judged before the driver: Sync on driver 6 reports preparation_mode. An invalid value such
    // as "yes" is treated like an unset one, and its own policy name shows only if nothing else
    // turns the feature off. Missing support leaves requested true and clears enabled.
    const std::vector<Case> cases = {
        {nullptr, Mode::Hybrid, true, true, 10, true, true, false, "default"},
        {"", Mode::Uber, true, true, 10, true, true, false, "default"},
        {nullptr, Mode::Hybrid, true, true, 6, false, false, false, "driver_policy"},
        {nullptr, Mode::Complete, true, true, 10, false, false, false, "preparation_mode"},
        {nullptr, Mode::Sync, true, true, 6, false, false, false, "preparation_mode"},
        {nullptr, Mode::Hybrid, false, true, 10, true, false, false, "unsupported"},
        {nullptr, Mode::Hybrid, true, false, 10, true, false, false, "unsupported"},
        {"0", Mode::Hybrid, true, true, 10, false, false, false, "environment_disabled"},
        {"1", Mode::Sync, true, true, 6, true, true, true, "explicit_opt_in"},
        {"1", Mode::Hybrid, true, false, 10, true, false, false, "unsupported"},
        {"yes", Mode::Hybrid, true, true, 10, true, true, false, "invalid_environment_ignored"},
        {"yes", Mode::Hybrid, true, true, 6, false, false, false, "driver_policy"},
        {"yes", Mode::Complete, true, true, 10, false, false, false, "preparation_mode"},
    };
    for (const Case& c : cases) {
        // The variable may be null here, and a std::string must not be built from a null pointer,
        // hence the substitute word.
        SCOPED_TRACE(std::string(c.value == nullptr ? "unset" : c.value) + " mode " +
                     ShaderPreparationModeName(c.mode) + " driver " + std::to_string(c.driver));
        const PipelineLibraryPolicy policy =
            ResolvePipelineLibraryPolicy(c.value, c.mode, c.supported, c.dynamicRendering, c.driver);
        EXPECT_EQ(policy.requested, c.requested);
        EXPECT_EQ(policy.enabled, c.enabled);
        EXPECT_EQ(policy.allEnabled, c.all);
        EXPECT_STREQ(policy.name, c.policy);
    }
}

TEST(NgxExtensions, EnablesOfferedOnesOnceAndJoinsTheMissingOnes) {
    std::vector<std::string> enabled = {"VK_KHR_surface", "VK_A"};
    bool ready = true;
    std::string detail;
    // VK_A is already enabled and VK_B is asked for twice, yet each ends up in the list once, with
    // new names appended after the existing ones. The two missing names are reported in the order
    // they were requested, and one missing name is enough to clear ready.
    MergeNgxExtensions({"VK_A", "VK_B", "VK_MISSING_1", "VK_B", "VK_MISSING_2"}, {"VK_A", "VK_B"}, "instance", {},
                       enabled, ready, detail);
    EXPECT_EQ(enabled, (std::vector<std::string>{"VK_KHR_surface", "VK_A", "VK_B"}));
    EXPECT_FALSE(ready);
    EXPECT_EQ(detail, "missing NGX instance extension VK_MISSING_1; missing NGX instance extension VK_MISSING_2");

    // The device step extends what the instance step left, and skips what the core API serves.
    MergeNgxExtensions({"VK_EXT_buffer_device_address", "VK_D"}, {}, "device", {"VK_EXT_buffer_device_address"},
                       enabled, ready, detail);
    // The earlier text is kept and the new entry joined to it with "; ". The buffer device address
    // extension is not offered either, but being in the skip list it is not reported as missing.
    EXPECT_EQ(detail,
              "missing NGX instance extension VK_MISSING_1; missing NGX instance extension VK_MISSING_2; "
              "missing NGX device extension VK_D");

    // A detail that starts with the module's own reason gets the separator too; nothing missing leaves
    // the flag alone.
    std::string reason = "module reason";
    // A fresh flag, since the first call has already cleared ready.
    bool stillReady = true;
    MergeNgxExtensions({"VK_X"}, {}, "device", {}, enabled, stillReady, reason);
    EXPECT_EQ(reason, "module reason; missing NGX device extension VK_X");
    bool untouched = true;
    // VK_A is offered and already enabled, so this call has nothing to add and nothing to report.
    MergeNgxExtensions({"VK_A"}, {"VK_A"}, "device", {}, enabled, untouched, reason);
    EXPECT_TRUE(untouched);
}

}  // namespace
}  // namespace Frelk::Wexor

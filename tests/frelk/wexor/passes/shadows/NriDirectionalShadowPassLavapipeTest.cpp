// The directional shadow pass on the headless lavapipe device with validation and synchronisation
// validation: what Initialize needs of the device and the interop context, its reasons, and starting over.
// The device's format answers are masked by an injected query to stand in for devices lacking a format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace {

using Frelk::Wexor::NriDirectionalShadowPass;

// The format and the removed bits are template arguments, so an instantiation is a plain function
// with no captured state and its address can stand in a case table.
template <VkFormat kFormat, VkFormatFeatureFlags kRemoved>
VkFormatProperties DeviceWithout(VkPhysicalDevice physicalDevice, VkFormat format) {
    // The real device answers first, so other formats and the remaining bits of kFormat keep their
    // true values.
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    if (format == kFormat) {
        properties.optimalTilingFeatures &= ~kRemoved;
    }
    return properties;
}

class PassLavapipeDirectionalShadow : public wexor::test::PassLavapipeTest {
protected:
    // Also runs when a failed ASSERT ends a test early. The query is set through a free function,
    // not on the pass, so a mask left in place would reach later tests.
    void TearDown() override {
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        // The pass was built on the base fixture's device and context, so it goes before the base
        // tears down. It may already be shut down here, so a repeated Shutdown has to be harmless.
        pass.Shutdown();
        PassLavapipeTest::TearDown();
    }

    NriDirectionalShadowPass pass;
};

TEST_F(PassLavapipeDirectionalShadow, InitializesWithContactShadowsAndStartsOverAfterShutdown) {
    EXPECT_EQ(pass.UnavailableReason(), "NRI directional shadow pass is not initialized");
    EXPECT_FALSE(pass.Available());
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.UnavailableReason().empty());
    EXPECT_TRUE(pass.ContactShadowsSupported());
    // Nothing rendered yet: receivers find no history, and invalidation changes nothing.
    EXPECT_FALSE(pass.FindLatestHistory(1, 2, 3).has_value());
    pass.InvalidateHistory();
    pass.InvalidateScreenResources();
    EXPECT_FALSE(pass.FindLatestHistory(1, 2, 3).has_value());
    // Neither Initialize nor the two invalidations count as an execution, so the stage is still 0.
    EXPECT_EQ(pass.LastExecutionStage(), 0);

    pass.Shutdown();
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "NRI directional shadow pass is not initialized");
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    // A second Initialize shuts the first down before building again.
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.Available());
}

TEST_F(PassLavapipeDirectionalShadow, ContextsThatCannotServeGiveTheirReasons) {
    Frelk::Wexor::NriInteropContext unavailable;
    EXPECT_FALSE(pass.Initialize(PhysicalDevice(), Device(), unavailable));
    // Without this check the comparison below would also hold for two empty strings.
    EXPECT_FALSE(unavailable.UnavailableReason().empty());
    EXPECT_EQ(pass.UnavailableReason(), unavailable.UnavailableReason());
    EXPECT_FALSE(pass.Available());

    Frelk::Wexor::NriInteropContext withoutDynamicRendering;
    auto& vulkan = nri->Vulkan();
    // This context wraps the fixture's own Vulkan device and initializes successfully with three
    // arguments false, so the refusal below comes from the pass and not from a broken context.
    ASSERT_TRUE(withoutDynamicRendering.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(),
                                                   vulkan.QueueFamily(), vulkan.Synchronization2(), false, false, false,
                                                   &telemetry, vulkan.PipelineLibraries()))
        << withoutDynamicRendering.UnavailableReason();
    EXPECT_FALSE(pass.Initialize(PhysicalDevice(), Device(), withoutDynamicRendering));
    EXPECT_EQ(pass.UnavailableReason(), "NRI directional shadows require dynamic rendering");
    EXPECT_FALSE(pass.Available());
    // The pass was last handed this local context, so it is shut down before the context is.
    pass.Shutdown();
    withoutDynamicRendering.Shutdown();
}

TEST_F(PassLavapipeDirectionalShadow, DepthFormatIsRequiredAndContactShadowsAreOptional) {
    struct Case {
        const char* name;
        Frelk::Wexor::EffectPassFormatQuery query;
        bool available;
        bool contact;
        const char* reason;
    };
    // The first two rows lose the whole pass, the R8 rows only contact shadows. "R8 not sampled"
    // leaves the linear filter bit set, so a check of that bit alone would fail the row. The last
    // row restores the real answers and shows that earlier refusals do not stick.
    const Case cases[] = {
        {"D32 not sampled", &DeviceWithout<VK_FORMAT_D32_SFLOAT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT>, false, false,
         "D32 sampled depth attachments are unavailable"},
        {"D32 not a depth attachment",
         &DeviceWithout<VK_FORMAT_D32_SFLOAT, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT>, false, false,
         "D32 sampled depth attachments are unavailable"},
        {"R8 not storage", &DeviceWithout<VK_FORMAT_R8_UNORM, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT>, true, false, ""},
        {"R8 not linearly filtered",
         &DeviceWithout<VK_FORMAT_R8_UNORM, VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT>, true, false, ""},
        {"R8 not sampled", &DeviceWithout<VK_FORMAT_R8_UNORM, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT>, true, false, ""},
        {"every format", nullptr, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Initialize, which decides availability from the format answers.
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(c.query);
        EXPECT_EQ(pass.Initialize(PhysicalDevice(), Device(), context), c.available);
        EXPECT_EQ(pass.Available(), c.available);
        // Missing contact shadows leave the reason empty; ContactShadowsSupported is what reports
        // them.
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        EXPECT_EQ(pass.ContactShadowsSupported(), c.contact);
        pass.Shutdown();
    }
}

// The switch is read by every Initialize; only exactly "0" turns the pass off.
class DirectionalShadowSwitchLavapipe : public wexor::test::PassLavapipeTest {
protected:
    // Environment variables belong to the whole process, so this fixture replaces the base's
    // default entry name with its own.
    const char* IsolatedEntry() const override { return "frelk_passes_lavapipe_shadow_switch"; }
    void TearDown() override {
        unsetenv("WEXOR_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
        pass.Shutdown();
        PassLavapipeTest::TearDown();
    }

    NriDirectionalShadowPass pass;
};

TEST_F(DirectionalShadowSwitchLavapipe, OnlyExactlyZeroDisablesThePass) {
    struct Case {
        // nullopt means the variable is absent, which is distinct from being set to an empty
        // string.
        std::optional<std::string> value;
        bool available;
    };
    // "00" and "" would both read as zero under atoi, and "false" under a boolean parser, yet all
    // three keep the pass on. "0" comes first, so the later rows also show that a disabled pass
    // can be initialized again.
    const Case cases[] = {{"0", false}, {"00", true}, {"false", true}, {"", true}, {"1", true}, {std::nullopt, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value) {
            // The final 1 overwrites an existing value; with 0 the "00" row would still see "0"
            // and find the pass disabled.
            ASSERT_EQ(setenv("WEXOR_GRAPHICS_NRI_DIRECTIONAL_SHADOWS", c.value->c_str(), 1), 0);
        } else {
            ASSERT_EQ(unsetenv("WEXOR_GRAPHICS_NRI_DIRECTIONAL_SHADOWS"), 0);
        }
        EXPECT_EQ(pass.Initialize(PhysicalDevice(), Device(), context), c.available);
        EXPECT_EQ(pass.Available(), c.available);
        EXPECT_EQ(pass.UnavailableReason(), c.available ? "" : "NRI directional shadows disabled by environment");
        pass.Shutdown();
    }
}

}  // namespace

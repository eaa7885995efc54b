// The renderer's validation messenger against the real loader and the Khronos layer on lavapipe. Each
// case runs in an entry of its own without the validation guard: the class under test owns the layer and
// the messenger, and WEXOR_VULKAN_VALIDATION is the entry's.
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/wexor_vulkan_validation.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::WexorVulkanValidation;
using Frelk::Wexor::RendererValidationSource;
using Frelk::Wexor::RendererValidationTelemetry;

// Whether this process is one of the entries whose names start with `prefix`.
bool InEntry(const char* prefix) {
    // rfind with position 0 tests just the start of the string, so this is a prefix match:
    // "frelk_vulkan_validation_on" is accepted as a prefix, while an "..._off_" entry differs at
    // its second letter after the underscore. With the variable unset the answer is false and the
    // case is skipped.
    const char* entry = std::getenv("WEXOR_ISOLATED");
    return entry != nullptr && std::string(entry).rfind(prefix, 0) == 0;
}

// GTEST_SKIP returns from the function it stands in, so the macro has to sit directly in a test
// body or in SetUp, before any work. The do/while wrapper makes it one statement that takes a
// semicolon.
#define REQUIRE_ENTRY(prefix)                                                 \
    do {                                                                      \
        if (!InEntry(prefix)) {                                               \
            GTEST_SKIP() << "runs in its own process as " << (prefix) << "*"; \
        }                                                                     \
    } while (0)

// Compares the text with strcmp, since the same name may be held at different addresses. Returning
// a count rather than a flag lets a test catch a name listed twice.
std::size_t Count(const std::vector<const char*>& names, const char* name) {
    std::size_t count = 0;
    for (const char* entry : names) {
        count += std::strcmp(entry, name) == 0 ? 1 : 0;
    }
    return count;
}

// Unset, "0" and "11": no layer, no extension, nothing enabled, and the telemetry's source 0 off.
TEST(WexorVulkanValidationTest, AnyValueButOneLeavesTheInstanceAsItWas) {
    REQUIRE_ENTRY("frelk_vulkan_validation_off_");
    RendererValidationTelemetry telemetry;
    // Switched on beforehand, so the false expected below shows that configuring turned the source
    // off and not that it was off from the start.
    telemetry.SetEnabled(RendererValidationSource::Vulkan, true);
    std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
    WexorVulkanValidation validation;
    validation.ConfigureFromEnvironment(extensions, &telemetry);
    EXPECT_FALSE(validation.Enabled());
    EXPECT_EQ(extensions, std::vector<const char*>{VK_KHR_SURFACE_EXTENSION_NAME});
    EXPECT_FALSE(telemetry.Snapshot().vulkanEnabled);
    VkInstanceCreateInfo info{};
    // The structure starts zeroed, so a layer count or a pNext chain found afterwards could come
    // from ApplyTo alone.
    validation.ApplyTo(info);
    EXPECT_EQ(info.enabledLayerCount, 0u);
    EXPECT_EQ(info.pNext, nullptr);
    validation.Initialize(VK_NULL_HANDLE);  // nothing to create
}

// Holds the validation object and the instance it reports on. A test that needs a live instance
// calls CreateInstance; the others leave instance_ null and work with the static callback or with
// objects of their own.
class WexorVulkanValidationOnTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ENTRY("frelk_vulkan_validation_on");
        // Taken before the test touches the loader, so that TearDown can tell which libraries came
        // in during the test.
        librariesBefore_ = LoadedLibraries();
    }
    void TearDown() override {
        // The messenger is a child of the instance, so it has to go before vkDestroyInstance. This
        // can be the second Shutdown of a test, and it also runs when no instance was made or
        // SetUp skipped the case.
        validation_.Shutdown();
        if (instance_ != VK_NULL_HANDLE) {
            vkDestroyInstance(instance_, nullptr);
        }
        PinLibrariesLoadedSince(librariesBefore_);
    }

    void CreateInstance(std::vector<const char*>& extensions, RendererValidationTelemetry* telemetry) {
        // Has to come before the create info is filled: it may append to the list, which changes
        // its size and can move its storage, and both are read below. The list is taken by
        // reference so the test can inspect what was added.
        validation_.ConfigureFromEnvironment(extensions, telemetry);
        VkApplicationInfo application{};
        application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        application.apiVersion = VK_API_VERSION_1_2;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &application;
        info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        validation_.ApplyTo(info);
        ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance_), VK_SUCCESS);
        // The messenger is created from a live instance, so this follows a successful
        // vkCreateInstance.
        validation_.Initialize(instance_);
    }

    void Submit(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
                const char* text) {
        // An extension command is looked up through the instance. The lookup gives null unless
        // VK_EXT_debug_utils was enabled when the instance was created, so the assertion also
        // checks that the extension reached it.
        const auto submit = reinterpret_cast<PFN_vkSubmitDebugUtilsMessageEXT>(
            vkGetInstanceProcAddr(instance_, "vkSubmitDebugUtilsMessageEXT"));
        ASSERT_NE(submit, nullptr);
        VkDebugUtilsMessengerCallbackDataEXT data{};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessageIdName = "wexor-test";
        data.pMessage = text;
        submit(instance_, severity, types, &data);
    }

    std::set<std::string> librariesBefore_;
    WexorVulkanValidation validation_;
    VkInstance instance_ = VK_NULL_HANDLE;
};

TEST_F(WexorVulkanValidationOnTest, OneAddsTheLayerAndTheExtensionOnceAndReportsEachMessageByKind) {
    RendererValidationTelemetry telemetry;
    std::vector<const char*> extensions;
    CreateInstance(extensions, &telemetry);
    ASSERT_TRUE(validation_.Enabled());
    EXPECT_EQ(Count(extensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME), 1u);
    EXPECT_TRUE(telemetry.Snapshot().vulkanEnabled);

    // The caller already lists the extension: it is not added again.
    {
        // A second object with its own list, so validation_ and its messenger are untouched. It is
        // never given an instance.
        WexorVulkanValidation again;
        std::vector<const char*> listed{VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
        again.ConfigureFromEnvironment(listed, &telemetry);
        EXPECT_EQ(listed.size(), 1u);
    }

    // The counts are compared as differences, so messages the layer sent while the instance was
    // being created do not disturb them.
    const auto before = telemetry.Snapshot();
    LogCapture log;
    StderrCapture stderrCapture;
    Submit(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
           "validation fault");
    // Error severity but performance type: it is expected as a warning. Of the three messages,
    // just the first, an error of validation type, counts as an error, which gives 1 error and 2
    // warnings below.
    Submit(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
           "performance hint");
    Submit(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT,
           "general warning");
    const std::string printed = stderrCapture.Finish();
    const auto after = telemetry.Snapshot();
    EXPECT_EQ(after.vulkanError - before.vulkanError, 1u);
    EXPECT_EQ(after.vulkanWarning - before.vulkanWarning, 2u);
    EXPECT_NE(printed.find("WEXOR Vulkan validation error: validation fault\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("performance hint"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("general warning"), std::string::npos) << printed;
    // The whole vector is compared, so a message logged twice fails as well as one logged at the
    // wrong level.
    EXPECT_EQ(log.LinesContaining("validation fault"),
              std::vector<std::string>{"error WEXOR Vulkan validation: validation fault"});
    EXPECT_EQ(log.LinesContaining("performance hint"),
              std::vector<std::string>{"warning WEXOR Vulkan validation: performance hint"});
    EXPECT_EQ(log.LinesContaining("general warning"),
              std::vector<std::string>{"warning WEXOR Vulkan validation: general warning"});

    // Shutdown destroys the messenger; the telemetry keeps its flag.
    validation_.Shutdown();
    EXPECT_FALSE(validation_.Enabled());
    EXPECT_TRUE(telemetry.Snapshot().vulkanEnabled);
}

TEST_F(WexorVulkanValidationOnTest, AMessageWithoutTextOrTelemetryIsStillLogged) {
    LogCapture log;
    RendererValidationTelemetry telemetry;
    // Zeroed, so pMessage is null. The second call goes further and passes neither callback data
    // nor telemetry.
    VkDebugUtilsMessengerCallbackDataEXT empty{};
    empty.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
    // Vulkan reads a VK_TRUE result as a request to abort the call that raised the message, so the
    // callback has to return VK_FALSE even for errors.
    EXPECT_EQ(WexorVulkanValidation::Callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT,
                                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &empty, &telemetry),
              VK_FALSE);
    EXPECT_EQ(WexorVulkanValidation::Callback(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
                                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, nullptr, nullptr),
              VK_FALSE);
    EXPECT_EQ(log.LinesContaining("unspecified validation message"),
              (std::vector<std::string>{"warning WEXOR Vulkan validation: unspecified validation message",
                                        "error WEXOR Vulkan validation: unspecified validation message"}));
    EXPECT_EQ(telemetry.Snapshot().vulkanWarning, 1u);
    // The error call had no telemetry to count into, so this object sees the warning alone.
    EXPECT_EQ(telemetry.Snapshot().vulkanError, 0u);
}

// What the loader answers, replaced: each missing piece ends instance creation with its message and
// leaves the caller's list as it was.
VkResult NoLayerCount(std::uint32_t*, VkLayerProperties*) {
    return VK_ERROR_INITIALIZATION_FAILED;
}
// Answers both steps of Vulkan's enumeration: with a null array it gives the count, with an array
// it fills one entry, so the caller must supply room for at least one.
VkResult OnlyTheLayer(std::uint32_t* count, VkLayerProperties* layers) {
    if (layers != nullptr) {
        *layers = {};
        std::strcpy(layers->layerName, "VK_LAYER_KHRONOS_validation");
    }
    *count = 1;
    return VK_SUCCESS;
}
VkResult NoExtensionCount(const char*, std::uint32_t*, VkExtensionProperties*) {
    return VK_ERROR_INITIALIZATION_FAILED;
}
// Gives the same answer for whichever layer name is asked about, and leaves VK_EXT_debug_utils out
// of it.
VkResult OnlySurface(const char*, std::uint32_t* count, VkExtensionProperties* extensions) {
    if (extensions != nullptr) {
        *extensions = {};
        std::strcpy(extensions->extensionName, VK_KHR_SURFACE_EXTENSION_NAME);
    }
    *count = 1;
    return VK_SUCCESS;
}

TEST_F(WexorVulkanValidationOnTest, AMissingPieceEndsConfigurationWithItsMessage) {
    struct Case {
        WexorVulkanValidation::Enumeration enumeration;
        const char* message;
    };
    // Each pair is the layer function, then the extension function. The rows follow the order of
    // the checks: in the first, OnlySurface lacks the debug extension too, yet the layer message
    // is expected, so layers are examined first.
    const std::vector<Case> cases{
        {{NoLayerCount, OnlySurface}, "cannot enumerate Vulkan validation layers"},
        {{OnlyTheLayer, NoExtensionCount}, "cannot enumerate Vulkan instance extensions"},
        {{OnlyTheLayer, OnlySurface}, "WEXOR_VULKAN_VALIDATION requested but VK_EXT_debug_utils is unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WexorVulkanValidation validation;
        // Has to precede ConfigureFromEnvironment, which would otherwise ask the real loader.
        validation.SetEnumerationForTesting(c.enumeration);
        RendererValidationTelemetry telemetry;
        std::vector<const char*> extensions{VK_KHR_SURFACE_EXTENSION_NAME};
        try {
            validation.ConfigureFromEnvironment(extensions, &telemetry);
            // A non-fatal failure, so the state checks below still run when nothing was thrown.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_FALSE(validation.Enabled());
        // Matters most in the third row, where the layer was found before the failure: nothing may
        // be left half applied.
        EXPECT_EQ(extensions, std::vector<const char*>{VK_KHR_SURFACE_EXTENSION_NAME});
        EXPECT_FALSE(telemetry.Snapshot().vulkanEnabled);
    }
}

// VK_LAYER_PATH names an empty folder: the loader finds no layer.
TEST(WexorVulkanValidationTest, ALayerTheLoaderCannotFindEndsConfiguration) {
    // This name matches neither the "off_" nor the "on" prefix, so the other cases skip in this
    // entry. No enumeration is replaced here; the answer comes from the real loader.
    REQUIRE_ENTRY("frelk_vulkan_validation_no_layer");
    WexorVulkanValidation validation;
    std::vector<const char*> extensions;
    RendererValidationTelemetry telemetry;
    try {
        validation.ConfigureFromEnvironment(extensions, &telemetry);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "WEXOR_VULKAN_VALIDATION requested but VK_LAYER_KHRONOS_validation is unavailable");
    }
    EXPECT_TRUE(extensions.empty());
    EXPECT_FALSE(validation.Enabled());
}

}  // namespace
}  // namespace wexor::test::vulkan

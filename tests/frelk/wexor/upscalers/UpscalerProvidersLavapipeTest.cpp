// The interop context's upscaler providers and the upscaler pass on lavapipe. The stand-in offers no
// upscaler table and lavapipe is no NVIDIA adapter, so the real answers are the unavailable ones; a fake NRI
// upscaler table and a fake DLSS module drive the paths behind them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/DlssModule.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/upscalers/NriTemporalUpscaleDispatchDesc.h"
#include "frelk/wexor/upscalers/NriUpscalerPass.h"
#include "tests/frelk/wexor/upscalers/support/UpscalerLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriTemporalUpscaleDispatchDesc;
using Frelk::Wexor::NriUpscalerPass;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::UpscalerQuality;

// What the fake upscaler table was asked to do.
struct FakeUpscalerLog {
    // Both support answers start as true, so a test that expects a provider to be refused gets
    // that from the init arguments or the platform and not from this table.
    bool nisSupported = true;
    bool fsrSupported = true;
    bool createFails = false;
    // Holds only creations that succeeded, and its size also picks the address of the next fake
    // upscaler. Clearing it in the middle of a test would hand out an address that is already in
    // use.
    std::vector<::nri::UpscalerDesc> created;
    std::vector<::nri::Upscaler*> destroyed;
    std::vector<::nri::DispatchUpscaleDesc> dispatched;
};

// The table holds plain function pointers, so its lambdas cannot capture the fixture and reach the
// current test's log through this pointer. It is null outside SetUp and TearDown, and the fakes
// dereference it unchecked.
FakeUpscalerLog* gLog = nullptr;
// Only the addresses of these bytes matter: each serves as a distinct opaque upscaler handle that
// the fakes never read through.
std::array<char, 64> gUpscalerObjects{};

// The entries are filled by position: support query, create, destroy, dispatch. Changing their
// order would put a lambda in the wrong slot or fail to compile.
const ::nri::UpscalerInterface kFakeUpscalers{
    [](const ::nri::Device&, ::nri::UpscalerType type) {
        // Every type other than NIS gets the FSR answer.
        return type == ::nri::UpscalerType::NIS ? gLog->nisSupported : gLog->fsrSupported;
    },
    [](::nri::Device&, const ::nri::UpscalerDesc& desc, ::nri::Upscaler*& upscaler) {
        // A failed creation returns before the out pointer or the log is touched, so log.created
        // counts only upscalers that exist.
        if (gLog->createFails) {
            return ::nri::Result::FAILURE;
        }
        // The index is taken before the push below, so the first upscaler is byte 0 and the second
        // byte 1. After 64 creations the addresses repeat, and a test that tells upscalers apart
        // by pointer must stay under that.
        upscaler =
            reinterpret_cast<::nri::Upscaler*>(&gUpscalerObjects[gLog->created.size() % gUpscalerObjects.size()]);
        gLog->created.push_back(desc);
        return ::nri::Result::SUCCESS;
    },
    [](::nri::Upscaler* upscaler) {
        // Null is not logged, so the size of log.destroyed equals the number of real upscalers
        // released.
        if (upscaler != nullptr) {
            gLog->destroyed.push_back(upscaler);
        }
    },
    [](::nri::CommandBuffer&, ::nri::Upscaler&, const ::nri::DispatchUpscaleDesc& desc) {
        // The description is copied, but the descriptors inside it are still the caller's
        // pointers. Compare them with null, do not follow them later.
        gLog->dispatched.push_back(desc);
    },
};

// What the fake DLSS module was asked to do; a non-empty error text makes that call fail with it.
struct FakeDlssLog {
    // Counts attempts, including those answered with contextError, while contextsDestroyed counts
    // calls to destroyContext. The two may therefore differ without a leak.
    int contextsCreated = 0;
    int contextsDestroyed = 0;
    Frelk::Wexor::KestroweDlssContextDesc contextDesc{};
    const char* contextError = nullptr;
    const char* featureError = nullptr;
    // Handed back unchanged by evaluate: 1 makes the dispatch succeed and 0 makes it fail.
    std::int32_t evaluateAnswer = 1;
    // A creation refused through featureError is not entered here, so the position in this list is
    // also the index to give FakeFeature.
    std::vector<Frelk::Wexor::KestroweDlssFeatureDesc> features;
    std::vector<Frelk::Wexor::KestroweDlssFeature*> destroyedFeatures;
    std::vector<Frelk::Wexor::KestroweDlssEvaluationDesc> evaluations;
    // Filled in step with evaluations: the same index in both lists describes one call, even when
    // evaluateAnswer refuses it.
    std::vector<Frelk::Wexor::KestroweDlssFeature*> evaluatedFeatures;
};

// Set and cleared together with gLog, because the module's callbacks capture nothing either.
FakeDlssLog* gDlss = nullptr;
std::array<char, 16> gDlssObjects{};  // [0] the context, then the features in creation order

// Maps a creation index to its handle and skips byte 0, which is the context. Index 0 gives byte 1
// and index 14 gives byte 15; index 15 wraps to byte 1 again, since 15 % 15 is 0.
Frelk::Wexor::KestroweDlssFeature* FakeFeature(std::size_t index) {
    return reinterpret_cast<Frelk::Wexor::KestroweDlssFeature*>(&gDlssObjects[1 + index % (gDlssObjects.size() - 1)]);
}

// snprintf cuts the text to the caller's buffer and terminates it, so a long error cannot run past
// errorBytes.
void FailWith(const char* text, char* error, std::size_t errorBytes) {
    std::snprintf(error, errorBytes, "%s", text);
}

Frelk::Wexor::DlssModuleDescriptor FakeDlssModule() {
    using namespace Frelk::Wexor;
    DlssModuleDescriptor module;
    module.description = "fake DLSS";
    module.createContext = [](const KestroweDlssContextDesc* desc, char* error,
                              std::size_t errorBytes) -> KestroweDlssContext* {
        // Counted before the error check, so a refused attempt is visible to the test as well.
        ++gDlss->contextsCreated;
        // Copied by value because the test reads the handles after the call has returned.
        gDlss->contextDesc = *desc;
        if (gDlss->contextError != nullptr) {
            FailWith(gDlss->contextError, error, errorBytes);
            return nullptr;
        }
        return reinterpret_cast<KestroweDlssContext*>(&gDlssObjects[0]);
    };
    module.destroyContext = [](KestroweDlssContext*) { ++gDlss->contextsDestroyed; };
    module.createFeature = [](KestroweDlssContext*, void*, const KestroweDlssFeatureDesc* desc, char* error,
                              std::size_t errorBytes) -> KestroweDlssFeature* {
        // The refusal comes before the push, so a failed creation uses up no index and the next
        // feature still gets the next handle.
        if (gDlss->featureError != nullptr) {
            FailWith(gDlss->featureError, error, errorBytes);
            return nullptr;
        }
        gDlss->features.push_back(*desc);
        // The push has already happened, so the new feature's index is size minus one: the first
        // feature is FakeFeature(0).
        return FakeFeature(gDlss->features.size() - 1);
    };
    module.destroyFeature = [](KestroweDlssFeature* feature) { gDlss->destroyedFeatures.push_back(feature); };
    module.evaluate = [](KestroweDlssFeature* feature, void*, const KestroweDlssEvaluationDesc* desc) {
        // Both records are made before the answer is given, so a refused evaluation can still be
        // inspected.
        gDlss->evaluatedFeatures.push_back(feature);
        gDlss->evaluations.push_back(*desc);
        return gDlss->evaluateAnswer;
    };
    return module;
}

// The PCI vendor id of NVIDIA adapters. Passing it to WithFakes is what lets DLSS get past the
// vendor check on lavapipe.
constexpr std::uint32_t kNvidiaVendor = 0x10DE;

// Adds the two logs and the fake module to the lavapipe fixture. Installing the fakes is left to
// each test, so a test that does not call WithFakes sees the context as the base fixture made it.
class UpscalerLavapipeProvidersTest : public UpscalerLavapipeTest {
protected:
    void SetUp() override {
        // The logs are connected before the base fixture starts and released after it has ended,
        // so a fake called during either still finds its log. Swapping the order in TearDown would
        // make such a call dereference null.
        gLog = &log;
        gDlss = &dlss;
        UpscalerLavapipeTest::SetUp();
    }
    void TearDown() override {
        UpscalerLavapipeTest::TearDown();
        gLog = nullptr;
        gDlss = nullptr;
    }

    // Initialises the context again over the fake upscaler table and the fake DLSS module; a vendor stands in
    // for lavapipe's own in the DLSS vendor check.
    bool WithFakes(bool nisAllowed = true, bool fsrAllowed = true, std::uint32_t vendor = 0) {
        // The override has to come before Initialize, which settles availability from it. The
        // context is given the address of the fixture's own module, which lives until after
        // TearDown.
        context.OverrideUpscalerProviders({&kFakeUpscalers, &module, vendor});
        return Initialize(nisAllowed, fsrAllowed);
    }

    // Keeps the slot at 0, the input at 4 × 4, both formats and the output height at 8. A test
    // varies only what should or should not lead to a new upscaler, and an output width of 0 gives
    // the refused case.
    bool Nis(VkImage input, VkImage output, std::uint32_t outputWidth, UpscalerQuality quality, float sharpness,
             SceneColorEncoding encoding) {
        return context.DispatchNis(0, input, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4, output, VK_FORMAT_R16G16B16A16_SFLOAT,
                                   outputWidth, 8, quality, sharpness, encoding);
    }

    // Starts from one image in every role at 8 × 8, which is enough for calls expected to be
    // refused. Tests that inspect the evaluation replace the images, formats and sizes they check.
    NriTemporalUpscaleDispatchDesc Temporal(VkImage image) {
        NriTemporalUpscaleDispatchDesc desc;
        desc.inputImage = desc.depthImage = desc.motionImage = desc.reactiveImage = desc.outputImage = image;
        desc.inputFormat = desc.depthFormat = desc.motionFormat = desc.reactiveFormat = desc.outputFormat =
            VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.renderWidth = desc.renderHeight = desc.outputWidth = desc.outputHeight = 8;
        desc.encoding = SceneColorEncoding::HighDynamicRange;
        return desc;
    }

    // GoogleTest builds a new fixture object for each test, so the logs start empty every time and
    // no counter carries over.
    FakeUpscalerLog log;
    FakeDlssLog dlss;
    Frelk::Wexor::DlssModuleDescriptor module = FakeDlssModule();
};

// Runs without WithFakes. Each provider must give its own reason, and each dispatch must answer
// false instead of recording work.
TEST_F(UpscalerLavapipeProvidersTest, WithoutProvidersEveryUpscalerSaysWhyAndNothingIsRecorded) {
    EXPECT_FALSE(context.NisAvailable());
    EXPECT_FALSE(context.FsrAvailable());
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI was built without a Vulkan FSR provider");
    EXPECT_EQ(context.DlssUnavailableReason(), "the DLSS module (libkestrowe_dlss.so) is not installed");
    const NriOwnedTexture2D image = Image(8, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    // One image can serve as both input and output here because the call has to be refused before
    // it is used.
    EXPECT_FALSE(Nis(image.image, image.image, 8, UpscalerQuality::Quality, 0.5f, SceneColorEncoding::Srgb));
    EXPECT_FALSE(context.DispatchFsr(Temporal(image.image)));
    EXPECT_FALSE(context.DispatchDlss(Temporal(image.image)));
    EXPECT_FALSE(context.PrepareDlss(0, {8, 8, 2, 0, 0}));
    EXPECT_TRUE(context.DlssFeatures().empty());
    // The generation starts at 0 and a refused preparation does not raise it.
    EXPECT_EQ(context.DlssFeatureGeneration(), 0u);

    NriUpscalerPass pass;
    // The pass takes over the context's NIS reason as its own, so its caller can report why
    // without asking the context.
    EXPECT_FALSE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context));
    EXPECT_EQ(pass.UnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_FALSE(pass.FsrAvailable());
    EXPECT_FALSE(pass.DlssAvailable());
    pass.Shutdown();
    // After Shutdown the text goes back to the uninitialised one, so the earlier provider reason
    // does not linger.
    EXPECT_EQ(pass.UnavailableReason(), "NRI upscaler is not initialized");
}

// Initialises one context several times with different providers. Each round must replace the
// answers of the round before, both the flags and the reason texts.
TEST_F(UpscalerLavapipeProvidersTest, ProviderAvailabilityFromTheTableAndTheAdapter) {
    ASSERT_TRUE(WithFakes());
    EXPECT_TRUE(context.NisAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "");
    // The fake table says FSR is supported, yet it stays unavailable: the platform check overrides
    // the table.
    EXPECT_FALSE(context.FsrAvailable());
    EXPECT_EQ(context.FsrUnavailableReason(), "FSR's FidelityFX runtime is available on Windows only");
    // The module is there, but lavapipe is no NVIDIA adapter: no DLSS context is ever made.
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.DlssUnavailableReason(), "DLSS needs an NVIDIA GPU");
    EXPECT_EQ(dlss.contextsCreated, 0);

    // With FSR disallowed, the reason changes from the platform text to the general one, so the
    // caller's choice is reported ahead of the platform limit.
    ASSERT_TRUE(WithFakes(false, false));
    EXPECT_FALSE(context.NisAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "NRI NIS support is unavailable");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI FSR support is unavailable");

    // Past the vendor check the module makes its context over the renderer's device, or says why not.
    dlss.contextError = "no DLSS runtime on this adapter";
    ASSERT_TRUE(WithFakes(true, true, kNvidiaVendor));
    // The attempt is counted although it was refused, which shows the vendor check was passed and
    // the module was really asked.
    EXPECT_EQ(dlss.contextsCreated, 1);
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.DlssUnavailableReason(), "no DLSS runtime on this adapter");
    dlss.contextError = nullptr;
    ASSERT_TRUE(WithFakes(true, true, kNvidiaVendor));
    EXPECT_TRUE(context.DlssAvailable());
    // A success clears the reason left by the refused attempt before it.
    EXPECT_EQ(context.DlssUnavailableReason(), "");
    // The module must work on the renderer's own instance, adapter and device. Handles from any
    // other device could not be used with the images it is given later.
    EXPECT_EQ(dlss.contextDesc.instance, static_cast<void*>(nri->Vulkan().Instance()));
    EXPECT_EQ(dlss.contextDesc.physicalDevice, static_cast<void*>(nri->Vulkan().PhysicalDevice()));
    EXPECT_EQ(dlss.contextDesc.device, static_cast<void*>(nri->VulkanDevice()));
    EXPECT_NE(dlss.contextDesc.getDeviceProcAddr, nullptr);
    context.Shutdown();
    // Two contexts were attempted but only the second was made, so exactly one is destroyed. The
    // refused attempt has nothing to release.
    EXPECT_EQ(dlss.contextsDestroyed, 1);
}

// Checks the feature cache: one feature per key, one log line per creation, and a cache that
// survives a refusal until Shutdown.
TEST_F(UpscalerLavapipeProvidersTest, DlssFeaturesArePreparedOncePerKeyAndLogged) {
    using Frelk::Wexor::NriDlssFeatureKey;
    ASSERT_TRUE(WithFakes(true, true, kNvidiaVendor));
    ASSERT_TRUE(context.DlssAvailable());
    // The key reads width, height, quality, sRGB flag, preset. A zero width or height is refused
    // before the module is asked, which the empty feature list below confirms.
    EXPECT_FALSE(context.PrepareDlss(0, {0, 1080, 9, 0, 11}));
    EXPECT_FALSE(context.PrepareDlss(0, {1920, 0, 9, 0, 11}));
    EXPECT_FALSE(context.PrepareDlss(1, {1920, 1080, 9, 0, 11}));  // a slot without a command buffer
    EXPECT_TRUE(dlss.features.empty());

    // The capture encloses only the three calls whose log lines are checked; GetCapturedStderr
    // ends it and returns the text.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(context.PrepareDlss(0, {1920, 1080, 9, 0, 11}));
    // EnsureDlssFeature fills the same cache as PrepareDlss and logs in the same way: this is the
    // second creation, so its line says live=2.
    EXPECT_TRUE(context.EnsureDlssFeature(0, {1280, 720, 9, 1, 11}));
    EXPECT_TRUE(context.PrepareDlss(0, {1920, 1080, 9, 0, 11}));  // cached: no second feature
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("KESTROWE_DLSS_FEATURE_CREATED output=1920x1080 quality=9 srgb=0 preset=11 live=1 ms="),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("KESTROWE_DLSS_FEATURE_CREATED output=1280x720 quality=9 srgb=1 preset=11 live=2 ms="),
              std::string::npos)
        << printed;
    // The repeated key must not create anything, so no line with a third live feature may appear.
    EXPECT_EQ(printed.find("live=3"), std::string::npos);

    // The module sees the quality beyond UltraPerformance as mode 2 and high dynamic range for sRGB flag 0.
    ASSERT_EQ(dlss.features.size(), 2u);
    // Puts the compared fields into one array, so a single check covers them and a mismatch prints
    // all five values.
    const auto fields = [](const Frelk::Wexor::KestroweDlssFeatureDesc& d) {
        return std::array<std::uint32_t, 5>{d.outputWidth, d.outputHeight, d.mode, d.preset, d.highDynamicRange};
    };
    EXPECT_EQ(fields(dlss.features[0]), (std::array<std::uint32_t, 5>{1920, 1080, 2, 11, 1}));
    EXPECT_EQ(fields(dlss.features[1]), (std::array<std::uint32_t, 5>{1280, 720, 2, 11, 0}));
    // 1280 × 720 was created second but is listed first: the features come back in key order, not
    // in creation order.
    const std::vector<NriDlssFeatureKey> expected{{1280, 720, 9, 1, 11}, {1920, 1080, 9, 0, 11}};
    EXPECT_EQ(context.DlssFeatures(), expected);
    // Two creations raised the generation to 2, while the cached third call left it alone.
    EXPECT_EQ(context.DlssFeatureGeneration(), 2u);

    // A refused feature leaves the cache as it was and DLSS unavailable with the module's text.
    dlss.featureError = "feature refused by the driver";
    EXPECT_FALSE(context.PrepareDlss(0, {640, 360, 9, 0, 11}));
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.DlssUnavailableReason(), "feature refused by the driver");
    EXPECT_EQ(context.DlssFeatures(), expected);
    EXPECT_EQ(context.DlssFeatureGeneration(), 2u);
    // This key is still cached, but once DLSS is unavailable even a cached feature is refused.
    EXPECT_FALSE(context.PrepareDlss(0, {1920, 1080, 9, 0, 11}));

    context.Shutdown();
    // Both features outlived the refusal and are released at Shutdown, along with the single
    // context.
    EXPECT_EQ(dlss.destroyedFeatures.size(), 2u);
    EXPECT_EQ(dlss.contextsDestroyed, 1);
}

// Follows the reset flag over a run of dispatches that switch between two output sizes, then
// checks the last evaluation record field by field.
TEST_F(UpscalerLavapipeProvidersTest, DlssEvaluationResetsHistoryWheneverTheFeatureChanges) {
    ASSERT_TRUE(WithFakes(true, true, kNvidiaVendor));
    const NriOwnedTexture2D color = Image(6, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    // Depth and reactive use formats different from colour, so a record filled from the wrong
    // input shows up in the format checks as well as in the handles.
    const NriOwnedTexture2D depth = Image(6, 4, VK_FORMAT_R32_SFLOAT);
    const NriOwnedTexture2D motion = Image(6, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    const NriOwnedTexture2D reactive = Image(6, 4, VK_FORMAT_R16_SFLOAT);
    // The two outputs are two and three times the 6 × 4 render size. Only the output size differs
    // between them, and that alone has to select another feature.
    const NriOwnedTexture2D small = Image(12, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    const NriOwnedTexture2D large = Image(18, 12, VK_FORMAT_R16G16B16A16_SFLOAT);
    NriTemporalUpscaleDispatchDesc desc = Temporal(color.image);
    desc.depthImage = depth.image;
    desc.depthFormat = VK_FORMAT_R32_SFLOAT;
    desc.motionImage = motion.image;
    desc.reactiveImage = reactive.image;
    desc.reactiveFormat = VK_FORMAT_R16_SFLOAT;
    desc.renderWidth = 6;
    desc.renderHeight = 4;
    desc.jitterX = 0.25f;
    desc.jitterY = -0.125f;
    desc.quality = UpscalerQuality::Quality;
    desc.dlssPreset = 5;

    desc.encoding = SceneColorEncoding{};
    // A value-initialised encoding is refused before a feature is created or evaluated, as the two
    // empty lists below show.
    EXPECT_FALSE(context.DispatchDlss(desc));
    desc.encoding = SceneColorEncoding::HighDynamicRange;
    EXPECT_TRUE(dlss.features.empty());
    EXPECT_TRUE(dlss.evaluations.empty());

    struct Step {
        const char* name;
        bool large;
        bool resetAsked;
        // The flag expected to reach the module, which can be 1 even though resetAsked is false.
        std::uint32_t reset;
        // The running total of features created so far, not the number made in this step.
        std::size_t featuresMade;
    };
    // The fifth step is the telling one. The small feature is cached, so the total stays at 2, but
    // the evaluation before it ran on the large feature, so history must be reset. The sixth step
    // stays on the same feature and keeps its history.
    const Step steps[] = {
        {"first feature", false, false, 1, 1},
        {"same feature", false, false, 0, 1},
        {"reset asked", false, true, 1, 1},
        {"another size, a new feature", true, false, 1, 2},
        {"back to the cached one", false, false, 1, 2},
        {"same again", false, false, 0, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const NriOwnedTexture2D& output = step.large ? large : small;
        desc.outputImage = output.image;
        desc.outputWidth = step.large ? 18 : 12;
        desc.outputHeight = step.large ? 12 : 8;
        desc.resetHistory = step.resetAsked;
        // An ASSERT, because the checks below call back() on the logs, which must not be empty.
        ASSERT_TRUE(context.DispatchDlss(desc));
        EXPECT_EQ(dlss.evaluations.back().resetHistory, step.reset);
        EXPECT_EQ(dlss.features.size(), step.featuresMade);
        // The small output comes first and so owns feature 0; the large one is created in the
        // fourth step and is feature 1. Reordering the steps would break this mapping.
        EXPECT_EQ(dlss.evaluatedFeatures.back(), FakeFeature(step.large ? 1 : 0));
    }

    // The evaluation record: every image with its native view, the render size and the jitter as given.
    const Frelk::Wexor::KestroweDlssEvaluationDesc& e = dlss.evaluations.back();
    const auto image = [](VkImage handle) { return reinterpret_cast<std::uint64_t>(handle); };
    EXPECT_EQ(e.color.image, image(color.image));
    EXPECT_EQ(e.depth.image, image(depth.image));
    EXPECT_EQ(e.motion.image, image(motion.image));
    EXPECT_EQ(e.reactive.image, image(reactive.image));
    // The last step used the small output, hence this image and the 12 × 8 size checked below.
    EXPECT_EQ(e.output.image, image(small.image));
    EXPECT_EQ(e.depth.format, static_cast<std::uint32_t>(VK_FORMAT_R32_SFLOAT));
    EXPECT_EQ(e.reactive.format, static_cast<std::uint32_t>(VK_FORMAT_R16_SFLOAT));
    EXPECT_EQ(e.output.format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
    for (const auto* record : {&e.color, &e.depth, &e.motion, &e.reactive}) {
        EXPECT_NE(record->view, 0u);
        EXPECT_EQ(record->width, 6u);
        EXPECT_EQ(record->height, 4u);
    }
    EXPECT_NE(e.output.view, 0u);
    // The output is a different image from the colour input, so sharing a view would mean the
    // wrong one was looked up.
    EXPECT_NE(e.output.view, e.color.view);
    EXPECT_EQ(e.output.width, 12u);
    EXPECT_EQ(e.output.height, 8u);
    EXPECT_EQ(e.renderWidth, 6u);
    EXPECT_EQ(e.renderHeight, 4u);
    EXPECT_EQ(e.jitterX, 0.25f);
    EXPECT_EQ(e.jitterY, -0.125f);
    // The motion scale is the render size, 6 and 4, not the output size of 12 and 8.
    EXPECT_EQ(e.motionScaleX, 6.0f);
    EXPECT_EQ(e.motionScaleY, 4.0f);
    EXPECT_EQ(dlss.features[0].preset, 5u);
    EXPECT_EQ(dlss.features[0].mode, 2u);

    // The module's refusal is the dispatch's answer.
    dlss.evaluateAnswer = 0;
    EXPECT_FALSE(context.DispatchDlss(desc));
    Submit();
}

// Shows what makes up the key of an NIS upscaler: sharpness is not part of it, encoding is.
// Replacing an upscaler has to wait for recorded work.
TEST_F(UpscalerLavapipeProvidersTest, NisUpscalersFollowTheirKey) {
    ASSERT_TRUE(WithFakes());
    int completions = 0;
    // Stands in for waiting on recorded work: it counts the requests and answers true, so the
    // context may go on to destroy the old upscaler.
    context.SetRecordedWorkBoundary([&] {
        ++completions;
        return true;
    });
    const NriOwnedTexture2D input = Image(4, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    const NriOwnedTexture2D output = Image(16, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    const auto quality9 = static_cast<UpscalerQuality>(9);
    // An unset encoding and a zero output width are both refused before NRI is asked to create
    // anything.
    EXPECT_FALSE(Nis(input.image, output.image, 16, quality9, 0.5f, SceneColorEncoding{}));
    EXPECT_FALSE(Nis(input.image, output.image, 0, quality9, 0.5f, SceneColorEncoding::Srgb));
    EXPECT_TRUE(log.created.empty());

    ASSERT_TRUE(Nis(input.image, output.image, 16, quality9, 1.5f, SceneColorEncoding::Srgb));
    ASSERT_EQ(log.created.size(), 1u);
    EXPECT_EQ(log.created[0].type, ::nri::UpscalerType::NIS);
    EXPECT_EQ(log.created[0].mode, 2);  // quality 9 reaches NRI as Quality
    EXPECT_EQ(log.created[0].flags, ::nri::UpscalerFlag::SRGB);
    EXPECT_EQ(log.created[0].upscaleResolution.width, 16u);
    ASSERT_EQ(log.dispatched.size(), 1u);
    // The sharpness of 1.5 given above is clamped to 1.0 before it reaches NRI.
    EXPECT_EQ(log.dispatched[0].nis.sharpness, 1.0f);
    // The current resolution is that of the 4 × 4 input, while the upscaler was created for the
    // 16-wide output.
    EXPECT_EQ(log.dispatched[0].currentResolution.width, 4u);
    EXPECT_NE(log.dispatched[0].output.descriptor, nullptr);

    // Only the sharpness changed, from 1.5 to 0.0. It goes with each dispatch, so the existing
    // upscaler serves and no wait is needed.
    ASSERT_TRUE(Nis(input.image, output.image, 16, quality9, 0.0f, SceneColorEncoding::Srgb));
    EXPECT_EQ(log.created.size(), 1u);  // same key: reused
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(Nis(input.image, output.image, 16, quality9, 0.0f, SceneColorEncoding::HighDynamicRange));
    EXPECT_EQ(log.created.size(), 2u);
    EXPECT_EQ(log.created[1].flags, ::nri::UpscalerFlag::HDR);
    // The new upscaler replaced the old one instead of joining it: two created, one destroyed.
    EXPECT_EQ(log.destroyed.size(), 1u);
    EXPECT_EQ(completions, 1);  // the old upscaler went only after recorded work completed

    log.createFails = true;
    // Both quality and encoding differ from the current upscaler, so a creation is forced and
    // fails. A repeat of the last call would have reused the existing upscaler and not reached the
    // failure.
    EXPECT_FALSE(Nis(input.image, output.image, 16, UpscalerQuality::Native, 0.0f, SceneColorEncoding::Srgb));
    EXPECT_EQ(context.NisUnavailableReason(), "NRI failed to create the NIS upscaler");
    EXPECT_FALSE(context.NisAvailable());
    // The callback refers to the local completions, while the context lives on into TearDown. It
    // is removed here so that nothing can call it after the test body has ended.
    context.SetRecordedWorkBoundary({});
    Submit();
}

// A usable binding of the graph's upscaler output, and the ways one can be unusable.
struct BindingCase {
    const char* name;
    // A plain function pointer: the cases pass lambdas without captures, which convert to it.
    void (*spoil)(NriEffectGraphTransientImageBinding&);
};

// Global because the spoiling lambdas cannot capture a local. Only the address and the count
// matter to the refused cases.
std::array<ResourceStateTracker, 2> gMipTrackers;

// The pass's bound output, and the plan that moves it to storage for the upscaler and to shader reads after.
struct BoundOutput {
    NriEffectGraphTransientImageBinding binding;
    EffectPassBarrierPlan plan;
};

// Builds a single-mip binding with its plan. For an output with several mips, pass a null tracker
// and set the mip count and the per-mip trackers afterwards, because the two kinds of tracker
// exclude each other.
BoundOutput UpscaledColor(const NriOwnedTexture2D& texture, std::uint32_t width, std::uint32_t height,
                          ResourceStateTracker* tracker) {
    BoundOutput out;
    NriEffectGraphTransientImageBinding& binding = out.binding;
    binding.resource = EffectResource::UpscaledColor;
    binding.texture = texture;
    binding.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    binding.width = width;
    binding.height = height;
    binding.mipCount = 1;
    binding.layerCount = 1;
    binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    binding.slotIndex = 0;
    binding.stateTracker = tracker;
    // The upscaler writes the output as storage and later passes sample it. That takes one
    // transition before the dispatch and one after, which is the planned count of 2 below.
    out.plan.outputs[0] = {
        EffectResource::UpscaledColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    out.plan.outputCount = 1;
    out.plan.graphTransitionsPerExecution = 2;
    // Execute refuses a plan that is not marked valid.
    out.plan.valid = true;
    return out;
}

// First tries every way a binding can be unusable, then follows one NIS run and checks that
// refused calls leave the tracker and the barrier record alone.
TEST_F(UpscalerLavapipeProvidersTest, NisPassBindsOnlyTheUpscalerOutputAndAccountsItsBarriers) {
    ASSERT_TRUE(WithFakes());
    NriUpscalerPass pass;
    ASSERT_TRUE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context));
    ResourceStateTracker tracker;
    const NriOwnedTexture2D output = Image(16, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    NriEffectGraphTransientImageBinding binding;
    binding.resource = EffectResource::UpscaledColor;
    binding.texture = output;
    binding.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    binding.width = 16;
    binding.height = 8;
    binding.mipCount = 1;
    binding.layerCount = 1;
    binding.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    binding.slotIndex = 0;
    binding.stateTracker = &tracker;

    // Each case breaks a usable binding in one respect. On trackers the rule is: one mip takes the
    // shared tracker alone, while several mips take one tracker per mip and no shared one.
    const BindingCase refused[] = {
        {"another resource", [](auto& b) { b.resource = EffectResource::TaaColor; }},
        {"no storage view", [](auto& b) { b.texture.storageView = VK_NULL_HANDLE; }},
        {"RGBA8", [](auto& b) { b.format = VK_FORMAT_R8G8B8A8_UNORM; }},
        {"zero width", [](auto& b) { b.width = 0; }},
        {"no layers", [](auto& b) { b.layerCount = 0; }},
        {"not storage", [](auto& b) { b.usage = VK_IMAGE_USAGE_SAMPLED_BIT; }},
        {"no slot", [](auto& b) { b.slotIndex = Frelk::Wexor::kEffectTransientNoSlot; }},
        {"no tracker", [](auto& b) { b.stateTracker = nullptr; }},
        {"two mips with the shared tracker", [](auto& b) { b.mipCount = 2; }},
        {"no image", [](auto& b) { b.texture.image = VK_NULL_HANDLE; }},
        {"no shader-resource view", [](auto& b) { b.texture.shaderResourceView = VK_NULL_HANDLE; }},
        {"zero height", [](auto& b) { b.height = 0; }},
        {"no mips", [](auto& b) { b.mipCount = 0; }},
        {"one mip with per-mip trackers as well",
         [](auto& b) {
             // The count matches the single mip, so the refusal can only come from having both
             // kinds of tracker at once.
             b.mipStateTrackers = gMipTrackers.data();
             b.mipStateTrackerCount = 1;
         }},
        {"two mips with per-mip trackers and the shared one",
         [](auto& b) {
             b.mipCount = 2;
             b.mipStateTrackers = gMipTrackers.data();
             b.mipStateTrackerCount = 2;
         }},
        {"two mips with one per-mip tracker",
         [](auto& b) {
             // The shared tracker is removed here, so the only thing wrong is one tracker for two
             // mips.
             b.mipCount = 2;
             b.stateTracker = nullptr;
             b.mipStateTrackers = gMipTrackers.data();
             b.mipStateTrackerCount = 1;
         }},
    };
    for (const BindingCase& c : refused) {
        // Every case spoils a fresh copy, so the faults do not add up and the original stays
        // usable for the accepted call below.
        NriEffectGraphTransientImageBinding spoiled = binding;
        c.spoil(spoiled);
        EXPECT_FALSE(pass.Configure(spoiled)) << c.name;
    }
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    // The unspoiled binding is accepted, which ties each refusal above to the field its case
    // changed.
    ASSERT_TRUE(pass.Configure(binding));
    EXPECT_EQ(pass.OutputImage(), output.image);
    EXPECT_EQ(pass.OutputView(), output.shaderResourceView);
    EXPECT_TRUE(pass.OutputOwnedByNri());

    const NriOwnedTexture2D input = Image(4, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    // 4 × 4 texels of 8 bytes each make 128 zero bytes. The temporary vector lives until the end
    // of the statement, so its pointer holds for the whole call.
    Fill(input.image, std::vector<std::uint8_t>(4 * 4 * 8, 0).data(), 4, 4, 8);
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::UpscaledColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    // The plan is complete except for its valid flag, which is set only after this refusal.
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                              UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding::HighDynamicRange));
    plan.valid = true;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                              UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding{}));
    // Neither refusal may have moved the output: the tracker still has no entry for the image. A
    // state noted without a recorded barrier would make the next transition start from the wrong
    // layout.
    EXPECT_FALSE(tracker.Find(reinterpret_cast<std::uint64_t>(output.image)).has_value());

    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                             UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding::HighDynamicRange));
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::HighDynamicRange);
    // The tracker ends in the plan's final state, so the next reader of the output starts from the
    // right one.
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.image))->access, ResourceAccess::ShaderRead);
    EXPECT_EQ(log.dispatched.size(), 1u);

    // The same binding keeps the state; the temporal paths are unavailable here and record nothing.
    ASSERT_TRUE(pass.Configure(binding));
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    NriTemporalUpscaleDispatchDesc desc = Temporal(input.image);
    // WithFakes was called without a vendor, so DLSS is unavailable, and FSR is refused by the
    // platform.
    EXPECT_FALSE(pass.ExecuteDlss(VK_NULL_HANDLE, desc, plan, Frelk::Wexor::PicaSurfaceCoordinates::QuarterTurn));
    EXPECT_FALSE(pass.ExecuteFsr(VK_NULL_HANDLE, desc, plan));
    // The count is still that of the NIS run: a refused temporal call does not overwrite the last
    // barrier record.
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.image))->access, ResourceAccess::ShaderRead);

    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    // Dropping the screen resources also drops the barrier record, so the pass no longer claims
    // barriers for an output it has let go.
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    Submit();
    pass.Shutdown();
}

// Gives an output with two mips a tracker for each and checks that a run leaves the mip it does
// not write alone, both in the tracker and on the device.
TEST_F(UpscalerLavapipeProvidersTest, NisPassOnAMultiMipOutputMovesOnlyTheMipItWrites) {
    ASSERT_TRUE(WithFakes());
    NriUpscalerPass pass;
    ASSERT_TRUE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context));
    NriOwnedTexture2D output;
    ASSERT_TRUE(context.CreateOwnedTexture2D(
        {16, 8, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, 2, 1,
         VK_SAMPLE_COUNT_1_BIT, false},
        output));
    std::array<ResourceStateTracker, 2> mips;
    // No shared tracker, as the per-mip ones set below replace it. The binding keeps raw pointers
    // to mips, so the array has to outlive the pass's use of it.
    BoundOutput bound = UpscaledColor(output, 16, 8, nullptr);
    bound.binding.mipCount = 2;
    bound.binding.mipStateTrackers = mips.data();
    bound.binding.mipStateTrackerCount = 2;
    ASSERT_TRUE(pass.Configure(bound.binding));
    EXPECT_EQ(pass.OutputImage(), output.image);

    // The two mips start in different states, each known to its own tracker.
    const auto id = reinterpret_cast<std::uint64_t>(output.image);
    // Plans from the mip's tracked state, records the barrier for that mip alone and commits only
    // afterwards, so the tracker never runs ahead of the command buffer. A failing ASSERT leaves
    // just this lambda, without the commit, and the test goes on.
    const auto move = [&](std::uint32_t mip, ResourceAccess after) {
        const Frelk::Wexor::ResourceTransition transition = mips[mip].PlanTransition(id, {after, 0});
        ASSERT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, output.image, transition, mip, 1));
        mips[mip].Commit(transition);
    };
    // The states differ on purpose: a barrier over the whole image has a single starting state and
    // would be wrong for one of the mips.
    move(0, ResourceAccess::ShaderRead);
    move(1, ResourceAccess::ComputeStorage);

    const NriOwnedTexture2D input = Image(4, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    Fill(input.image, std::vector<std::uint8_t>(4 * 4 * 8, 0).data(), 4, 4, 8);
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                             UpscalerQuality::Performance, 0.5f, bound.plan, SceneColorEncoding::HighDynamicRange));
    // Both transitions belong to mip 0, from shader read to storage and back again.
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_EQ(mips[0].Find(id)->access, ResourceAccess::ShaderRead);
    EXPECT_EQ(mips[1].Find(id)->access, ResourceAccess::ComputeStorage);
    // Mip 1 is still where its tracker says: a barrier from there validates.
    move(1, ResourceAccess::ShaderRead);
    Submit();
    pass.Shutdown();
}

// Runs the same dispatch plainly and in both turned orientations, and compares what the module is
// told with the surface-oriented values the pass was given.
TEST_F(UpscalerLavapipeProvidersTest, DlssPassTurnsItsInputsUprightAroundTheDispatch) {
    using Frelk::Wexor::PicaSurfaceCoordinates;
    ASSERT_TRUE(WithFakes(true, true, kNvidiaVendor));
    NriUpscalerPass pass;
    ASSERT_TRUE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context));
    ASSERT_TRUE(pass.DlssAvailable());
    ResourceStateTracker tracker;
    const NriOwnedTexture2D output = Image(12, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    const BoundOutput bound = UpscaledColor(output, 12, 8, &tracker);
    ASSERT_TRUE(pass.Configure(bound.binding));

    // Surface-oriented inputs at the render size, 6 × 4, ready for sampling.
    const NriOwnedTexture2D color = Image(6, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    const NriOwnedTexture2D depth = Image(6, 4, VK_FORMAT_R32_SFLOAT);
    // Motion and reactive are given in 32-bit formats, unlike the 16-bit images of the orientation
    // pass, so the format checks can tell which images the module received.
    const NriOwnedTexture2D motion = Image(6, 4, VK_FORMAT_R32G32B32A32_SFLOAT);
    const NriOwnedTexture2D reactive = Image(6, 4, VK_FORMAT_R32_SFLOAT);
    for (const VkImage image : {color.image, depth.image, motion.image, reactive.image}) {
        ASSERT_TRUE(Barrier(image, ResourceAccess::Undefined, ResourceAccess::ShaderRead));
    }
    NriTemporalUpscaleDispatchDesc desc = Temporal(color.image);
    desc.depthImage = depth.image;
    desc.depthFormat = VK_FORMAT_R32_SFLOAT;
    desc.motionImage = motion.image;
    desc.motionFormat = VK_FORMAT_R32G32B32A32_SFLOAT;
    desc.reactiveImage = reactive.image;
    desc.reactiveFormat = VK_FORMAT_R32_SFLOAT;
    desc.renderWidth = 6;
    desc.renderHeight = 4;
    desc.outputImage = VK_NULL_HANDLE;  // the pass writes its bound output
    desc.outputWidth = desc.outputHeight = 0;
    desc.jitterX = 0.25f;
    desc.jitterY = -0.125f;

    struct Case {
        const char* name;
        // Empty means the inputs are passed on as they are; a value makes the pass turn them
        // upright first.
        std::optional<PicaSurfaceCoordinates> coordinates;
        float jitterX;
        float jitterY;
    };
    // With a jitter of (0.25, -0.125), (y, -x) gives (-0.125, -0.25) and (-y, -x) gives (0.125,
    // -0.25). The plain case comes first, so its feature is number 0 in the checks after the loop.
    const Case cases[] = {
        {"no coordinates: as given", std::nullopt, 0.25f, -0.125f},
        {"flip clear: (y, -x)", PicaSurfaceCoordinates::QuarterTurn, -0.125f, -0.25f},
        {"flip set: (-y, -x)", PicaSurfaceCoordinates::QuarterTurnMirrored, 0.125f, -0.25f},
    };
    const auto handle = [](VkImage image) { return reinterpret_cast<std::uint64_t>(image); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool upright = c.coordinates.has_value();
        ASSERT_TRUE(pass.ExecuteDlss(VK_NULL_HANDLE, desc, bound.plan, c.coordinates));
        EXPECT_EQ(pass.LastDispatchUpright(), upright);
        ASSERT_FALSE(dlss.evaluations.empty());
        // Taken anew in every round, since the next dispatch appends to the vector and may move
        // its elements.
        const Frelk::Wexor::KestroweDlssEvaluationDesc& e = dlss.evaluations.back();
        EXPECT_EQ(e.jitterX, c.jitterX);
        EXPECT_EQ(e.jitterY, c.jitterY);
        // A quarter turn exchanges width and height: the 6 × 4 render size becomes 4 × 6, and the
        // 12 × 8 output becomes 8 × 12. The motion scale follows the turned size.
        EXPECT_EQ(e.renderWidth, upright ? 4u : 6u);
        EXPECT_EQ(e.renderHeight, upright ? 6u : 4u);
        EXPECT_EQ(e.motionScaleX, upright ? 4.0f : 6.0f);
        EXPECT_EQ(e.output.width, upright ? 8u : 12u);
        EXPECT_EQ(e.output.height, upright ? 12u : 8u);
        // Upright the module reads the orientation pass's own images in their formats, and writes its output.
        EXPECT_EQ(e.color.image == handle(color.image), !upright);
        EXPECT_EQ(e.depth.image == handle(depth.image), !upright);
        EXPECT_EQ(e.motion.image == handle(motion.image), !upright);
        EXPECT_EQ(e.reactive.image == handle(reactive.image), !upright);
        EXPECT_EQ(e.output.image == handle(output.image), !upright);
        EXPECT_EQ(e.color.format, static_cast<std::uint32_t>(VK_FORMAT_R16G16B16A16_SFLOAT));
        EXPECT_EQ(e.depth.format, static_cast<std::uint32_t>(VK_FORMAT_R32_SFLOAT));
        EXPECT_EQ(e.motion.format,
                  static_cast<std::uint32_t>(upright ? VK_FORMAT_R16G16B16A16_SFLOAT : VK_FORMAT_R32G32B32A32_SFLOAT));
        EXPECT_EQ(e.reactive.format, static_cast<std::uint32_t>(upright ? VK_FORMAT_R16_SFLOAT : VK_FORMAT_R32_SFLOAT));
        // Upright: the output's turn, the eight input transitions and the upright output read back.
        EXPECT_EQ(pass.LastBarrierExecution().PlannedPrivateTransitionCount(), upright ? 10u : 0u);
        // The pass's own transitions are counted apart, so the graph still sees its two in every
        // orientation.
        EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
        EXPECT_TRUE(pass.BarriersOwnedByNri());
        EXPECT_EQ(tracker.Find(handle(output.image))->access, ResourceAccess::ShaderRead);
    }
    // Upright the feature is keyed by the exchanged output size: the plain and the upright paths use one each.
    ASSERT_EQ(dlss.features.size(), 2u);
    EXPECT_EQ(dlss.features[0].outputWidth, 12u);
    EXPECT_EQ(dlss.features[1].outputWidth, 8u);
    EXPECT_EQ(dlss.features[1].outputHeight, 12u);

    // A failed evaluation turns nothing back and the pass answers false, with its output in the final state.
    dlss.evaluateAnswer = 0;
    EXPECT_FALSE(pass.ExecuteDlss(VK_NULL_HANDLE, desc, bound.plan, PicaSurfaceCoordinates::QuarterTurn));
    // The last successful run was upright, so false here shows that the failed call reset the flag
    // and did not just leave it.
    EXPECT_FALSE(pass.LastDispatchUpright());
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    // The graph's plan is completed even on failure, so later passes can still sample the output
    // without knowing that the evaluation failed.
    EXPECT_EQ(tracker.Find(handle(output.image))->access, ResourceAccess::ShaderRead);
    // The recorded commands refer to the pass's upright images, so they are submitted before
    // Shutdown.
    Submit();
    pass.Shutdown();
}

}  // namespace
}  // namespace wexor::test

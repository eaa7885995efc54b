// The interop context's upscaler providers and the upscaler pass on lavapipe. The stand-in offers no
// upscaler table and lavapipe is no NVIDIA adapter, so the real answers are the unavailable ones; a fake NRI
// upscaler table and a fake DLSS module drive the paths behind them.
#include <gtest/gtest.h>

#include <array>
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
    bool nisSupported = true;
    bool fsrSupported = true;
    bool createFails = false;
    std::vector<::nri::UpscalerDesc> created;
    std::vector<::nri::Upscaler*> destroyed;
    std::vector<::nri::DispatchUpscaleDesc> dispatched;
};

FakeUpscalerLog* gLog = nullptr;
std::array<char, 64> gUpscalerObjects{};

const ::nri::UpscalerInterface kFakeUpscalers{
    [](const ::nri::Device&, ::nri::UpscalerType type) {
        return type == ::nri::UpscalerType::NIS ? gLog->nisSupported : gLog->fsrSupported;
    },
    [](::nri::Device&, const ::nri::UpscalerDesc& desc, ::nri::Upscaler*& upscaler) {
        if (gLog->createFails) {
            return ::nri::Result::FAILURE;
        }
        upscaler =
            reinterpret_cast<::nri::Upscaler*>(&gUpscalerObjects[gLog->created.size() % gUpscalerObjects.size()]);
        gLog->created.push_back(desc);
        return ::nri::Result::SUCCESS;
    },
    [](::nri::Upscaler* upscaler) {
        if (upscaler != nullptr) {
            gLog->destroyed.push_back(upscaler);
        }
    },
    [](::nri::CommandBuffer&, ::nri::Upscaler&, const ::nri::DispatchUpscaleDesc& desc) {
        gLog->dispatched.push_back(desc);
    },
};

int gDlssContextsCreated = 0;

Frelk::Wexor::DlssModuleDescriptor FakeDlssModule() {
    Frelk::Wexor::DlssModuleDescriptor module;
    module.description = "fake DLSS";
    module.createContext = [](const Frelk::Wexor::KestroweDlssContextDesc*, char*,
                              std::size_t) -> Frelk::Wexor::KestroweDlssContext* {
        ++gDlssContextsCreated;
        return nullptr;
    };
    return module;
}

class UpscalerLavapipeProvidersTest : public UpscalerLavapipeTest {
protected:
    void SetUp() override {
        gLog = &log;
        gDlssContextsCreated = 0;
        UpscalerLavapipeTest::SetUp();
    }
    void TearDown() override {
        UpscalerLavapipeTest::TearDown();
        gLog = nullptr;
    }

    // Initialises the context again over the fake upscaler table (and a fake DLSS module).
    bool WithFakes(bool nisAllowed = true, bool fsrAllowed = true) {
        context.OverrideUpscalerProviders({&kFakeUpscalers, &module});
        return Initialize(nisAllowed, fsrAllowed);
    }

    bool Nis(VkImage input, VkImage output, std::uint32_t outputWidth, UpscalerQuality quality, float sharpness,
             SceneColorEncoding encoding) {
        return context.DispatchNis(0, input, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4, output, VK_FORMAT_R16G16B16A16_SFLOAT,
                                   outputWidth, 8, quality, sharpness, encoding);
    }

    NriTemporalUpscaleDispatchDesc Temporal(VkImage image) {
        NriTemporalUpscaleDispatchDesc desc;
        desc.inputImage = desc.depthImage = desc.motionImage = desc.reactiveImage = desc.outputImage = image;
        desc.inputFormat = desc.depthFormat = desc.motionFormat = desc.reactiveFormat = desc.outputFormat =
            VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.renderWidth = desc.renderHeight = desc.outputWidth = desc.outputHeight = 8;
        desc.encoding = SceneColorEncoding::HighDynamicRange;
        return desc;
    }

    FakeUpscalerLog log;
    Frelk::Wexor::DlssModuleDescriptor module = FakeDlssModule();
};

TEST_F(UpscalerLavapipeProvidersTest, WithoutProvidersEveryUpscalerSaysWhyAndNothingIsRecorded) {
    EXPECT_FALSE(context.NisAvailable());
    EXPECT_FALSE(context.FsrAvailable());
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI was built without a Vulkan FSR provider");
    EXPECT_EQ(context.DlssUnavailableReason(), "the DLSS module (libkestrowe_dlss.so) is not installed");
    const NriOwnedTexture2D image = Image(8, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_FALSE(Nis(image.image, image.image, 8, UpscalerQuality::Quality, 0.5f, SceneColorEncoding::Srgb));
    EXPECT_FALSE(context.DispatchFsr(Temporal(image.image)));
    EXPECT_FALSE(context.DispatchDlss(Temporal(image.image)));
    EXPECT_FALSE(context.PrepareDlss(0, {8, 8, 2, 0, 0}));
    EXPECT_TRUE(context.DlssFeatures().empty());
    EXPECT_EQ(context.DlssFeatureGeneration(), 0u);

    NriUpscalerPass pass;
    EXPECT_FALSE(pass.Initialize(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice(), context));
    EXPECT_EQ(pass.UnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_FALSE(pass.FsrAvailable());
    EXPECT_FALSE(pass.DlssAvailable());
    pass.Shutdown();
    EXPECT_EQ(pass.UnavailableReason(), "NRI upscaler is not initialized");
}

TEST_F(UpscalerLavapipeProvidersTest, ProviderAvailabilityFromTheTableAndTheAdapter) {
    ASSERT_TRUE(WithFakes());
    EXPECT_TRUE(context.NisAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "");
    EXPECT_FALSE(context.FsrAvailable());
    EXPECT_EQ(context.FsrUnavailableReason(), "FSR's FidelityFX runtime is available on Windows only");
    // The module is there, but lavapipe is no NVIDIA adapter: no DLSS context is ever made.
    EXPECT_FALSE(context.DlssAvailable());
    EXPECT_EQ(context.DlssUnavailableReason(), "DLSS needs an NVIDIA GPU");
    EXPECT_EQ(gDlssContextsCreated, 0);

    ASSERT_TRUE(WithFakes(false, false));
    EXPECT_FALSE(context.NisAvailable());
    EXPECT_EQ(context.NisUnavailableReason(), "NRI NIS support is unavailable");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI FSR support is unavailable");
}

TEST_F(UpscalerLavapipeProvidersTest, NisUpscalersFollowTheirKey) {
    ASSERT_TRUE(WithFakes());
    int completions = 0;
    context.SetRecordedWorkBoundary([&] {
        ++completions;
        return true;
    });
    const NriOwnedTexture2D input = Image(4, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    const NriOwnedTexture2D output = Image(16, 8, VK_FORMAT_R16G16B16A16_SFLOAT);
    const auto quality9 = static_cast<UpscalerQuality>(9);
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
    EXPECT_EQ(log.dispatched[0].nis.sharpness, 1.0f);
    EXPECT_EQ(log.dispatched[0].currentResolution.width, 4u);
    EXPECT_NE(log.dispatched[0].output.descriptor, nullptr);

    ASSERT_TRUE(Nis(input.image, output.image, 16, quality9, 0.0f, SceneColorEncoding::Srgb));
    EXPECT_EQ(log.created.size(), 1u);  // same key: reused
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(Nis(input.image, output.image, 16, quality9, 0.0f, SceneColorEncoding::HighDynamicRange));
    EXPECT_EQ(log.created.size(), 2u);
    EXPECT_EQ(log.created[1].flags, ::nri::UpscalerFlag::HDR);
    EXPECT_EQ(log.destroyed.size(), 1u);
    EXPECT_EQ(completions, 1);  // the old upscaler went only after recorded work completed

    log.createFails = true;
    EXPECT_FALSE(Nis(input.image, output.image, 16, UpscalerQuality::Native, 0.0f, SceneColorEncoding::Srgb));
    EXPECT_EQ(context.NisUnavailableReason(), "NRI failed to create the NIS upscaler");
    EXPECT_FALSE(context.NisAvailable());
    context.SetRecordedWorkBoundary({});
    Submit();
}

// A usable binding of the graph's upscaler output, and the ways one can be unusable.
struct BindingCase {
    const char* name;
    void (*spoil)(NriEffectGraphTransientImageBinding&);
};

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
    };
    for (const BindingCase& c : refused) {
        NriEffectGraphTransientImageBinding spoiled = binding;
        c.spoil(spoiled);
        EXPECT_FALSE(pass.Configure(spoiled)) << c.name;
    }
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    ASSERT_TRUE(pass.Configure(binding));
    EXPECT_EQ(pass.OutputImage(), output.image);
    EXPECT_EQ(pass.OutputView(), output.shaderResourceView);
    EXPECT_TRUE(pass.OutputOwnedByNri());

    const NriOwnedTexture2D input = Image(4, 4, VK_FORMAT_R16G16B16A16_SFLOAT);
    Fill(input.image, std::vector<std::uint8_t>(4 * 4 * 8, 0).data(), 4, 4, 8);
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::UpscaledColor, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                              UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding::HighDynamicRange));
    plan.valid = true;
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                              UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding{}));
    EXPECT_FALSE(tracker.Find(reinterpret_cast<std::uint64_t>(output.image)).has_value());

    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, input.image, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                             UpscalerQuality::Performance, 0.5f, plan, SceneColorEncoding::HighDynamicRange));
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 2u);
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.OutputEncoding(), SceneColorEncoding::HighDynamicRange);
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.image))->access, ResourceAccess::ShaderRead);
    EXPECT_EQ(log.dispatched.size(), 1u);

    // The same binding keeps the state; the temporal paths are unavailable here and record nothing.
    ASSERT_TRUE(pass.Configure(binding));
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    NriTemporalUpscaleDispatchDesc desc = Temporal(input.image);
    EXPECT_FALSE(pass.ExecuteDlss(VK_NULL_HANDLE, desc, plan, Frelk::Wexor::PicaSurfaceCoordinates::QuarterTurn));
    EXPECT_FALSE(pass.ExecuteFsr(VK_NULL_HANDLE, desc, plan));
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 2u);
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.image))->access, ResourceAccess::ShaderRead);

    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    Submit();
    pass.Shutdown();
}

}  // namespace
}  // namespace wexor::test

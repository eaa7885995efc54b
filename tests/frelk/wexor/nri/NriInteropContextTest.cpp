// The interop context over the headless lavapipe device, with the renderer's validation telemetry so that
// NRI's own validation is on: texture registration and generations, owned textures and their refusals,
// barrier batches (an idle command buffer shows that a refused batch records nothing), a storage clear
// through the context's barriers read back, message routing, recorded-work completion, and the storage-clear
// binding's sets across image replacement, and the look-ups remembered in front of the tables.
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriStorageClearBinding.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/nri/NRI.h"
#include "tests/frelk/wexor/nri/support/NriInteropLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriOwnedTexture2DDesc;
using Frelk::Wexor::NriTextureTransitionDesc;
using Frelk::Wexor::ResourceState;

TEST_F(NriInteropLavapipeTest, BringsUpOverTheRenderersDevice) {
    EXPECT_TRUE(context.Available());
    EXPECT_EQ(context.UnavailableReason(), "");
    EXPECT_EQ(context.DynamicRenderingAvailable(), nri->Vulkan().DynamicRendering());
    EXPECT_NE(NriInteropAccess::Device(context), nullptr);
    EXPECT_NE(NriInteropAccess::Core(context), nullptr);
    EXPECT_NE(NriInteropAccess::CommandBuffer(context, 0), nullptr);
    EXPECT_EQ(NriInteropAccess::CommandBuffer(context, 1), nullptr);
    EXPECT_TRUE(telemetry.Snapshot().nriEnabled);
    // No upscaler provider in this build, and each says why.
    EXPECT_EQ(context.NisUnavailableReason(), "NRI was built without a Vulkan NIS provider");
    EXPECT_EQ(context.FsrUnavailableReason(), "NRI was built without a Vulkan FSR provider");

    context.Shutdown();
    context.Shutdown();
    EXPECT_FALSE(context.Available());
    EXPECT_EQ(NriInteropAccess::Device(context), nullptr);
    EXPECT_EQ(NriInteropAccess::Core(context), nullptr);
    EXPECT_EQ(NriInteropAccess::CommandBuffer(context, 0), nullptr);
}

TEST_F(NriInteropLavapipeTest, GenerationsNumberRegistrationsAndNeverRepeat) {
    RendererImage image(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice());
    EXPECT_EQ(context.TextureGeneration(image.Image()), 0u);
    ASSERT_TRUE(WrapRendererImage(image.Image(), 16));
    EXPECT_EQ(context.TextureGeneration(image.Image()), 1u);
    // A second wrap keeps the first description and generation, whatever it says.
    ASSERT_TRUE(WrapRendererImage(image.Image(), 4));
    EXPECT_EQ(context.TextureGeneration(image.Image()), 1u);
    const NriOwnedTexture2D owned = Owned(VK_IMAGE_USAGE_SAMPLED_BIT);
    EXPECT_EQ(context.TextureGeneration(owned.image), 2u);
    context.ForgetTexture(image.Image());
    EXPECT_EQ(context.TextureGeneration(image.Image()), 0u);
    EXPECT_EQ(NriInteropAccess::Texture(context, image.Image()), nullptr);
    ASSERT_TRUE(WrapRendererImage(image.Image(), 16));
    EXPECT_EQ(context.TextureGeneration(image.Image()), 3u);
}

// The view generation stands while views are only made and looked up, and advances with every call that
// destroys views the context handed out, so a view named under one generation is still that view.
TEST_F(NriInteropLavapipeTest, TheViewGenerationAdvancesExactlyWhenViewsAreDestroyed) {
    RendererImage image(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice());
    const auto generation = [&] { return NriInteropAccess::TextureViewGeneration(context); };
    const std::uint64_t start = generation();
    EXPECT_NE(start, 0u) << "0 would say no generation is kept";
    ASSERT_TRUE(WrapRendererImage(image.Image(), 16));
    const NriOwnedTexture2D owned = Owned(VK_IMAGE_USAGE_SAMPLED_BIT);
    EXPECT_NE(NriInteropAccess::TextureView(context, image.Image(), false), nullptr);
    EXPECT_NE(NriInteropAccess::TextureView(context, owned.image, false), nullptr);
    nri::Descriptor* extra = NriInteropAccess::CreateTextureView(context, owned.image, false, 0, 1);
    ASSERT_NE(extra, nullptr);
    context.ForgetTexture(owned.image);          // not a wrapper: nothing destroyed
    context.DestroyOwnedTexture(image.Image());  // not owned: nothing destroyed
    EXPECT_EQ(generation(), start) << "makes, look-ups and refused releases";

    EXPECT_TRUE(NriInteropAccess::DestroyTextureView(context, owned.image, extra));
    const std::uint64_t afterView = generation();
    EXPECT_GT(afterView, start);
    context.ForgetTexture(image.Image());
    const std::uint64_t afterForget = generation();
    EXPECT_GT(afterForget, afterView);
    context.DestroyOwnedTexture(owned.image);
    EXPECT_GT(generation(), afterForget);
}

TEST_F(NriInteropLavapipeTest, OwnedAndWrappedTexturesAreReleasedOnlyByTheirOwnCall) {
    RendererImage image(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice());
    ASSERT_TRUE(WrapRendererImage(image.Image(), 16));
    const NriOwnedTexture2D owned = Owned(VK_IMAGE_USAGE_SAMPLED_BIT);
    EXPECT_TRUE(context.OwnsTexture(owned.image));
    EXPECT_FALSE(context.OwnsTexture(image.Image()));

    context.ForgetTexture(owned.image);          // not a wrapper: stays
    context.DestroyOwnedTexture(image.Image());  // not owned: stays
    EXPECT_NE(NriInteropAccess::Texture(context, owned.image), nullptr);
    EXPECT_NE(NriInteropAccess::Texture(context, image.Image()), nullptr);

    context.DestroyOwnedTexture(owned.image);
    context.ForgetTexture(image.Image());
    EXPECT_EQ(NriInteropAccess::Texture(context, owned.image), nullptr);
    EXPECT_EQ(NriInteropAccess::Texture(context, image.Image()), nullptr);
    EXPECT_FALSE(context.OwnsTexture(owned.image));
}

TEST_F(NriInteropLavapipeTest, OwnedTexturesHoldTheViewsTheirUsageAsksFor) {
    const NriOwnedTexture2D texture =
        Owned(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    EXPECT_NE(texture.shaderResourceView, VK_NULL_HANDLE);
    EXPECT_NE(texture.storageView, VK_NULL_HANDLE);
    EXPECT_NE(texture.colorAttachmentView, VK_NULL_HANDLE);
    EXPECT_EQ(texture.depthAttachmentView, VK_NULL_HANDLE);
    const auto& core = *NriInteropAccess::Core(context);
    EXPECT_EQ(core.GetDescriptorNativeObject(NriInteropAccess::TextureView(context, texture.image, false)),
              reinterpret_cast<std::uint64_t>(texture.shaderResourceView));
    EXPECT_EQ(core.GetDescriptorNativeObject(NriInteropAccess::TextureView(context, texture.image, true)),
              reinterpret_cast<std::uint64_t>(texture.storageView));

    // Extra views live in the entry until destroyed one by one.
    ::nri::Descriptor* extra = NriInteropAccess::CreateTextureView(context, texture.image, false, 0, 1);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(NriInteropAccess::CreateTextureView(context, texture.image, false, 0, 0), nullptr);
    EXPECT_FALSE(NriInteropAccess::DestroyTextureView(context, texture.image, nullptr));
    EXPECT_FALSE(NriInteropAccess::DestroyTextureView(context, texture.image,
                                                      NriInteropAccess::TextureView(context, texture.image, false)));
    EXPECT_TRUE(NriInteropAccess::DestroyTextureView(context, texture.image, extra));
    EXPECT_FALSE(NriInteropAccess::DestroyTextureView(context, texture.image, extra));
}

TEST_F(NriInteropLavapipeTest, OwnedTextureRequestsOutsideTheDeviceAreRefused) {
    struct Case {
        const char* name;
        NriOwnedTexture2DDesc desc;
        bool unsupportedLine;
    };
    const Case cases[] = {
        {"cube with unequal sides", {8, 4, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 6, 1, true}, false},
        {"cube of 4 layers", {8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 4, 1, true}, false},
        {"no mips", {1, 1, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 0, 1, 1, false}, false},
        {"no usage", {1, 1, VK_FORMAT_R8G8B8A8_UNORM, 0, 1, 1, 1, false}, false},
        {"8 samples", {8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 1, 8, false}, true},
        {"too many mips", {8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 9, 1, 1, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NriOwnedTexture2D texture{reinterpret_cast<VkImage>(std::uintptr_t{0x1234})};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(context.CreateOwnedTexture2D(c.desc, texture));
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture.image, VK_NULL_HANDLE);
        EXPECT_EQ(
            printed.find("KESTROWE_VULKAN_IMAGE_UNSUPPORTED format=37 usage=4 width=8 height=8 ") != std::string::npos,
            c.unsupportedLine)
            << printed;
    }
    NriOwnedTexture2D cube;
    EXPECT_TRUE(context.CreateOwnedTexture2D(
        {8, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 6, 1, true}, cube));
}

TEST_F(NriInteropLavapipeTest, ABatchNamingAnUnregisteredImageRecordsNothing) {
    // Slot 1 wraps a command buffer that was never begun: anything recorded into it fails validation.
    ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->IdleCommandBuffer()));
    const NriOwnedTexture2D texture = Owned(VK_IMAGE_USAGE_SAMPLED_BIT);
    const VkImage stranger = reinterpret_cast<VkImage>(std::uintptr_t{0xDEAD0});
    const NriTextureTransitionDesc batch[] = {
        {texture.image, Move(texture.image, ResourceAccess::Undefined, ResourceAccess::ShaderRead)},
        {stranger, Move(stranger, ResourceAccess::Undefined, ResourceAccess::ShaderRead)},
    };
    EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(context, 1, batch, 2));
    EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(context, 1, nullptr, 1));
    EXPECT_FALSE(NriInteropAccess::CmdTextureBarriers(context, 7, batch, 1));  // slot without command buffer
    // Transitions that change nothing are dropped, even for an unregistered image.
    const NriTextureTransitionDesc unchanged[] = {
        {texture.image, Move(texture.image, ResourceAccess::ShaderRead, ResourceAccess::ShaderRead)},
        {stranger, Move(stranger, ResourceAccess::CopySource, ResourceAccess::CopySource)},
    };
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarriers(context, 1, unchanged, 2));
    EXPECT_TRUE(NriInteropAccess::CmdTextureBarriers(context, 1, nullptr, 0));
}

TEST_F(NriInteropLavapipeTest, StorageClearBetweenTheContextsBarriersReadsBack) {
    const NriOwnedTexture2D texture =
        Owned(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_R32_UINT);
    Frelk::Wexor::ResourceStateTracker tracker;
    auto move = [&](ResourceAccess access) {
        const ResourceTransition transition = tracker.PlanTransition(Id(texture.image), {access, 0});
        ASSERT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, texture.image, transition));
        tracker.Commit(transition);
    };
    move(ResourceAccess::StorageClear);
    ::nri::ClearStorageDesc clear;
    clear.storage = NriInteropAccess::TextureView(context, texture.image, true);
    clear.value.ui[0] = 0xC0FFEEu;
    ASSERT_NE(clear.storage, nullptr);
    NriInteropAccess::Core(context)->CmdClearStorage(*NriInteropAccess::CommandBuffer(context, 0), clear);
    move(ResourceAccess::CopySource);
    nri->Submit();
    const std::vector<std::uint8_t> bytes =
        nri->ReadTexture(*NriInteropAccess::Texture(context, texture.image), 0, 8, 8, 1, 4);
    ASSERT_EQ(bytes.size(), 8u * 8u * 4u);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        ASSERT_EQ(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24, 0xC0FFEE) << i;
    }
}

// A storage clear of a sampled view is refused, and NRI's validation reports it.
void ClearSampledView(NriInteropContext& context, VkImage image) {
    ::nri::ClearStorageDesc clear;
    clear.storage = NriInteropAccess::TextureView(context, image, false);
    NriInteropAccess::Core(context)->CmdClearStorage(*NriInteropAccess::CommandBuffer(context, 0), clear);
}

TEST_F(NriInteropLavapipeTest, NriErrorsAreCountedAndPrinted) {
    const NriOwnedTexture2D texture = Owned(VK_IMAGE_USAGE_SAMPLED_BIT);
    testing::internal::CaptureStderr();
    ClearSampledView(context, texture.image);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_THAT(printed, testing::HasSubstr("WEXOR NRI error ["));
    EXPECT_EQ(telemetry.Snapshot().nriError, 1u);
    expectedNriMessages = 1;

    // Without telemetry nothing is counted.
    NriInteropContext quiet;
    ASSERT_TRUE(Initialize(quiet, nullptr));
    ASSERT_TRUE(quiet.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    NriOwnedTexture2D quietTexture;
    ASSERT_TRUE(quiet.CreateOwnedTexture2D(8, 8, VK_FORMAT_R8G8B8A8_UNORM, quietTexture));
    ClearSampledView(quiet, quietTexture.image);
    EXPECT_EQ(telemetry.Snapshot().nriError, 1u);
}

TEST_F(NriInteropLavapipeTest, RecordedWorkCompletesThroughTheBoundaryOrTheDevice) {
    EXPECT_TRUE(context.CompleteRecordedWork());  // no boundary: the device goes idle
    int calls = 0;
    context.SetRecordedWorkBoundary([&] {
        ++calls;
        return false;
    });
    EXPECT_FALSE(context.CompleteRecordedWork());
    EXPECT_EQ(calls, 1);
    context.SetRecordedWorkBoundary([] { return true; });
    EXPECT_TRUE(context.CompleteRecordedWork());
    EXPECT_EQ(calls, 1);

    NriInteropContext never;
    EXPECT_TRUE(never.CompleteRecordedWork());  // no device at all
}

TEST_F(NriInteropLavapipeTest, BuffersAreWrappedOnceAndForgottenByHandle) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 256;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(nri->VulkanDevice(), &info, nullptr, &buffer), VK_SUCCESS);
    const auto& core = *NriInteropAccess::Core(context);

    EXPECT_FALSE(context.WrapBuffer(VK_NULL_HANDLE, 256, nullptr));
    EXPECT_FALSE(context.WrapBuffer(buffer, 0, nullptr));
    EXPECT_EQ(NriInteropAccess::Buffer(context, buffer), nullptr);
    ASSERT_TRUE(context.WrapBuffer(buffer, 256, nullptr));
    ::nri::Buffer* wrapped = NriInteropAccess::Buffer(context, buffer);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(core.GetBufferNativeObject(wrapped), reinterpret_cast<std::uint64_t>(buffer));
    ASSERT_TRUE(context.WrapBuffer(buffer, 64, nullptr));  // already wrapped: the same wrapper serves
    EXPECT_EQ(NriInteropAccess::Buffer(context, buffer), wrapped);

    context.ForgetBuffer(reinterpret_cast<VkBuffer>(std::uintptr_t{0xB0F0}));  // unknown: nothing happens
    EXPECT_EQ(NriInteropAccess::Buffer(context, buffer), wrapped);
    context.ForgetBuffer(buffer);
    EXPECT_EQ(NriInteropAccess::Buffer(context, buffer), nullptr);
    ASSERT_TRUE(context.WrapBuffer(buffer, 256, nullptr));
    EXPECT_NE(NriInteropAccess::Buffer(context, buffer), nullptr);
    context.ForgetBuffer(buffer);
    vkDestroyBuffer(nri->VulkanDevice(), buffer, nullptr);
}

// The backend re-begins each slot's command buffer every frame and wraps it again: each frame's work must
// land in that frame's recording, and a slot re-wrapped with another command buffer must record there.
TEST_F(NriInteropLavapipeTest, EachFrameRecordsThroughItsFreshWrapper) {
    const NriOwnedTexture2D texture =
        Owned(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_R32_UINT);
    const auto& core = *NriInteropAccess::Core(context);
    Frelk::Wexor::ResourceStateTracker tracker;
    for (std::uint32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
        EXPECT_EQ(core.GetCommandBufferNativeObject(NriInteropAccess::CommandBuffer(context, 0)),
                  reinterpret_cast<std::uint64_t>(nri->VulkanCommandBuffer()));
        ResourceTransition transition = tracker.PlanTransition(Id(texture.image), {ResourceAccess::StorageClear, 0});
        ASSERT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, texture.image, transition));
        tracker.Commit(transition);
        ::nri::ClearStorageDesc clear;
        clear.storage = NriInteropAccess::TextureView(context, texture.image, true);
        clear.value.ui[0] = 100 + frame;
        core.CmdClearStorage(*NriInteropAccess::CommandBuffer(context, 0), clear);
        transition = tracker.PlanTransition(Id(texture.image), {ResourceAccess::CopySource, 0});
        ASSERT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, texture.image, transition));
        tracker.Commit(transition);
        nri->Submit();
        const auto bytes = nri->ReadTexture(*NriInteropAccess::Texture(context, texture.image), 0, 8, 8, 1, 4);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 100 + frame);
    }
    ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->IdleCommandBuffer()));
    EXPECT_EQ(core.GetCommandBufferNativeObject(NriInteropAccess::CommandBuffer(context, 0)),
              reinterpret_cast<std::uint64_t>(nri->IdleCommandBuffer()));
}

class NriInteropLavapipeStorageClearTest : public NriInteropLavapipeTest {
protected:
    void SetUp() override {
        NriInteropLavapipeTest::SetUp();
        if (nri != nullptr && !IsSkipped()) {
            ASSERT_TRUE(clears.Initialize(context)) << clears.UnavailableReason();
        }
    }

    void TearDown() override {
        clears.Shutdown();  // its pool and layout go before the context's device
        NriInteropLavapipeTest::TearDown();
    }

    // Moves the image into the storage-clear state, clears it and leaves it ready to be copied from.
    bool ClearForCopy(VkImage image, std::uint32_t value) {
        const ResourceTransition toClear = tracker.PlanTransition(Id(image), {ResourceAccess::StorageClear, 0});
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, image, toClear));
        tracker.Commit(toClear);
        const bool cleared = clears.ClearUint32(0, image, value);
        const ResourceTransition toCopy = tracker.PlanTransition(Id(image), {ResourceAccess::CopySource, 0});
        EXPECT_TRUE(NriInteropAccess::CmdTextureBarrier(context, 0, image, toCopy));
        tracker.Commit(toCopy);
        return cleared;
    }

    NriOwnedTexture2D StorageImage() { return Owned(VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_R32_UINT); }

    std::uint32_t FirstTexel(VkImage image) {
        const auto bytes = nri->ReadTexture(*NriInteropAccess::Texture(context, image), 0, 8, 8, 1, 4);
        return bytes.size() < 4 ? 0 : bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    }

    void Destroy(VkImage image) {
        context.DestroyOwnedTexture(image);
        tracker.Forget(Id(image));
    }

    Frelk::Wexor::NriStorageClearBinding clears;
    Frelk::Wexor::ResourceStateTracker tracker;
};

TEST_F(NriInteropLavapipeStorageClearTest, ClearsAnOwnedImageAndRefusesWhatItCannotRecord) {
    const NriOwnedTexture2D texture = StorageImage();
    ASSERT_TRUE(ClearForCopy(texture.image, 0x5EED5u));
    nri->Submit();
    EXPECT_EQ(FirstTexel(texture.image), 0x5EED5u);

    // Slot 1 wraps a command buffer never begun: a refused clear must not touch it.
    ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->IdleCommandBuffer()));
    EXPECT_FALSE(clears.ClearUint32(1, reinterpret_cast<VkImage>(std::uintptr_t{0xBAD0}), 1));
    EXPECT_FALSE(clears.ClearUint32(1, VK_NULL_HANDLE, 1));
    EXPECT_FALSE(clears.ClearUint32(5, texture.image, 1));  // slot without command buffer
    Frelk::Wexor::NriStorageClearBinding fresh;
    EXPECT_FALSE(fresh.ClearUint32(1, texture.image, 1));
    EXPECT_EQ(fresh.UnavailableReason(), "NRI storage-clear binding is not initialized");
}

TEST_F(NriInteropLavapipeStorageClearTest, ReplacedImagesGetTheirOwnViewWrittenAndRecycleSets) {
    // 128 live images fill the pool, and each can be cleared again without a new set.
    std::vector<VkImage> images;
    for (std::uint32_t i = 0; i < Frelk::Wexor::NriStorageClearBinding::kMaxBindings; ++i) {
        images.push_back(StorageImage().image);
        ASSERT_TRUE(ClearForCopy(images.back(), i)) << i;
    }
    ASSERT_TRUE(ClearForCopy(images.front(), 77));
    const NriOwnedTexture2D extra = StorageImage();
    EXPECT_FALSE(ClearForCopy(extra.image, 1));  // a 129th live image
    nri->Submit();
    EXPECT_EQ(FirstTexel(images.front()), 77u);
    Destroy(extra.image);

    // Destroyed and replaced (Vulkan may hand the same handles out again): every new image clears, with
    // a set that names its own view.
    for (VkImage image : images) {
        Destroy(image);
    }
    images.clear();
    for (std::uint32_t i = 0; i < Frelk::Wexor::NriStorageClearBinding::kMaxBindings; ++i) {
        images.push_back(StorageImage().image);
        ASSERT_TRUE(ClearForCopy(images.back(), 1000 + i)) << i;
    }
    nri->Submit();
    EXPECT_EQ(FirstTexel(images.back()), 1000u + Frelk::Wexor::NriStorageClearBinding::kMaxBindings - 1);
    EXPECT_EQ(FirstTexel(images.front()), 1000u);
}

// Owned draws find a slot's wrap and view with one look-up. Over random requests (images wrapped before or
// not, forgotten between requests, both view kinds of an owned image) the one look-up answers what a wrap
// followed by a view answers, asked first or second; a null image and a context shut down get neither.
TEST_F(NriInteropLavapipeTest, WrappedTextureViewsAgreeWithAWrapThenAView) {
    std::vector<std::unique_ptr<RendererImage>> images;
    for (int i = 0; i < 4; ++i) {
        images.push_back(std::make_unique<RendererImage>(nri->Vulkan().PhysicalDevice(), nri->VulkanDevice()));
    }
    const NriOwnedTexture2D owned = Owned(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    const auto plain = [&](VkImage image, bool storage) -> ::nri::Descriptor* {
        return context.WrapTexture(image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, 16,
                                   16, 1, 1, VK_SAMPLE_COUNT_1_BIT)
                   ? NriInteropAccess::TextureView(context, image, storage)
                   : nullptr;
    };
    const auto fast = [&](VkImage image, bool storage) {
        return NriInteropAccess::WrappedTextureView(context, image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D,
                                                    VK_IMAGE_USAGE_SAMPLED_BIT, 16, 16, 1, storage);
    };
    std::mt19937 random(199);
    int rewraps = 0;
    for (int step = 0; step < 400; ++step) {
        const std::size_t pick = random() % (images.size() + 1);
        const VkImage image = pick < images.size() ? images[pick]->Image() : owned.image;
        const bool storage = pick == images.size() && random() % 2 == 0;  // only the owned image allows it
        if (random() % 4 == 0) {
            context.ForgetTexture(image);  // the owned image is no wrapper: it stays
        }
        const bool wrapped = context.TextureGeneration(image) != 0;
        const bool fastFirst = random() % 2 == 0;
        ::nri::Descriptor* first = fastFirst ? fast(image, storage) : plain(image, storage);
        const std::uint64_t generation = context.TextureGeneration(image);
        ::nri::Descriptor* second = fastFirst ? plain(image, storage) : fast(image, storage);
        ASSERT_NE(first, nullptr) << "step " << step;
        ASSERT_EQ(first, second) << "step " << step;
        EXPECT_EQ(context.TextureGeneration(image), generation) << "step " << step;
        rewraps += wrapped ? 0 : 1;
    }
    EXPECT_GT(rewraps, 20);  // the table reached the path that wraps first
    EXPECT_EQ(fast(VK_NULL_HANDLE, false), nullptr);
    context.Shutdown();
    EXPECT_EQ(fast(images.front()->Image(), false), nullptr);
    EXPECT_EQ(plain(images.front()->Image(), false), nullptr);
}

// The context remembers the entries it found lately in front of its tables. Over random wraps, forgets
// and look-ups of more handles than it remembers (so handles share slots), with owned textures made and
// destroyed among them, every look-up answers what the tables hold: the handle's own wrapper while it is
// wrapped, nothing once it is forgotten, and a re-wrapped handle's new wrapper.
TEST_F(NriInteropLavapipeTest, RecentLookUpsAnswerWhatTheTablesHoldAcrossForgetsAndRewraps) {
    const auto& core = *NriInteropAccess::Core(context);
    constexpr std::uintptr_t kHandles = 80;
    const auto image = [](std::uintptr_t i) { return reinterpret_cast<VkImage>(0x10000 + 0x140 * i); };
    const auto buffer = [](std::uintptr_t i) { return reinterpret_cast<VkBuffer>(0x90000 + 0x140 * i); };
    std::vector<bool> imageWrapped(kHandles, false);
    std::vector<bool> bufferWrapped(kHandles, false);
    std::vector<NriOwnedTexture2D> owned;
    std::mt19937 random(199);
    int forgottenThenAsked = 0;
    for (int step = 0; step < 3000; ++step) {
        const std::uintptr_t i = random() % kHandles;
        switch (random() % 8) {
            case 0:
                ASSERT_TRUE(WrapRendererImage(image(i), 16));
                imageWrapped[i] = true;
                break;
            case 1:
                ASSERT_TRUE(context.WrapBuffer(buffer(i), 256, nullptr));
                bufferWrapped[i] = true;
                break;
            case 2:
                context.ForgetTexture(image(i));
                forgottenThenAsked += imageWrapped[i] ? 1 : 0;
                imageWrapped[i] = false;
                break;
            case 3:
                context.ForgetBuffer(buffer(i));
                forgottenThenAsked += bufferWrapped[i] ? 1 : 0;
                bufferWrapped[i] = false;
                break;
            case 4:
                if (owned.size() < 4) {
                    owned.push_back(Owned(VK_IMAGE_USAGE_SAMPLED_BIT));
                    ASSERT_NE(NriInteropAccess::Texture(context, owned.back().image), nullptr);
                } else {
                    const VkImage gone = owned.front().image;
                    ASSERT_NE(NriInteropAccess::Texture(context, gone), nullptr);
                    context.DestroyOwnedTexture(gone);
                    EXPECT_EQ(NriInteropAccess::Texture(context, gone), nullptr) << "step " << step;
                    owned.erase(owned.begin());
                }
                break;
            default:
                break;
        }
        // Ask for several handles, the one just changed first, so that slots fill before the next change.
        for (int ask = 0; ask < 4; ++ask) {
            const std::uintptr_t j = ask == 0 ? i : random() % kHandles;
            ::nri::Texture* texture = NriInteropAccess::Texture(context, image(j));
            ASSERT_EQ(texture != nullptr, imageWrapped[j]) << "image " << j << " at step " << step;
            if (texture != nullptr) {
                ASSERT_EQ(core.GetTextureNativeObject(texture), reinterpret_cast<std::uint64_t>(image(j)));
            }
            ::nri::Buffer* wrapper = NriInteropAccess::Buffer(context, buffer(j));
            ASSERT_EQ(wrapper != nullptr, bufferWrapped[j]) << "buffer " << j << " at step " << step;
            if (wrapper != nullptr) {
                ASSERT_EQ(core.GetBufferNativeObject(wrapper), reinterpret_cast<std::uint64_t>(buffer(j)));
            }
        }
    }
    EXPECT_GT(forgottenThenAsked, 300);
    for (const NriOwnedTexture2D& texture : owned) {
        context.DestroyOwnedTexture(texture.image);
    }
    context.Shutdown();
    EXPECT_EQ(NriInteropAccess::Texture(context, image(0)), nullptr);
    EXPECT_EQ(NriInteropAccess::Buffer(context, buffer(0)), nullptr);
}

TEST(NriInteropContext, ConstructedAndRefusedContextsSayWhy) {
    NriInteropContext context;
    EXPECT_FALSE(context.Available());
    EXPECT_EQ(context.UnavailableReason(), "NRI support was not compiled into this build");
    EXPECT_FALSE(context.WrapFrameCommandBuffer(0, VK_NULL_HANDLE));
    NriOwnedTexture2D texture;
    EXPECT_FALSE(context.CreateOwnedTexture2D(4, 4, VK_FORMAT_R8G8B8A8_UNORM, texture));
    EXPECT_EQ(NriInteropAccess::Core(context), nullptr);
    EXPECT_FALSE(NriInteropAccess::CmdSetPipeline(context, 0, nullptr));
    EXPECT_FALSE(context.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, 0, false, true, false, false,
                                    nullptr, false));
    EXPECT_EQ(context.UnavailableReason(), "VK_KHR_synchronization2 is unavailable");
    EXPECT_TRUE(context.CompleteRecordedWork());
}

}  // namespace
}  // namespace wexor::test

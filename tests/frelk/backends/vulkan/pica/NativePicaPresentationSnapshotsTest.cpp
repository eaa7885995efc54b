// The presented screens in savestates, on lavapipe (validation on, any message fails): display images
// saved at the guest's size with the target whose depth they show and the last scanned-out transfer,
// restored after the colour targets at any render scale; every snapshot the restore cannot carry out
// refused before anything is made; a failure after the checks leaving nothing behind; and a whole load in
// real frames: save, show another picture, load (in the same renderer and in a fresh one), and the window
// shows the saved picture again before the game presents anything.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaDisplayImageColorSnapshot;
using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaPresentationStateSnapshot;
using Frelk::RendererDuomar::PicaRenderTargetColorSnapshot;
using Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;

// The restore keys display images by the pair of namespace and output address, so kOutput and
// kOtherOutput under this one namespace are two separate images, while the same pair twice in a
// snapshot is refused as a repeated key.
constexpr std::uint64_t kNamespace = 2;
constexpr std::uint32_t kInput = 0x18300000;
constexpr std::uint32_t kOutput = 0x1F000000;
constexpr std::uint32_t kOtherOutput = 0x1F100000;
// Paint leaves a display image in this layout and Read expects to find it there. The two must
// agree, or the validation layer reports the mismatch and the test fails.
constexpr VkImageLayout kShaderRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkImageLayout kAttachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkPipelineStageFlags kAttachmentStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkAccessFlags kAttachmentAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

// The engine's sequence is fixed by the C++ standard, so one seed gives the same bytes on each
// call and platform. The tests rely on that: OnePicture() is called again to get the expected
// bytes instead of keeping a copy, and two different seeds stand for two different pictures.
std::vector<std::uint8_t> RandomBytes(std::uint32_t seed, std::size_t count) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// A copy of the target's colour into the top screen's display image, and its presentation.
PicaDisplayTransferView Transfer(std::uint64_t completion, bool present) {
    PicaDisplayTransferView view;
    view.completionId = completion;
    view.namespaceId = kNamespace;
    view.inputAddress = kInput;
    view.outputAddress = kOutput;
    // Sizes are the guest's, not the scaled ones: at scale 2 the target is 256 x 128 pixels, yet
    // the transfer still says 128 x 64.
    view.inputWidth = view.outputWidth = 128;
    view.inputHeight = view.outputHeight = 64;
    view.present = present;
    view.presentationMode = 0;  // the primary screen: its scanout is the one shown again
    return view;
}

// Compares field by field, so a transfer field that the snapshot has to carry needs a line here;
// without one, losing it in a save would go unnoticed.
bool SameTransfer(const PicaDisplayTransferView& a, const PicaDisplayTransferView& b) {
    return a.completionId == b.completionId && a.namespaceId == b.namespaceId && a.inputAddress == b.inputAddress &&
           a.outputAddress == b.outputAddress && a.inputWidth == b.inputWidth && a.inputHeight == b.inputHeight &&
           a.outputWidth == b.outputWidth && a.outputHeight == b.outputHeight && a.flags == b.flags &&
           a.present == b.present && a.presentationMode == b.presentationMode;
}

// Adds a settings runtime to the frame harness, since the restore has to follow the render scale
// asked for at load time, and helpers that put a display image into a known state without running
// a game's draws. A test may change the requested scale between a reset and a restore.
class NativePicaPresentationSnapshotsTest : public NativePicaFrameTest {
protected:
    void TearDown() override {
        // The backend was handed a raw pointer to the runtime, so it is destroyed first; the other
        // way round it would hold a dangling pointer during its own destruction.
        vulkan_.reset();
        runtime_.reset();
        NativePicaFrameTest::TearDown();
    }
    // A backend over its own settings runtime asking for the render scale.
    Backend& StartAtScale(float scale) {
        // Both callables answer with constants, so the runtime gets the same answers on every run
        // and machine. Assigning here also destroys a runtime left from an earlier start, so a
        // backend that still uses that one has to be shut down before this is called again.
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{1000}; }, nullptr);
        // The settings hold the scale before the backend sees the runtime, so Init() already finds
        // it there. SetRenderScale below then puts the same scale in force directly, without
        // waiting for a frame to pick it up.
        AskForScale(scale);
        Backend& vulkan = MakeVulkanBackend();
        Probe::SetSettingsRuntime(vulkan, runtime_.get());
        vulkan.Init();
        Probe::SetRenderScale(vulkan, scale);
        return vulkan;
    }
    void AskForScale(float scale) {
        // Starts from the current settings and changes just the preset, scale and output size, so
        // the remaining settings keep their values from one call to the next.
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Preset = Frelk::Wexor::GraphicsPreset::Custom;  // the authentic preset renders at scale 1
        settings.RenderScale = scale;
        settings.Output.Width = 640;  // the fixture's window: the frame start changes no display
        settings.Output.Height = 480;
        runtime_->Apply(settings, false);
    }
    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;

    // The target is made inside an open frame, and the frame is closed before returning because
    // capture and restore are refused while one is open. The reference points at the backend's own
    // target, which a reset drops; callers that need the key afterwards copy it.
    Target& MakeTarget(Backend& vulkan) {
        OpenFrame(0);
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kInput, 128, 64));
        CloseFrame();
        return target;
    }
    // A display image holding a picture, as a finished copy leaves it.
    void Paint(Backend& vulkan, Frelk::NativePicaDisplayImage& image, std::span<const std::uint8_t> pixels) {
        // Starting from the undefined layout discards what the image held, and top of pipe with no
        // access means there is no earlier write to wait for. The span has to hold width x height
        // x 4 bytes of the image's own extent, not of the guest's size.
        vulkan.RestoreNativePicaImageBytes(image.image.image, image.extent.width, image.extent.height, 4, pixels,
                                           VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, kShaderRead,
                                           VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
        // The upload gets just the Vulkan image handle, so it cannot mark the record. Without this
        // flag the capture would store the image as uninitialised and without bytes.
        image.hasContent = true;
    }
    std::vector<std::uint8_t> Read(Backend& vulkan, const Frelk::NativePicaDisplayImage& image) {
        return vulkan.CaptureNativePicaImageBytes(image.image.image, image.extent.width, image.extent.height, 4,
                                                  kShaderRead, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                                  VK_ACCESS_SHADER_READ_BIT, 0);
    }
    // Nothing of a presentation is held.
    void ExpectNoPresentation(Backend& vulkan) {
        // The images, their depth associations and the last transfer are separate state, so each
        // is checked: an association or a transfer left without its image would name something
        // that no longer exists.
        EXPECT_TRUE(Probe::DisplayImages(vulkan).empty());
        EXPECT_TRUE(Probe::DisplayImageSources(vulkan).empty());
        EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value());
    }
    // A presentation of one 16 x 8 picture shown last, with nothing behind its depth.
    static PicaPresentationStateSnapshot OnePicture() {
        // The valid starting point that the refusal cases each spoil in one way. Its 16 x 8
        // picture needs exactly 16 * 8 * 4 = 512 bytes, and the scanout's namespace and output
        // address name that stored image, which the restore demands.
        PicaPresentationStateSnapshot snapshot;
        PicaDisplayImageColorSnapshot& image = snapshot.displayImages.emplace_back();
        image.renderTargetNamespace = kNamespace;
        image.outputPhysicalAddress = kOutput;
        image.imageWidth = 16;
        image.imageHeight = 8;
        image.initialized = true;
        image.colorRgba8 = RandomBytes(3, 16 * 8 * 4);
        PicaDisplayTransferView shown = Transfer(9, false);
        // Transfer() describes a 128 x 64 copy; both sides are cut down here to match the stored
        // 16 x 8 image.
        shown.inputWidth = shown.outputWidth = 16;
        shown.inputHeight = shown.outputHeight = 8;
        snapshot.persistentScanout = shown;
        return snapshot;
    }
};

TEST_F(NativePicaPresentationSnapshotsTest, DisplayImagesAndTheLastScanoutRoundTripAtTheGuestsSize) {
    Backend& vulkan = StartAtScale(2.0f);
    Target& target = MakeTarget(vulkan);
    ASSERT_EQ(target.width, 256u);
    // A copy, not a reference: the resets further down drop the target, and its key is still
    // needed to work out what the restore should have made.
    const Frelk::NativePicaRenderTargetKey savedKey = target.key;
    // The image a scale-2 copy of the 128 x 64 screen made, and one never written.
    Frelk::NativePicaDisplayImage& shown = Probe::GetOrCreateDisplayImage(vulkan, kNamespace, kOutput, 256, 128);
    const std::vector<std::uint8_t> picture = RandomBytes(1, std::size_t{256} * 128 * 4);
    Paint(vulkan, shown, picture);
    // This extent makes the capture shrink the picture: 256 x 128 pixels are resampled to 128 x
    // 64. The second image below gets no such extent and no picture, so it is saved at its own 64
    // x 32 and without bytes.
    shown.guestOutputExtent = {128, 64};
    Probe::GetOrCreateDisplayImage(vulkan, kNamespace, kOtherOutput, 64, 32);
    // Records whose depth the image shows. The capture turns this key into the snapshot's depth
    // target fields, leaving out the scale.
    Probe::DisplayImageSources(vulkan)[{kNamespace, kOutput}] = savedKey;
    Probe::LastPresentedTransfer(vulkan) = Transfer(9, false);

    std::string error;
    // With a frame open both calls have to refuse, each with its own message, and the capture must
    // leave its output empty rather than half filled.
    OpenFrame(0);
    PicaPresentationStateSnapshot during;
    EXPECT_FALSE(vulkan.CapturePicaPresentationState(during, &error));
    EXPECT_EQ(error, "native PICA presentation capture requires an idle frame boundary");
    EXPECT_TRUE(during.Empty());
    EXPECT_FALSE(vulkan.RestorePicaPresentationState(during, &error));
    EXPECT_EQ(error, "native PICA presentation restore requires an idle frame boundary");
    CloseFrame();

    std::vector<PicaRenderTargetColorSnapshot> targets;
    PicaPresentationStateSnapshot saved;
    // The colour targets are saved on their own because the presentation snapshot merely names the
    // depth target by its key fields; it does not contain the target. A load needs both, targets
    // first.
    ASSERT_TRUE(vulkan.CapturePicaColorTargets(targets, &error)) << error;
    ASSERT_TRUE(vulkan.CapturePicaPresentationState(saved, &error)) << error;
    ASSERT_EQ(saved.displayImages.size(), 2u);
    const PicaDisplayImageColorSnapshot& first = saved.displayImages[0];
    EXPECT_EQ(first.outputPhysicalAddress, kOutput);
    EXPECT_EQ(first.imageWidth, 128u) << "the guest's size";
    EXPECT_EQ(first.imageHeight, 64u);
    EXPECT_TRUE(first.initialized);
    EXPECT_EQ(first.colorRgba8, Frelk::RendererDuomar::ResamplePicaRgba8(picture, 256, 128, 128, 64));
    EXPECT_TRUE(first.hasDepthTarget);
    EXPECT_EQ(first.depthTargetColorPhysicalAddress, kInput);
    EXPECT_EQ(first.depthTargetDepthPhysicalAddress, savedKey.depthAddress);
    // The framebuffer width stored is the guest's 128, though the live target is 256 pixels wide
    // at scale 2.
    EXPECT_EQ(first.depthTargetFramebufferWidth, 128);
    EXPECT_EQ(first.depthTargetFramebufferDepthFormat, savedKey.depthFormat);
    EXPECT_EQ(first.depthTargetRenderScalePermille, 0) << "whatever scale is in force at the load";
    const PicaDisplayImageColorSnapshot& second = saved.displayImages[1];
    EXPECT_EQ(second.outputPhysicalAddress, kOtherOutput);
    EXPECT_EQ(second.imageWidth, 64u) << "no guest size: the image's own";
    EXPECT_FALSE(second.initialized);
    EXPECT_TRUE(second.colorRgba8.empty());
    EXPECT_FALSE(second.hasDepthTarget);
    // Without a depth target the field holds 1000, not the 0 that asks for the scale in force at
    // the load.
    EXPECT_EQ(second.depthTargetRenderScalePermille, 1000);
    ASSERT_TRUE(saved.persistentScanout.has_value());
    EXPECT_TRUE(SameTransfer(*saved.persistentScanout, Transfer(9, false)));

    // The images captured a moment ago are still live, and a restore does not merge into or
    // replace them; it demands a reset first.
    EXPECT_FALSE(vulkan.RestorePicaPresentationState(saved, &error));
    EXPECT_EQ(error, "native PICA presentation restore requires reset renderer state");
    // The state was saved at scale 2. The first pass loads it at the same scale, the second at
    // scale 1, where the target's key differs from the saved one and the association has to follow
    // it.
    for (const float scale : {2.0f, 1.0f}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
        ExpectNoPresentation(vulkan);
        // Just the settings change here; the probe's SetRenderScale is not called again. A target
        // restored at the new scale therefore shows that the load takes its scale from the
        // settings.
        AskForScale(scale);
        // The depth association names a target the colour restore has not made yet.
        EXPECT_FALSE(vulkan.RestorePicaPresentationState(saved, &error));
        EXPECT_EQ(error, "native PICA display depth association is unavailable");
        // The refusal must leave the reset state intact, because the successful restore below
        // follows without another reset.
        ExpectNoPresentation(vulkan);
        ASSERT_TRUE(vulkan.RestorePicaColorTargets(targets, &error)) << error;
        ASSERT_TRUE(vulkan.RestorePicaPresentationState(saved, &error)) << error;

        const auto& images = Probe::DisplayImages(vulkan);
        ASSERT_EQ(images.size(), 2u);
        const Frelk::NativePicaDisplayImage& restored = images.at({kNamespace, kOutput});
        // The image comes back at the guest's 128 x 64 at either scale, not at the 256 x 128 it
        // had when saved. Its bytes can thus be compared directly with the snapshot, with no
        // resampling in between.
        EXPECT_EQ(restored.extent.width, 128u);
        EXPECT_TRUE(restored.hasContent);
        EXPECT_EQ(restored.guestOutputExtent.width, 128u);
        EXPECT_EQ(Read(vulkan, restored), first.colorRgba8);
        EXPECT_FALSE(images.at({kNamespace, kOtherOutput}).hasContent);
        Frelk::NativePicaRenderTargetKey expected = savedKey;
        // The 0 stored in the snapshot becomes the current scale: 2.0 gives 2000 and 1.0 gives
        // 1000. Both products are exact in float, so the cast loses nothing.
        expected.renderScalePermille = static_cast<std::uint16_t>(scale * 1000);
        ASSERT_EQ(Probe::NativePicaTargets(vulkan).count(expected), 1u);
        EXPECT_EQ(Probe::DisplayImageSources(vulkan).at({kNamespace, kOutput}), expected);
        EXPECT_EQ(Probe::DisplayImageSources(vulkan).size(), 1u);
        // One saved transfer fills two places, the last presented transfer and the persistent
        // scanout that is shown again when the game has presented nothing.
        for (const auto* restoredView : {&Probe::LastPresentedTransfer(vulkan), &Probe::PersistentScanout(vulkan)}) {
            ASSERT_TRUE(restoredView->has_value());
            EXPECT_TRUE(SameTransfer(**restoredView, Transfer(9, false)));
        }

        // Saved again: the same snapshot.
        PicaPresentationStateSnapshot again;
        // The restored image already has the guest's size, so this second capture does not shrink
        // it again. That is why the bytes can be expected to match exactly rather than
        // approximately.
        ASSERT_TRUE(vulkan.CapturePicaPresentationState(again, &error)) << error;
        EXPECT_EQ(again.displayImages, saved.displayImages);
        ASSERT_TRUE(again.persistentScanout.has_value());
        EXPECT_TRUE(SameTransfer(*again.persistentScanout, *saved.persistentScanout));
    }
    Finish();
}

TEST_F(NativePicaPresentationSnapshotsTest, SnapshotsTheRestoreCannotCarryOutAreRefusedBeforeAnythingIsMade) {
    Backend& vulkan = StartAtScale(1.0f);
    std::string error;
    VkPhysicalDeviceProperties properties{};
    // The largest image side differs between devices, so it is read from the one in use; the
    // oversized case asks for one pixel more.
    vkGetPhysicalDeviceProperties(Probe::PhysicalDevice(vulkan), &properties);
    constexpr const char* kImage = "native PICA display image snapshot is incompatible";
    constexpr const char* kDepth = "native PICA display depth association is unavailable";
    constexpr const char* kLast = "native PICA last presentation snapshot is incompatible";
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the device's limit is
        // passed as an argument for the one case that needs it.
        void (*change)(PicaPresentationStateSnapshot&, std::uint32_t largest);
        const char* message;
    };
    const Case cases[] = {
        {"the last presentation names an image stored uninitialised",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) {
             // The bytes are cleared along with the flag, since bytes on an uninitialised image
             // are refused for that reason alone, with the image message. This way the image
             // itself is valid and the check of the last presentation is the one that answers.
             s.displayImages[0].initialized = false;
             s.displayImages[0].colorRgba8.clear();
         },
         kLast},
        {"the last presentation names no stored image",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.persistentScanout->outputAddress = kOtherOutput; },
         kLast},
        {"the last presentation has no completion",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.persistentScanout->completionId = 0; }, kLast},
        {"the last presentation has no input address",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.persistentScanout->inputAddress = 0; }, kLast},
        {"the last presentation has an empty output",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.persistentScanout->outputHeight = 0; }, kLast},
        {"the last presentation has presentation mode 2",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.persistentScanout->presentationMode = 2; }, kLast},
        {"a repeated image key",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.displayImages.push_back(s.displayImages[0]); },
         kImage},
        {"colour bytes one short",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.displayImages[0].colorRgba8.pop_back(); }, kImage},
        {"colour bytes on an image never written",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) {
             s.displayImages.push_back(s.displayImages[0]);
             // The copy gets another address so that it is not refused as a repeated key; what
             // remains wrong is that it keeps its bytes while marked uninitialised.
             s.displayImages[1].outputPhysicalAddress = kOtherOutput;
             s.displayImages[1].initialized = false;
         },
         kImage},
        {"an output address of 0",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) { s.displayImages[0].outputPhysicalAddress = 0; }, kImage},
        {"a side beyond the device's largest image",
         [](PicaPresentationStateSnapshot& s, std::uint32_t largest) {
             s.displayImages.push_back(s.displayImages[0]);
             s.displayImages[1].outputPhysicalAddress = kOtherOutput;
             // Uninitialised and without bytes, the image is valid except for its width. The case
             // therefore needs no pixel buffer of that size, and a mismatch of byte count cannot
             // be what refuses it.
             s.displayImages[1].initialized = false;
             s.displayImages[1].colorRgba8.clear();
             s.displayImages[1].imageWidth = largest + 1;
         },
         kImage},
        {"a depth target that was not restored",
         [](PicaPresentationStateSnapshot& s, std::uint32_t) {
             // No colour target is made in this test, so the association has nothing to find.
             // Scale 0 asks for the scale in force, which keeps the scale from being the reason
             // for the refusal.
             PicaDisplayImageColorSnapshot& image = s.displayImages[0];
             image.hasDepthTarget = true;
             image.depthTargetNamespace = kNamespace;
             image.depthTargetColorPhysicalAddress = kInput;
             image.depthTargetFramebufferWidth = 128;
             image.depthTargetFramebufferHeight = 64;
             image.depthTargetRenderScalePermille = 0;
         },
         kDepth},
    };
    // An empty snapshot succeeds and leaves the state as a reset does, so the cases can follow
    // directly.
    ASSERT_TRUE(vulkan.RestorePicaPresentationState(PicaPresentationStateSnapshot{}, &error)) << "nothing to restore";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaPresentationStateSnapshot snapshot = OnePicture();
        c.change(snapshot, properties.limits.maxImageDimension2D);
        // Cleared so that the message of the previous case, often the same text, cannot pass for
        // this one's.
        error.clear();
        EXPECT_FALSE(vulkan.RestorePicaPresentationState(snapshot, &error));
        EXPECT_EQ(error, c.message);
        // This is also what the next case depends on: there is no reset in the loop, so anything
        // left behind would make later restores fail with the reset message instead of their own.
        ExpectNoPresentation(vulkan);
    }
    // The unchanged snapshot restores, and the null error pointer is never written.
    ASSERT_TRUE(vulkan.RestorePicaPresentationState(OnePicture(), nullptr));
    EXPECT_EQ(Read(vulkan, Probe::DisplayImages(vulkan).at({kNamespace, kOutput})),
              OnePicture().displayImages[0].colorRgba8);
    EXPECT_FALSE(vulkan.RestorePicaPresentationState(OnePicture(), nullptr)) << "not reset since";
    Finish();
}

TEST_F(NativePicaPresentationSnapshotsTest, AFailureAfterTheChecksLeavesNoImageAssociationOrPresentation) {
    Backend& vulkan = StartAtScale(1.0f);
    // The live target takes the place of a restored one: the restore asks that no presentation
    // state is left, not that there are no targets. At scale 1 the key already carries scale 1000,
    // so the association made later can be compared with it unchanged.
    const Frelk::NativePicaRenderTargetKey key = MakeTarget(vulkan).key;
    PicaPresentationStateSnapshot snapshot = OnePicture();
    PicaDisplayImageColorSnapshot& shown = snapshot.displayImages[0];
    shown.hasDepthTarget = true;
    shown.depthTargetNamespace = key.namespaceId;
    shown.depthTargetColorPhysicalAddress = key.colorAddress;
    shown.depthTargetDepthPhysicalAddress = key.depthAddress;
    shown.depthTargetFramebufferWidth = key.width;
    shown.depthTargetFramebufferHeight = key.height;
    shown.depthTargetFramebufferColorFormat = key.colorFormat;
    shown.depthTargetFramebufferDepthFormat = key.depthFormat;
    shown.depthTargetRenderScalePermille = 0;
    PicaDisplayImageColorSnapshot other = shown;
    // A new address makes this a second image. It keeps the picture but drops the association, so
    // just the first image has a depth source to undo when the second one fails.
    other.outputPhysicalAddress = kOtherOutput;
    other.hasDepthTarget = false;
    snapshot.displayImages.push_back(other);

    // The first image is made, pictured and associated; the second image's memory is refused.
    Probe::SwitchOffNriDisplayImages(vulkan);
    // The allocator captures this counter by reference and stays installed until it is set to null
    // below, so both have to live in the same scope.
    int allocations = 0;
    // The first allocation goes to the device as usual, the second is answered with an out of
    // memory result, whose Vulkan value is the -2 in the message below.
    Probe::SetImageMemoryAllocator(vulkan, [&](const VkMemoryAllocateInfo& info, VkDeviceMemory* memory) {
        return ++allocations == 2 ? VK_ERROR_OUT_OF_DEVICE_MEMORY
                                  : vkAllocateMemory(vulkan.Device(), &info, nullptr, memory);
    });
    std::string error;
    EXPECT_FALSE(vulkan.RestorePicaPresentationState(snapshot, &error));
    EXPECT_EQ(error, "vkAllocateMemory(native PICA display transfer) failed with VkResult -2");
    // Exactly two: the refused allocation is neither retried nor followed by another one.
    EXPECT_EQ(allocations, 2);
    ExpectNoPresentation(vulkan);
    EXPECT_TRUE(Probe::SceneBeforeUiDisplayImages(vulkan).empty());

    // What is left is the reset state: the same snapshot restores once memory is there.
    Probe::SetImageMemoryAllocator(vulkan, nullptr);
    // No reset comes before this call, so it succeeds only if the failed restore took back the
    // first image, its association and the scanout itself.
    ASSERT_TRUE(vulkan.RestorePicaPresentationState(snapshot, &error)) << error;
    EXPECT_EQ(Probe::DisplayImages(vulkan).size(), 2u);
    EXPECT_EQ(Probe::DisplayImageSources(vulkan).at({kNamespace, kOutput}), key);
    Finish();
}

// What the window session's load does, in real frames: the first frame after the load shows the saved
// picture (the last scanout shown again from the restored display image), and so does the next copy of
// the restored colour target.
TEST_F(NativePicaPresentationSnapshotsTest, AfterALoadTheWindowShowsTheSavedPictureAgain) {
    Backend& vulkan = StartAtScale(1.0f);
    // Between frames, as the game's draws would leave the target.
    const auto paintTarget = [&](std::uint32_t seed) {
        // The first call makes the target and the second finds it again by the same key. The
        // upload goes from the attachment layout back to it, so the next frame's copy finds the
        // image as a finished pass would leave it.
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(kNamespace, kInput, 128, 64));
        vulkan.RestoreNativePicaImageBytes(target.color.image, target.width, target.height, 4,
                                           RandomBytes(seed, std::size_t{target.width} * target.height * 4),
                                           kAttachment, kAttachmentStage, kAttachmentAccess, kAttachment,
                                           kAttachmentStage, kAttachmentAccess);
    };
    // Shared by the frames and raised before each transfer, so the first frame uses 101 and 102.
    // It is not wound back by a load: a copy made after one gets a fresh number, not one the
    // restored state already knows.
    std::uint64_t completion = 100;
    // One host frame: optionally the game's copy and presentation, then the overlay's preparation (which
    // shows the last scanout again when nothing was scanned out since a reset) and the window's pixels.
    const auto frame = [&](Backend& backend, bool gamePresents) {
        backend.StartFrame();
        EXPECT_TRUE(backend.HasActiveFrame());
        std::string error;
        if (gamePresents) {
            // Two transfers as the game sends them: the first copies the target into the display
            // image, the second has the present flag set and shows it.
            EXPECT_TRUE(backend.SubmitPicaDisplayTransfer(Transfer(++completion, false), &error)) << error;
            EXPECT_TRUE(backend.SubmitPicaDisplayTransfer(Transfer(++completion, true), &error)) << error;
        }
        EXPECT_TRUE(backend.PrepareOverlay(&error)) << error;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool bgra = false;
        // Read before FinishRender, while the frame is still active and its swapchain image can be
        // reached. Size and channel order are not looked at because the pictures compared come
        // from the same window.
        std::vector<std::uint8_t> pixels = backend.ReadSwapchainRgba8(&width, &height, &bgra);
        backend.FinishRender();
        return pixels;
    };
    std::vector<PicaTextureCacheEntrySnapshot> textures;
    std::vector<PicaRenderTargetColorSnapshot> targets;
    PicaPresentationStateSnapshot presentation;
    // The load, in the window session's order.
    const auto load = [&](Backend& backend) {
        std::string error;
        // The reset comes first because the presentation restore refuses live state, and the
        // colour targets come before the presentation because its depth association has to find
        // its target. An ASSERT that fails in here leaves just this lambda; the test itself goes
        // on.
        ASSERT_TRUE(backend.ResetPicaState(&error)) << error;
        ASSERT_TRUE(backend.ResetTitleState(&error)) << error;
        ASSERT_TRUE(backend.RestorePicaTextureCache(textures, &error)) << error;
        ASSERT_TRUE(backend.RestorePicaColorTargets(targets, &error)) << error;
        ASSERT_TRUE(backend.RestorePicaPresentationState(presentation, &error)) << error;
    };

    paintTarget(11);
    const std::vector<std::uint8_t> saved = frame(vulkan, true);
    // Two failed readbacks would both be empty and compare equal, so the reference picture has to
    // hold something.
    ASSERT_FALSE(saved.empty());
    std::string error;
    // The frame has been finished by now, which the captures need: they are taken at an idle frame
    // boundary.
    ASSERT_TRUE(vulkan.CapturePicaTextureCache(textures, &error)) << error;
    ASSERT_TRUE(vulkan.CapturePicaColorTargets(targets, &error)) << error;
    ASSERT_TRUE(vulkan.CapturePicaPresentationState(presentation, &error)) << error;
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_TRUE(presentation.persistentScanout.has_value());

    // The game goes on and shows another picture.
    paintTarget(12);
    const std::vector<std::uint8_t> changed = frame(vulkan, true);
    // With equal sizes, the difference expected next has to lie in the pixels.
    ASSERT_EQ(changed.size(), saved.size());
    EXPECT_NE(changed, saved);

    load(vulkan);
    // The frame without a game presentation comes first. Once the game has presented, the picture
    // would come from the new copy and say nothing about the restored display image.
    EXPECT_EQ(frame(vulkan, false), saved) << "the last scanout shown again";
    EXPECT_EQ(frame(vulkan, true), saved) << "the restored colour target copied and presented";

    // The same state in a fresh renderer over the same window: nothing the pictures need stayed behind.
    vulkan.Shutdown();
    Backend& fresh = StartAtScale(1.0f);
    // The snapshots live in the test's own vectors, so they outlast the first renderer, and the
    // fresh one gets its pictures from them alone.
    load(fresh);
    EXPECT_EQ(frame(fresh, false), saved) << "in a fresh renderer";
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan

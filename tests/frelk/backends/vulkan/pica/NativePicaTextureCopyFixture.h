#pragma once
// The fixture of the texture copy tests: the native PICA frame harness with guest memory behind the
// renderer's five physical-memory callbacks (a byte map; the raw-copy callback keeps its spans and the
// reader; write, raw copy and completion can be made to refuse), native render targets of a chosen key and internal
// extent, and their colour images filled with random pixels.
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {

class NativePicaTextureCopyFixture : public NativePicaFrameTest {
protected:
    using Probe = Frelk::VulkanBackendProbe;
    using TransferView = Frelk::RendererDuomar::PicaDisplayTransferView;

    static constexpr std::uint64_t kNamespace = 3;
    static constexpr std::uint32_t kTarget = 0x18300000;   // the copied render target
    static constexpr std::uint32_t kOther = 0x18500000;    // a target of another namespace
    static constexpr std::uint32_t kTexture = 0x18100000;  // where the copies write

    struct RawCopy {
        std::vector<Frelk::RendererDuomar::PicaRawCopySpan> spans;
        Frelk::RendererDuomar::PicaPhysicalMemoryReader reader;
    };

    // Installs the callbacks; the one named "read", "write", "raw copy" or "completion" stays empty.
    void InstallGuestMemory(Backend& vulkan, const std::string& missing = {}) {
        Frelk::RendererDuomar::PicaPhysicalMemoryReader read = [this](unsigned int address,
                                                                      std::span<unsigned char> out) {
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] = Guest(static_cast<std::uint32_t>(address + i));
            }
            return true;
        };
        Frelk::RendererDuomar::PicaPhysicalMemoryWriter write =
            [this](std::span<const Frelk::RendererDuomar::PicaPhysicalMemoryWrite> writes) {
                if (refuseWrite_) {
                    return false;
                }
                for (const auto& one : writes) {
                    for (std::size_t i = 0; i < one.bytes.size(); ++i) {
                        guest_[static_cast<std::uint32_t>(one.address + i)] = one.bytes[i];
                    }
                }
                writes_.insert(writes_.end(), writes.begin(), writes.end());
                return true;
            };
        Frelk::RendererDuomar::PicaRawCopyHandler rawCopy =
            [this](std::span<const Frelk::RendererDuomar::PicaRawCopySpan> spans,
                   Frelk::RendererDuomar::PicaPhysicalMemoryReader reader) {
                if (refuseRawCopy_) {
                    ++refusedRawCopies_;
                    return false;
                }
                rawCopies_.push_back({{spans.begin(), spans.end()}, std::move(reader)});
                return true;
            };
        Frelk::RendererDuomar::PicaCopyInterruptHandler completion = [this](unsigned long long id) {
            if (refuseCompletion_) {
                return false;
            }
            completions_.push_back(id);
            return true;
        };
        vulkan.SetPicaPhysicalMemoryAccess(missing == "read" ? nullptr : read, missing == "write" ? nullptr : write,
                                           missing == "raw copy" ? nullptr : rawCopy,
                                           missing == "completion" ? nullptr : completion, [] { return true; });
    }

    // The native target of the key, at the internal extent, made outside a frame.
    Target& MakeTarget(Backend& vulkan, std::uint64_t namespaceId, std::uint32_t address, std::uint16_t width,
                       std::uint16_t height, std::uint8_t format, std::uint32_t internalWidth,
                       std::uint32_t internalHeight) {
        Frelk::RendererDuomar::PicaDrawView view = TargetView(namespaceId, address, width, height);
        view.colorFormat = format;
        Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, view, internalWidth, internalHeight);
        EXPECT_EQ(target.width, internalWidth);
        EXPECT_EQ(target.height, internalHeight);
        return target;
    }

    // Random pixels in the target's colour image, which stays in the colour-attachment state.
    std::vector<std::uint8_t> Fill(Backend& vulkan, Target& target) {
        std::vector<std::uint8_t> pixels(std::size_t{target.width} * target.height * 4);
        for (std::uint8_t& byte : pixels) {
            byte = static_cast<std::uint8_t>(random_() & 0xFF);
        }
        Upload(vulkan, target, pixels);
        return pixels;
    }
    void Upload(Backend& vulkan, Target& target, const std::vector<std::uint8_t>& pixels) {
        constexpr VkAccessFlags kAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        vulkan.RestoreNativePicaImageBytes(
            target.color.image, target.width, target.height, 4, pixels, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAccess, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAccess);
    }

    // Starts frame `frame` in slot 0 as the frame start leaves it: the reset, the frame number, the slot
    // wrapped for NRI, the main scene frame and the 16 × 8 scene's camera, as the game's draws publish it.
    void BeginSceneFrame(std::uint64_t frame) {
        Probe::ResetPicaFrameState(*vulkan_);
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        Probe::SetFrameNumber(*vulkan_, static_cast<std::uint32_t>(frame));
        Probe::BeginMainSceneFrame(*vulkan_);
        Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspectiveCamera(16, 8, -1.0f, 1.0f, -0.5f, 0.5f, 1.0f,
                                                                            100.0f, {0.0f, 2.0f, 10.0f}, {});
    }

    // A scripted pass result that is the display image of `output` (shader-readable, so the scanout may
    // sample it), in sRGB.
    Frelk::Wexor::EffectPassScript ShowingDisplayImage(std::uint32_t output) const {
        const auto& display = Probe::DisplayImages(*vulkan_).at({kNamespace, output});
        Frelk::Wexor::EffectPassScript script;
        script.output = Frelk::Wexor::EffectPassOutput{display.image.image,
                                                       display.image.view,
                                                       VK_FORMAT_R8G8B8A8_UNORM,
                                                       16,
                                                       8,
                                                       Frelk::Wexor::SceneColorEncoding::Srgb};
        script.encoding = Frelk::Wexor::SceneColorEncoding::Srgb;
        return script;
    }

    // A 16 × 8 display transfer of this fixture's namespace from `input` to `output`.
    static Frelk::RendererDuomar::PicaDisplayTransferView DisplayTransfer(std::uint64_t completion, bool present,
                                                                          std::uint32_t input, std::uint32_t output) {
        Frelk::RendererDuomar::PicaDisplayTransferView view;
        view.completionId = completion;
        view.namespaceId = kNamespace;
        view.inputAddress = input;
        view.outputAddress = output;
        view.inputWidth = view.outputWidth = 16;
        view.inputHeight = view.outputHeight = 8;
        view.present = present;
        return view;
    }

    // A guest-ordered texture copy of `bytes` without gaps.
    static TransferView Copy(std::uint64_t producer, std::uint32_t source, std::uint32_t destination,
                             std::uint32_t bytes) {
        TransferView view;
        view.completionId = producer;
        view.namespaceId = kNamespace;
        view.inputAddress = source;
        view.outputAddress = destination;
        view.textureCopyBytes = bytes;
        view.afterDrawSubmissionId = 1;
        return view;
    }

    // Opens the slot's frame with an empty presentation published: copies compose a target's scene only
    // inside a frame whose composition schedule is valid, as the presentation closure leaves it.
    VkCommandBuffer OpenFrame(std::uint32_t slot) {
        const VkCommandBuffer commandBuffer = NativePicaFrameTest::OpenFrame(slot);
        const Frelk::RendererDuomar::PicaCompositionSequenceView empty{.schema = 5, .sequenceId = ++sequenceId_};
        std::string error;
        EXPECT_TRUE(vulkan_->PublishPicaCompositionSequence(empty, &error)) << error;
        return commandBuffer;
    }

    bool NriCaptureAvailable() const { return Probe::RawCopyCaptureAvailable(*vulkan_); }
    std::uint8_t Guest(std::uint32_t address) const {
        const auto found = guest_.find(address);
        return found != guest_.end() ? found->second : 0;
    }

    std::map<std::uint32_t, std::uint8_t> guest_;
    std::vector<Frelk::RendererDuomar::PicaPhysicalMemoryWrite> writes_;
    std::vector<RawCopy> rawCopies_;
    std::vector<unsigned long long> completions_;
    bool refuseWrite_ = false;
    bool refuseRawCopy_ = false;
    bool refuseCompletion_ = false;
    int refusedRawCopies_ = 0;
    std::mt19937 random_{20261227};
    std::uint64_t sequenceId_ = 0;
};

}  // namespace wexor::test::vulkan

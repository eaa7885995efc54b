// GPU copies end to end on lavapipe (validation on, any message fails), with real NRI passes: a render
// target's picture captured into a copy surface, textures derived on the GPU from it and read back against
// the CPU reference of the derive shader (the part no copy owns filled from the decoded guest bytes at the
// derived density), the guest bytes of a capture read lazily across spans against the CPU encoding, the
// frame prefix those reads flush, and restored savestate pixels becoming images. Run with NRI-owned
// texture images and, in a second entry, with plain ones.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"
#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/PicaRawCopyDeriveReference.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::TextureRecord;
using Frelk::GpuTextureCopyDerivation;
using Frelk::GpuTextureCopySourceImport;
using Frelk::GpuTextureCopySurface;
using Frelk::RendererDuomar::PicaTextureCopyReference;
using Frelk::RendererDuomar::PicaTextureView;
using Frelk::Wexor::NriPicaDisplayCopyRegionDesc;

constexpr std::uint64_t kNamespace = 1;
constexpr std::uint32_t kTarget = 0x18300000;   // the copied render target
constexpr std::uint32_t kTexture = 0x18100000;  // where the copies wrote
constexpr std::uint32_t kFrame = 50;

// Each byte is the low 8 bits of one draw, so the contents depend only on the generator's state.
// Adding, removing or reordering calls shifts the data of every later call in the same test.
std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// Pictures made here belong to the fixture until DropPictures destroys them. The copy surfaces
// belong to the renderer's store, and tests keep only token-free copies of them for their keys,
// extents and addresses.
class GpuTextureCopyLavapipeTest : public NativePicaFrameTest {
protected:
    // An NRI-owned RGBA8 image holding the pixels, resting in the shader-read state: what a scene
    // composition hands the capture.
    VkImage Picture(Backend& vulkan, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& pixels) {
        Frelk::Wexor::NriOwnedTexture2D texture;
        EXPECT_TRUE(
            Probe::Interop(vulkan).CreateOwnedTexture2D(width, height, VK_FORMAT_R8G8B8A8_UNORM, texture, 1, true));
        // The upload starts from UNDEFINED because the new image has no contents to keep, and it
        // ends in SHADER_READ_ONLY_OPTIMAL, the state that Copy declares to the capture through
        // sourceShaderRead.
        vulkan.RestoreNativePicaImageBytes(
            texture.image, width, height, 4, pixels, VK_IMAGE_LAYOUT_UNDEFINED, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT);
        pictures_.push_back(texture.image);
        return texture.image;
    }
    // A copy of the 8 x 8 target at kTarget in `format` captured from `picture` and published; the
    // returned copy holds no token.
    GpuTextureCopySurface Copy(Backend& vulkan, VkImage picture, std::uint32_t internal, std::uint64_t producer,
                               std::uint8_t format, std::vector<Frelk::RendererDuomar::PicaRawCopySpan> spans) {
        GpuTextureCopySurface surface;
        surface.targetNamespace = kNamespace;
        surface.producer = producer;
        surface.version = 1;
        // Taken from the first span, so the span list must not be empty, and it must be read
        // before the list is moved into the surface below.
        surface.destinationAddress = spans.front().destinationAddress;
        surface.sourceAddress = kTarget;
        // These are guest extents and stay 8 x 8 whatever the picture's size. The internal extent
        // is left unset here, and the check after the capture proves that the capture fills it
        // from the source, for example 16 for a picture at twice the guest size.
        surface.sourceWidth = surface.nativeWidth = 8;
        surface.sourceHeight = surface.nativeHeight = 8;
        surface.sourceFormat = surface.nativeFormat = format;
        surface.spans = std::move(spans);
        surface.producerSerial = kFrame;
        GpuTextureCopySourceImport source;
        source.image = picture;
        source.width = internal;
        source.height = internal;
        source.sourceShaderRead = true;
        source.sceneEffects = true;
        EXPECT_TRUE(vulkan.CaptureGpuTextureCopySource(source, surface));
        EXPECT_EQ(surface.internalWidth, internal);
        EXPECT_EQ(surface.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // Callers look the surface up by the key in the returned copy, so the surface must be
        // published before it is returned.
        vulkan.PublishGpuTextureCopySurface(surface);
        // A shared token marks a reader of the surface. Dropping it from the returned copy leaves
        // the stored surface with its own token, so a test variable cannot keep a surface from
        // being retired.
        surface.token.reset();
        return surface;
    }
    // The tests call this after CloseFrame, because captures recorded in the open frame still read
    // these images. Clearing the list keeps a second call from destroying an image twice.
    void DropPictures(Backend& vulkan) {
        for (const VkImage image : pictures_) {
            Probe::Interop(vulkan).DestroyOwnedTexture(image);
        }
        pictures_.clear();
    }

    std::vector<VkImage> pictures_;
    // The fixed seed gives each test the same sequence on every run, so a mismatch at a given
    // texel can be reproduced.
    std::mt19937 random_{20261227};
};

// A copy surface with the pixels its capture holds.
struct Captured {
    // Both pointers are borrowed from locals of the test, which must outlive the case table that
    // holds them.
    const GpuTextureCopySurface* surface;
    const std::vector<std::uint8_t>* pixels;
};

// What the derived texture must hold: the decoded base at the density where no copy reaches, and each
// region's rectangle as the derive shader samples its surface's capture.
std::vector<std::uint8_t> ExpectedDerivation(const GpuTextureCopyDerivation& derivation,
                                             const std::vector<std::uint8_t>& decodedBase,
                                             const std::vector<Captured>& captures) {
    // Four bytes per texel at the derived extent: an 8 x 16 texture at density 3 is 24 x 48
    // texels, or 4608 bytes.
    std::vector<std::uint8_t> expected(std::size_t{derivation.derivedWidth} * derivation.derivedHeight * 4, 0);
    const auto put = [&](std::uint32_t x, std::uint32_t y, const RgbaBytes& texel) {
        for (int c = 0; c < 4; ++c) {
            expected[(std::size_t{y} * derivation.derivedWidth + x) * 4 + c] = static_cast<std::uint8_t>(texel[c]);
        }
    };
    // The base goes in first over the whole texture, and the regions below then overwrite the part
    // that the copies own. Reversing the order would bury the copied texels under guest bytes.
    if (!derivation.coversWholeTexture) {
        NriPicaDisplayCopyRegionDesc base;
        // The decoded guest texture is its own native size, so source and native extents are equal
        // and only the density enlarges it. Unlike the regions below, the base leaves bottomUpRows
        // at its default.
        base.sourceWidth = base.sourceNativeWidth = derivation.declaredWidth;
        base.sourceHeight = base.sourceNativeHeight = derivation.declaredHeight;
        base.densityX = derivation.densityX;
        base.densityY = derivation.densityY;
        for (std::uint32_t y = 0; y < derivation.derivedHeight; ++y) {
            for (std::uint32_t x = 0; x < derivation.derivedWidth; ++x) {
                put(x, y, ReferenceDerive(decodedBase, base, x, y));
            }
        }
    }
    for (const GpuTextureCopyDerivation::Group& group : derivation.groups) {
        // Groups name their surface by store key, so each is matched to the capture whose
        // published copy carries the same key.
        const auto captured = std::find_if(captures.begin(), captures.end(), [&](const Captured& candidate) {
            return candidate.surface->key == group.surfaceKey;
        });
        EXPECT_NE(captured, captures.end());
        // The expectation above records the failure but does not leave the function, and a fatal
        // assertion cannot be used in a function that returns a value. Skipping the group avoids
        // dereferencing the end iterator.
        if (captured == captures.end()) {
            continue;
        }
        const GpuTextureCopySurface& surface = *captured->surface;
        for (const auto& region : group.regions) {
            NriPicaDisplayCopyRegionDesc desc;
            desc.sourceWidth = surface.internalWidth;
            desc.sourceHeight = surface.internalHeight;
            // The delta leads from a destination position back to its source position in guest
            // texels. It is negative when the region lies further into the texture than into the
            // source: source row 0 written to row 8 gives -8.
            desc.delta[0] = static_cast<std::int32_t>(region.sourceX - region.destinationX);
            desc.delta[1] = static_cast<std::int32_t>(region.sourceY - region.destinationY);
            desc.bottomUpRows = true;
            desc.densityX = derivation.densityX;
            desc.densityY = derivation.densityY;
            // Internal and native extents together tell the reference how densely the capture was
            // rendered: 16 internal over 8 native texels is a factor of 2, independent of the
            // density of the derived texture.
            desc.sourceNativeWidth = surface.sourceWidth;
            desc.sourceNativeHeight = surface.sourceHeight;
            desc.encodedFormat = surface.sourceFormat;
            // Region bounds are in guest texels and are scaled to derived texels here. A region of
            // height 8 at row 8 covers derived rows 24 to 47 at density 3.
            for (std::uint32_t y = region.destinationY * desc.densityY;
                 y < (region.destinationY + region.height) * desc.densityY; ++y) {
                for (std::uint32_t x = region.destinationX * desc.densityX;
                     x < (region.destinationX + region.width) * desc.densityX; ++x) {
                    put(x, y, ReferenceDerive(*captured->pixels, desc, x, y));
                }
            }
        }
    }
    return expected;
}

TEST_F(GpuTextureCopyLavapipeTest, TexturesDerivedFromACaptureEqualTheCpuReference) {
    Backend& vulkan = Start();
    // The target renders at twice its guest extent, so the derived textures have density 2.
    const std::vector<std::uint8_t> picture = RandomBytes(random_, 16 * 16 * 4);
    const VkImage image = Picture(vulkan, 16, 16, picture);
    OpenFrame(0);
    // Captures and derivations are recorded through NRI into the frame's command buffer, so the
    // wrapping is repeated after every OpenFrame, including the one at the end of each case.
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // Lookups stamp the surfaces they use with the current frame number, which the consumerSerial
    // check in the loop compares with kFrame.
    Probe::SetFrameNumber(vulkan, kFrame);
    // A second target renders at three times its guest extent.
    const std::vector<std::uint8_t> dense = RandomBytes(random_, 24 * 24 * 4);
    const VkImage denseImage = Picture(vulkan, 24, 24, dense);
    // The whole target copied into the first half of an 8 x 16 texture, whole onto an 8 x 8 one, and the
    // two targets into the two halves of a third texture.
    const GpuTextureCopySurface half = Copy(vulkan, image, 16, 7, 3, {{kTarget, kTexture, 128}});
    // Destinations 0x1000 apart keep the three textures' copies from overlapping. Each copy is 8 x
    // 8 texels of 2 bytes, or 128 bytes, and each has its own producer number because all share
    // version 1.
    const GpuTextureCopySurface whole = Copy(vulkan, image, 16, 8, 3, {{kTarget, kTexture + 0x1000, 128}});
    const GpuTextureCopySurface upper = Copy(vulkan, image, 16, 9, 3, {{kTarget, kTexture + 0x2000, 128}});
    // 0x2080 is 128 bytes after 0x2000, so this copy starts exactly where the upper one ends, and
    // together they fill the 256 bytes of an 8 x 16 texture with no gap.
    const GpuTextureCopySurface lower = Copy(vulkan, denseImage, 24, 10, 3, {{kTarget, kTexture + 0x2080, 128}});

    // The height is the guest height of the texture, while the density is the expected result,
    // namely the largest density among the captures in the row.
    struct Case {
        const char* name;
        std::vector<Captured> captures;
        std::uint16_t height;
        std::uint32_t density;
        bool coversWhole;
    };
    const std::vector<Case> cases = {
        {"half", {{&half, &picture}}, 16, 2, false},
        {"whole", {{&whole, &picture}}, 8, 2, true},
        // Densities 2 and 3 give 3: the first target is sampled at density 3 too.
        {"two targets", {{&upper, &picture}, {&lower, &dense}}, 16, 3, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<PicaTextureCopyReference> references;
        std::vector<std::uint64_t> keys;
        for (const Captured& captured : row.captures) {
            references.push_back({captured.surface->producer, 1, captured.surface->destinationAddress, 128});
            keys.push_back(captured.surface->key);
        }
        // Fresh random guest bytes differ from the captured pictures, so a texel taken from the
        // wrong source shows up in the comparison. At 2 bytes per texel, 8 x 16 needs 256 bytes.
        const std::vector<std::uint8_t> guest = RandomBytes(random_, std::size_t{8} * row.height * 2);
        PicaTextureView view;
        view.width = 8;
        view.height = row.height;
        view.format = 2;  // RGB5A1, the texture format of the copy's colour buffer
        // The texture begins where its first capture was written, so the captures in a row must be
        // listed in address order.
        view.physicalAddress = row.captures.front().surface->destinationAddress;
        view.bytes = guest;
        view.copyReferences = references;
        GpuTextureCopyDerivation derivation;
        std::string error;
        // This derivation serves the CPU reference alone. The lookup below is not given it and has
        // to arrive at the same layout from the view.
        ASSERT_TRUE(vulkan.BuildGpuTextureCopyDerivation(view, kNamespace, derivation, nullptr, &error)) << error;
        ASSERT_EQ(derivation.coversWholeTexture, row.coversWhole);

        Record* record = vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr);
        ASSERT_NE(record, nullptr) << error;
        EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr), record) << "cached";
        EXPECT_EQ(record->width, 8u * row.density);
        EXPECT_EQ(record->height, row.density * row.height);
        // The record lists its surfaces in the order of the references. These keys are the link by
        // which a cache hit marks the surfaces used and by which destroying a surface finds the
        // textures to drop.
        EXPECT_EQ(record->copySurfaceKeys, keys);
        EXPECT_EQ(record->baseFillImage.image != VK_NULL_HANDLE, !row.coversWhole) << "a base fill only when needed";
        EXPECT_TRUE(record->sceneEffects);
        EXPECT_EQ(record->declaredWidth, 8u);
        EXPECT_EQ(record->declaredHeight, row.height);
        // The owned rectangle is measured in guest texels, not derived ones. It is 8 wide and
        // grows by 8 rows per capture, so it is 8 x 8 for the half-covered texture and 8 x 16 for
        // the two targets.
        EXPECT_EQ(record->ownedMaxX - record->ownedMinX, 8u);
        EXPECT_EQ(record->ownedMaxY - record->ownedMinY, 8u * row.captures.size());
        for (const std::uint64_t key : keys) {
            EXPECT_EQ(vulkan.GpuTextureCopies().copySurfaces.at(key).consumerSerial, kFrame);
        }

        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(::Wexor::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height, guest, decoded));
        const std::vector<std::uint8_t> expected = ExpectedDerivation(derivation, decoded, row.captures);
        // The derivation has only been recorded so far. The frame must be submitted before the
        // image is sampled for the readback.
        CloseFrame();
        const std::vector<std::uint8_t> derived =
            SampleImageLevel(vulkan, record->view, false, record->width, record->height, 0);
        // Fatal because the loop below indexes both buffers with the same offsets.
        ASSERT_EQ(derived.size(), expected.size());
        // The byte offset is turned back into a texel position for the message: in a texture 16
        // wide, offset 132 is texel 33, which is at 1,2.
        for (std::size_t i = 0; i < derived.size(); i += 4) {
            const std::uint32_t x = static_cast<std::uint32_t>(i / 4 % record->width);
            const std::uint32_t y = static_cast<std::uint32_t>(i / 4 / record->width);
            ASSERT_EQ(std::vector<std::uint8_t>(derived.begin() + i, derived.begin() + i + 4),
                      std::vector<std::uint8_t>(expected.begin() + i, expected.begin() + i + 4))
                << "at " << x << "," << y;
        }
        // The next case records its own derivation and needs an open frame. After the last case
        // this frame stays open for the destruction below and is closed after it.
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    }
    // Three textures despite six lookups, as the second lookup of each case was a cache hit.
    EXPECT_EQ(vulkan.TextureStatistics().derivedTextures, 3u);
    EXPECT_EQ(vulkan.TextureStatistics().derivedTexels, 16u * 32 + 16u * 16 + 24u * 48);
    EXPECT_EQ(vulkan.TextureStatistics().declaredTexels, 8u * 16 + 8u * 8 + 8u * 16);
    // One dispatch for each surface in a texture: 1 + 1 + 2. The base fill of the half-covered
    // texture is not counted.
    EXPECT_EQ(vulkan.GpuTextureCopies().statistics.derivationDispatches, 4u);

    // Destroying a surface takes every texture derived from it.
    vulkan.DestroyGpuTextureCopySurface(lower.key);
    // Only the texture with two sources used the lower surface, so it goes even though its upper
    // surface still exists. The other two stay.
    EXPECT_EQ(Probe::NativeTextureCache(vulkan).size(), 2u);
    CloseFrame();
    DropPictures(vulkan);
    Finish();
}

// A derivation that fails half way leaves no entry behind, so the next lookup builds the texture again.
TEST_F(GpuTextureCopyLavapipeTest, AFailedDerivationLeavesNoEntryAndIsTriedAgain) {
    Backend& vulkan = Start();
    const VkImage image = Picture(vulkan, 16, 16, RandomBytes(random_, 16 * 16 * 4));
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // The copy owns 128 of the texture's 256 bytes, so the rest has to come from guest memory.
    // That makes the length of view.bytes matter in this test.
    const GpuTextureCopySurface half = Copy(vulkan, image, 16, 7, 3, {{kTarget, kTexture, 128}});
    const std::vector<PicaTextureCopyReference> references = {{7, 1, kTexture, 128}};
    const std::vector<std::uint8_t> guest = RandomBytes(random_, 8 * 16 * 2);
    PicaTextureView view;
    view.width = 8;
    view.height = 16;
    view.format = 2;
    view.physicalAddress = kTexture;
    view.bytes = std::span<const std::uint8_t>(guest).first(255);  // one byte short of the base level
    view.copyReferences = references;
    std::string error;
    EXPECT_EQ(vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr), nullptr);
    EXPECT_EQ(error, "native PICA copy source bytes are truncated");
    EXPECT_TRUE(Probe::NativeTextureCache(vulkan).empty()) << "the half-built entry is gone";
    EXPECT_EQ(vulkan.TextureStatistics().derivedTextures, 0u);

    // Only the bytes change, while the address, format and copy references stay the same. The
    // retry must therefore build the record anew.
    view.bytes = guest;
    Record* record = vulkan.GetOrCreateNativePicaTexture(view, &error, 0, kNamespace, nullptr);
    ASSERT_NE(record, nullptr) << error;
    EXPECT_EQ(record->copySurfaceKeys, std::vector<std::uint64_t>{half.key});
    EXPECT_EQ(vulkan.TextureStatistics().derivedTextures, 1u);
    CloseFrame();
    DropPictures(vulkan);
    Finish();
}

// Reads address guest memory, not the image: an address is mapped through the copy's spans to an
// offset in the encoded framebuffer. The encoding is made on the first read that needs bytes and
// reused afterwards.
TEST_F(GpuTextureCopyLavapipeTest, GuestBytesAreEncodedOnceAndServedAcrossSpans) {
    Backend& vulkan = Start();
    const std::vector<std::uint8_t> first = RandomBytes(random_, 16 * 16 * 4);
    const std::vector<std::uint8_t> second = RandomBytes(random_, 16 * 16 * 4);
    const VkImage firstImage = Picture(vulkan, 16, 16, first);
    const VkImage secondImage = Picture(vulkan, 16, 16, second);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // RGB565: 128 bytes. Three spans with a gap at 64..95; the last runs past the encoded bytes.
    const GpuTextureCopySurface surface =
        Copy(vulkan, firstImage, 16, 7, 2,
             {{kTarget, kTexture, 32}, {kTarget + 32, kTexture + 32, 32}, {kTarget + 96, kTexture + 96, 64}});
    // A reference to the live counters, so every later check sees the values after the calls
    // before it.
    const auto& statistics = vulkan.GpuTextureCopies().statistics;
    EXPECT_TRUE(vulkan.ReadGpuTextureCopyBytes(surface.key, kTexture, {}));
    EXPECT_EQ(statistics.lazyEncodes, 0u) << "no bytes, no encoding";
    EXPECT_EQ(statistics.synchronousWaits, 0u);

    // The capture is still only recorded: the first read executes the frame so far and reads it back.
    const std::vector<std::uint8_t> encoded = Frelk::RendererDuomar::EncodePicaFramebuffer(first, 16, 16, 8, 8, 2);
    struct Read {
        std::uint32_t offset;
        std::uint32_t count;
        bool succeeds;
        std::uint32_t copied;  // bytes that match the encoding from the start
    };
    // Bytes 16..55 cross from the first span into the second. Bytes 48..79 run into the gap at 64
    // and fail after 16 bytes. Bytes 96..127 lie in the third span. Bytes 120..135 are inside that
    // span but pass the 128 encoded bytes, so nothing is copied, not even the 8 that exist.
    for (const Read& read :
         {Read{16, 40, true, 40}, Read{48, 32, false, 16}, Read{96, 32, true, 32}, Read{120, 16, false, 0}}) {
        SCOPED_TRACE(read.offset);
        // The filler makes bytes that were never written stand out within the compared prefix.
        // Bytes beyond that prefix are not checked.
        std::vector<std::uint8_t> bytes(read.count, 0xEE);
        EXPECT_EQ(vulkan.ReadGpuTextureCopyBytes(surface.key, kTexture + read.offset, bytes), read.succeeds);
        EXPECT_EQ(
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + read.copied),
            std::vector<std::uint8_t>(encoded.begin() + read.offset, encoded.begin() + read.offset + read.copied));
    }
    std::vector<std::uint8_t> one(1);
    EXPECT_FALSE(vulkan.ReadGpuTextureCopyBytes(surface.key + 100, kTexture, one)) << "no such surface";
    EXPECT_EQ(statistics.lazyEncodes, 1u) << "read back once";
    // What is read back is the RGBA8 capture at its internal extent, 1024 bytes, and not the 128
    // encoded bytes.
    EXPECT_EQ(statistics.bytesReadBack, 16u * 16 * 4);
    // Only successful reads count: 40 + 32. The 16 bytes that the second read delivered before it
    // failed are left out.
    EXPECT_EQ(statistics.bytesServed, 72u);
    // Only the first read had to submit the open frame and wait. The later ones were answered from
    // the pixels already read back.
    EXPECT_EQ(statistics.synchronousWaits, 1u);

    // Recording went on in the same frame: a capture after the flush is submitted with the frame.
    const GpuTextureCopySurface later = Copy(vulkan, secondImage, 16, 8, 0, {{kTarget, kTexture + 0x1000, 256}});
    // Closing the frame submits the second capture, so the read below finds no open recording to
    // flush and the wait count stays at 1.
    CloseFrame();
    std::vector<std::uint8_t> bytes(256);
    ASSERT_TRUE(vulkan.ReadGpuTextureCopyBytes(later.key, kTexture + 0x1000, bytes));
    EXPECT_EQ(bytes, Frelk::RendererDuomar::EncodePicaFramebuffer(second, 16, 16, 8, 8, 0));
    EXPECT_EQ(statistics.synchronousWaits, 1u) << "nothing to flush outside a frame";
    DropPictures(vulkan);
    Finish();
}

TEST_F(GpuTextureCopyLavapipeTest, RestoredPixelsOfTheInternalExtentBecomeAnImageAndOthersAreDropped) {
    Backend& vulkan = Start();
    // The test fills the store directly to reproduce the state after a restore: surfaces that have
    // pixels and a registry entry but no image yet.
    Frelk::GpuTextureCopySurfaceStore& store = Probe::GpuTextureCopyStore(vulkan);
    const std::vector<std::uint8_t> pixels = RandomBytes(random_, 16 * 16 * 4);
    for (const std::uint64_t key : {5u, 6u}) {
        GpuTextureCopySurface surface;
        surface.key = key;
        surface.targetNamespace = kNamespace;
        surface.producer = key;
        surface.version = 1;
        surface.destinationAddress = kTexture;
        surface.sourceAddress = kTarget;
        // Internal and guest extents are equal, so the restored pixels must be 16 x 16 x 4 = 1024
        // bytes. That is also the length of the RGBA8 span.
        surface.sourceWidth = surface.internalWidth = 16;
        surface.sourceHeight = surface.internalHeight = 16;
        surface.spans = {{kTarget, kTexture, 1024}};
        surface.restoredPixels = pixels;
        if (key == 6) {
            surface.restoredPixels.pop_back();  // 1023 bytes
        }
        surface.token = std::make_shared<const std::uint64_t>(key);
        store.copySurfaces.emplace(key, surface);
        // The registry leads from namespace, producer and version to the surface key. Both
        // surfaces are registered, so the derivation below gets past the registry and fails on the
        // missing image instead.
        store.producerRegistry[{kNamespace, key, 1}] = key;
    }
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    // Called inside a frame because the pixels are uploaded through its command buffer. The pixel
    // buffers are emptied in both outcomes, so a rejected surface is not tried again from the same
    // bytes.
    vulkan.MaterializeRestoredGpuTextureCopyProducers();
    const GpuTextureCopySurface& restored = store.copySurfaces.at(5);
    const GpuTextureCopySurface& dropped = store.copySurfaces.at(6);
    EXPECT_NE(restored.image, VK_NULL_HANDLE);
    EXPECT_EQ(restored.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_TRUE(restored.restoredPixels.empty());
    EXPECT_EQ(dropped.image, VK_NULL_HANDLE);
    EXPECT_TRUE(dropped.restoredPixels.empty());
    // The plain image count rises by one, for the surface with key 5, only when NRI-owned images
    // are not available. The rejected surface adds nothing in either mode.
    EXPECT_EQ(Probe::PlainCopyImageCount(vulkan), Probe::NriTextureImages(vulkan).Available() ? 0u : 1u);

    // Producer 6 is the one whose pixels were dropped: it is still registered but has no image to
    // derive from.
    const std::vector<PicaTextureCopyReference> references = {{6, 1, kTexture, 1024}};
    PicaTextureView view;
    view.width = 16;
    view.height = 16;
    view.physicalAddress = kTexture;
    view.copyReferences = references;
    GpuTextureCopyDerivation derivation;
    std::string error;
    EXPECT_FALSE(vulkan.BuildGpuTextureCopyDerivation(view, kNamespace, derivation, nullptr, &error));
    EXPECT_EQ(error, "the producer has no captured GPU copy");
    CloseFrame();

    std::vector<std::uint8_t> bytes(1024);
    ASSERT_TRUE(vulkan.ReadGpuTextureCopyBytes(5, kTexture, bytes));
    // Source and target extents are both 16 x 16, so the expected bytes are the restored pixels
    // encoded without any scaling.
    EXPECT_EQ(bytes, Frelk::RendererDuomar::EncodePicaFramebuffer(pixels, 16, 16, 16, 16, 0));
    EXPECT_FALSE(vulkan.ReadGpuTextureCopyBytes(6, kTexture, bytes)) << "nothing to read without an image";
    vulkan.DestroyGpuTextureCopySurfaces();
    EXPECT_EQ(Probe::PlainCopyImageCount(vulkan), 0u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan

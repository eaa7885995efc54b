// The native PICA texture images and row uploads on lavapipe (validation on, any message fails): guest
// textures decoded by the CPU decoder, uploaded as whole mip chains and read back texel for texel; bands
// that keep or discard what a level held; the size and region refusals; an injected allocation failure;
// and a band that meets an upload arena the frame's vertex data has filled. The suite runs in three
// entries: NRI images and uploads, plain Vulkan images with NRI uploads, and plain images through the
// arena (native_pica_textures.cmake); each test reads from the switches which paths it should see.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::TextureRecord;

// An unset variable counts as on, and only the exact text "0" turns a path off; "false" or "00"
// still reads as on. A run that sets neither variable therefore expects both NRI paths.
bool SwitchOn(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr || std::string(value) != "0";
}

bool NriImagesExpected() {
    return SwitchOn("WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES");
}

bool NriUploadsExpected() {
    return SwitchOn("WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS");
}

// Takes one draw per byte and keeps its low eight bits. The generator is passed by reference, so
// successive calls continue one sequence. With a fixed seed every run sees the same texels, and
// reordering the calls changes them.
std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// The message of what the call threw, or "" when it did not.
template <typename Call>
std::string Thrown(Call&& call) {
    // Only exceptions derived from std::exception become text; anything else passes through to the
    // test framework. Tests compare the result with the full message, so a reworded error in the
    // backend fails them.
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Tests go through Begin, Open, the uploads, CloseFrame, Read, DestroyTexture and Finish. Uploads
// need the open frame, while readbacks come after it is closed.
class NativePicaTextureImagesTest : public NativePicaFrameTest {
protected:
    // Compares what the backend reports as available with the switches, so a run meant for NRI
    // cannot pass unnoticed on the plain path. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    Backend& Begin() {
        Backend& vulkan = Start();
        EXPECT_EQ(Probe::NriTextureImages(vulkan).Available(), NriImagesExpected())
            << Probe::NriTextureImages(vulkan).UnavailableReason();
        EXPECT_EQ(Probe::NriTextureUploads(vulkan).Available(), NriUploadsExpected())
            << Probe::NriTextureUploads(vulkan).UnavailableReason();
        return vulkan;
    }
    // A frame on slot 0 as the frame start leaves it, with the command buffer wrapped for NRI.
    void Open(Backend& vulkan) {
        OpenFrame(0);
        // A failed ASSERT returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    }
    // Returns one level as tightly packed bytes, four per texel for both kinds of image, so
    // callers can compare it directly with what they uploaded.
    std::vector<std::uint8_t> Read(Backend& vulkan, const Record& record, std::uint32_t level, bool integer = false) {
        // Each level halves the extent and stops at 1: a 64x8 record at level 3 is 8x1, and one
        // further level would be 4x1, not 4x0.
        const std::uint32_t width = std::max(record.width >> level, 1u);
        const std::uint32_t height = std::max(record.height >> level, 1u);
        std::vector<std::uint8_t> bytes = SampleImageLevel(vulkan, record.view, integer, width, height, level);
        if (!integer) {
            return bytes;
        }
        // Four words a texel, the first the R32 value: back to its four bytes.
        std::vector<std::uint8_t> values;
        // Integer samples arrive as 16 bytes per texel. An 8x4 image gives 512 bytes, of which the
        // first 4 of every 16 are kept, 128 in all.
        for (std::size_t i = 0; i < bytes.size(); i += 16) {
            values.insert(values.end(), bytes.begin() + i, bytes.begin() + i + 4);
        }
        return values;
    }
};

TEST_F(NativePicaTextureImagesTest, DecodedChainsReadBackAsTheDecoderWroteThem) {
    Backend& vulkan = Begin();
    std::mt19937 random(112);
    struct Case {
        std::uint8_t format;
        std::uint16_t width, height;
        std::uint32_t levels;
    };
    // RGBA8, RGB565, L4 and ETC1 guest textures, each level decoded from its own guest bytes.
    const Case cases[] = {{0, 32, 16, 3}, {3, 16, 16, 2}, {10, 64, 8, 4}, {12, 16, 32, 3}};
    std::vector<Record> records(std::size(cases));
    // Indexed by case, then by level. It holds the decoder's output as the expected texels until
    // the frame is closed and the images can be read.
    std::vector<std::vector<std::vector<std::uint8_t>>> decoded(std::size(cases));
    Open(vulkan);
    std::uint64_t uploadedBytes = 0;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        std::vector<std::uint8_t> chain;
        for (std::uint32_t level = 0; level < cases[c].levels; ++level) {
            // The 16-bit extent is promoted to int by the shift, hence the plain 1 in the clamp
            // and the cast back. The 64x8 case runs through 64x8, 32x4, 16x2 and 8x1.
            const auto width = static_cast<std::uint16_t>(std::max(cases[c].width >> level, 1));
            const auto height = static_cast<std::uint16_t>(std::max(cases[c].height >> level, 1));
            // Four bytes per texel is what RGBA8 needs; the formats with smaller texels get more
            // input than their texels take.
            const std::vector<std::uint8_t> guest = RandomBytes(random, std::size_t{width} * height * 4);
            std::vector<std::uint8_t> rgba;
            std::string error;
            ASSERT_TRUE(Wexor::Renderer::DecodePicaTextureRgba8(cases[c].format, width, height, guest, rgba, &error))
                << error;
            // Each level is kept on its own for the readback and also appended to the chain. The
            // upload takes a single buffer with the levels packed largest first, without gaps.
            decoded[c].push_back(rgba);
            chain.insert(chain.end(), rgba.begin(), rgba.end());
        }
        uploadedBytes += chain.size();
        vulkan.CreateNativePicaTextureImage(records[c], chain, cases[c].width, cases[c].height, cases[c].levels,
                                            VK_FORMAT_R8G8B8A8_UNORM, false);
        EXPECT_TRUE(records[c].uploaded);
        EXPECT_EQ(records[c].uploadedLevels, cases[c].levels);
        EXPECT_EQ(records[c].mipLevels, cases[c].levels);
        EXPECT_EQ(records[c].nriOwned, NriImagesExpected());
        EXPECT_EQ(records[c].registeredImage, records[c].image);
        EXPECT_NE(records[c].sampler, VK_NULL_HANDLE);
        EXPECT_TRUE(records[c].samplerValid);
    }
    // Taken while the frame is still open: the create calls have already counted their uploads by
    // the time they return.
    const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_EQ(counts.nri_pica_owned_texture_image_count, NriImagesExpected() ? std::size(cases) : 0u);
    // Uploads are counted per level, not per image: 3 + 2 + 4 + 3 = 12. A new case or a changed
    // level count must be added here by hand.
    EXPECT_EQ(counts.nri_pica_texture_upload_count, NriUploadsExpected() ? 12u : 0u);
    EXPECT_EQ(counts.nri_pica_texture_upload_bytes, NriUploadsExpected() ? uploadedBytes : 0u);
    // The four chains hold 2688, 1280, 2720 and 2688 bytes, 9376 together. The smallest level,
    // 8x1, is 32 bytes, so the 16-byte steps add no padding. A case with a 2x1 level of 8 bytes
    // could break this equality.
    EXPECT_EQ(vulkan.FrameSlotResources(0).vertexBytesUsed, NriUploadsExpected() ? 0u : uploadedBytes)
        << "arena bands are packed at 16-byte steps, and these levels are multiples of 16 bytes";
    CloseFrame();
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        for (std::uint32_t level = 0; level < cases[c].levels; ++level) {
            EXPECT_EQ(Read(vulkan, records[c], level), decoded[c][level])
                << "format " << int{cases[c].format} << " level " << level;
        }
        vulkan.DestroyTexture(records[c]);
        EXPECT_FALSE(records[c].uploaded);
    }
    Finish();
}

TEST_F(NativePicaTextureImagesTest, BandsKeepTheRowsAboveThemAndABandFromTheTopRewritesTheLevel) {
    Backend& vulkan = Begin();
    std::mt19937 random(16);
    Record record;
    const std::vector<std::uint8_t> first = RandomBytes(random, 16 * 32 * 4);
    Open(vulkan);
    vulkan.CreateNativePicaTextureImage(record, first, 16, 32, 1, VK_FORMAT_R8G8B8A8_UNORM, false);
    // Rows 16 to 31 again: rows 0 to 15 keep the first upload.
    const std::vector<std::uint8_t> lower = RandomBytes(random, 16 * 16 * 4);
    // The arguments after the format are the first row and the row count. The band is recorded in
    // the same frame as the full upload, so this also checks that the two copies take effect in
    // order.
    vulkan.UploadNativePicaTextureRows(record, lower, 16, 32, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, 16, 16);
    CloseFrame();
    // 1024 bytes of the first upload, rows 0 to 15, followed by the 1024 bytes of the band make up
    // the 2048 bytes of the level.
    std::vector<std::uint8_t> expected(first.begin(), first.begin() + 16 * 16 * 4);
    expected.insert(expected.end(), lower.begin(), lower.end());
    EXPECT_EQ(Read(vulkan, record, 0), expected);

    // A band from row 0 discards the level (the rows below it are undefined, so only the band is read).
    const std::vector<std::uint8_t> top = RandomBytes(random, 16 * 8 * 4);
    Open(vulkan);
    vulkan.UploadNativePicaTextureRows(record, top, 16, 32, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, 0, 8);
    CloseFrame();
    const std::vector<std::uint8_t> read = Read(vulkan, record, 0);
    // Compares 512 of the 2048 bytes read, the 8 rows of the band.
    EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + top.size()), top);
    vulkan.DestroyTexture(record);

    // Shadow texels and lighting tables are R32_UINT, optionally with storage use.
    Record words;
    const std::vector<std::uint8_t> values = RandomBytes(random, 8 * 4 * 4);
    Open(vulkan);
    vulkan.CreateNativePicaTextureImage(words, values, 8, 4, 1, VK_FORMAT_R32_UINT, true);
    CloseFrame();
    EXPECT_EQ(Read(vulkan, words, 0, true), values);
    vulkan.DestroyTexture(words);
    Finish();
}

TEST_F(NativePicaTextureImagesTest, SizesAndRegionsOutsideTheImageAreRefusedBeforeAnythingIsMade) {
    Backend& vulkan = Begin();
    const std::string sizeInvalid = "native PICA texture upload size is invalid";
    const std::string regionInvalid = "native PICA texture upload region is invalid";
    const auto create = [&](Record& record, std::size_t bytes, std::uint32_t width, std::uint32_t height,
                            std::uint32_t levels) {
        // The fill value 0x5A differs from the 0x11 of the refused bands below, so a refused band
        // that was still written would show in the readback.
        const std::vector<std::uint8_t> texels(bytes, 0x5A);
        return Thrown([&] {
            vulkan.CreateNativePicaTextureImage(record, texels, width, height, levels, VK_FORMAT_R8G8B8A8_UNORM, false);
        });
    };
    Open(vulkan);
    struct SizeCase {
        std::size_t bytes;
        std::uint32_t width, height, levels;
    };
    // 1x1 with 3 levels counts 12 bytes; 4x2 with 3 levels 32 + 8 + 4.
    for (const SizeCase& c :
         {SizeCase{11, 1, 1, 3}, SizeCase{13, 1, 1, 3}, SizeCase{43, 4, 2, 3}, SizeCase{45, 4, 2, 3},
          SizeCase{0, 4, 2, 3}, SizeCase{32, 0, 2, 1}, SizeCase{32, 4, 0, 1}, SizeCase{32, 4, 2, 0}}) {
        // A fresh record for each case, so a null image afterwards shows that this very call made
        // none. Byte counts miss the total by one on either side or are zero; the cases with a
        // zero extent or level count pass 32 bytes, the right size for a 4x2 level, so the zero
        // itself must be refused.
        Record record;
        EXPECT_EQ(create(record, c.bytes, c.width, c.height, c.levels), sizeInvalid)
            << c.bytes << " bytes for " << c.width << "x" << c.height << " with " << c.levels << " levels";
        EXPECT_EQ(record.image, VK_NULL_HANDLE);
    }
    Record chain;
    // The exact total, 32 + 8 + 4, is accepted. This image then serves as the target of the region
    // cases.
    EXPECT_EQ(create(chain, 44, 4, 2, 3), "");
    EXPECT_EQ(chain.uploadedLevels, 3u);

    // A row of the 4x2 level is 16 bytes. Rows 2 and 3 start outside the level, and 1 + 2 runs one
    // row past its end, all with matching byte counts; 15 and 17 bytes are wrong for a valid row.
    struct RegionCase {
        std::uint32_t firstRow, rowCount;
        std::size_t bytes;
    };
    for (const RegionCase& c : {RegionCase{2, 1, 16}, RegionCase{0, 0, 0}, RegionCase{1, 2, 32}, RegionCase{0, 1, 15},
                                RegionCase{0, 1, 17}, RegionCase{3, 1, 16}}) {
        const std::vector<std::uint8_t> texels(c.bytes, 0x11);
        EXPECT_EQ(Thrown([&] {
                      vulkan.UploadNativePicaTextureRows(chain, texels, 4, 2, 0, 3, VK_FORMAT_R8G8B8A8_UNORM,
                                                         c.firstRow, c.rowCount);
                  }),
                  regionInvalid)
            << "rows " << c.firstRow << " + " << c.rowCount << " with " << c.bytes << " bytes";
    }
    // Zero columns need zero bytes, so the byte count matches here and the width has to be refused
    // in its own right.
    const std::vector<std::uint8_t> none;
    EXPECT_EQ(
        Thrown([&] { vulkan.UploadNativePicaTextureRows(chain, none, 0, 2, 0, 3, VK_FORMAT_R8G8B8A8_UNORM, 0, 1); }),
        regionInvalid)
        << "a zero width with no bytes";
    CloseFrame();
    EXPECT_EQ(Read(vulkan, chain, 0), std::vector<std::uint8_t>(32, 0x5A)) << "the refusals wrote nothing";
    // Outside a recorded frame there is no command buffer to record into.
    const std::vector<std::uint8_t> row(16, 0x22);
    // The region and its 16 bytes are valid, which leaves the closed frame as the only reason to
    // refuse.
    EXPECT_EQ(
        Thrown([&] { vulkan.UploadNativePicaTextureRows(chain, row, 4, 2, 0, 3, VK_FORMAT_R8G8B8A8_UNORM, 0, 1); }),
        "native PICA texture upload outside a recorded frame");
    vulkan.DestroyTexture(chain);
    Finish();
}

TEST_F(NativePicaTextureImagesTest, AFailedAllocationNamesTheCallAndItsResult) {
    Backend& vulkan = Begin();
    int allocations = 0;
    // The hook captures a local counter by reference, so it is removed right after the call,
    // before the counter goes out of scope and before anything else allocates.
    Probe::SetImageMemoryAllocator(vulkan, [&](const VkMemoryAllocateInfo&, VkDeviceMemory*) {
        ++allocations;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    });
    Record record;
    const std::string thrown =
        Thrown([&] { vulkan.CreateNativePicaTextureStorage(record, 8, 8, 1, VK_FORMAT_R8G8B8A8_UNORM, false); });
    Probe::SetImageMemoryAllocator(vulkan, nullptr);
    if (NriImagesExpected()) {
        // NRI-owned images come first and never reach the plain allocation.
        EXPECT_EQ(thrown, "");
        EXPECT_EQ(allocations, 0);
        EXPECT_TRUE(record.nriOwned);
    } else {
        // VK_ERROR_OUT_OF_DEVICE_MEMORY has the value -2. The single call counted below shows that
        // the allocation is not retried.
        EXPECT_EQ(thrown, "vkAllocateMemory(native PICA texture) failed with VkResult -2");
        EXPECT_EQ(allocations, 1);
        EXPECT_EQ(record.memory, VK_NULL_HANDLE);
        EXPECT_EQ(record.image, VK_NULL_HANDLE) << "the image without memory is gone again";
    }
    vulkan.DestroyTexture(record);
    Finish();
}

TEST_F(NativePicaTextureImagesTest, ABandBeyondTheArenaTheVertexDataFilledFailsAndOverwritesNothing) {
    Backend& vulkan = Begin();
    Open(vulkan);
    Record record;
    vulkan.CreateNativePicaTextureStorage(record, 16, 16, 1, VK_FORMAT_R8G8B8A8_UNORM, false);
    // The frame's vertex data takes all of the arena but 1000 bytes.
    Frelk::FrameResources& slot = vulkan.FrameSlotResources(0);
    const std::uint64_t arenaBytes = slot.vertexArena.size;
    // The count is in floats, rounded down. The check on the cursor below makes sure that at most
    // 1000 bytes stay free, fewer than the 1024 of the band.
    std::vector<float> vertexes((arenaBytes - 1000) / sizeof(float), 0.0f);
    for (std::size_t i = 0; i < vertexes.size(); i += 4096) {
        vertexes[i] = static_cast<float>(i);
    }
    // A marker in the last float, directly below the cursor, where a band written too early would
    // overwrite it.
    vertexes.back() = 7.5f;
    Probe::CopyIntoVertexArena(vulkan, vertexes.data(), vertexes.size());
    const std::uint64_t used = slot.vertexBytesUsed;
    ASSERT_GE(used, arenaBytes - 1000);
    std::mt19937 random(5);
    const std::vector<std::uint8_t> band = RandomBytes(random, 16 * 16 * 4);  // 1024 bytes
    const std::string thrown = Thrown(
        [&] { vulkan.UploadNativePicaTextureRows(record, band, 16, 16, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, 0, 16); });
    // Holds on both paths: NRI uploads do not draw on the arena, and the plain path refuses the
    // band without moving the cursor.
    EXPECT_EQ(slot.vertexBytesUsed, used) << "the arena's cursor stays where the vertex data left it";
    float last = 0.0f;
    std::memcpy(&last, static_cast<const std::uint8_t*>(slot.vertexArena.mapped) + used - sizeof(float), sizeof(float));
    EXPECT_EQ(last, 7.5f);
    if (NriUploadsExpected()) {
        EXPECT_EQ(thrown, "") << "the NRI upload pass has staging of its own";
    } else {
        EXPECT_EQ(thrown, "native PICA texture exceeds the per-frame upload arena");
    }
    // A band that fits goes in after the vertex data, at a 16-byte step.
    const std::vector<std::uint8_t> small(16 * 4 * 4, 0x3C);
    vulkan.UploadNativePicaTextureRows(record, small, 16, 16, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, 0, 4);
    if (!NriUploadsExpected()) {
        // The cursor is rounded up to 16 before the 256 bytes go in: from 1004 the band would
        // start at 1008 and end at 1264. Padding and band fit in the free 1000 bytes.
        EXPECT_EQ(slot.vertexBytesUsed, (used + 15) / 16 * 16 + small.size());
    }
    CloseFrame();
    const std::vector<std::uint8_t> read = Read(vulkan, record, 0);
    // Only the 4 uploaded rows are compared, since a band from row 0 leaves the rest of the level
    // undefined. On the NRI path they also replace the first rows of the earlier random band.
    EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + small.size()), small);
    vulkan.DestroyTexture(record);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan

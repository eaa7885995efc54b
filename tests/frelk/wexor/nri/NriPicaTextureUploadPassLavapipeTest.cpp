// The NRI PICA texture image owner and texture upload pass on lavapipe (synchronisation validation and NRI
// validation on, any message fails): images made by the owner, levels and bands of rows read back texel
// for texel, per-level states and their drop, the staging buffers a busy frame adds and the one the next
// frame on that slot keeps, and refusals that record nothing. The switches run in their own process.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "frelk/wexor/nri/PicaNriTextureUpload.h"
#include "platform/nri/NRI.h"
#include "tests/frelk/wexor/nri/support/NriPicaPassFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriPicaTextureImage;
using Frelk::Wexor::NriPicaTextureImageOwner;
using Frelk::Wexor::NriPicaTextureUploadDesc;
using Frelk::Wexor::NriPicaTextureUploadPass;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceState;
using testing::ElementsAre;

// Uploads texels to images on a lavapipe device and compares what is read back with the bytes that
// went in. The owner creates and destroys the images, and the upload pass takes a description that
// names one image, one level and a band of rows. The pass puts the bytes into the staging buffers
// of a frame slot and keeps a state for each level it has written. The fixture initialises the
// owner before a test, while the tests initialise the pass themselves because its staging size is
// part of what they check. Images have to exist before an upload and are destroyed after their
// last read.
constexpr const char* kImagesSwitch = "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES";
constexpr const char* kImagesLabel = "NRI PICA texture image ownership";

std::vector<std::uint8_t> RandomTexels(std::mt19937& random, std::uint32_t width, std::uint32_t height) {
    // Rows are tightly packed at 4 bytes a texel, so 12x6 gives 288 bytes. The width is widened to
    // size_t first so that the product is not computed in 32 bits.
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * 4);
    for (std::uint8_t& byte : bytes) {
        // The generator is taken by reference, so successive calls give different texels while a
        // fixed seed keeps a run repeatable.
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// Fetched texels back as bytes: UNORM channels from their float bits, R32_UINT words as their four bytes.
std::vector<std::uint8_t> Bytes(const std::vector<TexelWords>& texels, bool integer) {
    std::vector<std::uint8_t> bytes;
    for (const TexelWords& texel : texels) {
        if (integer) {
            // Lowest byte first, so the word 0x44332211 becomes 11 22 33 44, the order in which a
            // little-endian host holds an R32_UINT texel. The format has one channel, hence
            // texel[0] alone.
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<std::uint8_t>(texel[0] >> shift));
            }
        } else {
            for (int c = 0; c < 4; ++c) {
                // Rounding is needed because c / 255 is seldom exact as a float. A channel of 128
                // could come back a hair below 128 after the multiplication, and a plain cast
                // would then give 127.
                bytes.push_back(static_cast<std::uint8_t>(std::lround(FloatOf(texel[c]) * 255.0f)));
            }
        }
    }
    return bytes;
}

// The description borrows the texels: data points into rows, so the vector must outlive the
// Execute call that uses it. Width and height are those of the level being written, not of level
// 0, and the defaults ask for the whole level.
NriPicaTextureUploadDesc Desc(std::uint32_t slot, std::uint64_t serial, VkImage image, VkFormat format,
                              std::uint32_t width, std::uint32_t height, std::uint32_t mip, std::uint32_t mipCount,
                              const std::vector<std::uint8_t>& rows, std::uint32_t firstRow = 0,
                              std::uint32_t rowCount = 0) {
    NriPicaTextureUploadDesc desc;
    desc.frameSlot = slot;
    desc.frameSerial = serial;
    desc.image = image;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.mipLevel = mip;
    desc.mipCount = mipCount;
    desc.data = rows.data();
    desc.dataSize = rows.size();
    desc.firstRow = firstRow;
    desc.rowCount = rowCount;
    return desc;
}

class NriPicaTextureUploadLavapipeTest : public NriPicaPassTest {
protected:
    void SetUp() override {
        SetUpDevice("frelk_nri_pica_texture_uploads_lavapipe");
        // A skip or a fatal assertion inside SetUpDevice returns from that function alone, so it
        // has to be checked here before the context is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(owner.Initialize(context, kImagesSwitch, kImagesLabel)) << owner.UnavailableReason();
    }
    void TearDown() override {
        // Both objects were built on the fixture's context, so they let go of it before the base
        // class tears it down. GoogleTest also calls TearDown after a skipped SetUp, so both
        // Shutdown calls must cope with objects that were never initialised.
        uploads.Shutdown();
        owner.Shutdown();
        NriPicaPassTest::TearDown();
    }

    NriPicaTextureImageOwner owner;
    NriPicaTextureUploadPass uploads;
};

TEST_F(NriPicaTextureUploadLavapipeTest, LevelsAndBandsReadBackAndEachLevelKeepsItsOwnState) {
    ASSERT_TRUE(uploads.Initialize(context, 1 << 20)) << uploads.UnavailableReason();
    EXPECT_TRUE(uploads.Available());
    // Slots 0 and 1 each start with one buffer of the requested size. 1 << 20 is already a
    // multiple of 256, so rounding leaves it as it is.
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(1u << 20));
    EXPECT_THAT(uploads.StagingCapacities(1), ElementsAre(1u << 20));
    std::mt19937 random(112);
    for (const bool integer : {false, true}) {
        SCOPED_TRACE(integer ? "R32_UINT, storage" : "R8G8B8A8_UNORM");
        const VkFormat format = integer ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
        NriPicaTextureImage image;
        // The last argument asks for storage use, and it is set for the R32_UINT round alone. That
        // is why the storage view is expected to exist exactly when integer is true.
        ASSERT_TRUE(owner.Create(12, 6, format, 3, image, integer));
        EXPECT_TRUE(owner.Owns(image.image));
        EXPECT_NE(image.view, VK_NULL_HANDLE);
        EXPECT_EQ(image.storageView != VK_NULL_HANDLE, integer);
        // Levels 12x6, 6x3, 3x1; level 1 with rowCount 0 (all its rows).
        const std::vector<std::vector<std::uint8_t>> levels = {RandomTexels(random, 12, 6), RandomTexels(random, 6, 3),
                                                               RandomTexels(random, 3, 1)};
        const std::uint32_t widths[] = {12, 6, 3};
        const std::uint32_t heights[] = {6, 3, 1};
        for (std::uint32_t mip = 0; mip < 3; ++mip) {
            const std::uint32_t rowCount = mip == 1 ? 0 : heights[mip];
            // The uploads share slot 0 and serial 7, so they belong to one frame. Each must get
            // its own stretch of staging memory, because the copies recorded earlier still have to
            // read theirs when the commands run.
            ASSERT_TRUE(uploads.Execute(
                Desc(0, 7, image.image, format, widths[mip], heights[mip], mip, 3, levels[mip], 0, rowCount)));
            EXPECT_EQ(uploads.LastUploadedBytes(), levels[mip].size());
            // The state is kept per level: writing level 1 must not disturb the record of level 0,
            // which has already been moved to shader reading.
            EXPECT_EQ(uploads.TrackedState(image.image, mip), (ResourceState{ResourceAccess::ShaderRead, 0}));
        }
        // Rows 2 and 3 of level 0 again: the rows around them keep what they held.
        std::vector<std::uint8_t> band = RandomTexels(random, 12, 2);
        ASSERT_TRUE(uploads.Execute(Desc(0, 7, image.image, format, 12, 6, 0, 3, band, 2, 2)));
        std::vector<std::uint8_t> expected = levels[0];
        // Row 2 starts at byte 2 * 12 * 4 = 96 and the band is 96 bytes long, so bytes 96 to 191
        // of the 288 change and the rest must still equal the first upload.
        std::copy(band.begin(), band.end(), expected.begin() + 2 * 12 * 4);
        EXPECT_EQ(Bytes(Fetch(image.image, ResourceAccess::ShaderRead, 12, 6, integer, 0), integer), expected);
        for (std::uint32_t mip = 1; mip < 3; ++mip) {
            EXPECT_EQ(
                Bytes(Fetch(image.image, ResourceAccess::ShaderRead, widths[mip], heights[mip], integer, mip), integer),
                levels[mip])
                << "mip " << mip;
        }
        // The states are looked up by image handle, and Vulkan may hand out the same handle value
        // again after a destroy. Dropping them first keeps a later image from inheriting the
        // layout of this one.
        uploads.DropTexture(image.image);
        for (std::uint32_t mip = 0; mip < 3; ++mip) {
            EXPECT_FALSE(uploads.TrackedState(image.image, mip).has_value()) << "mip " << mip;
        }
        owner.Destroy(image.image);
        EXPECT_FALSE(owner.Owns(image.image));
    }
}

TEST_F(NriPicaTextureUploadLavapipeTest, RefusedUploadsRecordNothingAndLeaveNoState) {
    NriPicaTextureImage image;
    ASSERT_TRUE(owner.Create(8, 4, VK_FORMAT_R8G8B8A8_UNORM, 1, image, false));
    std::mt19937 random(7);
    const std::vector<std::uint8_t> full = RandomTexels(random, 8, 4);
    const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    // Not initialised yet: refused with the constructor's reason.
    EXPECT_FALSE(uploads.Execute(Desc(0, 1, image.image, format, 8, 4, 0, 1, full)));
    EXPECT_EQ(uploads.UnavailableReason(), "NRI PICA texture upload is not initialized");
    // A staging size of 0 is refused with its own reason. The refusal is not final, since the same
    // object is initialised with 4096 bytes just below.
    EXPECT_FALSE(uploads.Initialize(context, 0));
    EXPECT_EQ(uploads.UnavailableReason(), "NRI PICA texture upload arena is empty");
    ASSERT_TRUE(uploads.Initialize(context, 4096));

    // The level needs 8 * 4 * 4 = 128 bytes; this holds 127.
    const std::vector<std::uint8_t> short1(full.begin(), full.end() - 1);
    // 96 bytes, enough for three rows of the four.
    const std::vector<std::uint8_t> threeRows(full.begin(), full.begin() + 3 * 8 * 4);
    struct Case {
        const char* what;
        NriPicaTextureUploadDesc desc;
    };
    // The rows are built to fail for one reason each. A rowCount of 0 stands for all 4 rows even
    // with firstRow 1, so that band would end at row 5 of 4. Rows 2 to 4 also end at 5. With
    // firstRow 5 an unsigned height - firstRow would wrap round to 4294967295, so a check written
    // as a subtraction must compare firstRow with the height first.
    std::vector<Case> cases = {
        {"rowCount 0 below row 1 (4 rows do not fit)", Desc(0, 1, image.image, format, 8, 4, 0, 1, threeRows, 1, 0)},
        {"one byte short", Desc(0, 1, image.image, format, 8, 4, 0, 1, short1)},
        {"rows past the level", Desc(0, 1, image.image, format, 8, 4, 0, 1, threeRows, 2, 3)},
        {"first row below the level", Desc(0, 1, image.image, format, 8, 4, 0, 1, threeRows, 5, 3)},
        {"level outside the image", Desc(0, 1, image.image, format, 8, 4, 1, 1, full)},
        {"no image", Desc(0, 1, VK_NULL_HANDLE, format, 8, 4, 0, 1, full)},
        {"no format", Desc(0, 1, image.image, VK_FORMAT_UNDEFINED, 8, 4, 0, 1, full)},
        {"no width", Desc(0, 1, image.image, format, 0, 4, 0, 1, full)},
        {"no levels", Desc(0, 1, image.image, format, 8, 4, 0, 0, full)},
    };
    // Wider than the render interface's 16-bit regions, and a level whose image would be wider than 32 bits.
    const std::vector<std::uint8_t> wideRow(std::size_t{65536} * 4);
    // 65536 is one more than 16 bits can hold and would be cut to 0. The single row comes with all
    // its 262144 bytes, so the width is what gets it refused.
    cases.push_back({"wider than a region", Desc(0, 1, image.image, format, 65536, 4, 0, 1, wideRow, 0, 1)});
    // A level 31 that is 8 wide implies a level 0 of 8 * 2^31 = 2^34 texels. With 32 levels
    // claimed, the level number itself is in range, so the refusal has to come from that width.
    Case deep{"level 31 of width 8", Desc(0, 1, image.image, format, 8, 4, 0, 1, full)};
    deep.desc.mipLevel = 31;
    deep.desc.mipCount = 32;
    cases.push_back(deep);
    Case noData{"no texels", Desc(0, 1, image.image, format, 8, 4, 0, 1, full)};
    // dataSize still says 128, so a check of the size alone would let this through.
    noData.desc.data = nullptr;
    cases.push_back(noData);
    for (const Case& c : cases) {
        EXPECT_FALSE(uploads.Execute(c.desc)) << c.what;
        EXPECT_EQ(uploads.LastUploadedBytes(), 0u) << c.what;
    }
    // A state stored for a refused upload would make the next barrier start from a layout the
    // image was never moved to.
    EXPECT_FALSE(uploads.TrackedState(image.image, 0).has_value());
    // The wide row alone would have needed 262144 bytes, so growing the slot before checking the
    // description would show here.
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(4096u)) << "a refusal never grows the slot";

    // The refusals left the staging cursor where it was: a valid upload still lands whole.
    ASSERT_TRUE(uploads.Execute(Desc(0, 1, image.image, format, 8, 4, 0, 1, full)));
    EXPECT_EQ(Bytes(Fetch(image.image, ResourceAccess::ShaderRead, 8, 4), false), full);
    owner.Destroy(image.image);
}

TEST_F(NriPicaTextureUploadLavapipeTest, ABusyFrameGrowsItsSlotAndTheNextFrameKeepsTheLargestExtraBuffer) {
    ASSERT_TRUE(uploads.Initialize(context, 1000));  // rounded up to 1024
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(1024u));
    const ::nri::DeviceDesc& device =
        NriInteropAccess::Core(context)->GetDeviceDesc(*NriInteropAccess::Device(context));
    const auto planned = [&](std::uint32_t width, std::uint32_t height) {
        // Planned from offset 0 with no upper limit, so the end of the layout is the space the
        // upload takes in an empty buffer. The alignments come from the device, and one reported
        // as 0 counts as 1, which means no padding.
        const auto layout =
            Frelk::Wexor::PlanPicaNriTextureUpload(0, std::numeric_limits<std::uint64_t>::max(), width, height, 4,
                                                   std::max(device.uploadBufferTextureRowAlignment, 1u),
                                                   std::max(device.uploadBufferTextureSliceAlignment, 1u));
        // Rounds up to a multiple of 256, as the pass does with its buffers. Without padding 60x7
        // ends at 1680, and (1680 + 255) / 256 * 256 = 1792; the 1000 bytes asked for above become
        // 1024 in the same way.
        return (layout->end + 255) / 256 * 256;
    };
    std::mt19937 random(3);
    const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    struct Upload {
        std::uint32_t width, height;
        NriPicaTextureImage image;
        std::vector<std::uint8_t> texels;
    };
    // 32x8 fills the first buffer; 60x7 (1680 bytes of texels) and 64x16 (4096) each need one more.
    ASSERT_EQ(planned(32, 8), 1024u) << "rows of 128 bytes need no padding";
    std::vector<Upload> frame = {{32, 8, {}, {}}, {60, 7, {}, {}}, {64, 16, {}, {}}};
    for (Upload& upload : frame) {
        ASSERT_TRUE(owner.Create(upload.width, upload.height, format, 1, upload.image, false));
        upload.texels = RandomTexels(random, upload.width, upload.height);
        ASSERT_TRUE(
            uploads.Execute(Desc(0, 10, upload.image.image, format, upload.width, upload.height, 0, 1, upload.texels)));
    }
    // The order matters: the first buffer, then the extra ones in the order they were added, each
    // just large enough for the upload that needed it.
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(1024u, planned(60, 7), planned(64, 16)));
    EXPECT_THAT(uploads.StagingCapacities(1), ElementsAre(1024u)) << "the other slot is untouched";
    // Reading back after all three uploads shows that adding buffers left the earlier ones in
    // place, with their recorded copies still valid.
    for (Upload& upload : frame) {
        EXPECT_EQ(Bytes(Fetch(upload.image.image, ResourceAccess::ShaderRead, upload.width, upload.height), false),
                  upload.texels)
            << upload.width << "x" << upload.height;
    }

    // The slot's next frame (slot 2 has the same parity): the first buffer and the largest extra one.
    std::vector<std::uint8_t> again = RandomTexels(random, 64, 16);
    // 2 % 2 = 0, so this is slot 0 again, and the new serial starts a new frame on it. The buffer
    // made for 60x7 goes and the one made for 64x16 stays, which this upload fills without adding
    // another.
    ASSERT_TRUE(uploads.Execute(Desc(2, 12, frame[2].image.image, format, 64, 16, 0, 1, again)));
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(1024u, planned(64, 16)));
    EXPECT_EQ(Bytes(Fetch(frame[2].image.image, ResourceAccess::ShaderRead, 64, 16), false), again);
    // The same frame once more fills the kept buffer, so another grows from the staging size.
    ASSERT_TRUE(uploads.Execute(Desc(0, 12, frame[1].image.image, format, 60, 7, 0, 1, frame[1].texels)));
    // No fourth buffer is expected. 32x8 takes 1024 bytes, which the first buffer still has free,
    // as both earlier uploads of this frame were too large for it.
    ASSERT_TRUE(uploads.Execute(Desc(0, 12, frame[0].image.image, format, 32, 8, 0, 1, frame[0].texels)));
    EXPECT_THAT(uploads.StagingCapacities(0), ElementsAre(1024u, planned(64, 16), planned(60, 7)));
    // The last two uploads are recorded but not read back, so they are submitted before the images
    // they write are destroyed.
    Submit();
    for (Upload& upload : frame) {
        owner.Destroy(upload.image.image);
    }
}

TEST_F(NriPicaTextureUploadLavapipeTest, OwnersNeedASwitchNameAndRefuseEmptyImages) {
    // A second owner, since the one in the fixture is already initialised.
    NriPicaTextureImageOwner unnamed;
    EXPECT_FALSE(unnamed.Available());
    EXPECT_EQ(unnamed.UnavailableReason(), "NRI PICA texture image ownership is not initialized");
    EXPECT_FALSE(unnamed.Initialize(context, "", kImagesLabel));
    EXPECT_EQ(unnamed.UnavailableReason(), "NRI PICA texture image ownership environment policy is invalid");
    // With no label to build the reason from, the text falls back to a general one without the
    // word texture.
    EXPECT_FALSE(unnamed.Initialize(context, nullptr, nullptr));
    EXPECT_EQ(unnamed.UnavailableReason(), "NRI PICA image ownership environment policy is invalid");
    // The output starts with a made-up handle of 1, because a null one would not show whether
    // Create had cleared it. The handle is not passed to Vulkan.
    NriPicaTextureImage image{reinterpret_cast<VkImage>(std::uintptr_t{1}), VK_NULL_HANDLE, VK_NULL_HANDLE};
    EXPECT_FALSE(unnamed.Create(4, 4, VK_FORMAT_R8G8B8A8_UNORM, 1, image, false));
    EXPECT_EQ(image.image, VK_NULL_HANDLE) << "a refusal clears the output";

    // The fixture's owner is available, so the refusals below come from their arguments.
    EXPECT_TRUE(owner.Available());
    struct Case {
        std::uint32_t width, height;
        VkFormat format;
        std::uint32_t mips;
    };
    for (const Case& c : {Case{0, 4, VK_FORMAT_R8G8B8A8_UNORM, 1}, Case{4, 0, VK_FORMAT_R8G8B8A8_UNORM, 1},
                          Case{4, 4, VK_FORMAT_UNDEFINED, 1}, Case{4, 4, VK_FORMAT_R8G8B8A8_UNORM, 0}}) {
        EXPECT_FALSE(owner.Create(c.width, c.height, c.format, c.mips, image, false));
        // The handle is already null from the refusal above, so this checks that none of these
        // calls writes one.
        EXPECT_EQ(image.image, VK_NULL_HANDLE);
    }
    EXPECT_FALSE(owner.Owns(VK_NULL_HANDLE));
    // Shutdown brings back the reason of a new owner. TearDown calls it once more on the same
    // object, so a second call has to do nothing.
    owner.Shutdown();
    EXPECT_FALSE(owner.Available());
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA texture image ownership is not initialized");
    EXPECT_FALSE(owner.Create(4, 4, VK_FORMAT_R8G8B8A8_UNORM, 1, image, false));
}

// Both switches at "0" (the entry's own environment), read before the context is looked at.
TEST(NriPicaTextureSwitchTest, ZeroTurnsImagesAndUploadsOff) {
    // The null check comes first because a std::string must not be built from a null pointer. In
    // any other process the switches need not be at "0", so the test skips.
    if (std::getenv("WEXOR_ISOLATED") == nullptr ||
        std::string(std::getenv("WEXOR_ISOLATED")) != "frelk_nri_pica_texture_uploads_switched_off") {
        GTEST_SKIP() << "runs in its own process as frelk_nri_pica_texture_uploads_switched_off";
    }
    Frelk::Wexor::NriInteropContext context;  // never initialised
    NriPicaTextureImageOwner owner;
    EXPECT_FALSE(owner.Initialize(context, kImagesSwitch, kImagesLabel));
    // The context could not have been used either, so a reason that names the environment shows
    // that the switch is looked at first.
    EXPECT_EQ(owner.UnavailableReason(), "NRI PICA texture image ownership disabled by environment");
    // Another owner's switch is still on: it reaches the context, which is unavailable.
    EXPECT_FALSE(
        owner.Initialize(context, "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES", "NRI PICA display image ownership"));
    EXPECT_EQ(owner.UnavailableReason(), context.UnavailableReason());
    NriPicaTextureUploadPass uploads;
    // The size is valid, so it cannot be the cause of the refusal, and the 64 MiB are not
    // allocated.
    EXPECT_FALSE(uploads.Initialize(context, 64 << 20));
    EXPECT_EQ(uploads.UnavailableReason(), "NRI PICA texture uploads disabled by environment");
    EXPECT_FALSE(uploads.Available());
}

}  // namespace
}  // namespace wexor::test

// The NRI PICA display copy pass on lavapipe (synchronisation validation and NRI validation on): compute
// transfers against a CPU reference of the integer averages, raw copies texel for texel, region derivations
// against a CPU reference of the rational sampling and the guest formats' quantisation, the descriptor ring's
// bound per slot and serial, and refusals that record nothing. The region checks and the switch run without
// a device.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "tests/frelk/vulkan/support/PicaRawCopyDeriveReference.h"
#include "tests/frelk/wexor/nri/support/NriPicaPassFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriPicaDisplayCopyDesc;
using Frelk::Wexor::NriPicaDisplayCopyPass;
using Frelk::Wexor::NriPicaDisplayCopyRegionDesc;
using Frelk::Wexor::ResourceAccess;
using Rgba = std::array<std::uint32_t, 4>;

// Sources start in ColorAttachment or ShaderRead depending on the test, so the image needs both
// the attachment and the sampled usage. The transfer bits cover filling it and reading it back or
// copying it raw.
constexpr std::uint32_t kSourceUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                       VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
// The compute path writes its destination as a storage image. There is no attachment bit here, so
// images made with this usage must never be moved to ColorAttachment. The region tests use it for
// their sources too.
constexpr std::uint32_t kStorageUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// Raw destinations have no storage bit, because a raw copy does not go through the shader. The
// attachment bit is needed because the raw test starts and ends this image in ColorAttachment.
constexpr std::uint32_t kRawDestinationUsage =
    VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

// Returns four bytes per texel, tightly packed. The generator is taken by reference, so each call
// continues the sequence and the order of calls within a test decides which data it sees.
std::vector<std::uint8_t> RandomTexels(std::mt19937& random, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(std::size_t{count} * 4);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// A fetched RGBA8 texel back as its bytes.
Rgba Bytes(const TexelWords& texel) {
    Rgba bytes;
    for (int c = 0; c < 4; ++c) {
        // An UNORM byte b is read back as about b / 255, so scaling by 255 lands close to b but
        // perhaps a hair below it. Rounding restores the byte exactly, where plain truncation
        // could turn 127 into 126.
        bytes[c] = static_cast<std::uint32_t>(std::lround(FloatOf(texel[c]) * 255.0f));
    }
    return bytes;
}

// Expects tightly packed rows of RGBA8 and does no bounds check, so callers clamp first. For width
// 9, texel (2, 1) starts at byte (1 * 9 + 2) * 4 = 44.
Rgba At(const std::vector<std::uint8_t>& texels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
}

// The display transfer as the console averages: each pair rounds down, then the two rows.
Rgba ReferenceTransfer(const std::vector<std::uint8_t>& source, std::uint32_t width, std::uint32_t height,
                       std::uint32_t x, std::uint32_t y, std::uint32_t countX, std::uint32_t countY) {
    // Coordinates past the edge repeat the last texel. With width 7 and two samples, column 3
    // reads 6 and 7, the 7 becomes 6, and averaging a texel with itself leaves it unchanged.
    const auto load = [&](std::uint32_t px, std::uint32_t py) {
        return At(source, width, std::min(px, width - 1), std::min(py, height - 1));
    };
    // Gives one source row's contribution to the destination texel. The horizontal average is
    // finished and rounded here before any vertical average takes place.
    const auto row = [&](std::uint32_t py) {
        Rgba left = load(x * countX, py);
        if (countX == 2) {
            const Rgba right = load(x * countX + 1, py);
            for (int c = 0; c < 4; ++c) {
                // Integer division drops the half at each stage, so the order matters. For the
                // pairs 1, 2 and 2, 3 the rows give 1 and 2, and the final result is 1, whereas
                // the sum of all four divided by 4 would be 2.
                left[c] = (left[c] + right[c]) / 2;
            }
        }
        return left;
    };
    Rgba color = row(y * countY);
    if (countY == 2) {
        const Rgba lower = row(y * countY + 1);
        for (int c = 0; c < 4; ++c) {
            color[c] = (color[c] + lower[c]) / 2;
        }
    }
    return color;
}

// Adds an initialised pass to the device fixture. GoogleTest builds a new fixture object for each
// test, so no tracked image state or descriptor use carries over from one test to the next.
class NriPicaDisplayCopyLavapipeTest : public NriPicaPassTest {
protected:
    void SetUp() override {
        SetUpDevice("frelk_nri_pica_display_copies_lavapipe");
        // The base setup can leave nri null, in which case there is nothing to initialise the pass
        // with. A failed assertion here stops the test body from running, but TearDown still runs,
        // which is why it repeats the null check.
        if (nri != nullptr) {
            ASSERT_TRUE(pass.Initialize(context)) << pass.UnavailableReason();
        }
    }
    void TearDown() override {
        if (nri != nullptr) {
            Submit();  // what the test left recorded runs before its objects go
            // The pass's objects may still be in use by submitted work, so the device has to be
            // idle before they are destroyed.
            vkDeviceWaitIdle(nri->VulkanDevice());
            // The pass was initialised from the base fixture's context, so it lets go of its
            // objects before the base class tears that down. Its member destructor would run only
            // after TearDown has finished, which is too late.
            pass.Shutdown();
        }
        NriPicaPassTest::TearDown();
    }

    // Folds "not tracked" into Undefined, which keeps state comparisons short. Tests that must
    // tell an untracked image from a tracked one ask TrackedState directly.
    ResourceAccess Tracked(VkImage image) const {
        const auto state = pass.TrackedState(image);
        return state.has_value() ? state->access : ResourceAccess::Undefined;
    }

    NriPicaDisplayCopyPass pass;
    // The fixed seed restarts for each test, and std::mt19937 yields the same sequence on every
    // platform, so a failing case can be reproduced.
    std::mt19937 random{20261227};
};

// Runs five size and count combinations, including one with no averaging at all. Each destination
// extent is the source extent divided by the count and rounded up: 7 columns with count 2 give 4,
// 18 rows with count 2 give 9.
TEST_F(NriPicaDisplayCopyLavapipeTest, ComputeTransfersEqualTheIntegerAverages) {
    struct Row {
        std::uint32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight, countX, countY;
    };
    // Odd widths make the last column average the last source column with a clamped read of itself.
    for (const Row& row : {Row{7, 5, 4, 3, 2, 2}, Row{7, 5, 4, 5, 2, 1}, Row{9, 6, 9, 3, 1, 2}, Row{10, 9, 10, 9, 1, 1},
                           Row{17, 18, 9, 9, 2, 2}}) {
        SCOPED_TRACE(std::to_string(row.sourceWidth) + "x" + std::to_string(row.sourceHeight) + " to " +
                     std::to_string(row.destinationWidth) + "x" + std::to_string(row.destinationHeight));
        const VkImage source = MakeImage(row.sourceWidth, row.sourceHeight, VK_FORMAT_R8G8B8A8_UNORM, kSourceUsage);
        const VkImage destination =
            MakeImage(row.destinationWidth, row.destinationHeight, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
        const std::vector<std::uint8_t> texels = RandomTexels(random, row.sourceWidth * row.sourceHeight);
        // Leaves the source in ColorAttachment, the state the pass must put it back into once it
        // has sampled it.
        Upload(source, texels.data(), row.sourceWidth, row.sourceHeight, 4, ResourceAccess::Undefined,
               ResourceAccess::ColorAttachment);
        // The first of the three closing flags is false here, where the source stands in
        // ColorAttachment; the tests that upload their source into ShaderRead pass true. The
        // destination has had no upload, so it goes in without contents.
        ASSERT_TRUE(
            pass.Execute({0, 11, source, destination, VK_FORMAT_R8G8B8A8_UNORM, row.sourceWidth, row.sourceHeight,
                          row.destinationWidth, row.destinationHeight, row.countX, row.countY, false, false, false}));
        // Two images, each with one barrier before the work and one after it, make four.
        EXPECT_EQ(pass.LastBarrierCount(), 4u);
        EXPECT_EQ(Tracked(source), ResourceAccess::ColorAttachment) << "back in its home state";
        EXPECT_EQ(Tracked(destination), ResourceAccess::ShaderRead);
        // The state named here must be the one the image is really in, so the fetch relies on the
        // tracked state checked just above.
        const auto result = Fetch(destination, ResourceAccess::ShaderRead, row.destinationWidth, row.destinationHeight);
        for (std::uint32_t y = 0; y < row.destinationHeight; ++y) {
            for (std::uint32_t x = 0; x < row.destinationWidth; ++x) {
                ASSERT_EQ(Bytes(result[y * row.destinationWidth + x]),
                          ReferenceTransfer(texels, row.sourceWidth, row.sourceHeight, x, y, row.countX, row.countY))
                    << "at " << x << "," << y;
            }
        }
        // The images are destroyed at the end of each row while the pass lives on, so the device
        // must have finished with them first.
        vkDeviceWaitIdle(nri->VulkanDevice());
        for (const VkImage image : {source, destination}) {
            // A driver may hand out the same handle value again for a later image. Dropping the
            // entry before the image is destroyed keeps a new image from inheriting the old one's
            // state.
            pass.DropTexture(image);
            EXPECT_FALSE(pass.TrackedState(image).has_value());
            context.DestroyOwnedTexture(image);
        }
    }
}

// A raw copy takes equal extents and sample counts of 1, and the destination must already hold
// contents. Both images start in different states, so a mix-up of the two restored states would
// show.
TEST_F(NriPicaDisplayCopyLavapipeTest, RawCopiesAreExactAndReturnBothImagesToTheirStates) {
    const VkImage source = MakeImage(9, 7, VK_FORMAT_R8G8B8A8_UNORM, kSourceUsage);
    const VkImage destination = MakeImage(9, 7, VK_FORMAT_R8G8B8A8_UNORM, kRawDestinationUsage);
    const std::vector<std::uint8_t> texels = RandomTexels(random, 9 * 7);
    const std::vector<std::uint8_t> zeros(9 * 7 * 4, 0);
    Upload(source, texels.data(), 9, 7, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead);
    // Zeroes give the destination defined contents and a real starting state, so declaring it
    // initialised in the descriptor is true.
    Upload(destination, zeros.data(), 9, 7, 4, ResourceAccess::Undefined, ResourceAccess::ColorAttachment);
    ASSERT_TRUE(
        pass.Execute({0, 3, source, destination, VK_FORMAT_R8G8B8A8_UNORM, 9, 7, 9, 7, 1, 1, true, true, true}));
    EXPECT_EQ(pass.LastBarrierCount(), 4u);
    EXPECT_EQ(Tracked(source), ResourceAccess::ShaderRead);
    EXPECT_EQ(Tracked(destination), ResourceAccess::ColorAttachment);
    const auto result = Fetch(destination, ResourceAccess::ColorAttachment, 9, 7);
    for (std::uint32_t i = 0; i < 9 * 7; ++i) {
        // The index runs over rows of 9, so texel 22 is column 4 of row 2.
        ASSERT_EQ(Bytes(result[i]), At(texels, 9, i % 9, i / 9)) << "texel " << i;
    }
}

// Starts from a descriptor that is accepted at the end and changes it in one way per row. The
// images get no upload before the loop, so a tracked state appearing for either would reveal that
// a refused call recorded something.
TEST_F(NriPicaDisplayCopyLavapipeTest, RefusalsRecordNothing) {
    const VkImage source = MakeImage(7, 4, VK_FORMAT_R8G8B8A8_UNORM, kSourceUsage);
    // As large as the source, although the valid descriptor uses just 4 by 2 of it, so the raw
    // rows that ask for 7 by 4 still fit in the image.
    const VkImage destination = MakeImage(7, 4, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    const NriPicaDisplayCopyDesc valid{0, 1,     source, destination, VK_FORMAT_R8G8B8A8_UNORM, 7, 4, 4, 2, 2,
                                       2, false, false,  false};
    struct Row {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*change)(NriPicaDisplayCopyDesc&);
    };
    const std::vector<Row> rows = {
        {"same images", [](NriPicaDisplayCopyDesc& d) { d.destination = d.source; }},
        {"null source", [](NriPicaDisplayCopyDesc& d) { d.source = VK_NULL_HANDLE; }},
        {"no format", [](NriPicaDisplayCopyDesc& d) { d.format = VK_FORMAT_UNDEFINED; }},
        {"zero source width", [](NriPicaDisplayCopyDesc& d) { d.sourceWidth = 0; }},
        {"zero destination height", [](NriPicaDisplayCopyDesc& d) { d.destinationHeight = 0; }},
        {"one column too wide", [](NriPicaDisplayCopyDesc& d) { d.destinationWidth = 5; }},
        {"one row too tall", [](NriPicaDisplayCopyDesc& d) { d.destinationHeight = 3; }},
        {"sample count 3", [](NriPicaDisplayCopyDesc& d) { d.sampleCountX = 3; }},
        {"sample count 0", [](NriPicaDisplayCopyDesc& d) { d.sampleCountY = 0; }},
        {"raw with counts 2", [](NriPicaDisplayCopyDesc& d) { d.rawCopy = d.destinationInitialized = true; }},
        {"raw with other extents",
         [](NriPicaDisplayCopyDesc& d) {
             // Setting the counts to 1 removes the other reason for refusal. What remains wrong is
             // the size, 7 by 4 against 4 by 2.
             d.rawCopy = d.destinationInitialized = true;
             d.sampleCountX = d.sampleCountY = 1;
         }},
        {"raw not initialised",
         [](NriPicaDisplayCopyDesc& d) {
             // Counts and extents meet the raw rules here, and destinationInitialized stays false,
             // so the missing contents are the sole reason to refuse.
             d.rawCopy = true;
             d.sampleCountX = d.sampleCountY = 1;
             d.destinationWidth = 7;
             d.destinationHeight = 4;
         }},
        {"slot without command buffer", [](NriPicaDisplayCopyDesc& d) { d.frameSlot = 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one change from leaking into the next.
        NriPicaDisplayCopyDesc desc = valid;
        row.change(desc);
        EXPECT_FALSE(pass.Execute(desc));
        EXPECT_EQ(pass.LastBarrierCount(), 0u);
        EXPECT_FALSE(pass.TrackedState(source).has_value());
        EXPECT_FALSE(pass.TrackedState(destination).has_value());
    }
    NriPicaDisplayCopyPass fresh;
    EXPECT_EQ(fresh.UnavailableReason(), "NRI PICA display transfer is not initialized");
    // The descriptor is valid, so this refusal comes from the missing Initialize call alone.
    EXPECT_FALSE(fresh.Execute(valid));
    Submit();  // the command buffer holds nothing
    // The widest accepted destination is ceil(7 / 2) = 4 columns, and 2 rows of 4.
    Upload(source, RandomTexels(random, 7 * 4).data(), 7, 4, 4, ResourceAccess::Undefined,
           ResourceAccess::ColorAttachment);
    // The unchanged descriptor succeeds, which shows that the rows above were refused for their
    // changes and not for something they share. The destination needs no upload, since the compute
    // path accepts one without contents.
    EXPECT_TRUE(pass.Execute(valid));
}

// Fills one slot and serial to the limit of kSetsPerHalf, checks that the next copy is refused,
// then moves to a new serial. Nothing is submitted inside the loop, so all the copies pile up in
// one frame.
TEST_F(NriPicaDisplayCopyLavapipeTest, EachSlotAndSerialRecordsAtMost256Copies) {
    const VkImage source = MakeImage(8, 8, VK_FORMAT_R8G8B8A8_UNORM, kSourceUsage);
    const VkImage destination = MakeImage(4, 4, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    Upload(source, RandomTexels(random, 64).data(), 8, 8, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead);
    NriPicaDisplayCopyDesc desc{0, 40,   source, destination, VK_FORMAT_R8G8B8A8_UNORM, 8, 8, 4, 4, 2,
                                2, true, false,  false};
    for (std::uint32_t i = 0; i < NriPicaDisplayCopyPass::kSetsPerHalf; ++i) {
        ASSERT_TRUE(pass.Execute(desc)) << "copy " << i;
        // From the second copy on the destination holds the result of the one before.
        desc.destinationInitialized = true;
    }
    EXPECT_FALSE(pass.Execute(desc)) << "the 257th copy of the slot and serial";
    EXPECT_EQ(pass.LastBarrierCount(), 0u);
    // The first barrier batch was recorded: the tracker says where the images now stand.
    EXPECT_EQ(Tracked(source), ResourceAccess::ShaderRead);
    EXPECT_EQ(Tracked(destination), ResourceAccess::ComputeStorage);
    // The refused copy left the destination in ComputeStorage with no barrier back, so the test
    // records that barrier itself. A caller that meets this refusal likewise finds the image in
    // the tracked state, not in the one it had before.
    ASSERT_TRUE(Barrier(destination, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead));
    // The recorded copies go out before serial 41 takes the same sets again. In Vulkan, updating
    // an ordinary descriptor set invalidates a command buffer that has it bound and is still
    // recording.
    Submit();

    desc.frameSerial = 41;  // a new frame on the slot starts again at the first set of its half
    // The allowance of serial 40 is used up, so these copies can succeed only if the count
    // restarted.
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(pass.Execute(desc)) << "copy " << i << " of the next frame";
    }
}

// Sixteen random regions are written one after another into the same destination, and each is
// compared with the CPU reference, which gets the very same descriptor and source bytes.
TEST_F(NriPicaDisplayCopyLavapipeTest, RegionsFollowTheRationalSamplingAndTheGuestQuantisation) {
    const std::uint32_t sourceWidth = 13;
    const std::uint32_t sourceHeight = 11;
    const std::uint32_t destinationWidth = 30;
    const std::uint32_t destinationHeight = 26;
    const VkImage source = MakeImage(sourceWidth, sourceHeight, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    const VkImage destination = MakeImage(destinationWidth, destinationHeight, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    const std::vector<std::uint8_t> texels = RandomTexels(random, sourceWidth * sourceHeight);
    Upload(source, texels.data(), sourceWidth, sourceHeight, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead);
    // False for the first round only; afterwards the destination holds earlier regions and must be
    // declared as having contents.
    bool initialized = false;
    for (int round = 0; round < 16; ++round) {
        NriPicaDisplayCopyRegionDesc desc;
        desc.frameSerial = 5;
        desc.source = source;
        desc.sourceFormat = VK_FORMAT_R8G8B8A8_UNORM;
        desc.sourceWidth = sourceWidth;
        desc.sourceHeight = sourceHeight;
        desc.destination = destination;
        desc.destinationFormat = VK_FORMAT_R8G8B8A8_UNORM;
        desc.destinationWidth = destinationWidth;
        desc.destinationHeight = destinationHeight;
        desc.destinationInitialized = initialized;
        // Width and height are drawn first, from 1 up to the full extent, because the range left
        // for the position depends on them. A width of 12 leaves x from 0 to 18, so the rectangle
        // never passes column 30.
        desc.rect.width = 1 + random() % destinationWidth;
        desc.rect.height = 1 + random() % destinationHeight;
        desc.rect.x = random() % (destinationWidth - desc.rect.width + 1);
        desc.rect.y = random() % (destinationHeight - desc.rect.height + 1);
        // Gives -4 to 4. The cast comes before the subtraction, since subtracting 4 from an
        // unsigned draw below 4 would wrap around.
        desc.delta[0] = static_cast<std::int32_t>(random() % 9) - 4;
        desc.delta[1] = static_cast<std::int32_t>(random() % 9) - 4;
        // True in rounds 1, 4, 7, 10 and 13, whose formats below are 1, 4, 2, 0 and 3, so each of
        // the five formats meets bottom-up rows once. Changing the round count or either divisor
        // can break that pairing.
        desc.bottomUpRows = round % 3 == 1;
        desc.densityX = 1 + random() % 3;
        desc.densityY = 1 + random() % 3;
        // Between 3 and 16, chosen apart from the real 13 by 11 extent, so the ratio of texels to
        // native pixels falls on both sides of one.
        desc.sourceNativeWidth = 3 + random() % 14;
        desc.sourceNativeHeight = 3 + random() % 14;
        desc.encodedFormat = static_cast<std::uint8_t>(round % 5);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(pass.ExecuteRegion(desc));
        EXPECT_EQ(pass.LastBarrierCount(), 4u);
        // The source comes back in the state it had, so the next round can use it without another
        // upload.
        EXPECT_EQ(Tracked(source), ResourceAccess::ShaderRead);
        EXPECT_EQ(Tracked(destination), ResourceAccess::ShaderRead);
        initialized = true;
        const auto result = Fetch(destination, ResourceAccess::ShaderRead, destinationWidth, destinationHeight);
        // Only texels inside the rectangle are compared; what lies outside it is not checked here.
        for (std::uint32_t y = desc.rect.y; y < desc.rect.y + desc.rect.height; ++y) {
            for (std::uint32_t x = desc.rect.x; x < desc.rect.x + desc.rect.width; ++x) {
                ASSERT_EQ(Bytes(result[y * destinationWidth + x]), ReferenceDerive(texels, desc, x, y))
                    << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(NriPicaDisplayCopyLavapipeTest, BottomUpRowsStartAtTheCapturesLastRow) {
    // One guest pixel per texel: destination row 0 reads the capture's last row.
    const VkImage source = MakeImage(4, 4, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    const VkImage destination = MakeImage(4, 4, VK_FORMAT_R8G8B8A8_UNORM, kStorageUsage);
    const std::vector<std::uint8_t> texels = RandomTexels(random, 16);
    Upload(source, texels.data(), 4, 4, 4, ResourceAccess::Undefined, ResourceAccess::ShaderRead);
    // Density 1, a native size equal to the image and a zero delta make the sampling one to one,
    // and format 0 is expected to leave the bytes alone. The row flip is then the sole difference
    // left.
    NriPicaDisplayCopyRegionDesc desc{0,
                                      1,
                                      source,
                                      VK_FORMAT_R8G8B8A8_UNORM,
                                      4,
                                      4,
                                      destination,
                                      VK_FORMAT_R8G8B8A8_UNORM,
                                      4,
                                      4,
                                      false,
                                      {0, 0, 4, 4},
                                      {0, 0},
                                      true,
                                      1,
                                      1,
                                      4,
                                      4,
                                      0};
    ASSERT_TRUE(pass.ExecuteRegion(desc));
    const auto result = Fetch(destination, ResourceAccess::ShaderRead, 4, 4);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Compares with the uploaded texels directly instead of ReferenceDerive, so the row
            // direction is checked independently of that reference. Row 0 must equal source row 3,
            // and row 3 source row 0.
            EXPECT_EQ(Bytes(result[y * 4 + x]), At(texels, 4, x, 3 - y)) << "at " << x << "," << y;
        }
    }
}

// Checks the descriptor rules alone. Besides plain range errors, the rows probe the integer sizes
// the sampling arithmetic can reach, with values on both sides of 2^31.
TEST(NriPicaDisplayCopyRegionTest, ValidationRefusesWhatTheShaderCannotCompute) {
    // Made-up handles will do, because the validator is given just the descriptor and there is no
    // device behind it.
    const auto image = [](std::uintptr_t value) { return reinterpret_cast<VkImage>(value); };
    const NriPicaDisplayCopyRegionDesc valid{
        0,  1,  image(1), VK_FORMAT_R8G8B8A8_UNORM, 64,     64,    image(2), VK_FORMAT_R8G8B8A8_UNORM,
        64, 64, false,    {0, 0, 64, 64},           {0, 0}, false, 1,        1,
        64, 64, 0};
    // If the base descriptor were refused, the refusing rows below would pass without proving
    // anything.
    EXPECT_TRUE(Frelk::Wexor::ValidateNriPicaDisplayCopyRegionDesc(valid));
    struct Row {
        const char* name;
        void (*change)(NriPicaDisplayCopyRegionDesc&);
        bool accepted;
    };
    // Formats 4 and 5 mark the end of the accepted range. The row far past the bottom guards
    // against wrapping: in 32 bits 0xFFFFFFF0 + 64 becomes 48, which is within the height of 64,
    // so a plain sum would let the rectangle through.
    const std::vector<Row> rows = {
        {"same images", [](NriPicaDisplayCopyRegionDesc& d) { d.destination = d.source; }, false},
        {"no source format", [](NriPicaDisplayCopyRegionDesc& d) { d.sourceFormat = VK_FORMAT_UNDEFINED; }, false},
        {"zero rectangle", [](NriPicaDisplayCopyRegionDesc& d) { d.rect.width = 0; }, false},
        {"zero density", [](NriPicaDisplayCopyRegionDesc& d) { d.densityY = 0; }, false},
        {"zero native extent", [](NriPicaDisplayCopyRegionDesc& d) { d.sourceNativeWidth = 0; }, false},
        {"format 4", [](NriPicaDisplayCopyRegionDesc& d) { d.encodedFormat = 4; }, true},
        {"format 5", [](NriPicaDisplayCopyRegionDesc& d) { d.encodedFormat = 5; }, false},
        {"rectangle past the right edge", [](NriPicaDisplayCopyRegionDesc& d) { d.rect.x = 1; }, false},
        {"rectangle far past the bottom", [](NriPicaDisplayCopyRegionDesc& d) { d.rect.y = 0xFFFFFFF0u; }, false},
        // (2 x 1024 - 1) x 2^20 is just below 2^31; (2 x 1025 - 1) x 2^20 is not.
        {"bound just below 2^31",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // Destination and rectangle grow together, so the rectangle stays inside and the
             // arithmetic bound is the thing being tested.
             d.sourceWidth = 1u << 20;
             d.destinationWidth = d.rect.width = 1024;
         },
         true},
        {"bound reaching 2^31",
         [](NriPicaDisplayCopyRegionDesc& d) {
             d.sourceWidth = 1u << 20;
             d.destinationWidth = d.rect.width = 1025;
         },
         false},
        {"negative delta counts by its size",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // The 512 rows alone give (2 x 512 - 1) x 2^20, below the limit. Adding the size of
             // the delta makes 1025 and (2 x 1025 - 1) x 2^20, past it. Adding the delta with its
             // sign would nearly cancel the rows and hide the overflow.
             d.sourceHeight = 1u << 20;
             d.delta[1] = -513;
             d.rect.height = 512;
             d.destinationHeight = 512;
         },
         false},
        {"bottom-up rows add the capture's height",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // The 64 rows alone give 127 x 2^20, which is accepted. With the native height added,
             // (2 x (64 + 1024) - 1) x 2^20 = 2175 x 2^20 is past 2^31.
             d.bottomUpRows = true;
             d.sourceHeight = 1u << 20;
             d.sourceNativeHeight = 1024;
         },
         false},
        {"denominator reaching 2^31",
         [](NriPicaDisplayCopyRegionDesc& d) {
             // Twice the density times the native width is 2 x 2^20 x 1024, exactly 2^31, so the
             // limit itself is already refused.
             d.densityX = 1u << 20;
             d.sourceNativeWidth = 1024;
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NriPicaDisplayCopyRegionDesc desc = valid;
        row.change(desc);
        EXPECT_EQ(Frelk::Wexor::ValidateNriPicaDisplayCopyRegionDesc(desc), row.accepted);
    }
}

// Runs in its own entry with WEXOR_GRAPHICS_NRI_PICA_DISPLAY_COPIES=0.
TEST(NriPicaDisplayCopySwitchTest, ZeroTurnsTheCopiesOff) {
    // The variable must be tested for null before it becomes a std::string, as building one from a
    // null pointer is undefined. In an ordinary run it is unset or names another entry, and the
    // test skips.
    const char* entry = std::getenv("WEXOR_ISOLATED");
    if (entry == nullptr || std::string(entry) != "frelk_nri_pica_display_copies_switched_off") {
        GTEST_SKIP() << "runs in its own process as frelk_nri_pica_display_copies_switched_off";
    }
    Frelk::Wexor::NriInteropContext context;  // never initialised: the switch is read first
    NriPicaDisplayCopyPass pass;
    EXPECT_FALSE(pass.Initialize(context));
    // The exact text matters: an uninitialised context could make Initialize fail for other
    // reasons, and this message shows that the switch was the cause.
    EXPECT_EQ(pass.UnavailableReason(), "NRI PICA display transfers disabled by environment");
    EXPECT_FALSE(pass.Available());
}

}  // namespace
}  // namespace wexor::test

// The lighting-table textures on lavapipe (validation on, any message fails): refused views, one texture
// per distinct table hash, and every entry read back at its row and column.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::TextureRecord;
using Frelk::RendererDuomar::PicaLightingLutView;

// The readback below takes these as 24 rows of 256, 6144 entries in all.
constexpr std::uint32_t kEntries = Frelk::RendererDuomar::kPicaLightingLutEntryCount;

// The view only points at the vector's data, so the vector must outlive it. The count can be set
// apart from the vector's real length to build views that do not fit.
PicaLightingLutView Lut(const std::vector<std::uint32_t>& entries, std::uint64_t hash, std::uint32_t count = kEntries) {
    PicaLightingLutView view;
    view.entries = entries.data();
    view.entryCount = count;
    view.identity = hash;
    view.valid = true;
    return view;
}

class NativePicaLightingLutTest : public NativePicaFrameTest {};

TEST_F(NativePicaLightingLutTest, InvalidViewsAreRefusedWithoutAnEntry) {
    Backend& vulkan = Start();
    const std::vector<std::uint32_t> entries(kEntries, 7);
    PicaLightingLutView invalid = Lut(entries, 0x5);
    invalid.valid = false;
    // One entry too few, a zero hash, a view marked invalid, and one entry too many. The last
    // claims an entry beyond the end of the vector, so it must be refused before the entries are
    // read.
    const PicaLightingLutView cases[] = {Lut(entries, 0x5, kEntries - 1), Lut(entries, 0), invalid,
                                         Lut(entries, 0x5, kEntries + 1)};
    OpenFrame(0);
    for (const PicaLightingLutView& view : cases) {
        // A fresh string for each view, so a message left by the previous case cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(vulkan.GetOrCreateNativePicaLightingLut(view, &error), nullptr);
        EXPECT_EQ(error, "native PICA lighting LUT state is invalid");
    }
    EXPECT_EQ(vulkan.GetOrCreateNativePicaLightingLut(cases[0], nullptr), nullptr) << "no error text asked for";
    CloseFrame();
    // None of the refusals, the one without an error text included, may leave an entry behind
    // under its hash.
    EXPECT_TRUE(Probe::LightingLuts(vulkan).empty());
    Finish();
}

TEST_F(NativePicaLightingLutTest, EqualHashesShareOneTextureAndEveryEntryLandsAtItsRowAndColumn) {
    Backend& vulkan = Start();
    // The fixed seed gives the same tables in each run; full 32-bit values make a swapped row or a
    // lost high byte show up.
    std::mt19937 random(114);
    std::vector<std::uint32_t> first(kEntries);
    std::vector<std::uint32_t> second(kEntries);
    for (std::uint32_t j = 0; j < kEntries; ++j) {
        first[j] = random();
        second[j] = random();
    }
    // Set before the lookups because they stamp the entry with the current frame number.
    Probe::SetFrameNumber(vulkan, 12);
    OpenFrame(0);
    std::string error;
    // This pointer is used again after the second table is created and after the next frame, so
    // creating another entry must not move the record.
    Record* a = vulkan.GetOrCreateNativePicaLightingLut(Lut(first, 0xA1), &error);
    ASSERT_NE(a, nullptr) << error;
    Record* b = vulkan.GetOrCreateNativePicaLightingLut(Lut(second, 0xB2), &error);
    ASSERT_NE(b, nullptr) << error;
    CloseFrame();
    Probe::SetFrameNumber(vulkan, 13);
    OpenFrame(1);
    // Equal hashes name equal tables: the second draw's entries are not looked at again.
    EXPECT_EQ(vulkan.GetOrCreateNativePicaLightingLut(Lut(second, 0xA1), &error), a);
    CloseFrame();
    ASSERT_EQ(Probe::LightingLuts(vulkan).size(), 2u);
    // The repeated lookup moved this entry from frame 12 to 13; the other one was not asked for
    // again and stays at 12.
    EXPECT_EQ(Probe::LightingLuts(vulkan).at(0xA1).lastUsedFrame, 13u);
    EXPECT_EQ(Probe::LightingLuts(vulkan).at(0xB2).lastUsedFrame, 12u);
    EXPECT_EQ(a->width, 256u);
    EXPECT_EQ(a->height, 24u);
    EXPECT_EQ(a->mipLevels, 1u);
    EXPECT_TRUE(a->uploaded);

    // Comparing the first texture with the first table also shows that the lookup with the other
    // entries did not overwrite it.
    for (const auto& [record, entries] : {std::pair{a, &first}, std::pair{b, &second}}) {
        // Unsigned-integer texels come back as four words each; the red word is the entry.
        const std::vector<std::uint8_t> bytes = SampleImageLevel(vulkan, record->view, true, 256, 24, 0);
        // Four words of 4 bytes per texel; a shorter result would make the copies below read out
        // of bounds, so the test stops here.
        ASSERT_EQ(bytes.size(), std::size_t{kEntries} * 16);
        std::uint32_t mismatches = 0;
        for (std::uint32_t row = 0; row < 24; ++row) {
            for (std::uint32_t column = 0; column < 256; ++column) {
                std::uint32_t value = 0;
                std::memcpy(&value, bytes.data() + (std::size_t{row} * 256 + column) * 16, 4);
                // Entry 300, for example, belongs at row 1, column 44. Differences are counted so
                // that a wrong layout gives one failure instead of thousands.
                mismatches += value != (*entries)[row * 256 + column] ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan

// The extra-animation image built from archives written by the test's own QAR writer, with the hash
// checked against Python's arithmetic and damaged archives driven through the fuzz target's property.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/gameplay/TopScreenTavikExtImage.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/game/topscreen/gameplay/support/TavikArchiveFuzzDriver.h"
#include "tests/game/topscreen/gameplay/support/TavikArchiveWriter.h"

namespace {

using WexorNativeGame::BuildTopScreenTavikExtImage;
using WexorNativeGame::TopScreenTavikExtImage;
using WexorTestSupport::TavikArchiveFile;
using WexorTestSupport::TavikQanm;
using WexorTestSupport::WriteTavikArchive;

// Slot words hold absolute guest addresses, so the first copy, at offset 256 of the image, appears
// as 0x06000100.
constexpr std::uint32_t kBase = 0x06000000;

// Reads a little-endian word. The top byte is made unsigned before the shift because a value of
// 0x80 or more would otherwise move into the sign bit of an int. The offset is not checked, so
// four bytes must exist there.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Turns a guest address back into an offset of the image and copies that range, which has to lie
// inside it.
std::vector<std::uint8_t> At(const std::vector<std::uint8_t>& image, std::uint32_t address, std::size_t size) {
    const std::size_t offset = address - kBase;
    return {image.begin() + offset, image.begin() + offset + size};
}

struct Built {
    bool ok = false;
    std::string error;
    TopScreenTavikExtImage image;
};

// Each call starts from an empty image, so nothing from an earlier build can hide a missing field.
Built Build(const std::vector<std::uint8_t>& archive) {
    Built built;
    built.ok = BuildTopScreenTavikExtImage(archive, kBase, &built.image, &built.error);
    return built;
}

// Gives the presence array with the named slots set: Flags({1, 6}) has ones at 1 and 6 and zeros
// elsewhere. Slots must be 0 to 9.
std::array<std::uint8_t, 10> Flags(std::initializer_list<int> slots) {
    std::array<std::uint8_t, 10> flags{};
    for (const int slot : slots) {
        flags[slot] = 1;
    }
    return flags;
}

TEST(TopScreenTavikExtImage, ShortOrForeignFilesAreNotArchivesAndLeaveTheImage) {
    std::vector<std::uint8_t> valid = WriteTavikArchive({{"adult/ft_dash", TavikQanm(32, 1)}});
    std::vector<std::uint8_t> foreign = valid;
    foreign[3] = 2;
    // The three cases are a file one byte short of the 24-byte header, a header with 2 in the
    // version byte, and no bytes at all.
    const std::vector<std::vector<std::uint8_t>> cases = {
        std::vector<std::uint8_t>(valid.begin(), valid.begin() + 23), foreign, {}};
    for (const auto& archive : cases) {
        TopScreenTavikExtImage image;
        // These marks stand for an earlier image. A builder that cleared its output before
        // checking the header would lose them.
        image.bytes = {1, 2, 3};
        image.hash = 9;
        std::string error;
        EXPECT_FALSE(BuildTopScreenTavikExtImage(archive, kBase, &image, &error));
        EXPECT_EQ(error, "vantri_tavik_ext.qar is not a QAR v1 archive");
        EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(image.hash, 9u);
    }
    // A refusal must also work when the caller wants neither the image nor the message.
    EXPECT_FALSE(BuildTopScreenTavikExtImage(foreign, kBase, nullptr, nullptr));
}

// The archive lists the slot 6 file first, yet the copies must follow the slot order, and the
// adult table must stay empty because children never lend to adults.
TEST(TopScreenTavikExtImage, ChildFilesAloneFillTheirChildSlotsInOnePage) {
    const std::vector<std::uint8_t> dash = TavikQanm(40, 3);
    const std::vector<std::uint8_t> nml = TavikQanm(21, 9);
    const Built built = Build(WriteTavikArchive({{"child/ft_dash.qanm", dash}, {"child/nml_dash", nml}}));
    ASSERT_TRUE(built.ok) << built.error;
    const std::vector<std::uint8_t>& bytes = built.image.bytes;
    EXPECT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(built.image.adult_present, Flags({}));
    EXPECT_EQ(built.image.child_present, Flags({1, 6}));
    EXPECT_EQ(std::memcmp(bytes.data(), "TSTX", 4), 0);
    EXPECT_EQ(Word(bytes, 4), built.image.hash);
    // Apart from the magic and the hash, the only words set in the 256-byte header are the two
    // child slots, at 192 + 4 = 196 and 192 + 24 = 216.
    for (std::size_t offset = 8; offset < 256; offset += 4) {
        const bool childSlot = offset == 192 + 4 * 1 || offset == 192 + 4 * 6;
        if (!childSlot) {
            EXPECT_EQ(Word(bytes, offset), 0u) << "offset " << offset;
        }
    }
    // Slot 1 is copied first (slots in order), at 256; slot 6 at the next 16-byte boundary.
    EXPECT_EQ(Word(bytes, 192 + 4), kBase + 256);
    // The first copy takes 24 bytes for a file of 21, so it ends at 280, and the next multiple of
    // 16 is 288.
    EXPECT_EQ(Word(bytes, 192 + 24), kBase + 256 + 32);
    // The copy is the size rounded up to 4: one padding byte of the archive comes along.
    std::vector<std::uint8_t> nmlCopy = nml;
    nmlCopy.push_back(0);
    nmlCopy.resize(24, 0);
    EXPECT_EQ(At(bytes, kBase + 256, 24), nmlCopy);
    EXPECT_EQ(At(bytes, kBase + 288, 40), dash);
    // The second copy ends at 288 + 40 = 328, and the rest of the page has to be zero.
    for (std::size_t offset = 288 + 40; offset < bytes.size(); ++offset) {
        ASSERT_EQ(bytes[offset], 0) << "offset " << offset;
    }
}

TEST(TopScreenTavikExtImage, AnAdultOnlyArchiveLendsItsSlotWordsToTheChild) {
    const Built built = Build(
        WriteTavikArchive({{"adult/nml_dash_free", TavikQanm(1900, 1)}, {"adult/ft_damage_dash", TavikQanm(1900, 2)}}));
    ASSERT_TRUE(built.ok) << built.error;
    EXPECT_EQ(built.image.adult_present, Flags({0, 9}));
    EXPECT_EQ(built.image.child_present, Flags({0, 9}));
    // Two copies of 1904 bytes after the header fit one page: the child made no copies of its own.
    EXPECT_EQ(built.image.bytes.size(), 4096u);
    // The adult table starts at 128 and the child table at 192. Equal words mean that both point
    // at the same copy.
    for (const int slot : {0, 9}) {
        EXPECT_NE(Word(built.image.bytes, 128 + 4 * slot), 0u);
        EXPECT_EQ(Word(built.image.bytes, 192 + 4 * slot), Word(built.image.bytes, 128 + 4 * slot));
    }
    // A child file of its own for slot 9 gets its own copy; slot 0 still shares the adult one.
    const Built mixed = Build(WriteTavikArchive({{"adult/nml_dash_free", TavikQanm(1900, 1)},
                                                 {"adult/ft_damage_dash", TavikQanm(1900, 2)},
                                                 {"child/ft_damage_dash", TavikQanm(64, 5)}}));
    ASSERT_TRUE(mixed.ok) << mixed.error;
    // The first two copies take 1904 bytes each once aligned to 16, so the child's own copy starts
    // at 256 + 3808 = 4064. Its 64 bytes end at 4128, just past one page, and the image grows to
    // two.
    EXPECT_EQ(mixed.image.bytes.size(), 8192u);
    EXPECT_EQ(Word(mixed.image.bytes, 192), Word(mixed.image.bytes, 128));
    EXPECT_EQ(Word(mixed.image.bytes, 192 + 36), kBase + 256 + 1904 * 2);
    EXPECT_EQ(At(mixed.image.bytes, kBase + 256 + 1904 * 2, 64), TavikQanm(64, 5));
}

// A name is a five-letter set, one character of any kind, and a slot name with at most one ".qanm"
// dropped from its end. Letter case counts in both parts.
TEST(TopScreenTavikExtImage, FileNamesSelectTheSetAndTheSlotExactly) {
    struct Row {
        const char* name;
        int adultSlot;  // -1 none
        int childSlot;  // -1 none (the child falls back to the adult slot)
    };
    const Row rows[] = {
        {"adult/ft_dash.qanm", 6, 6},
        {"adultXft_dash", 6, 6},  // the separator is not examined
        {"adult/FT_DASH", -1, -1},
        {"adult/ft_dash.qan", -1, -1},
        {"adult/ft_dash.qanm.qanm", -1, -1},
        {"child_nml_heavy_dash", -1, 3},
        {"child/ft_heavy_dash_long.qanm", -1, 7},
        {"adult.qanm", -1, -1},  // too short to drop the suffix, and "qanm" names no slot
        {"adult", -1, -1},
        {"youth/ft_dash", -1, -1},
        {"Adult/ft_dash", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Built built = Build(WriteTavikArchive({{row.name, TavikQanm(16, 4)}}));
        // Every archive here holds a single file, so a name that selects no slot leaves nothing to
        // build and the whole archive is refused.
        if (row.adultSlot < 0 && row.childSlot < 0) {
            EXPECT_FALSE(built.ok);
            EXPECT_EQ(built.error, "vantri_tavik_ext.qar holds none of the 3.0 animations");
            continue;
        }
        ASSERT_TRUE(built.ok) << built.error;
        EXPECT_EQ(built.image.adult_present, row.adultSlot < 0 ? Flags({}) : Flags({row.adultSlot}));
        // An adult file fills the child slot as well through the fallback, so each accepted row
        // has a child slot.
        EXPECT_EQ(built.image.child_present, Flags({row.childSlot}));
    }
    // Two names for one slot: the later file replaces the earlier one.
    const Built twice =
        Build(WriteTavikArchive({{"adult/ft_dash.qanm", TavikQanm(16, 1)}, {"adultXft_dash", TavikQanm(16, 2)}}));
    ASSERT_TRUE(twice.ok) << twice.error;
    // Slot 6 has its adult word at 128 + 24. The seeds differ, so the copied bytes show which of
    // the two files won.
    EXPECT_EQ(At(twice.image.bytes, Word(twice.image.bytes, 128 + 24), 16), TavikQanm(16, 2));
}

TEST(TopScreenTavikExtImage, DataThatIsNotAnAlignedQanmBlockIsIgnored) {
    // The magic is lower case, so a capital Q is enough to make the data foreign.
    std::vector<std::uint8_t> foreignData = TavikQanm(16, 1);
    foreignData[0] = 'Q';
    // The third value of an entry replaces the size stored in the archive, and the fourth moves
    // the data off its 4-byte boundary. As for rounding, 0xFFFFFFFD + 3 is exactly 2^32, which a
    // 32-bit sum would turn into 0 and so accept.
    const std::vector<TavikArchiveFile> refused[] = {
        {{"adult/ft_dash", foreignData}},
        {{"adult/ft_dash", TavikQanm(16, 1), std::nullopt, true}},
        {{"adult/ft_dash", TavikQanm(16, 1), 3u}},           // smaller than the magic
        {{"adult/ft_dash", TavikQanm(16, 1), 0xFFFFFFFDu}},  // rounds up past 2^32
        {{"adult/ft_dash", TavikQanm(16, 1), 0xFFFFFFFFu}},
        {{"adult/ft_dash", TavikQanm(16, 1), 100000u}},  // more than the file holds
    };
    for (const auto& files : refused) {
        const Built built = Build(WriteTavikArchive(files));
        EXPECT_FALSE(built.ok);
        EXPECT_EQ(built.error, "vantri_tavik_ext.qar holds none of the 3.0 animations");
    }
    // An ignored file leaves the others alone.
    const Built some = Build(WriteTavikArchive({{"adult/ft_dash", foreignData}, {"adult/nml_dash", TavikQanm(8, 2)}}));
    ASSERT_TRUE(some.ok) << some.error;
    EXPECT_EQ(some.image.adult_present, Flags({1}));
}

// The types "qtex" and "qanmx" both list file 0, a valid slot 6 animation, so reading either of
// them would show as an extra flag. In the list of "qanm", index 2 is one past the two files.
TEST(TopScreenTavikExtImage, OnlyQanmTypesAndIndicesInsideTheFileAreRead) {
    const std::vector<TavikArchiveFile> files = {{"adult/ft_dash", TavikQanm(16, 1)},
                                                 {"adult/nml_dash", TavikQanm(16, 2)}};
    // Another type's files are not animations; an index past 32766 or past the tables is skipped.
    const Built typed = Build(WriteTavikArchive({{"qtex", {0}}, {"qanm", {1, 40000, 2}}, {"qanmx", {0}}}, files));
    ASSERT_TRUE(typed.ok) << typed.error;
    EXPECT_EQ(typed.image.adult_present, Flags({1}));
    // A type table that starts past the end stops the walk at once.
    std::vector<std::uint8_t> archive = WriteTavikArchive(files);
    // Bytes 12 to 15 hold the offset of the type table. The change makes it 0xFFF0, far beyond the
    // end of this small archive.
    archive[12] = 0xF0;
    archive[13] = 0xFF;
    const Built outside = Build(archive);
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.error, "vantri_tavik_ext.qar holds none of the 3.0 animations");
}

// The expected value is computed outside the C++ code, so an error in the hash cannot repeat
// itself in the check. Python's integers do not overflow, hence the mask to 32 bits after each
// multiplication.
TEST(TopScreenTavikExtImage, TheHashIsFnv1aOfTheWholeFileAndFollowsEveryByte) {
    std::vector<std::uint8_t> archive =
        WriteTavikArchive({{"adult/ft_dash", TavikQanm(40, 1)}, {"child/nml_dash", TavikQanm(12, 2)}});
    const Built built = Build(archive);
    ASSERT_TRUE(built.ok) << built.error;
    std::string hex;
    // Each byte becomes exactly two digits, as bytes.fromhex expects. The third character of the
    // buffer is for the terminator.
    for (const std::uint8_t byte : archive) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    const std::optional<std::string> printed = wexor_test::RunPython(
        "import sys\nh = 0x811C9DC5\nfor b in bytes.fromhex(sys.argv[1]): h = ((h ^ b) * 0x01000193) & "
        "0xFFFFFFFF\nprint(h)\n",
        hex);
    ASSERT_TRUE(printed.has_value()) << "python3 is needed";
    EXPECT_EQ(built.image.hash, std::stoul(*printed));
    EXPECT_EQ(Word(built.image.bytes, 4), built.image.hash);

    // One byte of an animation changed: another hash, so the runtime rewrites its region.
    archive[archive.size() - 5] ^= 0x40;
    // The last file is 12 bytes long and ends the archive, so the changed byte is its number 7,
    // behind the magic. The archive therefore still builds.
    const Built changed = Build(archive);
    ASSERT_TRUE(changed.ok) << changed.error;
    EXPECT_NE(changed.image.hash, built.image.hash);
}

// The image takes one page. From 0xFFFFF100 it would end 256 bytes past 2^32, while from
// 0xFFFFF000 it ends exactly there and still fits.
TEST(TopScreenTavikExtImage, AnImagePastTheAddressSpaceIsRefused) {
    const std::vector<std::uint8_t> archive = WriteTavikArchive({{"adult/ft_dash", TavikQanm(16, 1)}});
    TopScreenTavikExtImage image;
    std::string error;
    EXPECT_FALSE(BuildTopScreenTavikExtImage(archive, 0xFFFFF100u, &image, &error));
    EXPECT_EQ(error, "vantri_tavik_ext.qar does not fit into guest memory");
    EXPECT_TRUE(BuildTopScreenTavikExtImage(archive, 0xFFFFF000u, &image, &error)) << error;
    EXPECT_EQ(Word(image.bytes, 128 + 24), 0xFFFFF000u + 256);
}

// Damage may leave an archive valid or not, and both outcomes pass as long as the shared property
// holds.
TEST(TopScreenTavikExtImage, DamagedValidArchivesGiveAnImageOrAMessage) {
    const std::vector<std::uint8_t> archive = WriteTavikArchive({{"adult/ft_dash.qanm", TavikQanm(40, 1)},
                                                                 {"child/nml_dash", TavikQanm(28, 2)},
                                                                 {"adult/ft_damage_dash_long", TavikQanm(64, 3)}});
    ASSERT_EQ(topscreen_tavik_archive_fuzz::RunTavikArchiveFuzzInput(archive.data(), archive.size()), "");
    // The fixed seed makes each run damage the same bytes, so a reported round can be reproduced.
    std::mt19937 random(174);
    for (int round = 0; round < 3000; ++round) {
        // Each round starts again from the valid archive, so damage does not pile up beyond its
        // own one to six edits.
        std::vector<std::uint8_t> damaged = archive;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 4) {
                case 0:
                    damaged[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                case 2:
                    damaged[at] = 0xFF;
                    break;
                default:
                    // Cuts the file behind the chosen byte. At least one byte remains, which keeps
                    // the modulo by the size valid for the next edit.
                    damaged.resize(at + 1);
                    break;
            }
        }
        const std::string broken =
            topscreen_tavik_archive_fuzz::RunTavikArchiveFuzzInput(damaged.data(), damaged.size());
        ASSERT_EQ(broken, "") << "round " << round;
    }
}

}  // namespace

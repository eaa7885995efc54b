// The scene inventory reader over the images and trees of tests/fixtures/romfs/romfs_builder.py
// (--scene-cases), which writes them from the format independently of this reader, and the file-backed
// memory bus the room readers run on.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/environment/interior_sun/FileMemory.h"
#include "game/environment/interior_sun/Romfs.h"
#include "tests/vuri/support/TempDir.h"

namespace romfs_test {

using WexorNativeGame::FileMemory;
using WexorNativeGame::Romfs;

// Builds readers over prepared images and over folders written on the spot, then compares the
// index, the bytes read and the exact error texts with expected values. Construction and reading
// are tested apart, because some files are indexed without complaint and refused only when Read
// asks for them. The two error helpers turn a throw into its message, so that an empty string
// means success and whole tables of cases can be compared as text. The last test leaves the index
// aside and checks the bounds, byte order and refused writes of the memory bus over a ten-byte
// buffer.
std::filesystem::path Image(const std::string& name) {
    return std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / (name + ".romfs");
}

// A file that cannot be opened gives an empty vector instead of an error; the sysfs test relies on
// this and skips when fewer than four bytes come back.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the container's own order, which the expected lists must match: "_" sorts before "a", and
// "alpha_1_info.qrm" before "alpha_info.qrm" because "1" sorts before "i".
std::vector<std::string> Names(const Romfs& romfs) {
    std::vector<std::string> names;
    for (const auto& [name, file] : romfs.files) {
        names.push_back(name);
    }
    return names;
}

// The message of the std::runtime_error the construction throws, or "" when it succeeds.
std::string ConstructionError(const std::filesystem::path& path) {
    // std::filesystem::filesystem_error derives from std::runtime_error, so its message is
    // returned here as well. An exception of another type passes through and fails the calling
    // test.
    try {
        Romfs romfs(path);
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// The bytes are dropped, so "" covers both a file that reads and a name that is not indexed; tests
// that need to tell them apart call Read themselves.
std::string ReadError(const Romfs& romfs, const std::string& name) {
    try {
        (void)romfs.Read(name);
        return "";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(Romfs, IndexesOnlyTheInformationFilesOfTheRootSceneFolderInBothContainers) {
    const std::filesystem::path qrm = std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / "qrm";
    // Names with a code unit above 126, with a high byte, below 32, with "/" or "\" are skipped; so are the
    // root's files, a "scene" folder below another one and the scene folder's own subfolders.
    const std::vector<std::string> expected{"_info.qrm", "alpha_1_info.qrm", "alpha_info.qrm"};
    const Romfs ivfc(Image("inventory"));
    const Romfs bare(Image("inventory_bare"));
    EXPECT_EQ(Names(ivfc), expected);
    EXPECT_EQ(Names(bare), expected);
    for (const std::string& name : expected) {
        SCOPED_TRACE(name);
        const Romfs::File& wrapped = ivfc.files.at(name);
        const Romfs::File& plain = bare.files.at(name);
        EXPECT_EQ(wrapped.path, Image("inventory"));
        // Offsets count from the start of the image file, not of the inner file system, so the
        // same file lies 0x1000 bytes later in the wrapped image while its size stays equal.
        EXPECT_EQ(wrapped.offset, plain.offset + 0x1000);
        EXPECT_EQ(wrapped.size, plain.size);
        // Comparing with the separate file on disk catches a wrong offset that both containers
        // would share.
        EXPECT_EQ(ivfc.Read(name), Bytes(qrm / name));
        EXPECT_EQ(bare.Read(name), Bytes(qrm / name));
    }
    EXPECT_EQ(ivfc.files.at("_info.qrm").size, 150u);
    // A name that is not indexed reads as no bytes, whatever the image holds under it.
    EXPECT_TRUE(ivfc.Read("root_1_info.qrm").empty());
    EXPECT_TRUE(ivfc.Read("readme.txt").empty());
}

TEST(Romfs, EveryMalformedImageFailsWithItsMessage) {
    struct Row {
        const char* image;
        const char* message;  // "" for an image that indexes
    };
    // The messages are compared in full, so rewording one in the reader means changing its rows
    // here. Where an image breaks two rules, the expected text also fixes which check wins:
    // "inventory_4097_then_outside" must report the extent and not the count.
    const Row rows[] = {
        {"base", ""},  // its last directory and file records end exactly at their tables' ends
        {"tiny", "RomFS metadata outside image"},
        {"truncated_header", "RomFS metadata outside image"},
        {"metadata_outside", "RomFS metadata outside image"},
        {"metadata_longer_than_image", "RomFS metadata outside image"},
        {"header_length", "invalid RomFS Level-3 header"},
        {"ivfc_level3_elsewhere", "invalid RomFS Level-3 header"},
        {"directory_truncated", "truncated RomFS/QRM metadata"},
        {"file_truncated", "truncated RomFS/QRM metadata"},
        {"directory_odd_name", "invalid RomFS name extent"},
        {"file_odd_name", "invalid RomFS name extent"},
        {"directory_name_past_table", "invalid RomFS name extent"},
        {"directory_record_beyond", "invalid RomFS directory record"},
        {"file_record_beyond", "invalid RomFS file record"},
        {"scene_data_outside", "RomFS file outside image"},
        {"other_data_outside", "RomFS file outside image"},
        {"other_data_offset_huge", "RomFS file outside image"},
        {"data_base_outside", "RomFS file outside image"},
        {"duplicate_scene", "duplicate RomFS scene file"},
        {"no_inventory", "RomFS has no bounded scene inventory"},
        {"inventory_4096", ""},
        {"inventory_4097", "RomFS has no bounded scene inventory"},
        {"inventory_4097_then_outside", "RomFS file outside image"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ConstructionError(Image(row.image)), row.message) << row.image;
    }
    // The row above shows only that the image constructs; this shows that none of the files at the
    // limit was dropped on the way.
    EXPECT_EQ(Romfs(Image("inventory_4096")).files.size(), 4096u);
}

TEST(Romfs, AMissingImageOrSceneFolderFailsWithTheFileSystemsErrorNamingThePath) {
    vuri_test::TempDir folder;
    const std::filesystem::path missing = folder.Path() / "missing.romfs";
    // The specific type is caught because path1() and code() are compared. A plain
    // std::runtime_error would not match the handler and would fail the test by escaping.
    try {
        Romfs romfs(missing);
        FAIL() << "a missing image was indexed";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.path1(), missing);
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // The folder exists but is empty, so the error must name the "scene" path looked up inside it
    // and not the folder that was passed in.
    try {
        Romfs romfs(folder.Path());
        FAIL() << "a folder without \"scene\" was indexed";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder.Path() / "scene");
    }
}

TEST(Romfs, AStreamThatEndsBeforeItsReportedSizeIsAReadFailure) {
    // Attribute files of the kernel's sysfs report a size of a page and hold a few bytes: the magic reads,
    // the 40-byte header does not.
    const std::filesystem::path attribute = "/sys/devices/system/cpu/online";
    std::error_code error;
    const std::uint64_t reported = std::filesystem::file_size(attribute, error);
    // The file suits the test only if its reported size allows a 40-byte header while its content
    // ends between the magic and that header. Content of "0-7" and a newline is 4 bytes and
    // qualifies; "0" and a newline is 2 and skips.
    if (error || reported < 40 || Bytes(attribute).size() < 4 || Bytes(attribute).size() >= 40) {
        GTEST_SKIP() << "no sysfs attribute file that is shorter than its reported size";
    }
    EXPECT_EQ(ConstructionError(attribute), "RomFS read failed");
}

TEST(Romfs, NameAndU64FollowTheRecordRules) {
    // Writes each unit low byte first. The two leading bytes make the offset matter: five units
    // give 12 bytes, and the name fills 2 to 11.
    const auto utf16 = [](std::initializer_list<std::uint16_t> units) {
        std::vector<std::uint8_t> bytes{0xAA, 0xBB};  // the name starts at offset 2
        for (const std::uint16_t unit : units) {
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return bytes;
    };
    const std::vector<std::uint8_t> scene = utf16({'s', 'c', 'e', 'n', 'e'});
    EXPECT_EQ(Romfs::Name(scene, 2, 10), "scene");
    // The length counts bytes, not characters, so 4 gives two letters.
    EXPECT_EQ(Romfs::Name(scene, 2, 4), "sc");
    // Offset 12 is the end of the buffer; an empty name may start there, while the same length at
    // 13 is refused below.
    EXPECT_EQ(Romfs::Name(scene, 12, 0), "");
    EXPECT_EQ(Romfs::Name(utf16({' ', '~'}), 2, 4), " ~");
    // 0x1F and 0x7F lie just outside the accepted range from space to "~". 0x0173 has the low byte
    // of "s" and 0x2F00 the high byte of "/", so a reader that looked at one byte of the unit
    // would judge them wrongly.
    for (const std::uint16_t unit : {0x1Fu, 0x7Fu, 0xE9u, 0x0173u, 0x2F00u}) {
        EXPECT_EQ(Romfs::Name(utf16({'a', unit}), 2, 4), "") << unit;
    }
    // Separators and the two relative folder names give an empty name, not an exception: such an
    // entry is passed over and the rest of the image stays usable.
    for (const auto& units : {utf16({'a', '/', 'b'}), utf16({'a', '\\', 'b'}), utf16({'.'}), utf16({'.', '.'})}) {
        EXPECT_EQ(Romfs::Name(units, 2, units.size() - 2), "");
    }
    // Only one or two dots are special; three are an ordinary name.
    EXPECT_EQ(Romfs::Name(utf16({'.', '.', '.'}), 2, 6), "...");
    // In turn: an odd length, an end at 14 in a buffer of 12, a start past the end, and a huge odd
    // length whose end would wrap round to 3.
    for (const auto& [offset, length] : {std::pair<std::uint64_t, std::uint64_t>{2, 3}, {2, 12}, {13, 0}, {4, ~0ull}}) {
        try {
            (void)Romfs::Name(scene, offset, length);
            ADD_FAILURE() << offset << " " << length;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "invalid RomFS name extent");
        }
    }

    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Romfs::U64(bytes, 0), 0x0807060504030201ull);
    EXPECT_EQ(Romfs::U64(bytes, 1), 0x0908070605040302ull);
    // Eight bytes from offset 2 would need a tenth byte. Offset 9 is the end, 10 lies past it, and
    // for the largest offset a sum with 8 would wrap to 7 and look as if it fitted.
    for (const std::uint64_t offset : {2ull, 9ull, 10ull, ~0ull}) {
        try {
            (void)Romfs::U64(bytes, offset);
            ADD_FAILURE() << offset;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "truncated RomFS/QRM metadata");
        }
    }
}

TEST(Romfs, ReadChecksTheSizeAndTheMagicOfEveryFile) {
    // Construction must succeed although three of the files are bad: size and magic are judged per
    // file on reading, so one bad file does not block the others.
    const Romfs romfs(Image("qrm_reads"));
    EXPECT_EQ(ReadError(romfs, "short_info.qrm"), "invalid QRM size: short_info.qrm");
    EXPECT_EQ(ReadError(romfs, "empty_info.qrm"), "invalid QRM size: empty_info.qrm");
    EXPECT_EQ(ReadError(romfs, "magic_info.qrm"), "invalid QRM: magic_info.qrm");
    const std::vector<std::uint8_t> exact = romfs.Read("exact_info.qrm");
    // 144 bytes is the smallest size accepted; the folder test below has a file of 143 refused.
    ASSERT_EQ(exact.size(), 144u);
    EXPECT_EQ(std::string(exact.begin(), exact.begin() + 4), std::string("QRM\x01", 4));
    // An absent name gives no bytes, while an indexed empty file throws. An empty result therefore
    // means that the name is not in the index.
    EXPECT_TRUE(romfs.Read("absent_info.qrm").empty());
}

// A folder with "scene/" and the given files in it.
void WriteTree(const std::filesystem::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
    std::filesystem::create_directories(root / "scene");
    for (const auto& [name, text] : files) {
        // Creates the folders in front of a nested name such as "sub/inner_1_info.qrm"; for a
        // plain name the folder already exists and nothing happens.
        std::filesystem::create_directories((root / "scene" / name).parent_path());
        vuri_test::WriteFile(root / "scene" / name, text);
    }
}

// The size includes the four magic bytes, so a size below 4 would cut the magic itself.
std::string Qrm(std::size_t size, char fill = 0) {
    std::string bytes("QRM\x01", 4);
    bytes.resize(size, fill);
    return bytes;
}

TEST(Romfs, FolderModeTakesRegularFilesAndLinksToThemOneLevelDeepWithTheImageNameRule) {
    vuri_test::TempDir folder;
    const std::filesystem::path root = folder.Path() / "extracted";
    // Only the two alpha files and the 143-byte one are to be indexed from this list. The others
    // fail by suffix, by depth or by a character the image name rule refuses, and "\xff" is not
    // even valid UTF-8. The short file stays in because indexing does not judge its size.
    WriteTree(root, {{"alpha_1_info.qrm", Qrm(200, 'a')},
                     {"alpha_info.qrm", Qrm(144)},
                     {"readme.txt", "text"},
                     {"sub/inner_1_info.qrm", Qrm(144)},
                     {"caf\xc3\xa9_1_info.qrm", Qrm(144)},
                     {"bad\xff_1_info.qrm", Qrm(144)},
                     {"back\\slash_1_info.qrm", Qrm(144)},
                     {"tab\t_1_info.qrm", Qrm(144)},
                     {"short_info.qrm", Qrm(143)}});
    vuri_test::WriteFile(root / "root_1_info.qrm", Qrm(144));
    vuri_test::WriteFile(folder.Path() / "outside.qrm", Qrm(160, 'o'));
    // The target lies outside the root, so the link must be followed, and the indexed size must be
    // the target's 160 bytes and not the link's own.
    std::filesystem::create_symlink(folder.Path() / "outside.qrm", root / "scene" / "linked_1_info.qrm");
    // The next two have acceptable names but no regular file behind them; they must be passed over
    // without an error that would end the indexing.
    std::filesystem::create_symlink(folder.Path() / "nothing.qrm", root / "scene" / "broken_1_info.qrm");
    std::filesystem::create_directory(root / "scene" / "folder_1_info.qrm");

    const Romfs romfs(root);
    EXPECT_EQ(Names(romfs),
              (std::vector<std::string>{"alpha_1_info.qrm", "alpha_info.qrm", "linked_1_info.qrm", "short_info.qrm"}));
    const Romfs::File& file = romfs.files.at("alpha_1_info.qrm");
    // In folder mode each entry points at its own file from offset 0, where an image's entries
    // share one path and differ by offset.
    EXPECT_EQ(file.path, root / "scene" / "alpha_1_info.qrm");
    EXPECT_EQ(file.offset, 0u);
    EXPECT_EQ(file.size, 200u);
    EXPECT_EQ(romfs.Read("alpha_1_info.qrm"), Bytes(root / "scene" / "alpha_1_info.qrm"));
    EXPECT_EQ(romfs.files.at("linked_1_info.qrm").size, 160u);
    EXPECT_EQ(romfs.Read("linked_1_info.qrm"), Bytes(folder.Path() / "outside.qrm"));
    EXPECT_EQ(ReadError(romfs, "short_info.qrm"), "invalid QRM size: short_info.qrm");

    // A file that shrinks after indexing no longer reads.
    vuri_test::WriteFile(root / "scene" / "alpha_1_info.qrm", Qrm(150));
    // The 150 bytes left still exceed the minimum of 144 and begin with the magic, so the refusal
    // comes from the 200 bytes recorded at indexing, which can no longer be read in full.
    EXPECT_EQ(ReadError(romfs, "alpha_1_info.qrm"), "invalid QRM: alpha_1_info.qrm");

    // The folder is not empty, but neither name qualifies, so folder mode must end in the same
    // error as an image without scene files.
    const std::filesystem::path empty = folder.Path() / "empty";
    WriteTree(empty, {{"readme.txt", "text"}, {"caf\xc3\xa9_1_info.qrm", Qrm(144)}});
    EXPECT_EQ(ConstructionError(empty), "RomFS has no bounded scene inventory");
}

TEST(Romfs, TheLargestQrmFileReadsAndOneByteMoreIsRefused) {
    vuri_test::TempDir folder;
    WriteTree(folder.Path(), {{"large_info.qrm", Qrm(16)}, {"larger_info.qrm", Qrm(16)}});
    // Growing the file on disk keeps the magic and fills the rest with zeros, without building the
    // content in memory first.
    std::filesystem::resize_file(folder.Path() / "scene" / "large_info.qrm", Romfs::kMaxQrmSize);
    std::filesystem::resize_file(folder.Path() / "scene" / "larger_info.qrm", Romfs::kMaxQrmSize + 1);
    const Romfs romfs(folder.Path());
    EXPECT_EQ(romfs.Read("large_info.qrm").size(), Romfs::kMaxQrmSize);
    EXPECT_EQ(ReadError(romfs, "larger_info.qrm"), "invalid QRM size: larger_info.qrm");
}

TEST(FileMemory, ReadsInsideTheFileOnlyAndNeverWrites) {
    std::vector<std::uint8_t> bytes(10);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    FileMemory memory(bytes);
    std::uint32_t word = 0xDEADBEEF;
    // Address 6 is the last that holds a whole word in ten bytes. Bytes 0x16 to 0x19 are taken
    // lowest first, which gives 0x19181716.
    EXPECT_TRUE(memory.Read32(6, &word));
    EXPECT_EQ(word, 0x19181716u);
    EXPECT_TRUE(memory.Read32(1, &word));  // unaligned
    EXPECT_EQ(word, 0x14131211u);
    word = 0xDEADBEEF;
    // Address 7 needs the byte at 10. Near the top of the range a 32-bit end would wrap,
    // 0xFFFFFFFC + 4 to 0 and 0xFFFFFFFF + 4 to 3, and seem to lie inside the file.
    for (const std::uint32_t address : {7u, 10u, 0xFFFFFFFCu, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(memory.Read32(address, &word)) << address;
        // A failed read must leave the caller's value as it was.
        EXPECT_EQ(word, 0xDEADBEEFu) << address;
    }
    std::uint8_t byte = 0;
    EXPECT_TRUE(memory.Read8(9, &byte));
    EXPECT_EQ(byte, 0x19);
    EXPECT_FALSE(memory.Read8(10, &byte));
    EXPECT_FALSE(memory.Read8(0xFFFFFFFFu, &byte));
    std::uint16_t half = 0;
    EXPECT_TRUE(memory.Read16(3, &half));  // the interface's default, through two byte reads
    EXPECT_EQ(half, 0x1413u);
    // The first byte at 9 exists and the second does not, so half a value must count as a failure.
    EXPECT_FALSE(memory.Read16(9, &half));

    EXPECT_FALSE(memory.Write32(0, 1));
    EXPECT_FALSE(memory.Write8(0, 1));
    EXPECT_FALSE(memory.Write16(0, 1));
    EXPECT_EQ(memory.Bytes(), bytes);
    std::uint64_t wide = 0;
    std::uint64_t token = 0;
    std::uint32_t old = 0;
    // Gives the reported fault address, or 0xFFFFFFFF when the access succeeds, so an unexpected
    // success cannot match an expected address.
    const auto fault = [](const std::function<bool(std::uint32_t*)>& access) {
        std::uint32_t address = 0;
        return access(&address) ? 0xFFFFFFFFu : address;
    };
    EXPECT_EQ(fault([&](std::uint32_t* f) { return memory.Read64(4, &wide, f); }), 4u);
    EXPECT_EQ(fault([&](std::uint32_t* f) { return memory.Write64(5, 1, f); }), 5u);
    EXPECT_EQ(fault([&](std::uint32_t* f) { return memory.LoadExclusive(6, 4, &wide, &token, f); }), 6u);
    EXPECT_EQ(fault([&](std::uint32_t* f) { return memory.AtomicSwap(7, 4, 1, &old, f); }), 7u);
    std::uint32_t address = 0;
    // The exclusive store answers with a code instead of a bool, so it cannot go through the
    // helper above.
    EXPECT_EQ(memory.StoreExclusive(8, 4, 1, token, &address), 2);
    EXPECT_EQ(address, 8u);
}

}  // namespace romfs_test

// The process manifest: every field of the fixture, each refusal with its message, and mounting.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/guest/module/Registry.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "tests/services/support/ServicesHarness.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace WexorNativeGame;
using nlohmann::json;
using services_harness::PackageDir;
using services_harness::PackageManifestPath;
using services_harness::ReadFileBytes;

// Edits a valid fixture manifest as JSON, loads it from bytes or from a file, and compares the
// parsed fields or the error text. The JSON is parsed anew on each call here, so an edit made for
// one case cannot leak into the next. Path and RomFS checks need a real folder, so those tests
// write the edited manifest into a temporary package first. The mounting tests go one stage
// further: they hand a loaded manifest and the code image to a new process, then read guest memory
// and the primary thread back.
json FixtureManifest() {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(PackageManifestPath());
    return json::parse(bytes.begin(), bytes.end());
}

// Goes through the bytes overload, so no manifest file is written. The span points into the local
// text, which stays alive until the loader has returned.
std::optional<NativeA32ProcessImageManifest> LoadBytes(const json& document, std::string* error) {
    const std::string text = document.dump();
    return LoadNativeA32ProcessImageManifest(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
}

// One row of the table below: a single edit to an otherwise valid manifest, so a refusal can be
// put down to that edit.
struct Mutation {
    // A JSON pointer in which numbers index arrays: "/process/segments/1/name" is the name of the
    // second segment.
    const char* pointer;
    std::optional<json> value;     // empty: remove the key or element
    const char* expected;          // "" when the manifest must still load
    bool library_message = false;  // the JSON library's own text: compared as a substring
};

// Writing through the pointer also creates what is not there: index 10 of a ten-entry array
// appends an eleventh. A misspelt key is therefore added or, on removal, ignored without an error,
// and the row then tests something other than intended.
void Apply(json& document, const Mutation& mutation) {
    const json::json_pointer pointer(mutation.pointer);
    if (mutation.value) {
        document[pointer] = *mutation.value;
        return;
    }
    // Removal has to go through the parent, since a value cannot erase itself. Arrays need the
    // numeric form of erase, as the library throws when a string key is used on an array; "9"
    // becomes index 9.
    json& parent = document[pointer.parent_pointer()];
    if (parent.is_array()) {
        parent.erase(static_cast<std::size_t>(std::stoul(pointer.back())));
    } else {
        parent.erase(pointer.back());
    }
}

// Holds no state; it only ties the table's rows to the test body.
class ManifestMutationTest : public ::testing::TestWithParam<Mutation> {};

// Runs once per row. A row with an empty message must load; otherwise it must be refused with its
// message.
TEST_P(ManifestMutationTest, LoadsOrFailsWithItsMessage) {
    const Mutation& mutation = GetParam();
    json document = FixtureManifest();
    Apply(document, mutation);
    std::string error;
    const auto manifest = LoadBytes(document, &error);
    if (std::string(mutation.expected).empty()) {
        EXPECT_TRUE(manifest.has_value()) << error;
        return;
    }
    ASSERT_FALSE(manifest.has_value());
    // The JSON library puts its own exception name and number in front of the text, so only the
    // part that matters is looked for. The loader's own messages must match to the letter.
    if (mutation.library_message) {
        EXPECT_THAT(error, ::testing::HasSubstr(mutation.expected));
    } else {
        EXPECT_EQ(error, mutation.expected);
    }
}

// The size of the fixture package's romfs.bin: its IVFC block of 4096 bytes, then the exposed level 3.
constexpr std::uint64_t kRomFsFileSize = 6000;

// Bytes 0 to 3 and bytes 3 to 4: byte 3 is claimed twice, though both entries are valid on their
// own.
const json kOverlap =
    json::array({{{"offset", 0}, {"size", 4}, {"value", 1}}, {{"offset", 3}, {"size", 2}, {"value", 1}}});
// Bytes 0 to 3 and bytes 4 to 7: they touch but share nothing, so this one must load.
const json kAdjacent =
    json::array({{{"offset", 0}, {"size", 4}, {"value", 1}}, {{"offset", 4}, {"size", 4}, {"value", 1}}});

// Many limits are tested from both sides. A RomFS service offset of 4096 with size 6000 - 4096 + 1
// = 1905 ends at 6001, one byte past the file. A one-page region at 0xFFFFF000 ends exactly at
// 2^32 and loads. Initial value 2 is two bytes wide, so 0xFFFF fits and 0x10000 does not; value 3
// is eight bytes wide, so at offset 0xFF9 it would end at 0x1001, one past its page. Status word
// 0x30 keeps the user mode bits 0x10 but adds bit 5, which leaves ARM state.
INSTANTIATE_TEST_SUITE_P(
    Table, ManifestMutationTest,
    ::testing::Values(
        Mutation{"/format", std::nullopt, "unsupported native process manifest format"},
        Mutation{"/format", json("wexor_native_process_manifest_v2"), "unsupported native process manifest format"},
        Mutation{"/source", std::nullopt, "key 'source' not found", true},
        Mutation{"/primary_thread/priority", std::nullopt, "key 'priority' not found", true},
        Mutation{"/process/name", json(5), "type must be string", true},
        Mutation{"/process/segments/0/writable", json(1), "type must be boolean", true},
        Mutation{"/process/entrypoint", json(-1), "entrypoint must be unsigned"},
        Mutation{"/process/entrypoint", json(4294967296ull), "entrypoint exceeds uint32"},
        Mutation{"/source/code_bin_size", json(1.5), "code_bin_size must be unsigned"},
        Mutation{"/primary_thread/stack_size", json("16"), "stack_size must be unsigned"},
        Mutation{"/source/code_bin_sha256", json(std::string(63, 'a')), "invalid code hash or process page size"},
        Mutation{"/source/code_bin_sha256", json(std::string(65, 'a')), "invalid code hash or process page size"},
        Mutation{"/process/page_size", json(0), "invalid code hash or process page size"},
        Mutation{"/process/page_size", json(3000), "invalid code hash or process page size"},
        Mutation{"/source/romfs_service_size", json(0), "invalid code hash or process page size"},
        Mutation{"/source/romfs_service_size", json(kRomFsFileSize - 4096 + 1),
                 "invalid code hash or process page size"},
        Mutation{"/source/romfs_service_offset", json(kRomFsFileSize + 1), "invalid code hash or process page size"},
        Mutation{"/source/romfs_image_path", json(""), "invalid code hash or process page size"},
        Mutation{"/process/segments", json::array(), "native process manifest has no segments"},
        Mutation{"/process/segments/1/name", json("text"), "invalid native process segment"},
        Mutation{"/process/segments/0/name", json(""), "invalid native process segment"},
        Mutation{"/process/segments/0/mapped_size", json(0), "invalid native process segment"},
        Mutation{"/process/segments/0/declared_code_size", json(0x1001), "invalid native process segment"},
        Mutation{"/process/segments/0/file_size", json(0x2000), "invalid native process segment"},
        Mutation{"/process/segments/0/address", json(0x00100100), "invalid native process segment"},
        Mutation{"/process/segments/2/file_offset", json(0x2001), "invalid native process segment"},
        Mutation{"/process/segments/2/file_offset", json(0x3000), "invalid native process segment"},
        Mutation{"/process/system_regions/0/name", json("text"), "invalid native process system region"},
        Mutation{"/process/system_regions/1/name", json("shared_page"), "invalid native process system region"},
        Mutation{"/process/system_regions/0/address", json(0x1FF80800), "invalid native process system region"},
        Mutation{"/process/system_regions/0/address", json(0xFFFFF000u), ""},
        Mutation{"/process/system_regions/1/mapped_size", json(0x100000ull), ""},
        Mutation{"/process/system_regions/0/mapped_size", json(0x1000000000ull),
                 "invalid native process system region"},
        Mutation{"/process/system_regions/0/initial_values/2/value", json(0x10000),
                 "invalid system region initial value"},
        Mutation{"/process/system_regions/0/initial_values/2/value", json(0xFFFF), ""},
        Mutation{"/process/system_regions/0/initial_values/2/size", json(3), "invalid system region initial value"},
        Mutation{"/process/system_regions/0/initial_values/3/offset", json(0xFF9),
                 "invalid system region initial value"},
        Mutation{"/process/system_regions/0/initial_values/3/value", json(0xFFFFFFFFFFFFFFFFull), ""},
        Mutation{"/process/system_regions/1/initial_values", kOverlap, "overlapping system region initial values"},
        Mutation{"/process/system_regions/1/initial_values", kAdjacent, ""},
        Mutation{"/process/resource_limit/limit_values/9", std::nullopt,
                 "DMR resource limit table must contain ten values"},
        Mutation{"/process/resource_limit/initial_values/10", json(0),
                 "DMR resource limit table must contain ten values"},
        Mutation{"/process/resource_limit/initial_values/3", json(-1), "DMR resource limit value must be unsigned"},
        Mutation{"/process/linear_heap/base_address", json(0xFFF00000u), ""},
        Mutation{"/process/linear_heap/base_address", json(0xFFF01000u), "invalid DMR linear heap range"},
        Mutation{"/process/linear_heap/size", json(0), "invalid DMR linear heap range"},
        Mutation{"/process/heap/size", json(0x100800), "invalid DMR heap range"},
        Mutation{"/process/heap/base_address", json(0x08000800), "invalid DMR heap range"},
        // The primary thread's values within what the console can start.
        Mutation{"/primary_thread/priority", json(0), ""}, Mutation{"/primary_thread/priority", json(63), ""},
        Mutation{"/primary_thread/priority", json(64), "priority must be in [0, 63]"},
        Mutation{"/primary_thread/priority", json(0xFFFFFFFFu), "priority must be in [0, 63]"},
        Mutation{"/primary_thread/initial_cpsr", json(0x600000D0u), ""},  // flags and masks of user mode
        Mutation{"/primary_thread/initial_cpsr", json(0xFFFFFFFFu), "initial_cpsr must select user mode and ARM state"},
        Mutation{"/primary_thread/initial_cpsr", json(0x1F), "initial_cpsr must select user mode and ARM state"},
        Mutation{"/primary_thread/initial_cpsr", json(0x13), "initial_cpsr must select user mode and ARM state"},
        Mutation{"/primary_thread/initial_cpsr", json(0x30), "initial_cpsr must select user mode and ARM state"},
        Mutation{"/primary_thread/initial_cpsr", json(0x01000010), "initial_cpsr must select user mode and ARM state"},
        Mutation{"/primary_thread/initial_fpscr", json(0), ""},
        Mutation{"/primary_thread/initial_fpscr", json(0xF3F79F9Fu), ""},  // every defined bit
        Mutation{"/primary_thread/initial_fpscr", json(0xFFFFFFFFu), "initial_fpscr sets reserved bits"},
        Mutation{"/primary_thread/initial_fpscr", json(0x04000000), "initial_fpscr sets reserved bits"},
        Mutation{"/primary_thread/initial_fpscr", json(0x00000020), "initial_fpscr sets reserved bits"}));

// Uses the file overload, since the stored paths depend on where the manifest lies. They are
// expected absolute or below the package folder, with dot segments folded away.
TEST(ProcessImageManifestTest, ReadsEveryFieldOfTheFixture) {
    std::string error;
    const auto manifest = LoadNativeA32ProcessImageManifest(PackageManifestPath(), &error);
    ASSERT_TRUE(manifest.has_value()) << error;
    EXPECT_EQ(manifest->manifest_path, std::filesystem::absolute(PackageManifestPath()).lexically_normal());
    EXPECT_EQ(manifest->code_bin_path, (PackageDir() / "code.bin").lexically_normal());
    EXPECT_EQ(manifest->romfs_image_path, (PackageDir() / "romfs.bin").lexically_normal());
    EXPECT_EQ(manifest->code_bin_size, 0x3000u);
    EXPECT_EQ(manifest->romfs_service_offset, 0x1000u);
    EXPECT_EQ(manifest->process_name, "fixture");
    // Stops here on a wrong count, because the next line indexes the third segment.
    ASSERT_EQ(manifest->segments.size(), 3u);
    EXPECT_EQ(manifest->segments[2].mapped_size, 0x3000u);
    ASSERT_EQ(manifest->system_regions.size(), 2u);
    // The initial values are laid out little-endian at their offsets: 0x12345678 at 0, 0xAB at 4,
    // 0xBEEF at 6 and 0x0102030405060708 at 8. Byte 5 belongs to no value and byte 16 follows the
    // last one; both must be zero.
    const std::vector<std::uint8_t> expected_head = {0x78, 0x56, 0x34, 0x12, 0xAB, 0x00, 0xEF, 0xBE, 0x08,
                                                     0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00};
    const auto& initial = manifest->system_regions[0].initial_bytes;
    // The image covers the whole mapped page, not just the bytes with values; the range taken
    // below also relies on this size.
    ASSERT_EQ(initial.size(), 0x1000u);
    EXPECT_EQ(std::vector<std::uint8_t>(initial.begin(), initial.begin() + 17), expected_head);
    EXPECT_EQ(manifest->resource_limit_values[0], 0x18u);
    EXPECT_EQ(manifest->primary_thread.entry_address, 0x00100000u);
    EXPECT_EQ(manifest->primary_thread.priority, 0x30u);
    EXPECT_EQ(manifest->primary_thread.fpscr, 0x03C00000u);
}

// One error string serves all the calls, so each refusal has to replace the message of the one
// before.
TEST(ProcessImageManifestTest, EmptyOrMalformedInputFailsWithoutThrowing) {
    std::string error;
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>(), &error));
    EXPECT_EQ(error, "native process manifest is empty");
    // Comments are not part of JSON and the library rejects them by default, even with a valid
    // object after them.
    const std::string commented = "// comment\n{}";
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(commented.data()), commented.size()),
        &error));
    EXPECT_THAT(error, ::testing::HasSubstr("parse_error"));
    // 10000 opening and 10000 closing brackets balance, so this is well-formed JSON and only the
    // depth limit can refuse it.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size()), &error));
    EXPECT_EQ(error, "native process manifest is nested too deeply");
    const vuri_test::TempDir dir;
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(dir.Unreachable("manifest.json"), &error));
    EXPECT_EQ(error, "cannot open native process manifest");
    // No error pointer: still no throw.
    EXPECT_FALSE(LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t>()));
}

// Gives each test a package folder "pkg" inside a temporary root. The extra level lets paths such
// as "../code.bin" lead out of the package yet stay in the tree that TearDown deletes.
class PackageFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("wexor_manifest_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name; copy_file would fail
        // on an existing target.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "pkg");
        // The file overload looks at the RomFS image on disk, so it has to be there. No code.bin
        // is copied: loading only works out its path, and the file is needed at mounting.
        std::filesystem::copy_file(PackageDir() / "romfs.bin", root_ / "pkg" / "romfs.bin");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Overwrites the same manifest.json on every call, so a test can load several variants in
    // turn.
    std::optional<NativeA32ProcessImageManifest> Load(const json& document, std::string* error) {
        const std::filesystem::path path = root_ / "pkg" / "manifest.json";
        // The stream is a temporary, closed and flushed at the end of this statement, before the
        // loader opens the file.
        std::ofstream(path) << document.dump();
        return LoadNativeA32ProcessImageManifest(path, error);
    }

    std::filesystem::path root_;
};

// Checks path text alone; none of the code images named here has to exist.
TEST_F(PackageFolderTest, ResolvesTheCodeImagePathAgainstThePackageFolder) {
    struct Case {
        std::string text;
        std::filesystem::path expected;  // relative to the temporary root unless absolute
    };
    // Backslashes count as separators, and a leading "pkg" is taken as the package folder itself
    // instead of being added twice. So "pkg\sub\..\code.bin" becomes pkg/sub/../code.bin, folds to
    // pkg/code.bin and lands in the root's pkg folder, while "other/code.bin" goes below pkg. A
    // rooted path, or one with a name before ":/", keeps its place and is only folded.
    const std::vector<Case> cases = {
        {"pkg/code.bin", "pkg/code.bin"},
        {"code.bin", "pkg/code.bin"},
        {"./code.bin", "pkg/code.bin"},
        {"sub\\code.bin", "pkg/sub/code.bin"},
        {"pkg\\sub\\..\\code.bin", "pkg/code.bin"},
        {"../code.bin", "code.bin"},
        {"other/code.bin", "pkg/other/code.bin"},
        {"/images/x/../code.bin", "/images/code.bin"},
        {"C:/images/./code.bin", "C:/images/code.bin"},
        {"app:/code.bin", "app:/code.bin"},
        {":/code.bin", "pkg/:/code.bin"},
    };
    for (const Case& c : cases) {
        json document = FixtureManifest();
        document["source"]["code_bin_path"] = c.text;
        std::string error;
        const auto manifest = Load(document, &error);
        ASSERT_TRUE(manifest.has_value()) << c.text << ": " << error;
        // Decides whether the expected path stands as written or goes below the root.
        // "C:/images/./code.bin" has no root directory on a POSIX system, so the text is searched
        // for ":/" as well. ":/code.bin" also contains it but has nothing before the colon, so it
        // counts as relative and is expected at pkg/:/code.bin under the root.
        const std::filesystem::path expected =
            c.expected.has_root_directory() || (c.text.find(":/") != std::string::npos && c.text[0] != ':')
                ? c.expected
                : (root_ / c.expected).lexically_normal();
        EXPECT_EQ(manifest->code_bin_path, expected) << c.text;
    }
}

// Keeps one document and edits it step by step, so later cases build on the earlier edits.
TEST_F(PackageFolderTest, FileOverloadChecksTheRomFsImageAndBytesOverloadDoesNot) {
    json document = FixtureManifest();
    std::string error;
    // The unedited fixture must load from this folder first, or the refusals below would prove
    // nothing about the edits.
    ASSERT_TRUE(Load(document, &error)) << error;

    document["source"]["romfs_image_path"] = "missing.bin";
    EXPECT_FALSE(Load(document, &error));
    EXPECT_EQ(error, "native process RomFS image is missing or has changed size");
    // The same document loads from bytes, which shows that the refusal came from the disk check
    // and not from the JSON.
    EXPECT_TRUE(LoadBytes(document, &error)) << error;

    document["source"]["romfs_image_path"] = "romfs.bin";
    // Declares 6001 bytes for a file of 6000. The service range, 4096 + 100 = 4196, lies within
    // both sizes, so only the comparison with the real file can refuse it.
    document["source"]["romfs_image_file_size"] = kRomFsFileSize + 1;
    document["source"]["romfs_service_size"] = 100;
    EXPECT_FALSE(Load(document, &error));
    EXPECT_EQ(error, "native process RomFS image is missing or has changed size");

    // A folder is not a regular file.
    document["source"]["romfs_image_path"] = "../pkg";
    // Seen from pkg, "../pkg" is the package folder itself, so the path does exist.
    EXPECT_FALSE(Load(document, &error));
    EXPECT_EQ(error, "native process RomFS image is missing or has changed size");
}

// System regions together never take more than the console's memory: refused before anything is
// allocated, whichever region crosses the line.
TEST(ProcessImageManifestTest, SystemRegionsAreBoundedByTheConsolesMemory) {
    constexpr std::uint64_t kPage = 0x1000;
    // Region 0 takes part in the sum, so its size is confirmed before the cases below rely on it
    // being one page.
    const std::uint64_t shared_page = FixtureManifest()["process"]["system_regions"][0]["mapped_size"];
    ASSERT_EQ(shared_page, kPage);
    struct Case {
        std::uint64_t vram_size;
        bool loads;
    };
    // With the shared page added, the first size reaches the limit exactly and loads. The second
    // fits on its own but exceeds the limit by one page. The third ends at 0x20000000 + 0xC0000000
    // = 0xE0000000, still inside the 32-bit address space, so the address check alone would let it
    // through.
    for (const Case c : {Case{kNativeA32ConsoleMemoryBytes - kPage, true}, Case{kNativeA32ConsoleMemoryBytes, false},
                         Case{std::uint64_t{0xC0000000}, false}}) {
        SCOPED_TRACE(c.vram_size);
        json document = FixtureManifest();
        // Region 0 is the page at 0x1FF80000. Starting above it lets this region grow without an
        // overlap, which would be a different reason to refuse.
        document["process"]["system_regions"][1]["address"] = 0x20000000;
        document["process"]["system_regions"][1]["mapped_size"] = c.vram_size;
        std::string error;
        const auto manifest = LoadBytes(document, &error);
        EXPECT_EQ(manifest.has_value(), c.loads) << error;
        if (!c.loads) {
            EXPECT_EQ(error, "invalid native process system region");
        }
    }
}

// What the process holds in memory now (the second field of /proc/self/statm, in pages).
std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    // The first field is read only to get to the second. Both stay 0 if the file cannot be read.
    std::uint64_t total = 0;
    std::uint64_t resident = 0;
    statm >> total >> resident;
    // The count is in pages of the host, whose size varies: 500 pages of 4096 bytes give 2048000.
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Owns the registry and the services that the processes are built from. Tests keep their process
// in a local variable, so it is destroyed before these members.
class MountTest : public ::testing::Test {
protected:
    // A new process on each call starts with nothing mapped, so one mount cannot disturb the next.
    std::unique_ptr<NativeA32Process> MakeProcess() { return std::make_unique<NativeA32Process>(registry_, services_); }
    // ASSERT macros cannot be used in a function that returns a value. A failed load is therefore
    // recorded with ADD_FAILURE, and the test goes on with an empty manifest.
    NativeA32ProcessImageManifest LoadFixture() {
        std::string error;
        auto manifest = LoadNativeA32ProcessImageManifest(PackageManifestPath(), &error);
        if (!manifest) {
            ADD_FAILURE() << error;
            return {};
        }
        return *manifest;
    }

    wexor::recomp::a32::Registry registry_{};
    NativeA32DmrHostServices services_{NativeA32DmrHostConfig{}};
};

// Reads everything back through the process's own memory interface and compares it with the code
// file and the manifest.
TEST_F(MountTest, MapsRegionsSegmentsAndThePrimaryThread) {
    const NativeA32ProcessImageManifest manifest = LoadFixture();
    const std::vector<std::uint8_t> code = ReadFileBytes(manifest.code_bin_path);
    auto process = MakeProcess();
    std::string error;
    // No code path is given here, so the image is taken from the path stored in the manifest; the
    // comparisons below confirm it is the same file.
    ASSERT_TRUE(MountNativeA32ProcessImage(*process, manifest, std::filesystem::path(), &error)) << error;
    NativeA32Memory& memory = process->Memory();

    std::vector<std::uint8_t> text(0x1000);
    ASSERT_TRUE(memory.ReadBytes(0x00100000, text));
    EXPECT_EQ(text, std::vector<std::uint8_t>(code.begin(), code.begin() + 0x1000));
    // The data segment maps 0x3000 bytes, but the 0x3000-byte file has only 0x1000 left from
    // offset 0x2000. The remaining 0x2000 bytes must read as zero.
    std::vector<std::uint8_t> data(0x3000);
    ASSERT_TRUE(memory.ReadBytes(0x00102000, data));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 0x1000, code.begin() + 0x2000));
    EXPECT_TRUE(std::all_of(data.begin() + 0x1000, data.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(memory.IsExecutable(0x00100000, 4));
    // The second segment is read-only. The next line tests the last word of the data segment,
    // 0x00102000 + 0x3000 - 4 = 0x00104FFC, so its zero-filled tail must be writable too.
    EXPECT_FALSE(memory.IsWritable(0x00101000, 4));
    EXPECT_TRUE(memory.IsWritable(0x00104FFC, 4));

    std::uint64_t word = 0;
    // Eight bytes at offset 8 of the first system region: the manifest's initial value has to
    // survive mounting, in little-endian order.
    ASSERT_TRUE(memory.ReadSized(0x1FF80008, 8, &word));
    EXPECT_EQ(word, 0x0102030405060708u);
    EXPECT_FALSE(memory.IsWritable(0x1FF80000, 4));

    EXPECT_EQ(process->PrimaryThreadStatus(), static_cast<std::uint8_t>(NativeA32ThreadStatus::Ready));
    // The program counter starts at the entry address; r[13] below is the stack pointer, which
    // starts at the top of the stack.
    EXPECT_EQ(process->PrimaryThreadState().r[15], 0x00100000u);
    EXPECT_EQ(process->PrimaryThreadState().thread_pointer, 0x1FF82000u);
    EXPECT_EQ(process->PrimaryThreadState().r[13], 0x10000000u);
}

// A large region costs memory only where something is written: its initial value at parse, and the
// pages the guest touches once mapped.
TEST_F(MountTest, LargeSystemRegionsAreReservedLazily) {
    // 128 MiB, large enough to stand out clearly from the test's other allocations.
    constexpr std::uint64_t kLarge = std::uint64_t{128} << 20;
    json document = FixtureManifest();
    document["process"]["system_regions"][1]["address"] = 0x20000000;
    document["process"]["system_regions"][1]["mapped_size"] = kLarge;
    document["process"]["system_regions"][1]["initial_values"] =
        json::array({json{{"offset", 0x10}, {"size", 4}, {"value", 0xCAFEF00D}}});
    // Taken before loading, so the difference covers both parsing and mounting.
    const std::uint64_t before = ResidentBytes();
    std::string error;
    const auto manifest = LoadBytes(document, &error);
    ASSERT_TRUE(manifest.has_value()) << error;
    auto process = MakeProcess();
    const std::vector<std::uint8_t> code = ReadFileBytes(LoadFixture().code_bin_path);
    ASSERT_TRUE(MountNativeA32ProcessImage(*process, *manifest, code, &error)) << error;
    std::uint32_t word = 0;
    ASSERT_TRUE(process->Memory().Read32(0x20000010, &word));
    EXPECT_EQ(word, 0xCAFEF00Du);
    // The last word, at 0x27FFFFFC, shows that the region is mapped to its very end while only the
    // page around it is touched.
    ASSERT_TRUE(process->Memory().Write32(0x20000000 + kLarge - 4, 7));
    // Both copies of the region together stay far below one of them written whole.
    const std::uint64_t after = ResidentBytes();
    // The bound is 64 MiB. The comparison guards the unsigned subtraction, which would wrap to a
    // huge number if the process had shrunk in the meantime.
    EXPECT_LT(after > before ? after - before : 0, kLarge / 2);
}

// Covers all three sources of the image: bytes in memory, a file of the wrong size and a file that
// cannot be opened.
TEST_F(MountTest, RefusesACodeImageOfAnotherSize) {
    const NativeA32ProcessImageManifest manifest = LoadFixture();
    std::vector<std::uint8_t> code = ReadFileBytes(manifest.code_bin_path);
    // One byte too many is enough: 0x3001 against the declared 0x3000.
    code.push_back(0);
    auto process = MakeProcess();
    std::string error;
    EXPECT_FALSE(MountNativeA32ProcessImage(*process, manifest, std::span<const std::uint8_t>(code), &error));
    EXPECT_EQ(error, "code.bin size does not match process manifest");
    // The size is checked before anything is mapped, which is also why the same process can be
    // used for the attempts below.
    EXPECT_EQ(process->Memory().RegionCount(), 0u);

    // The process id keeps test runs going on at the same time from sharing this file.
    const std::filesystem::path longer =
        std::filesystem::temp_directory_path() / ("wexor_code_longer_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(longer, std::ios::binary).write(reinterpret_cast<const char*>(code.data()), code.size());
    EXPECT_FALSE(MountNativeA32ProcessImage(*process, manifest, longer, &error));
    EXPECT_EQ(error, "code.bin size does not match process manifest");
    std::filesystem::remove(longer);

    const vuri_test::TempDir dir;
    const std::filesystem::path missing = dir.Unreachable("code.bin");
    EXPECT_FALSE(MountNativeA32ProcessImage(*process, manifest, missing, &error));
    // The message names the full path, so the user can tell which file was looked for.
    EXPECT_EQ(error, "cannot open code.bin: " + missing.string());
}

// Each block changes its own copy of the manifest and mounts into its own process, so the two
// failures stay independent.
TEST_F(MountTest, ReportsMappingAndThreadFailures) {
    NativeA32ProcessImageManifest manifest = LoadFixture();
    const std::vector<std::uint8_t> code = ReadFileBytes(manifest.code_bin_path);
    std::string error;
    {
        NativeA32ProcessImageManifest clash = manifest;
        clash.system_regions[1].address = 0x00100000;  // where the text segment goes
        auto process = MakeProcess();
        EXPECT_FALSE(MountNativeA32ProcessImage(*process, clash, std::span<const std::uint8_t>(code), &error));
        // Only the start is fixed: it names the segment, and the reason that follows comes from
        // the mapping step.
        EXPECT_THAT(error, ::testing::StartsWith("cannot map text: "));
        EXPECT_EQ(process->Memory().RegionCount(), 2u);  // what was mapped before stays mapped
    }
    {
        NativeA32ProcessImageManifest bad_thread = manifest;
        // The regions and segments are unchanged, so mounting gets past them and fails at the
        // thread, which cannot have an empty stack.
        bad_thread.primary_thread.stack_size = 0;
        auto process = MakeProcess();
        EXPECT_FALSE(MountNativeA32ProcessImage(*process, bad_thread, std::span<const std::uint8_t>(code), &error));
        EXPECT_THAT(error, ::testing::StartsWith("cannot create primary thread: "));
        // Something must follow the prefix: a failure without its reason would not help anyone.
        EXPECT_GT(error.size(), std::string("cannot create primary thread: ").size());
    }
}

}  // namespace

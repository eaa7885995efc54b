/*
 * Checks how a folder of save files becomes one JSON text with Base64 contents, and how that text
 * is hashed. Helpers fill temporary folders with predictable bytes, and the tests pass those
 * folders to Snapshot and its result on to Hash. They separate three outcomes: no snapshot for an
 * unacceptable folder, an empty one for a folder without save files, and a full one compared with
 * Python's result. The first two share an empty digest, so the digest alone cannot tell them
 * apart.
 */
#include "app/savesync/SaveSnapshot.h"

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/support/PythonOracle.h"
#include "tests/vuri/support/TempDir.h"

namespace WexorNativeGame::save_sync {
namespace {

namespace fs = std::filesystem;

// Contents whose Base64 holds "/" (from the leading 0xFF bytes), so the escaping is exercised.
std::string Contents(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Three 0xFF bytes are 24 one bits, which encode as four slashes. Later bytes depend on
        // the index and the seed, so files with different seeds differ.
        bytes[i] = static_cast<char>(i < 3 ? 0xFF : (i * 31 + seed) & 0xFF);
    }
    return bytes;
}

void Put(const fs::path& root, const std::string& name, size_t size) {
    // The sixth character goes into the seed, so save00.bin gets 10 + 48 = 58 and save03.bin gets
    // 61. Names must have at least six characters.
    vuri_test::WriteFile(root / name, Contents(size, static_cast<unsigned>(name.size() + name[5])));
}

TEST(SaveSnapshot, Base64MatchesTheStandardVectors) {
    const struct {
        const char* in;
        // The lengths cover both kinds of padding: one leftover byte gives two equals signs and
        // two give one. The last input splits into 63, 63, 63 and 62, which reaches both symbols
        // of the standard alphabet.
        const char* out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"\xff\xff\xfe", "///+"}};
    for (const auto& c : cases) {
        const std::string in = c.in;
        EXPECT_EQ(Base64Encode({reinterpret_cast<const uint8_t*>(in.data()), in.size()}), c.out) << c.in;
    }
}

TEST(SaveSnapshot, FoldersThatCannotBeSnapshottedGiveNoSnapshot) {
    const struct {
        const char* name;
        std::function<fs::path(const fs::path&)> arrange;  // returns the root to snapshot
    } cases[] = {
        {"a missing folder", [](const fs::path& dir) { return dir / "missing"; }},
        {"a file one byte short",
         [](const fs::path& dir) {
             Put(dir, "save00.bin", 5340);
             // save00.bin has the right size of 5340 bytes, so this shows that one bad file
             // refuses the whole folder instead of being left out.
             Put(dir, "save01.bin", 5339);
             return dir;
         }},
        {"a file one byte long",
         [](const fs::path& dir) {
             Put(dir, "system.dat", 35);
             return dir;
         }},
        {"a symbolic system.dat pointing to a file of the right size",
         [](const fs::path& dir) {
             fs::create_directory(dir / "elsewhere");
             Put(dir / "elsewhere", "system.dat", 34);
             fs::create_symlink(dir / "elsewhere" / "system.dat", dir / "system.dat");
             return dir;
         }},
        {"a folder named like a save file",
         [](const fs::path& dir) {
             fs::create_directory(dir / "save02.bin");
             return dir;
         }},
        {"a root that is a symbolic entry to a folder",
         [](const fs::path& dir) {
             fs::create_directory(dir / "saves");
             // The linked folder holds a file of the right size, which leaves the symbolic root as
             // the reason for refusal.
             Put(dir / "saves", "save00.bin", 5340);
             fs::create_directory_symlink(dir / "saves", dir / "link");
             return dir / "link";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vuri_test::TempDir dir;
        const std::optional<std::string> snapshot = Snapshot(c.arrange(dir.Path()));
        EXPECT_FALSE(snapshot.has_value());
        EXPECT_EQ(Hash(snapshot), "");
    }
}

TEST(SaveSnapshot, AFolderWithoutSaveFilesGivesAnEmptySnapshotWithAnEmptyDigest) {
    vuri_test::TempDir dir;
    vuri_test::WriteFile(dir.Path() / "notes.txt", "other files are ignored");
    fs::create_directory(dir.Path() / "sub");
    // A symbolic entry that points nowhere is a file that does not exist.
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "save04.bin");
    const std::optional<std::string> snapshot = Snapshot(dir.Path());
    // Hash gives an empty string for a missing snapshot too, so presence has to be checked
    // separately.
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot, "");
    EXPECT_EQ(Hash(snapshot), "");
}

TEST(SaveSnapshot, SnapshotAndDigestMatchPython) {
    vuri_test::TempDir dir;
    // The system file is created first, yet the text must start with save03.bin: the order comes
    // from the sorted names and not from creation.
    Put(dir.Path(), "system.dat", 34);
    Put(dir.Path(), "save03.bin", 5340);
    const std::optional<std::string> snapshot = Snapshot(dir.Path());
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->rfind(R"({"files":{"save03.bin":")", 0), 0u);
    EXPECT_NE(snapshot->find(R"(\/\/\/)"), std::string::npos);

    // Python's json.dumps leaves slashes as they are, so the script escapes them itself before
    // hashing. The digest is SHA-256 over the escaped text, in lowercase hex.
    const auto expected = wexor_test::RunPython(R"(import base64, hashlib, json, os, sys
root = sys.argv[1]
names = ["save0%d.bin" % i for i in range(6)] + ["system.dat"]
files = {}
for name in names:
    path = os.path.join(root, name)
    if os.path.exists(path):
        files[name] = base64.b64encode(open(path, "rb").read()).decode()
text = json.dumps({"version": 1, "files": files}, sort_keys=True, separators=(",", ":")).replace("/", "\\/")
print(text)
print(hashlib.sha256(text.encode()).hexdigest())
)",
                                                "'" + dir.Path().string() + "'");
    if (!expected) {
        GTEST_SKIP() << "python3 is not available";
    }
    // Each Python print ends with a newline, so the expected output is the text, a newline, the
    // digest and another newline.
    EXPECT_EQ(*snapshot + "\n" + Hash(snapshot) + "\n", *expected);
}

}  // namespace
}  // namespace WexorNativeGame::save_sync

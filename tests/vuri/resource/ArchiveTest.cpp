// Folder and zip archives: indexing, version files, manifests, confinement, damaged entries and writes.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/resource/archive/FolderArchive.h"
#include "vuri/resource/archive/V2sArchive.h"

#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using VuriTest::LogCapture;
using VuriTest::ResourceTestEnvironment;

std::string Contents(const std::shared_ptr<Vuri::File>& file) {
    return file != nullptr && file->Buffer != nullptr ? std::string(file->Buffer->begin(), file->Buffer->end())
                                                      : std::string("<none>");
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string VersionFile(std::uint8_t order, std::uint32_t version) {
    std::string bytes(1, static_cast<char>(order));
    for (int i = 0; i < 4; i++) {
        const int shift = order == 0 ? 8 * i : 8 * (3 - i);
        bytes.push_back(static_cast<char>((version >> shift) & 0xFF));
    }
    return bytes;
}

enum class Kind { Folder, Zip };

// Builds an archive of either kind holding the given files.
std::shared_ptr<Vuri::Archive> MakeArchive(ResourceTestEnvironment& env, Kind kind, const std::string& name,
                                           const std::vector<std::pair<std::string, std::string>>& files) {
    if (kind == Kind::Zip) {
        return std::make_shared<Vuri::V2sArchive>(env.MakeZip(name + ".zip", files));
    }
    std::filesystem::create_directories(env.Root() / name);
    for (const auto& [path, bytes] : files) {
        env.WriteFile(name + "/" + path, bytes);
    }
    return std::make_shared<Vuri::FolderArchive>(env.PathOf(name));
}

class ArchiveKindTest : public ::testing::TestWithParam<Kind> {
protected:
    ResourceTestEnvironment mEnv;
};

TEST_P(ArchiveKindTest, GameVersionFromVersionFileAndManifest) {
    constexpr std::uint32_t kValid = 0x00C0FFEE;
    constexpr std::uint32_t kOther = 7;
    mEnv.Start({}, {kValid});

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        bool loaded;
        bool hasVersion;
        std::uint32_t version;
    };
    const std::string manifestValid = R"({"name":"m","game_version":12648430})";
    const std::string manifestOther = R"({"name":"m","game_version":7})";
    const Case cases[] = {
        // Without any declared version the archive is accepted by the loading step itself.
        {"no version", {{"a", "1"}}, true, false, 0xFFFFFFFF},
        {"little-endian file", {{"version", VersionFile(0, kValid)}}, true, true, kValid},
        {"big-endian file", {{"version", VersionFile(1, kValid)}}, true, true, kValid},
        {"other order byte", {{"version", VersionFile(9, kValid)}}, true, true, kValid},
        {"invalid file", {{"version", VersionFile(0, kOther)}}, false, true, kOther},
        {"manifest 4294967295 is absent",
         {{"manifest.json", R"({"name":"m","game_version":4294967295})"}},
         true,
         false,
         0xFFFFFFFF},
        {"valid file, invalid manifest",
         {{"version", VersionFile(0, kValid)}, {"manifest.json", manifestOther}},
         false,
         true,
         kOther},
        {"invalid file, valid manifest",
         {{"version", VersionFile(0, kOther)}, {"manifest.json", manifestValid}},
         true,
         true,
         kValid},
        {"short version file ignored", {{"version", std::string("\0\1\2", 3)}}, true, false, 0xFFFFFFFF},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = MakeArchive(mEnv, GetParam(), "v" + std::to_string(index++), c.files);
        archive->Load();
        EXPECT_EQ(archive->IsLoaded(), c.loaded);
        EXPECT_EQ(archive->HasGameVersion(), c.hasVersion);
        EXPECT_EQ(archive->GetGameVersion(), c.version);
    }
}

TEST_P(ArchiveKindTest, ManifestDefaultsAndErrors) {
    mEnv.Start({});
    auto full =
        MakeArchive(mEnv, GetParam(), "full", {{"manifest.json", R"({"name":"Pack","author":"A","code_version":3,
                                 "binaries":{"x":"y"},"dependencies":["d1","d2"],"checksum":"c"})"}});
    full->Load();
    ASSERT_TRUE(full->IsLoaded());
    const auto& manifest = full->GetManifest();
    EXPECT_EQ(manifest.Name, "Pack");
    EXPECT_EQ(manifest.Author, "A");
    EXPECT_EQ(manifest.Version, "1.0");
    EXPECT_EQ(manifest.Description, "No description provided.");
    EXPECT_EQ(manifest.License, "All rights reserved");
    EXPECT_EQ(manifest.CodeVersion, 3);
    EXPECT_EQ(manifest.GameVersion, 0xFFFFFFFFu);
    EXPECT_EQ(manifest.Binaries.at("x"), "y");
    EXPECT_EQ(manifest.Dependencies, (std::vector<std::string>{"d1", "d2"}));
    EXPECT_EQ(manifest.Checksum, "c");

    // A bad manifest is reported and does not stop the archive from loading.
    const char* bad[] = {
        R"({"author":"no name"})",
        R"({"name":"n","code_version":"three"})",
        R"({"name":"n","game_version":-1})",
        R"({"name":"n" // comment
           })",
        "not json",
        "[]",
    };
    int index = 0;
    for (const char* document : bad) {
        SCOPED_TRACE(document);
        LogCapture log;
        auto archive = MakeArchive(mEnv, GetParam(), "bad" + std::to_string(index++), {{"manifest.json", document}});
        archive->Load();
        EXPECT_TRUE(archive->IsLoaded());
        EXPECT_TRUE(log.Contains("Failed to read manifest.json of archive \"" + archive->GetPath() + "\""))
            << log.Text();
    }
}

TEST_P(ArchiveKindTest, IndexAndLookups) {
    mEnv.Start({});
    auto archive =
        MakeArchive(mEnv, GetParam(), "idx", {{"a", "data"}, {"a.meta", "{}"}, {".meta", "m"}, {"tex/b.png", "png"}});
    archive->Load();
    ASSERT_TRUE(archive->IsLoaded());

    auto all = archive->ListFiles("*");
    std::vector<std::string> paths;
    for (const auto& [hash, path] : *all) {
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    // a.meta is indexed under a; a file named exactly ".meta" keeps its name.
    EXPECT_EQ(paths, (std::vector<std::string>{".meta", "a", "tex/b.png"}));
    EXPECT_TRUE(archive->ListFiles("")->empty());
    EXPECT_EQ(archive->ListFiles("tex/*")->size(), 1u);

    EXPECT_TRUE(archive->HasFile("a"));
    EXPECT_FALSE(archive->HasFile("a.meta"));
    EXPECT_FALSE(archive->HasFile("A"));
    EXPECT_EQ(Contents(archive->LoadFile("a.meta")), "{}");
    EXPECT_EQ(Contents(archive->LoadFile("tex/b.png")), "png");
    EXPECT_EQ(archive->LoadFile("missing"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveKindTest, ::testing::Values(Kind::Folder, Kind::Zip),
                         [](const auto& info) { return info.param == Kind::Folder ? "Folder" : "Zip"; });

TEST(FolderArchiveTest, ReadsStayInsideTheRoot) {
    ResourceTestEnvironment env;
    env.Start({});
    env.WriteFile("secret", "outside");
    env.WriteFile("res/a/b", "inside");
    env.WriteFile("res/empty", "");
    Vuri::FolderArchive archive(env.PathOf("res"));
    archive.Load();

    struct Case {
        std::string path;
        const char* contents;
    };
    const Case cases[] = {
        {"a/b", "inside"},
        {"a/../a/b", "inside"},
        {"empty", ""},  // a zero-byte file loads with an empty buffer
        {"../secret", "<none>"},
        {"a/../../secret", "<none>"},
        // An absolute path to a file that exists, outside the root.
        {env.PathOf("secret"), "<none>"},
        {"a", "<none>"},  // a directory is not a file
        {"", "<none>"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = archive.LoadFile(c.path);
        EXPECT_EQ(Contents(file), c.contents);
        if (file != nullptr) {
            EXPECT_TRUE(file->IsLoaded);
        }
    }
    EXPECT_TRUE(log.Contains("Refusing to read \"../secret\"")) << log.Text();

    // A name's control and non-ASCII bytes reach the log escaped: no line can be forged or broken.
    log.Clear();
    EXPECT_EQ(archive.LoadFile("../x\n[error] forged\x1b[2J\xff"), nullptr);
    EXPECT_TRUE(log.Contains("Refusing to read \"../x\\x0A[error] forged\\x1B[2J\\xFF\"")) << log.Text();
    EXPECT_EQ(log.Text().find("\n[error] forged"), std::string::npos) << log.Text();

    // "res" and "res/" name the same root.
    Vuri::FolderArchive slashed(env.PathOf("res") + "/");
    EXPECT_EQ(Contents(slashed.LoadFile("a/b")), "inside");
}

TEST(FolderArchiveTest, AliasesLeavingTheRootAreSkipped) {
    ResourceTestEnvironment env;
    env.Start({});
    env.WriteFile("outside.txt", "secret");
    env.WriteFile("res/real.txt", "real");
    std::filesystem::create_symlink(env.PathOf("outside.txt"), env.PathOf("res/escape.txt"));
    std::filesystem::create_symlink(env.PathOf("res/real.txt"), env.PathOf("res/alias.txt"));
    std::filesystem::create_directory_symlink(env.Root(), env.PathOf("res/loop"));

    LogCapture log;
    Vuri::FolderArchive archive(env.PathOf("res"));
    archive.Load();
    EXPECT_TRUE(archive.HasFile("real.txt"));
    EXPECT_TRUE(archive.HasFile("alias.txt"));  // points inside
    EXPECT_FALSE(archive.HasFile("escape.txt"));
    EXPECT_EQ(archive.ListFiles("*")->size(), 2u);  // the directory alias is not descended
    EXPECT_TRUE(log.Contains("Skipping folder archive entry outside archive root: " + env.PathOf("res/escape.txt")))
        << log.Text();

    Vuri::FolderArchive missing(env.PathOf("nowhere"));
    missing.Load();
    EXPECT_TRUE(missing.IsLoaded());
    EXPECT_TRUE(missing.ListFiles()->empty());
}

TEST(FolderArchiveTest, WritesAreConfinedAtomicAndReported) {
    ResourceTestEnvironment env;
    env.Start({});
    Vuri::FolderArchive archive(env.PathOf("res"));
    const std::vector<std::uint8_t> data{'n', 'e', 'w'};

    // Missing folders are created.
    EXPECT_TRUE(archive.WriteFile("deep/er/file.bin", data));
    EXPECT_EQ(env.ReadFile("res/deep/er/file.bin"), "new");
    // Only the target is left: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.Root() / "res/deep/er"),
                            std::filesystem::directory_iterator{}),
              1);

    LogCapture log;
    EXPECT_FALSE(archive.WriteFile("../escaped", data));
    EXPECT_FALSE(archive.WriteFile(env.PathOf("absolute"), data));
    EXPECT_FALSE(std::filesystem::exists(env.Root() / "escaped"));
    EXPECT_FALSE(std::filesystem::exists(env.Root() / "absolute"));
    EXPECT_TRUE(log.Contains("Refusing to write \"../escaped\"")) << log.Text();

    // A write that cannot land reports failure and leaves what was there.
    env.WriteFile("res/dir/keep", "kept");
    EXPECT_FALSE(archive.WriteFile("dir", data));
    EXPECT_TRUE(std::filesystem::is_directory(env.Root() / "res/dir"));
    EXPECT_EQ(env.ReadFile("res/dir/keep"), "kept");
    env.WriteFile("res/plain", "old");
    EXPECT_FALSE(archive.WriteFile("plain/child", data));
    EXPECT_EQ(env.ReadFile("res/plain"), "old");
}

TEST(ZipArchiveTest, EntriesMadeByTheZipTool) {
    ResourceTestEnvironment env;
    env.Start({});
    std::string binary(300, '\0');
    for (std::size_t i = 0; i < binary.size(); i++) {
        binary[i] = static_cast<char>(i * 7);
    }
    const std::string zipPath =
        env.MakeZip("pack.zip", {{"dir/", ""}, {"dir/nested/x.txt", "nested"}, {"bin", binary}, {"zero", ""}});
    Vuri::V2sArchive archive(zipPath);
    archive.Load();
    ASSERT_TRUE(archive.IsLoaded());

    // Directory entries are not files.
    std::vector<std::string> paths;
    for (const auto& [hash, path] : *archive.ListFiles()) {
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"bin", "dir/nested/x.txt", "zero"}));

    EXPECT_EQ(Contents(archive.LoadFile("dir/nested/x.txt")), "nested");
    EXPECT_EQ(Contents(archive.LoadFile("bin")), binary);
    // A zero-byte entry is listed but cannot be loaded from a zip.
    LogCapture log;
    EXPECT_TRUE(archive.HasFile("zero"));
    EXPECT_EQ(archive.LoadFile("zero"), nullptr);
    EXPECT_EQ(archive.LoadFile("dir/"), nullptr);
    EXPECT_EQ(archive.LoadFile("absent"), nullptr);

    // Several threads load at once, each on a pooled handle of its own.
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; i++) {
                good[t] += Contents(archive.LoadFile("bin")) == binary ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, (std::vector<int>{25, 25, 25, 25}));
}

TEST(ZipArchiveTest, FileThatIsNotAZip) {
    ResourceTestEnvironment env;
    env.Start({});
    const std::string path = env.WriteFile("fake.zip", "this is plain text, not a zip archive");
    LogCapture log;
    Vuri::V2sArchive archive(path);
    EXPECT_FALSE(archive.Open());
    EXPECT_TRUE(log.Contains("Failed to load zip file \"" + path + "\"")) << log.Text();
    archive.Load();
    EXPECT_FALSE(archive.IsLoaded());
}

TEST(ZipArchiveTest, WritesCreateAndReplaceEntries) {
    ResourceTestEnvironment env;
    env.Start({});
    const std::string path = env.PathOf("new.zip");
    Vuri::V2sArchive archive(path);
    archive.Load();
    ASSERT_TRUE(archive.IsLoaded());  // a missing file opens as an empty archive
    EXPECT_TRUE(archive.ListFiles()->empty());

    EXPECT_TRUE(archive.WriteFile("a/b.txt", {'o', 'n', 'e'}));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(archive.HasFile("a/b.txt"));
    EXPECT_EQ(Contents(archive.LoadFile("a/b.txt")), "one");  // fills the handle pool

    // Replacing the entry: the next load sees the new bytes, not a stale pooled handle.
    EXPECT_TRUE(archive.WriteFile("a/b.txt", {'t', 'w', 'o', '!'}));
    EXPECT_EQ(Contents(archive.LoadFile("a/b.txt")), "two!");
    EXPECT_TRUE(archive.Close());

    // Nothing but the archive is left beside it.
    const std::vector<std::string> beside = FolderEntries(env.Root().string());
    EXPECT_EQ(
        std::count_if(beside.begin(), beside.end(), [](const std::string& n) { return n.starts_with("new.zip"); }), 1);

    // The zip tools read what was written.
    const std::string out = env.PathOf("unzipped.txt");
    ASSERT_TRUE(VuriTest::RunCommand("unzip -p '" + path + "' a/b.txt > '" + out + "'"));
    EXPECT_EQ(env.ReadFile("unzipped.txt"), "two!");
    ASSERT_TRUE(VuriTest::RunCommand("unzip -tq '" + path + "'"));

    // A closed archive refuses writes.
    LogCapture log;
    EXPECT_FALSE(archive.WriteFile("c", {1}));
    EXPECT_TRUE(log.Contains("Cannot write to zip: Archive is not open."));
}

// Links inside the folder are followed, and whatever they lead to outside it is out of reach:
// nothing is read through them, nothing written, nothing listed.
TEST(FolderArchiveTest, LinksLeavingTheRootAreRefusedForReadsWritesAndListings) {
    ResourceTestEnvironment env;
    env.Start({});
    env.WriteFile("outside/secret.txt", "secret");
    env.WriteFile("res/real.txt", "real");
    env.WriteFile("res/sub/x.txt", "x");
    std::filesystem::create_symlink(env.PathOf("outside/secret.txt"), env.PathOf("res/file-out"));
    std::filesystem::create_directory_symlink("../outside", env.PathOf("res/dir-out"));
    std::filesystem::create_symlink(env.PathOf("outside/new.txt"), env.PathOf("res/dangling-out"));
    std::filesystem::create_directory_symlink("sub", env.PathOf("res/inner"));
    std::filesystem::create_symlink("real.txt", env.PathOf("res/alias.txt"));
    std::filesystem::create_directory_symlink("res", env.PathOf("mods"));  // a root reached through a link

    for (const std::string root : {"res", "mods"}) {
        SCOPED_TRACE(root);
        LogCapture log;
        Vuri::FolderArchive archive(env.PathOf(root));
        archive.Load();
        std::vector<std::string> listed;
        for (const auto& [hash, path] : *archive.ListFiles()) {
            listed.push_back(path);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"alias.txt", "real.txt", "sub/x.txt"}));
        EXPECT_TRUE(
            log.Contains("Skipping folder archive entry outside archive root: " + env.PathOf(root) + "/dangling-out"))
            << log.Text();

        EXPECT_EQ(Contents(archive.LoadFile("file-out")), "<none>");
        EXPECT_EQ(Contents(archive.LoadFile("dir-out/secret.txt")), "<none>");
        EXPECT_EQ(Contents(archive.LoadFile("inner/x.txt")), "x");
        EXPECT_EQ(Contents(archive.LoadFile("alias.txt")), "real");
        EXPECT_TRUE(log.Contains("Refusing to read \"dir-out/secret.txt\"")) << log.Text();
    }

    LogCapture log;
    Vuri::FolderArchive archive(env.PathOf("res"));
    const std::vector<std::uint8_t> data{'n', 'e', 'w'};
    EXPECT_FALSE(archive.WriteFile("dir-out/created.txt", data));
    EXPECT_FALSE(archive.WriteFile("dir-out/newdir/created.txt", data));
    EXPECT_FALSE(archive.WriteFile("file-out", data));
    EXPECT_FALSE(archive.WriteFile("dangling-out", data));
    EXPECT_TRUE(log.Contains("Refusing to write \"dir-out/created.txt\"")) << log.Text();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.Root() / "outside"),
                            std::filesystem::directory_iterator{}),
              1);  // still only the secret, unchanged
    EXPECT_EQ(env.ReadFile("outside/secret.txt"), "secret");

    // Inside the root a link is written through: its target takes the bytes and the link stays.
    EXPECT_TRUE(archive.WriteFile("alias.txt", data));
    EXPECT_TRUE(std::filesystem::is_symlink(env.PathOf("res/alias.txt")));
    EXPECT_EQ(env.ReadFile("res/real.txt"), "new");
    EXPECT_TRUE(archive.WriteFile("inner/y.txt", data));
    EXPECT_EQ(env.ReadFile("res/sub/y.txt"), "new");
}

// A second thread swaps a sub-folder for a link out of the root and back, as fast as it can, while loads
// and writes go through it: every load gives the inside file or nothing, and no write lands outside.
// Bounded in count and in time, so a regression fails instead of running on.
TEST(FolderArchiveTest, ASubFolderSwappedForALinkDuringLoadsNeverLeadsOut) {
    ResourceTestEnvironment env;
    env.Start({});
    env.WriteFile("outside/x.txt", "secret");
    env.WriteFile("res/sub/x.txt", "inside");
    std::filesystem::create_directory_symlink("../outside", env.PathOf("res/swap"));
    Vuri::FolderArchive archive(env.PathOf("res"));
    archive.Load();

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string sub = env.PathOf("res/sub");
        const std::string swap = env.PathOf("res/swap");
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) {
                swaps.fetch_add(1);
            }
        }
    });
    int outsideReads = 0;
    int insideReads = 0;
    const std::vector<std::uint8_t> data{'w'};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    {
        LogCapture quiet;  // the refusals are many
        for (int round = 0; round < 4000 && std::chrono::steady_clock::now() < deadline; ++round) {
            const std::string contents = Contents(archive.LoadFile("sub/x.txt"));
            outsideReads += contents == "secret";
            insideReads += contents == "inside";
            if (round % 4 == 0) {
                archive.WriteFile("sub/w" + std::to_string(round % 64) + ".txt", data);
            }
        }
    }
    stop.store(true);
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(insideReads, 0);
    EXPECT_EQ(outsideReads, 0);
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::directory_iterator(env.Root() / "outside")) {
        outside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside, std::vector<std::string>{"x.txt"});
    EXPECT_EQ(env.ReadFile("outside/x.txt"), "secret");
}

// A writer killed mid-write leaves its temporary beside the file: the next open neither indexes it as a
// game file nor keeps it. A live writer's temporary (this process's) is left alone but not indexed
// either, and a name that merely looks similar is a file like any other.
TEST(FolderArchiveTest, LeftoverTemporariesOfKilledWritersAreSweptAndNeverIndexed) {
    ResourceTestEnvironment env;
    env.Start({});
    env.WriteFile("res/a.bin", "a");
    env.WriteFile("res/c.tmp-x-1", "c");
    const std::string own = "res/b.bin.tmp-" + std::to_string(::getpid()) + "-7";
    env.WriteFile(own, "b");
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const std::string name = env.PathOf("res/a.bin.tmp-" + std::to_string(::getpid()) + "-0");
        std::FILE* file = std::fopen(name.c_str(), "wb");
        std::fputs("half of a", file);
        std::fflush(file);
        ::kill(::getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string leftover = "res/a.bin.tmp-" + std::to_string(writer) + "-0";
    ASSERT_TRUE(std::filesystem::exists(env.PathOf(leftover)));

    LogCapture log;
    Vuri::FolderArchive archive(env.PathOf("res"));
    archive.Load();
    std::vector<std::string> listed;
    for (const auto& [hash, path] : *archive.ListFiles()) {
        listed.push_back(path);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.bin", "c.tmp-x-1"}));
    EXPECT_FALSE(std::filesystem::exists(env.PathOf(leftover)));
    EXPECT_TRUE(log.Contains("Removed the stale temporary " + env.PathOf(leftover))) << log.Text();
    EXPECT_TRUE(std::filesystem::exists(env.PathOf(own)));
}

// A zip's own fields, patched in place to make the damaged and hostile archives that zip tools never
// write: the central-directory record of one entry and its local header's copy.
class ZipPatcher {
public:
    explicit ZipPatcher(std::string path) : mPath(std::move(path)) {
        std::ifstream in(mPath, std::ios::binary);
        mBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~ZipPatcher() { std::ofstream(mPath, std::ios::binary | std::ios::trunc).write(mBytes.data(), mBytes.size()); }

    void SetCrc(const std::string& name, std::uint32_t crc) { SetBoth(name, 16, 14, crc); }
    void SetSize(const std::string& name, std::uint32_t size) { SetBoth(name, 24, 22, size); }
    // Flips one byte of the entry's stored data.
    void FlipDataByte(const std::string& name, std::size_t offset) {
        const std::size_t local = Read32(Central(name) + 42);
        const std::size_t data = local + 30 + Read16(local + 26) + Read16(local + 28);
        mBytes.at(data + offset) = static_cast<char>(mBytes.at(data + offset) ^ 0x5A);
    }
    std::uint32_t Crc(const std::string& name) const { return Read32(Central(name) + 16); }

private:
    std::size_t Central(const std::string& name) const {
        for (std::size_t at = 0; at + 46 <= mBytes.size(); ++at) {
            if (Read32(at) == 0x02014b50 && mBytes.compare(at + 46, Read16(at + 28), name) == 0 &&
                Read16(at + 28) == name.size()) {
                return at;
            }
        }
        throw std::runtime_error("no central record for " + name);
    }
    void SetBoth(const std::string& name, std::size_t centralField, std::size_t localField, std::uint32_t value) {
        const std::size_t central = Central(name);
        Write32(central + centralField, value);
        Write32(Read32(central + 42) + localField, value);
    }
    std::uint32_t Read16(std::size_t at) const {
        return static_cast<std::uint8_t>(mBytes.at(at)) | static_cast<std::uint8_t>(mBytes.at(at + 1)) << 8;
    }
    std::uint32_t Read32(std::size_t at) const { return Read16(at) | Read16(at + 2) << 16; }
    void Write32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            mBytes.at(at + i) = static_cast<char>(value >> (8 * i));
        }
    }

    std::string mPath;
    std::string mBytes;
};

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// libzip checks the CRC only at the end of an entry; a load reads to that end, so damaged data is
// refused instead of being served as the file.
TEST(ZipArchiveTest, DamagedEntriesFailTheirLoad) {
    ResourceTestEnvironment env;
    env.Start({});
    const std::string text(4096, 'a');
    const std::string stored = RandomBytes(512, 1);  // incompressible: zip stores it
    const std::string path = env.MakeZip("damaged.zip", {{"text", text}, {"stored", stored}, {"good", "fine"}});
    {
        ZipPatcher patch(path);
        patch.SetCrc("text", patch.Crc("text") ^ 1);
        patch.FlipDataByte("stored", 100);
    }
    Vuri::V2sArchive archive(path);
    archive.Load();
    ASSERT_TRUE(archive.IsLoaded());
    LogCapture log;
    EXPECT_EQ(archive.LoadFile("text"), nullptr);
    EXPECT_EQ(archive.LoadFile("stored"), nullptr);
    EXPECT_EQ(Contents(archive.LoadFile("good")), "fine");
    EXPECT_TRUE(log.Contains("Error reading file text in zip archive  " + path + ". CRC error")) << log.Text();
    EXPECT_TRUE(log.Contains("Error reading file stored in zip archive  " + path + ". CRC error")) << log.Text();
}

// The size an entry claims is checked against what its compressed bytes can hold, and against a hard
// cap, before anything is allocated for it.
TEST(ZipArchiveTest, EntrySizesAreBoundedBeforeAllocation) {
    ResourceTestEnvironment env;
    env.Start({});
    const std::string zeros(4u << 20, '\0');  // deflates close to the format's ceiling, and is genuine
    // The archive itself opens: its 12 MiB may declare 384 MiB in all. Only an open archive serves entries.
    const std::string path = env.MakeZip(
        "sizes.zip", {{"zeros", zeros}, {"bomb", "sixteen bytes..."}, {"capped", RandomBytes(12u << 20, 2)}});
    {
        ZipPatcher patch(path);
        patch.SetSize("bomb", 17u << 20);
        patch.SetSize("capped", 300u << 20);  // 25 to 1 over the stored bytes, but over the cap
    }
    Vuri::V2sArchive archive(path);
    archive.Load();
    ASSERT_TRUE(archive.IsLoaded());
    LogCapture log;
    EXPECT_EQ(Contents(archive.LoadFile("zeros")), zeros);
    EXPECT_EQ(archive.LoadFile("bomb"), nullptr);
    EXPECT_EQ(archive.LoadFile("capped"), nullptr);
    EXPECT_TRUE(log.Contains("Cannot load file bomb from zip archive " + path +
                             ": its size of 17825792 bytes cannot come from 16 compressed bytes"))
        << log.Text();
    EXPECT_TRUE(log.Contains("Cannot load file capped from zip archive " + path +
                             ": its size of 314572800 bytes is "
                             "over the limit of 268435456 bytes"))
        << log.Text();
}

// Entries each within their own bounds may still declare, together, far more than the archive's size
// can plausibly hold: such an archive does not open. A genuine archive that compresses well stays.
TEST(ZipArchiveTest, TotalDecompressedBytesAreBoundedByTheArchiveSize) {
    ResourceTestEnvironment env;
    env.Start({});
    struct Case {
        const char* name;
        std::size_t storedBytes;  // per entry, incompressible, so the file is about four times this
        bool opens;
    };
    // Four entries declaring 20 MiB each: 80 MiB in all, over the 64 MiB any archive may hold.
    const Case cases[] = {
        {"large", 1u << 20, true},    // 80 MiB from 4 MiB: within 32 times the file
        {"small", 64u << 10, false},  // 80 MiB from 256 KiB: each entry 320 to 1, the archive too much
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < 4; ++i) {
            files.emplace_back("entry" + std::to_string(i), RandomBytes(c.storedBytes, 10 + i));
        }
        const std::string path = env.MakeZip(std::string(c.name) + ".zip", files);
        {
            ZipPatcher patch(path);
            for (int i = 0; i < 4; ++i) {
                patch.SetSize("entry" + std::to_string(i), 20u << 20);
            }
        }
        const auto fileBytes = std::filesystem::file_size(path);
        LogCapture log;
        Vuri::V2sArchive archive(path);
        archive.Load();
        EXPECT_EQ(archive.IsLoaded(), c.opens) << c.name;
        EXPECT_EQ(archive.DecompressedBytes(), c.opens ? 80u << 20 : 0u) << c.name;
        EXPECT_EQ(log.Contains("Cannot open zip archive " + path +
                               ": its entries declare 83886080 bytes, over the "
                               "limit of 67108864 bytes for an archive of " +
                               std::to_string(fileBytes) + " bytes"),
                  !c.opens)
            << c.name << ": " << log.Text();
    }
}

// A zip refused at its open is read no further: neither its version file nor its manifest is
// decompressed (through handles of their own, at the cost the refused file declares), and no entry of it
// is served. The same archive within the bound opens and reads both.
TEST(ZipArchiveTest, AnArchiveRefusedAtItsOpenReadsNothingOfIt) {
    ResourceTestEnvironment env;
    env.Start({});
    const struct {
        const char* name;
        std::uint32_t declared;  // by each of the four padding entries
        bool opens;
    } cases[] = {
        {"within", 1u << 10, true}, {"refused", 20u << 20, false},  // 80 MiB from a few kilobytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> files = {
            {"manifest.json", R"({"name":"Refused pack","game_version":7})"}, {"version", VersionFile(0, 7)}};
        for (int i = 0; i < 4; ++i) {
            files.emplace_back("entry" + std::to_string(i), RandomBytes(1024, 20 + i));
        }
        const std::string path = env.MakeZip(std::string(c.name) + ".zip", files);
        {
            ZipPatcher patch(path);
            for (int i = 0; i < 4; ++i) {
                patch.SetSize("entry" + std::to_string(i), c.declared);
            }
        }
        Vuri::V2sArchive archive(path);
        archive.Load();
        EXPECT_EQ(archive.IsLoaded(), c.opens);
        EXPECT_EQ(archive.GetManifest().Name, c.opens ? "Refused pack" : "");
        EXPECT_EQ(archive.HasGameVersion(), c.opens);
        EXPECT_EQ(archive.LoadFile("manifest.json") != nullptr, c.opens);
    }
    // Never opened at all: nothing is served either.
    Vuri::V2sArchive unopened(env.MakeZip("unopened.zip", {{"a.txt", "a"}}));
    EXPECT_EQ(unopened.LoadFile("a.txt"), nullptr);
}

// A zip is saved into a copy under our temporary name that then replaces it, so a writer killed while
// saving leaves the archive whole and only files the next open knows as its own: the copy, and the
// temporary libzip made of it. Those of dead writers go at the next open; a live writer's, a user's file
// that merely looks like libzip's, and another archive's temporaries stay.
TEST(ZipArchiveTest, AWriterKilledWhileSavingLeavesTheArchiveWholeAndItsLeftoversAreSwept) {
    ResourceTestEnvironment env;
    env.Start({});
    const std::string path = env.MakeZip("mods/game.zip", {{"big", RandomBytes(4u << 20, 7)}, {"kept", "kept"}});
    const std::string folder = env.PathOf("mods");
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        Vuri::V2sArchive child(path);
        child.Load();
        const std::vector<std::uint8_t> bytes(1u << 20, 0x5A);
        for (int i = 0;; ++i) {
            child.WriteFile("written" + std::to_string(i % 4), bytes);
        }
    }
    // Killed once a save is under way, which is most of the time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool saving = false;
    while (!saving && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : FolderEntries(folder)) {
            saving = saving || name.starts_with("game.zip.tmp-" + std::to_string(writer) + "-");
        }
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(saving) << "the writer never started a save";
    ASSERT_TRUE(VuriTest::RunCommand("unzip -tq '" + path + "' > /dev/null"));

    const std::string dead = std::to_string(writer);
    const std::string live = std::to_string(::getpid());
    for (const std::string& name :
         std::vector<std::string>{"game.zip.tmp-" + dead + "-90", "game.zip.tmp-" + dead + "-90.Ab12Cd",
                                  "game.zip.tmp-" + live + "-91", "game.zip.Ab12Cd", "game.zip.tmp-x-1",
                                  "game.zip.tmp-" + dead + "-92.Ab12C", "other.zip.tmp-" + dead + "-1"}) {
        env.WriteFile("mods/" + name, "leftover");
    }
    LogCapture log;
    Vuri::V2sArchive archive(path);
    archive.Load();
    ASSERT_TRUE(archive.IsLoaded());
    EXPECT_EQ(Contents(archive.LoadFile("kept")), "kept");
    std::vector<std::string> kept{"game.zip",
                                  "game.zip.Ab12Cd",
                                  "game.zip.tmp-" + dead + "-92.Ab12C",
                                  "game.zip.tmp-" + live + "-91",
                                  "game.zip.tmp-x-1",
                                  "other.zip.tmp-" + dead + "-1"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder), kept);
    EXPECT_TRUE(log.Contains("Removed the stale temporary " + folder + "/game.zip.tmp-" + dead + "-90.Ab12Cd"))
        << log.Text();

    // A save through a link lands on the file the link ends at, and the link stays.
    std::filesystem::create_symlink("game.zip", folder + "/linked.zip");
    Vuri::V2sArchive linked(folder + "/linked.zip");
    linked.Load();
    ASSERT_TRUE(linked.WriteFile("through", {'l', 'i', 'n', 'k'}));
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/linked.zip"));
    EXPECT_EQ(Contents(archive.LoadFile("kept")), "kept");
    Vuri::V2sArchive reread(path);
    reread.Load();
    EXPECT_EQ(Contents(reread.LoadFile("through")), "link");
}

}  // namespace

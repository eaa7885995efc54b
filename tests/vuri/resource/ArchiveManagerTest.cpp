// The archive manager: override order, discovery by extension, game versions, listing and writes.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/resource/archive/Archive.h"
#include "vuri/resource/archive/ArchiveManager.h"
#include "vuri/resource/archive/FolderArchive.h"
#include "vuri/utils/Crc64.h"

#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using VuriTest::LogCapture;
using VuriTest::ResourceTestEnvironment;

std::string Contents(const std::shared_ptr<Vuri::File>& file) {
    return file != nullptr && file->Buffer != nullptr ? std::string(file->Buffer->begin(), file->Buffer->end())
                                                      : std::string("<none>");
}

// Sorts a copy, so the list the manager returned stays as it was and the tests do not depend on
// listing order. The pointer must not be null.
std::vector<std::string> Sorted(std::shared_ptr<std::vector<std::string>> list) {
    std::vector<std::string> sorted = *list;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Cuts the temporary directory off each path so that results compare with fixed names. A folder
// archive keeps its folder name, because its path has no trailing slash.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    return names;
}

TEST(ArchiveManagerTest, LaterArchivesOverrideEarlierOnes) {
    ResourceTestEnvironment env;
    env.WriteFile("base/shared.txt", "base");
    env.WriteFile("base/only-base.txt", "b");
    env.WriteFile("mods/patch/shared.txt", "patched");
    env.MakeZip("mods/later.zip", {{"shared.txt", "zipped"}, {"only-zip.txt", "z"}});
    // The mods folder holds archive files, so its loose files do not form an archive of their own.
    env.Start({env.PathOf("base"), env.PathOf("mods")});
    auto archives = env.Archives();
    // The two are the base folder and later.zip. The patch folder inside mods is no archive
    // either, so "patched" must not turn up below.
    ASSERT_EQ(archives->GetArchives()->size(), 2u);

    // Both archives hold shared.txt, and later.zip comes from the second path, so its copy wins.
    // Files that just one of them holds are found wherever they are.
    EXPECT_EQ(Contents(archives->LoadFile("shared.txt")), "zipped");
    EXPECT_EQ(Contents(archives->LoadFile("only-base.txt")), "b");
    EXPECT_EQ(Contents(archives->LoadFile("only-zip.txt")), "z");
    // The owner reported for a path is the archive whose copy won, not the first one that contains
    // it.
    EXPECT_EQ(archives->GetArchiveFromFile("shared.txt")->GetPath(), env.PathOf("mods/later.zip"));

    // Removing the later archive brings the earlier file back.
    EXPECT_TRUE(archives->RemoveArchive(env.PathOf("mods/later.zip")));
    EXPECT_EQ(Contents(archives->LoadFile("shared.txt")), "base");
    EXPECT_FALSE(archives->HasFile("only-zip.txt"));
    EXPECT_EQ(archives->LoadFile("only-zip.txt"), nullptr);
    // Removing what is not there changes nothing.
    EXPECT_FALSE(archives->RemoveArchive(env.PathOf("mods/later.zip")));
    EXPECT_EQ(archives->GetArchives()->size(), 1u);

    // Paths are hashed exactly as given; ".meta" paths are indexed without the suffix.
    env.WriteFile("base/Tex/a.png", "A");
    // No tex/a.png is written, only its ".meta" file. That file alone makes HasFile("tex/a.png")
    // true below, while the name with the suffix is not found.
    env.WriteFile("base/tex/a.png.meta", "{}");
    // Both files were written after the archives had been loaded, so the index is rebuilt to pick
    // them up.
    archives->ResetVirtualFileSystem();
    EXPECT_TRUE(archives->HasFile("Tex/a.png"));
    EXPECT_TRUE(archives->HasFile("tex/a.png"));
    EXPECT_FALSE(archives->HasFile("tex/a.png.meta"));
    EXPECT_EQ(archives->LoadFile("tex/a.png.meta"), nullptr);
    EXPECT_EQ(archives->LoadFile(""), nullptr);
    ASSERT_NE(archives->HashToCString(CRC64("Tex/a.png")), nullptr);
    EXPECT_STREQ(archives->HashToCString(CRC64("Tex/a.png")), "Tex/a.png");
    EXPECT_EQ(archives->HashToString(CRC64("nothing")), nullptr);
}

TEST(ArchiveManagerTest, ArchiveDiscoveryByExtension) {
    ResourceTestEnvironment env;
    env.WriteFile("withzip/loose.txt", "x");
    env.MakeZip("withzip/a.zip", {{"f", "1"}});
    env.WriteFile("loose/one.txt", "x");
    env.MakeZip("mixed/b.VRS", {{"f", "1"}});
    env.MakeZip("mixed/c.mpq", {{"f", "1"}});
    env.MakeZip("mixed/d.v2s", {{"f", "1"}});
    env.WriteFile("mixed/e.txt", "");
    env.WriteFile("single.dat", "x");

    const auto list =
        Vuri::ArchiveManager::GetArchiveListInPaths({env.PathOf("withzip"), env.PathOf("loose"), env.PathOf("mixed"),
                                                     env.PathOf("single.dat"), "", env.PathOf("absent")});
    // Results follow the order of the paths given. The folder withzip yields a.zip and drops
    // loose.txt, loose has no archive file and so stands for itself, and mixed yields three
    // archives without e.txt. A file named directly, single.dat, is listed whatever its extension,
    // while the empty and absent paths add nothing.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.zip", "loose", "b.VRS", "c.mpq", "d.v2s", "single.dat"}));
    EXPECT_EQ(list[1], env.PathOf("loose"));

    LogCapture log;
    env.Start({env.PathOf("mixed")});
    EXPECT_TRUE(log.Contains("File extension \".VRS\" not recognized, trying to create an v2s archive.")) << log.Text();
    EXPECT_TRUE(log.Contains("File extension \".mpq\" not recognized")) << log.Text();
    EXPECT_EQ(env.Archives()->GetArchives()->size(), 3u);  // .vrs and .mpq open as zips

    // A directory whose name has an extension, given directly, is tried as a zip and fails.
    std::filesystem::create_directories(env.Root() / "mods.d");
    EXPECT_EQ(env.Archives()->AddArchive(env.PathOf("mods.d")), nullptr);
    EXPECT_TRUE(log.Contains("Attempting to add unloaded Archive at " + env.PathOf("mods.d"))) << log.Text();

    // A zip named directly that is not there is refused by its path; nothing is created in its place.
    for (const char* name : {"absent.zip", "absent.v2s", "absent.mpq"}) {
        EXPECT_EQ(env.Archives()->AddArchive(env.PathOf(name)), nullptr) << name;
        EXPECT_TRUE(log.Contains("Cannot add archive " + env.PathOf(name) + ": the file does not exist")) << log.Text();
        EXPECT_FALSE(std::filesystem::exists(env.PathOf(name))) << name;
    }
    EXPECT_EQ(env.Archives()->GetArchives()->size(), 3u);

    // The first listing ran before the LogCapture existed, so the two bad paths are listed again
    // for their messages. The returned list does not matter here.
    Vuri::ArchiveManager::GetArchiveListInPaths({"", env.PathOf("absent")});
    EXPECT_TRUE(log.Contains("No archive path supplied"));
    EXPECT_TRUE(log.Contains("The archive at path " + env.PathOf("absent") + " does not exist"));
}

TEST(ArchiveManagerTest, ValidGameVersions) {
    ResourceTestEnvironment env;
    env.WriteFile("plain/a", "x");
    env.WriteFile("versioned/manifest.json", R"({"name":"v","game_version":42})");
    env.WriteFile("other/manifest.json", R"({"name":"o","game_version":43})");

    LogCapture log;
    // The second argument is the set of accepted game versions. Of the three folders, just the one
    // whose manifest says 42 gets in.
    env.Start({env.PathOf("plain"), env.PathOf("versioned"), env.PathOf("other")}, {42});
    auto archives = env.Archives()->GetArchives();
    // The unversioned archive counts as version 0xFFFFFFFF, which is not 42.
    ASSERT_EQ(archives->size(), 1u);
    EXPECT_EQ(archives->front()->GetPath(), env.PathOf("versioned"));
    // Version 43 is missing because its archive was refused; merely being offered does not put a
    // version in the list.
    EXPECT_EQ(env.Archives()->GetGameVersions(), (std::vector<std::uint32_t>{42}));
    EXPECT_TRUE(log.Contains("Attempting to add Archive at " + env.PathOf("plain") +
                             " with invalid Game Version 4294967295 to Archive Manager"))
        << log.Text();
    EXPECT_TRUE(log.Contains("Attempting to load Archive \"" + env.PathOf("other") + "\" with invalid version 43"));

    // Without a restriction every archive is accepted and versions are listed in order.
    env.Start({env.PathOf("plain"), env.PathOf("versioned"), env.PathOf("other")});
    EXPECT_EQ(env.Archives()->GetArchives()->size(), 3u);
    // The unversioned archive is accepted now, yet its 0xFFFFFFFF does not appear among the
    // versions.
    EXPECT_EQ(env.Archives()->GetGameVersions(), (std::vector<std::uint32_t>{42, 43}));
    // This extends the version list without any archive behind it: 42, 43 and 99 make three, while
    // the archives stay as they are.
    env.Archives()->AddGameVersion(99);
    EXPECT_EQ(env.Archives()->GetGameVersions().size(), 3u);
    env.Archives()->ResetVirtualFileSystem();  // versions added by hand are gone afterwards
    EXPECT_EQ(env.Archives()->GetGameVersions(), (std::vector<std::uint32_t>{42, 43}));
}

TEST(ArchiveManagerTest, GlobListing) {
    ResourceTestEnvironment env;
    env.WriteFile("res/a.json", "{}");
    env.WriteFile("res/sub/b.json", "{}");
    env.WriteFile("res/mods/c.json", "{}");
    env.WriteFile("res/mods/deeper/d.json", "{}");
    env.WriteFile("res/tex/e.png", "");
    env.Start({env.PathOf("res")});
    auto archives = env.Archives();

    // An empty include list lets every file through, several includes are alternatives, and an
    // exclude beats an include that matches the same path.
    struct Case {
        std::list<std::string> includes;
        std::list<std::string> excludes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"*.json"}, {"mods/*"}, {"a.json", "sub/b.json"}},
        {{}, {}, {"a.json", "mods/c.json", "mods/deeper/d.json", "sub/b.json", "tex/e.png"}},
        {{"tex/*", "sub/*"}, {}, {"sub/b.json", "tex/e.png"}},
        {{}, {"*.json"}, {"tex/e.png"}},
        {{"?.json"}, {}, {"a.json"}},
        {{"[!a]*"}, {"*/*/*"}, {"mods/c.json", "sub/b.json", "tex/e.png"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(archives->ListFiles(c.includes, c.excludes)), c.expected);
    }
    EXPECT_EQ(archives->ListFiles("")->size(), 5u);  // an empty filter lists everything
    EXPECT_EQ(Sorted(archives->ListFiles("mods/*")), (std::vector<std::string>{"mods/c.json", "mods/deeper/d.json"}));
    // Only immediate parents are directories.
    EXPECT_EQ(Sorted(archives->ListDirectories("*")), (std::vector<std::string>{"mods", "mods/deeper", "sub", "tex"}));
    // The star crosses slashes for directories too, so "m*" returns mods/deeper along with mods.
    EXPECT_EQ(Sorted(archives->ListDirectories("m*")), (std::vector<std::string>{"mods", "mods/deeper"}));
}

TEST(ArchiveManagerTest, WritesAreRecordedInTheFileSystem) {
    ResourceTestEnvironment env;
    env.WriteFile("res/keep", "k");
    env.Start({env.PathOf("res")});
    auto archives = env.Archives();
    auto archive = archives->GetArchives()->front();

    // The new file can be found and loaded straight away, with no ResetVirtualFileSystem call in
    // between.
    EXPECT_TRUE(archives->WriteFile(archive, "new/file.txt", {'h', 'i'}));
    EXPECT_TRUE(archives->HasFile("new/file.txt"));
    EXPECT_EQ(Contents(archives->LoadFile("new/file.txt")), "hi");
    EXPECT_EQ(archives->GetArchiveFromFile("new/file.txt"), archive);

    EXPECT_FALSE(archives->WriteFile(nullptr, "x", {1}));
    // A path that climbs out of the archive's folder is refused, and the failed write must not
    // leave an entry in the index either.
    EXPECT_FALSE(archives->WriteFile(archive, "../outside", {1}));
    EXPECT_FALSE(archives->HasFile("../outside"));

    // Setting no archives unloads the manager: keep was indexed and is still on disk, but it can
    // no longer be loaded.
    archives->SetArchives(nullptr);
    EXPECT_FALSE(archives->IsLoaded());
    EXPECT_EQ(archives->LoadFile("keep"), nullptr);
}

// An archive that claims what zip archives declare, without gigabytes on disk.
class DeclaringArchive : public Vuri::FolderArchive {
public:
    // Archive is a virtual base, so this most derived class has to construct it itself; the
    // Archive initializer inside FolderArchive is ignored here.
    DeclaringArchive(const std::string& path, std::uint64_t declared)
        : Archive(path), FolderArchive(path), mDeclared(declared) {}
    // Replaces just the declared size. Loading and listing remain those of a folder archive, so
    // the small files on disk are really read.
    std::uint64_t DecompressedBytes() const override { return mDeclared; }

private:
    std::uint64_t mDeclared;
};

// Archives each within their own bound must not add up to more than one run loads: the archive that
// would cross the total is refused and its files stay out; removing one makes room again.
TEST(ArchiveManagerTest, DecompressedBytesOfAllArchivesAreBounded) {
    ResourceTestEnvironment env;
    for (const char* name : {"a", "b", "c"}) {
        env.WriteFile(std::string(name) + "/" + name + ".txt", name);
    }
    env.Start({});
    auto archives = env.Archives();
    auto make = [&](const char* name) {
        // Each archive declares 3 GiB, or 3221225472 bytes. The value is made 64 bits wide before
        // the shift because the result does not fit a 32-bit int.
        auto archive = std::make_shared<DeclaringArchive>(env.PathOf(name), std::uint64_t{3} << 30);
        // AddArchive is handed a finished object here, and an unloaded archive is refused with a
        // message of its own, so it is loaded first.
        archive->Load();
        return archive;
    };
    auto a = make("a");
    ASSERT_NE(archives->AddArchive(a), nullptr);
    ASSERT_NE(archives->AddArchive(make("b")), nullptr);
    LogCapture log;
    auto c = make("c");
    // Two archives declare 6442450944 bytes together, which is below 8589934592. A third would
    // make 9663676416, so c is refused even though its real files are tiny.
    EXPECT_EQ(archives->AddArchive(c), nullptr);
    EXPECT_FALSE(archives->HasFile("c.txt"));
    EXPECT_TRUE(log.Contains("Cannot add archive " + env.PathOf("c") +
                             ": with it the archives would declare more than 8589934592 decompressed bytes"))
        << log.Text();
    ASSERT_TRUE(archives->RemoveArchive(a));
    // Without a the total is back to 3 GiB, and adding c brings it to 6 GiB. The same object is
    // used again, so the earlier refusal left it usable.
    EXPECT_NE(archives->AddArchive(c), nullptr);
    EXPECT_TRUE(archives->HasFile("c.txt"));
}

}  // namespace

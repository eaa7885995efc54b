// The file-system side of a pack rebuild on real temporary folders: where the folders resolve to from the
// configuration and the environment, which files the walk collects (links, unreadable folders, the sort
// order), how the texture index and the compressed count come out of the names and the file table, the
// hash aliases, and the dump folder with its default pack.json.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePackIndex.h"
#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

// Each case clears the whole list before it sets its own values, so a variable inherited from the
// shell that runs the tests cannot change a resolved folder. A variable the resolver starts to
// read has to join this list, or the results depend on the machine.
const std::vector<std::string> kVariables = {
    "WEXOR_VAVARE_USER_DIRECTORY", "XDG_DATA_HOME",        "HOME", "WEXOR_VAVARE_LOAD_DIRECTORY",
    "WEXOR_VAVARE_DUMP_DIRECTORY", "WEXOR_VAVARE_TITLE_ID"};

// The parents are made first because an output stream creates a file but no folders. The stream is
// a temporary and closes at the end of its statement, so the one-byte file is complete when the
// function returns.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "x";
}

TEST(VavarePackIndexTest, FoldersResolveFromConfigurationAndEnvironment) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;  // others unset
        VavareTexturePackConfiguration configuration;
        // The id expected after resolving, which differs from the one in the configuration when
        // WEXOR_VAVARE_TITLE_ID holds a valid number.
        std::uint64_t titleId;
        fs::path loadPath;
        fs::path dumpPath;
    };
    // Leaves both folders of the configuration unset, so the paths of such a case come from the
    // environment and the title id alone.
    const auto withTitle = [](std::uint64_t title) {
        VavareTexturePackConfiguration configuration;
        configuration.titleId = title;
        return configuration;
    };
    auto chosen = withTitle(0x1234);
    // Two spellings that need normalising. The dot and the "x/.." pair drop out and leave
    // "/settings/load", without a trailing separator, which path equality would count as a further
    // element. The doubled slash in the user folder collapses as well.
    chosen.loadDirectory = "/settings/load/./x/..";
    chosen.userDirectory = "/given//user/";
    // Title ids from the environment are read as hexadecimal, so "1234" gives 0x1234, and in a
    // path they are padded to sixteen upper-case digits. "10000000000000000" has seventeen digits,
    // one more than 64 bits can hold, so the configured 7 stays. A load or dump folder given
    // directly is used as it is, while a user folder still gets "load/textures" or "dump/textures"
    // and the title id appended.
    const std::vector<Case> cases = {
        {"HOME only",
         {{"HOME", "/u"}},
         withTitle(0x1234),
         0x1234,
         "/u/.local/share/vavare/load/textures/0000000000001234",
         "/u/.local/share/vavare/dump/textures/0000000000001234"},
        {"XDG_DATA_HOME before HOME",
         {{"HOME", "/u"}, {"XDG_DATA_HOME", "/x"}},
         withTitle(1),
         1,
         "/x/vavare/load/textures/0000000000000001",
         "/x/vavare/dump/textures/0000000000000001"},
        {"the user folder variable first, empty ones unset",
         {{"WEXOR_VAVARE_USER_DIRECTORY", "/v/./w"}, {"XDG_DATA_HOME", ""}, {"HOME", "/u"}},
         withTitle(1),
         1,
         "/v/w/load/textures/0000000000000001",
         "/v/w/dump/textures/0000000000000001"},
        {"title id from the environment",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_TITLE_ID", "1234"}},
         withTitle(7),
         0x1234,
         "/u/.local/share/vavare/load/textures/0000000000001234",
         "/u/.local/share/vavare/dump/textures/0000000000001234"},
        {"title id with blanks and 0x",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_TITLE_ID", "  0xabc"}},
         withTitle(7),
         0xABC,
         "/u/.local/share/vavare/load/textures/0000000000000ABC",
         "/u/.local/share/vavare/dump/textures/0000000000000ABC"},
        {"a title id with trailing text is ignored",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_TITLE_ID", "12xy"}},
         withTitle(7),
         7,
         "/u/.local/share/vavare/load/textures/0000000000000007",
         "/u/.local/share/vavare/dump/textures/0000000000000007"},
        {"a signed title id is ignored",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_TITLE_ID", "-1"}},
         withTitle(7),
         7,
         "/u/.local/share/vavare/load/textures/0000000000000007",
         "/u/.local/share/vavare/dump/textures/0000000000000007"},
        {"an overflowing title id is ignored",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_TITLE_ID", "10000000000000000"}},
         withTitle(7),
         7,
         "/u/.local/share/vavare/load/textures/0000000000000007",
         "/u/.local/share/vavare/dump/textures/0000000000000007"},
        {"settings folders, normalised",
         {{"HOME", "/u"}},
         chosen,
         0x1234,
         "/settings/load",
         "/given/user/dump/textures/0000000000001234"},
        {"the load variable wins over the settings",
         {{"HOME", "/u"}, {"WEXOR_VAVARE_LOAD_DIRECTORY", "/env/load"}, {"WEXOR_VAVARE_DUMP_DIRECTORY", "/env/d"}},
         chosen,
         0x1234,
         "/env/load",
         "/env/d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wexor::test::ScopedEnvironment environment;
        // Clearing has to come before the case's own values are set, or it would wipe them again.
        for (const std::string& name : kVariables) {
            environment.Set(name, std::nullopt);
        }
        for (const auto& [name, value] : c.environment) {
            environment.Set(name, value);
        }
        const VavareResolvedConfiguration resolved = ResolveVavareTexturePackConfiguration(c.configuration);
        // The id is checked in the resolved configuration as well as in the paths, since a folder
        // given directly does not contain it.
        EXPECT_EQ(resolved.configuration.titleId, c.titleId);
        EXPECT_EQ(resolved.loadPath, c.loadPath);
        EXPECT_EQ(resolved.dumpPath, c.dumpPath);
    }
    // Without any variable the user folder lies in the current folder.
    wexor::test::ScopedEnvironment environment;
    for (const std::string& name : kVariables) {
        environment.Set(name, std::nullopt);
    }
    // The expected path is built at run time because the working folder depends on how the tests
    // are started. The fallback folder has a capital V, unlike the "vavare" folder below a data
    // home.
    EXPECT_EQ(ResolveVavareTexturePackConfiguration(withTitle(1)).configuration.userDirectory,
              (fs::current_path() / "Vavare").lexically_normal());
}

TEST(VavarePackIndexTest, WalkCollectsRegularFilesInsideThePack) {
    vuri_test::TempDir dir;
    const fs::path pack = dir.Path() / "pack";
    Touch(pack / "a" / "b.png");
    // Chosen for the sort order: as plain text '-' comes before '/', which would put a-c.png ahead
    // of a/b.png. Compared by path elements, "a" is shorter than "a-c.png" and comes first.
    Touch(pack / "a-c.png");
    Touch(pack / "deep" / "er" / "d.png");
    // This file really exists, so when the links below are left out it is because of where they
    // lead and not because they dangle.
    Touch(dir.Path() / "outside" / "secret.png");
    // The two file links differ only in their target. The one that leaves the pack is dropped, and
    // the one that stays inside is listed under its own name, next to the file it points to.
    fs::create_symlink(dir.Path() / "outside" / "secret.png", pack / "escape.png");
    fs::create_symlink(pack / "a" / "b.png", pack / "inside.png");
    fs::create_directory_symlink(dir.Path() / "outside", pack / "linked-folder");
    Touch(pack / "locked" / "hidden.png");
    // The permissions go last, because an unprivileged process could not create hidden.png in a
    // folder it may not enter.
    fs::permissions(pack / "locked", fs::perms::none);

    std::vector<fs::path> expected = {pack / "a" / "b.png", pack / "a-c.png", pack / "deep" / "er" / "d.png",
                                      pack / "inside.png"};
    if (geteuid() == 0) {
        // Root enters every folder, so the unreadable-folder skip cannot show here.
        expected.push_back(pack / "locked" / "hidden.png");
    }
    EXPECT_EQ(ScanVavarePack(pack), expected) << "a/b.png sorts before a-c.png element by element";
    // Without its permissions the folder could not be listed or emptied by an unprivileged
    // process, so they are given back before the temporary folder goes out of scope. The
    // comparison above is an EXPECT, so this line is reached even when it fails.
    fs::permissions(pack / "locked", fs::perms::owner_all);
    // A pack folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(ScanVavarePack(dir.Path() / "no-such-pack").empty());
}

TEST(VavarePackIndexTest, IndexFromNamesAndTheFileTable) {
    const fs::path root = "/pack";
    // None of these paths exists on disk, so the result comes from the names and the table alone.
    // The order matters: the first file to claim a hash keeps it.
    const std::vector<fs::path> files = {
        root / "a" / "tex1_4x4_0000000000000ABC_0.png",  // wins 0xABC
        root / "b" / "tex1_4x4_0000000000000ABC_0.png",  // later claimant
        root / "b" / "GRASS.png",                        // 0x77 and 0x78 from the table
        root / "c" / "grass.png",                        // the same name again: both hashes taken
        root / "c" / "tex1_8x8_0000000000000DDD_0.DDS",  // counted, not indexed
        root / "c" / "0000000000000EEE_n.dds",           // a material map, listed in the table: not counted
        root / "c" / "tex1_8x8_0000000000000FFF_0.jpg",  // other extension
        root / "c" / "plain.png",                        // no hash
    };
    PackState pack;
    pack.flipPngFiles = false;
    // The keys are bare file names in lower case. That is how GRASS.png in folder b and grass.png
    // in folder c both meet the same entry.
    pack.fileHashes = {{"grass.png", {0x77, 0x78}}, {"0000000000000eee_n.dds", {0xEEE}}};
    const VavareTextureIndex index = BuildVavareTextureIndex(files, pack);
    // Only the DDD file counts, its upper-case extension included. The material map is left out
    // although the table gives it a hash.
    EXPECT_EQ(index.compressedCount, 1u);
    // Three hashes come from two files: one from the name of files[0] and two from the table entry
    // that files[2] matches.
    ASSERT_EQ(index.textures.size(), 3u);
    EXPECT_EQ(index.textures.at(0xABC).path, files[0]);
    EXPECT_EQ(index.textures.at(0x77).path, files[2]);
    EXPECT_EQ(index.textures.at(0x78).path, files[2]);
    EXPECT_FALSE(index.textures.at(0xABC).flipPngFiles);
}

TEST(VavarePackIndexTest, AliasesAddNativeHashesOnly) {
    const std::unordered_map<std::uint64_t, IndexedTexture> built = {{1, {"/one.png", true}}, {2, {"/two.png", true}}};
    // Each row gives the new hash, the original it stands for, and a flag that has to equal the
    // last argument of the call below.
    const std::vector<TextureHashAlias> aliases = {
        {10, 1, true},   // applied
        {2, 1, true},    // the pack provides 2 itself
        {11, 2, false},  // other hash scheme
        {0, 1, true},    // zero hashes never count
        {12, 10, true},  // no chain through the alias above
        {13, 99, true},  // original not in the pack
    };
    std::unordered_map<std::uint64_t, IndexedTexture> textures = built;
    // The map is changed in place. Hash 10 takes the texture of 1, and 12 finds nothing, because
    // an original must come from the pack itself and 10 was only added by an alias. With 1 and 2
    // already there, three entries remain.
    ApplyVavareTextureHashAliases(textures, aliases, true);
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures.at(10).path, "/one.png");
    EXPECT_EQ(textures.at(2).path, "/two.png");
}

TEST(VavarePackIndexTest, DumpFolderIsCreatedWithItsDefaultPackJson) {
    vuri_test::TempDir dir;
    // Three levels are missing here, so the call has to create the whole chain.
    const fs::path fresh = dir.Path() / "dump" / "textures" / "0000000000001234";
    EXPECT_TRUE(PrepareVavareDumpDirectory(fresh));
    EXPECT_EQ(vuri_test::ReadFile(fresh / "pack.json"), DefaultVavarePackJson(true));

    const fs::path legacy = dir.Path() / "legacy";
    fs::create_directories(legacy);
    // Differs from the default text, so a rewrite would show in the comparison below.
    const std::string mine = R"({"options": {"use_new_hash": false}})";
    std::ofstream(legacy / "pack.json", std::ios::binary) << mine;
    EXPECT_FALSE(PrepareVavareDumpDirectory(legacy));
    EXPECT_EQ(vuri_test::ReadFile(legacy / "pack.json"), mine) << "an existing pack.json is never rewritten";

    const fs::path broken = dir.Path() / "broken";
    fs::create_directories(broken);
    // Valid JSON with the wrong kind of root, so the failure comes from the check of the root and
    // not from the parser.
    std::ofstream(broken / "pack.json", std::ios::binary) << "[]";
    // The exception is caught by hand because its message is compared too. ADD_FAILURE reports the
    // case where nothing is thrown.
    try {
        PrepareVavareDumpDirectory(broken);
        ADD_FAILURE() << "a dump pack.json that is no object must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "unable to parse " + (broken / "pack.json").string() + ": pack.json root is not an object");
    }
    try {
        PrepareVavareDumpDirectory(dir.Unreachable("dump"));
        ADD_FAILURE() << "a dump folder below a file cannot be made";
    } catch (const std::runtime_error& error) {
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test. The rest of the message is left unchecked.
        EXPECT_EQ(std::string(error.what()).rfind("unable to create Vavare dump directory: ", 0), 0u) << error.what();
    }
}

}  // namespace

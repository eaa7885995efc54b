// The configuration file: typed access by dotted key, file layout, unparsable files, version updates.

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/vuri/resource/support/LogCapture.h"
#include "tests/vuri/support/RenameFault.h"
#include "tests/vuri/support/CorruptAsideName.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"
#include "vuri/config/ConfigFileWriter.h"

namespace {

using json = nlohmann::json;
using vuri_test::ReadFile;
using vuri_test::TempDir;
using vuri_test::WriteFile;

// json::parse throws on malformed text, so a comparison through this helper also shows that the
// file is valid JSON. Spacing and member order are lost here; a test that cares about the layout
// reads the text with ReadFile instead.
json ReadJson(const std::filesystem::path& path) {
    return json::parse(ReadFile(path));
}

TEST(ConfigTest, MissingFileOrNoneGivesEmptyConfigWithoutTouchingDisk) {
    TempDir dir;
    // Neither the constructor nor a getter may create the file: a path with nothing behind it
    // reads as an empty configuration.
    Vuri::Config missing(dir.File("absent.json"));
    EXPECT_EQ(missing.GetInt("Window.Width", 7), 7);
    EXPECT_FALSE(std::filesystem::exists(dir.File("absent.json")));

    // Taken as a relative path, "None" would land in the working directory. The test therefore
    // moves into the empty folder, where a stray file would show up, and moves back before it
    // checks.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    {
        Vuri::Config none("None");
        none.SetInt("A", 1);
        // With no file behind the configuration a save still reports success. EraseBlock is tried
        // as well because it saves on its own.
        EXPECT_TRUE(none.Save());
        none.EraseBlock("A");
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A directory standing at the path is handled like an absent file: no exception, and the
    // getters return their defaults.
    std::filesystem::create_directory(dir.Path() / "folder.json");
    Vuri::Config folder(dir.File("folder.json"));
    EXPECT_EQ(folder.GetString("A", "d"), "d");
}

// A getter returns the stored value only when its JSON type and range fit, otherwise the default.
// The defaults here differ from the stored values, so a wrong conversion cannot pass for a
// refusal.
TEST(ConfigTest, TypedGettersFollowTheStoredJsonType) {
    TempDir dir;
    WriteFile(dir.Path() / "c.json",
              R"({"N": {"One": 1, "OneF": 1.0, "Neg": -4, "Big": 4294967296, "S": "", "T": "text", "B": true}})");
    Vuri::Config config(dir.File("c.json"));

    EXPECT_EQ(config.GetFloat("N.One", 9.0f), 9.0f);  // a whole number is not a float
    EXPECT_EQ(config.GetFloat("N.OneF", 9.0f), 1.0f);
    EXPECT_EQ(config.GetInt("N.One", 9), 1);
    // GetInt takes both integer kinds of the parser: the 1 above is stored as unsigned, this -4 as
    // signed.
    EXPECT_EQ(config.GetInt("N.Neg", 9), -4);
    EXPECT_EQ(config.GetInt("N.OneF", 9), 9);
    EXPECT_EQ(config.GetInt("N.Big", 9), 9);    // out of range: the default, not a truncation
    EXPECT_EQ(config.GetUInt("N.One", 9), 1u);  // read from the file: unsigned
    // A plain cast would turn -4 into 4294967292.
    EXPECT_EQ(config.GetUInt("N.Neg", 9), 9u);
    // 4294967296 is 2^32, one past the largest 32-bit unsigned value; truncated it would read as
    // 0.
    EXPECT_EQ(config.GetUInt("N.Big", 9), 9u);
    EXPECT_EQ(config.GetString("N.S", "dflt"), "dflt");  // empty string gives the default
    EXPECT_EQ(config.GetString("N.T", "dflt"), "text");
    EXPECT_EQ(config.GetBool("N.B", false), true);
    EXPECT_EQ(config.GetBool("N.One", false), false);

    // Set by SetInt: a signed integer, which GetUInt refuses until a save and reload.
    config.SetInt("N.Set", 5);
    EXPECT_EQ(config.GetInt("N.Set", 0), 5);
    EXPECT_EQ(config.GetUInt("N.Set", 77), 77u);
    ASSERT_TRUE(config.Save());
    config.Reload();
    // The text "5" carries no sign information, and the parser stores a non-negative integer as
    // unsigned, so the same key now passes GetUInt.
    EXPECT_EQ(config.GetUInt("N.Set", 77), 5u);
}

TEST(ConfigTest, KeyWalkSkipsMissingPieces) {
    TempDir dir;
    WriteFile(dir.Path() / "c.json", R"({"Window": {"Width": 800}, "*": {"X": 3}})");
    Vuri::Config config(dir.File("c.json"));

    EXPECT_EQ(config.GetInt("Window.Width", 0), 800);
    // The walk enters Window, finds no Height there and stays where it is, then finds Width: 800.
    // A mistyped middle piece can thus still return a real value.
    EXPECT_EQ(config.GetInt("Window.Height.Width", 0), 800);  // Height is skipped
    EXPECT_EQ(config.GetInt("Missing.Width", 5), 5);          // reads the whole document
    // With both pieces skipped the walk ends on the document itself, which counts as present. A
    // true result for a dotted key is therefore no proof that the key exists, while the single
    // piece below is reported as absent.
    EXPECT_TRUE(config.Contains("Missing.Width"));
    EXPECT_FALSE(config.Contains("Missing"));
    // At the root "*" is an ordinary member name and leads to its own block.
    EXPECT_EQ(config.GetInt("*.X", 0), 3);
    EXPECT_FALSE(config.Contains("Window.*"));        // "*" is always descended into
    EXPECT_FALSE(config.Contains("Window.Width.*"));  // not an object: nothing
}

TEST(ConfigTest, EraseRemovesLeavesEraseBlockRemovesBlocks) {
    TempDir dir;
    Vuri::Config config(dir.File("c.json"));
    config.SetInt("Window.Width", 640);
    config.SetInt("Window.Height", 480);
    config.SetInt("Other", 1);

    // Window has members, so Erase refuses it and leaves them in place; removing a whole block
    // takes EraseBlock.
    EXPECT_FALSE(config.Erase("Window"));
    EXPECT_EQ(config.GetInt("Window.Width", 0), 640);
    EXPECT_TRUE(config.Erase("Window.Height"));
    EXPECT_FALSE(config.Contains("Window.Height.Width") && config.GetInt("Window.Height", 0) == 480);

    config.EraseBlock("Window");  // saves
    EXPECT_FALSE(config.Contains("Window"));
    // Save is not called in this test, so what is on disk comes from EraseBlock. Other was set in
    // memory only and is written along with the rest.
    EXPECT_EQ(ReadJson(dir.File("c.json")), json({{"Other", 1}}));

    config.SetInt("A.B.C", 1);
    config.SetInt("A.D", 2);
    config.EraseBlock("A.B");
    // Removing A.B leaves its sibling A.D, and A itself, in place.
    EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"A": {"D": 2}, "Other": 1})"));
    config.EraseBlock("A.Missing.C");  // a missing piece removes nothing
    EXPECT_EQ(config.GetInt("A.D", 0), 2);
}

TEST(ConfigTest, SetBlockValidatesKeys) {
    TempDir dir;
    Vuri::Config config(dir.File("c.json"));
    config.SetInt("Keep", 1);

    // An empty piece is refused wherever it stands: in the middle, as the whole key or at the
    // front.
    EXPECT_FALSE(config.SetBlock("A..B", json{{"x", 1}}));
    EXPECT_FALSE(config.SetBlock("", json{{"x", 1}}));
    EXPECT_FALSE(config.SetBlock(".A", json{{"x", 1}}));
    // SetBlock saves by itself, so a missing file shows that the key was checked before anything
    // was written.
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.json")));  // nothing changed or written

    EXPECT_TRUE(config.SetBlock("A.B.", json{{"x", 1}}));  // a single trailing dot is ignored
    // The save covers the whole configuration, so Keep, until now in memory only, reaches the file
    // too.
    EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"A": {"B": {"x": 1}}, "Keep": 1})"));

    // A root that is not an object is replaced by one: the 5 is gone after the call.
    json document = 5;
    EXPECT_TRUE(Vuri::SetNestedConfigBlock(document, "P.Q", "v"));
    EXPECT_EQ(document, json::parse(R"({"P": {"Q": "v"}})"));
    EXPECT_TRUE(Vuri::SetNestedConfigBlock(document, "P.Q.R", 1));  // a leaf on the way becomes an object
    EXPECT_EQ(document, json::parse(R"({"P": {"Q": {"R": 1}}})"));
}

TEST(ConfigTest, FileLayoutAndEmptySegments) {
    TempDir dir;
    Vuri::Config config(dir.File("c.json"));
    // Unlike SetBlock, the typed setters accept an empty piece and store it as a member whose name
    // is the empty string.
    config.SetString("CVars..X", "dot");
    config.SetFloat("F", 0.1f);
    config.SetInt("I", -2);
    config.SetUInt("U", 3);
    config.SetBool("B", true);
    config.SetString("Z", "\xC3\xA9t\xC3\xA9");
    ASSERT_TRUE(config.Save());

    const std::string text = ReadFile(dir.File("c.json"));
    const json written = json::parse(text);
    EXPECT_EQ(written["CVars"][""]["X"], "dot");
    // 0.1f is widened to double before it is written, and the nearest float to 0.1 prints as
    // 0.10000000149011612. Reading it back as a float gives the same value.
    EXPECT_NE(text.find("0.10000000149011612"), std::string::npos);
    EXPECT_NE(text.find("\xC3\xA9t\xC3\xA9"), std::string::npos);  // UTF-8 unescaped
    EXPECT_NE(text.find("\n    \"B\": true"), std::string::npos);  // indentation of 4, sorted members
    EXPECT_LT(text.find("\"B\""), text.find("\"CVars\""));
    EXPECT_LT(text.find("\"U\""), text.find("\"Z\""));
}

// An empty object does not survive a save as such: its name stays but its value becomes null. Code
// that reads the file must treat the two alike.
TEST(ConfigTest, EmptyObjectsAndEmptyConfigRoundTrip) {
    TempDir dir;
    WriteFile(dir.Path() / "c.json", R"({"Empty": {}, "V": 1})");
    {
        Vuri::Config config(dir.File("c.json"));
        ASSERT_TRUE(config.Save());
        config.Reload();
        EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"Empty": null, "V": 1})"));
    }
    {
        Vuri::Config config(dir.File("e.json"));
        ASSERT_TRUE(config.Save());
        // A configuration without members is written as the bare text null. The reload must accept
        // that, or the first save of an empty configuration would leave an unusable file.
        EXPECT_EQ(ReadFile(dir.File("e.json")), "null");
        config.Reload();
        config.SetInt("Window.Width", 1);  // a null document takes new members
        ASSERT_TRUE(config.Save());
        EXPECT_EQ(ReadJson(dir.File("e.json")), json::parse(R"({"Window": {"Width": 1}})"));
    }
}

TEST(ConfigTest, LeafAndBlockAtTheSameKeyKeepTheNewest) {
    TempDir dir;
    Vuri::Config config(dir.File("c.json"));
    config.SetInt("A", 1);
    // A key holds either a value or a block. Setting A.B drops the 1 stored at A, and setting A
    // later drops the whole block, so the file never has to show both.
    config.SetInt("A.B", 2);  // A becomes a block
    EXPECT_EQ(config.GetInt("A.B", 0), 2);
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"A": {"B": 2}})"));
    config.SetInt("A", 3);  // and a leaf again
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"A": 3})"));
    config.Copy("A", "C.D");
    // Copying from a key that does not exist creates nothing at the destination.
    config.Copy("Missing", "E");
    EXPECT_EQ(config.GetInt("C.D", 0), 3);
    EXPECT_FALSE(config.Contains("E"));
}

TEST(ConfigTest, BadFilesGiveAnEmptyConfigAndStayUntouched) {
    TempDir dir;
    // The third entry is valid JSON with the wrong kind of root. The last is balanced and fails
    // for its depth alone: 200 levels against the 128 the reader accepts.
    const std::string cases[] = {
        "{ not json",
        "{\"a\": 1, // comment\n}",
        "[1, 2, 3]",
        std::string(200, '[') + std::string(200, ']'),
    };
    for (const std::string& contents : cases) {
        WriteFile(dir.Path() / "bad.json", contents);
        Vuri::Config config(dir.File("bad.json"));
        EXPECT_FALSE(config.Contains("a")) << contents.substr(0, 20);
        EXPECT_EQ(config.GetInt("a", 4), 4);
        // Loading leaves the rejected file alone; it is moved aside only by a later write, and
        // this test never saves. The configuration still works in memory.
        EXPECT_EQ(ReadFile(dir.File("bad.json")), contents);
        config.SetInt("a", 5);
        EXPECT_EQ(config.GetInt("a", 0), 5);
    }
}

TEST(ConfigTest, InvalidUtf8IsWrittenWithReplacementCharacters) {
    TempDir dir;
    Vuri::Config config(dir.File("c.json"));
    // The byte FF cannot occur in UTF-8. The JSON library throws on such a string by default, so
    // the writer has to substitute U+FFFD, the bytes EF BF BD, for the save to succeed.
    config.SetString("S", "ok\xFF");
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(ReadJson(dir.File("c.json"))["S"], "ok\xEF\xBF\xBD");
}

// The writer refuses, and says so, what the reader would refuse on the next start, so nothing written is
// later set aside whole; the file on disk stays. A replaced file keeps its permission bits.
TEST(ConfigTest, SavesTheReaderWouldRefuseAreRefusedAndModesAreKept) {
    TempDir dir;
    const std::string path = dir.File("c.json");
    WriteFile(path, R"({"Kept": 1})");
    Vuri::Config config(path);
    struct Row {
        const char* name;
        nlohmann::json block;
        const char* said;
    };
    // Each pass wraps the value in one more array, giving 130 levels, just over the limit of 128.
    nlohmann::json deep = 1;
    for (int level = 0; level < 130; ++level) {
        deep = nlohmann::json::array({deep});
    }
    // 20000 strings of 3500 characters are 70000000 bytes before quotes and commas, which is above
    // the limit of 67108864.
    nlohmann::json presets = nlohmann::json::array();
    for (int preset = 0; preset < 20000; ++preset) {
        presets.push_back(std::string(3500, 'p'));
    }
    const Row rows[] = {
        {"over 64 MiB", presets, "more than the 67108864 it can be read back with; the file was left as it was"},
        {"deeper than 128", deep, "nest deeper than the 128 levels it can be read back with"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VuriTest::LogCapture log;
        EXPECT_FALSE(config.SetBlock("Presets", row.block));
        EXPECT_TRUE(log.Contains("Unable to atomically save config file " + path + ": ")) << log.Text();
        EXPECT_TRUE(log.Contains(row.said)) << log.Text();
        EXPECT_EQ(ReadJson(path), json::parse(R"({"Kept": 1})"));
        config.EraseBlock("Presets");
    }

    // The file is made read-only, yet the save must work: a new file is renamed over the old one,
    // which needs write permission on the folder and not on the file. The new file then has to be
    // given the old mode.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    config.SetInt("New", 2);
    ASSERT_TRUE(config.Save());
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(ReadJson(path)["New"], 2);
}

TEST(ConfigTest, TemporaryNamesCountUpAndVanish) {
    TempDir dir;
    Vuri::Config config(dir.File("settings.json"));
    config.SetInt("A", 1);
    ASSERT_TRUE(config.Save());
    ASSERT_TRUE(config.Save());
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    // Every call takes the next number, whatever its outcome; a failed open names the temporary.
    const std::string unreachable = dir.File("no-such-folder/x.json");
    const auto before = Vuri::WriteConfigFileAtomically(unreachable, "x");
    ASSERT_TRUE(config.Save());
    const auto after = Vuri::WriteConfigFileAtomically(unreachable, "x");
    ASSERT_FALSE(before.success);
    ASSERT_FALSE(after.success);
    const std::string prefix = "unable to open temporary " + unreachable + ".tmp.";
    ASSERT_EQ(before.message.rfind(prefix, 0), 0u) << before.message;
    ASSERT_EQ(after.message.rfind(prefix, 0), 0u) << after.message;
    // If the first call takes n, the save takes n + 1 and the last call n + 2. std::stoull stops
    // at the dot after the number, so the process id that follows does not matter.
    EXPECT_EQ(std::stoull(after.message.substr(prefix.size())), std::stoull(before.message.substr(prefix.size())) + 2);
}

// The names in the folder other than the file itself.
std::vector<std::string> OtherEntries(const TempDir& dir, const std::string& file) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename() != file) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A file the parser rejects is the user's: the first write moves it aside, whole, and says where.
TEST(ConfigTest, UnparsableFileIsMovedAsideBeforeTheFirstWrite) {
    struct Case {
        const char* what;
        std::string contents;
    };
    // Each entry fails for a different reason: E9 opens a UTF-8 sequence that is never completed,
    // 1e400 is beyond the largest double (about 1.8e308), and 128 arrays inside one object make
    // 129 levels.
    const Case cases[] = {
        {"missing brace", "{\"Window\": {\"Width\": 800}"},
        {"comment", "{\"a\": 1, // comment\n\"b\": 2}"},
        {"Latin-1 byte", "{\"Name\": \"caf\xE9\"}"},
        {"number overflow", "{\"Scale\": 1e400}"},
        {"nesting deeper than 128", "{\"a\": " + std::string(128, '[') + std::string(128, ']') + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("settings.json");
        WriteFile(path, c.contents);
        // The capture must exist before the configuration, because the parse failure is logged by
        // the constructor.
        VuriTest::LogCapture log;
        Vuri::Config config(path);
        EXPECT_TRUE(log.Contains("Failed to parse config file " + path)) << log.Text();
        config.SetInt("New", 1);
        ASSERT_TRUE(config.Save());

        const std::vector<std::string> aside = OtherEntries(dir, "settings.json");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(vuri_test::IsCorruptAsideName(aside[0], "settings.json")) << aside[0];
        EXPECT_EQ(ReadFile(dir.Path() / aside[0]), c.contents);
        EXPECT_TRUE(log.Contains(dir.File(aside[0]))) << log.Text();
        // Nothing is salvaged from the rejected text: the new file holds just what was set since.
        EXPECT_EQ(ReadJson(path), json::parse(R"({"New": 1})"));

        // Once aside, the new file is the configuration: later saves leave the kept copy alone.
        ASSERT_TRUE(config.Save());
        EXPECT_EQ(OtherEntries(dir, "settings.json"), aside);
    }
}

// A file that cannot be moved aside is not written over either; the save reports it.
TEST(ConfigTest, UnparsableFileThatCannotBeMovedAsideBlocksTheSave) {
    TempDir dir;
    const std::string path = dir.File("settings.json");
    const std::string contents = "{ broken";
    WriteFile(path, contents);
    Vuri::Config config(path);
    config.SetInt("New", 1);
    {
        // While this object lives, moving the file aside fails with EROFS; leaving the block lifts
        // the fault, so the save further down works.
        vuri_test::RenameFault fault(path, EROFS);
        VuriTest::LogCapture log;
        EXPECT_FALSE(config.Save());
        EXPECT_FALSE(config.SetBlock("Block", json::object({{"A", 1}})));
        // One hit for Save and one for SetBlock: a failed move is tried again on the next write,
        // not forgotten, otherwise the second call would overwrite the user's file.
        EXPECT_EQ(fault.Hits(), 2);
        EXPECT_TRUE(log.Contains("Unable to atomically save config file " + path +
                                 ": unable to move the unparsable file aside"))
            << log.Text();
    }
    EXPECT_EQ(ReadFile(path), contents);
    EXPECT_TRUE(OtherEntries(dir, "settings.json").empty());

    // The refused block was never stored: the save that works writes the rest without it.
    ASSERT_TRUE(config.Save());
    ASSERT_EQ(OtherEntries(dir, "settings.json").size(), 1u);
    EXPECT_EQ(ReadJson(path), json::parse(R"({"New": 1})"));
}

// A block whose save fails is not kept: the configuration in memory and the file stay as they were, so a
// later save that works cannot write what the caller was told was refused.
TEST(ConfigTest, ARefusedBlockLeavesMemoryAndFileAsTheyWere) {
    struct Case {
        const char* name;
        const char* folder;  // a regular file stands here while the block is set
        json block;
    };
    json tooBig = json::array();
    for (int preset = 0; preset < 20000; ++preset) {
        tooBig.push_back(std::string(3500, 'p'));
    }
    const Case cases[] = {
        {"the folder is a regular file", "blocked", json::object({{"Mode", "new"}, {"Extra", 2}})},
        {"the file would be too big to read back", nullptr, tooBig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The first case puts the file at blocked/c.json inside the temporary folder, the second
        // directly in it.
        const std::filesystem::path folder = c.folder != nullptr ? dir.Path() / c.folder : dir.Path();
        const std::string path = (folder / "c.json").string();
        const json old = json::parse(R"({"Graphics": {"Mode": "old"}, "Kept": 1})");
        if (c.folder == nullptr) {
            WriteFile(path, old.dump());
        }
        // The order matters in the first case: the configuration is created while its folder does
        // not exist and so starts empty. A regular file then takes the folder's name, and no
        // temporary can be opened beneath it.
        Vuri::Config config(path);
        if (c.folder != nullptr) {
            WriteFile(folder, "not a folder");
            config.SetString("Graphics.Mode", "old");  // in memory only
            config.SetInt("Kept", 1);
        }
        const json before = config.GetNestedJson();
        // Both cases must reach the same starting state, one by loading the file and the other
        // through setters, so that the checks below fit both.
        ASSERT_EQ(before, old);
        const std::string fileBefore = ReadFile(c.folder != nullptr ? folder : std::filesystem::path(path));

        VuriTest::LogCapture log;
        // The first block would change Mode and add Extra; the second would replace the whole
        // Graphics object with an array. After the refusal neither may show, in memory or on disk.
        EXPECT_FALSE(config.SetBlock("Graphics", c.block));
        EXPECT_TRUE(log.Contains("Unable to atomically save config file " + path + ": ")) << log.Text();
        EXPECT_EQ(config.GetNestedJson(), before);
        EXPECT_EQ(config.GetString("Graphics.Mode", ""), "old");
        EXPECT_EQ(ReadFile(c.folder != nullptr ? folder : std::filesystem::path(path)), fileBefore);

        // Once saving works, the file holds the old block.
        if (c.folder != nullptr) {
            std::filesystem::remove(folder);
            std::filesystem::create_directory(folder);
        }
        ASSERT_TRUE(config.Save());
        EXPECT_EQ(ReadJson(path), old);
    }
}

// Leaves two traces of a run: its version in the shared log, which shows the order, and a RanN
// member, which shows that the change reached the configuration. The log is not owned and must
// outlive the updater.
class RecordingUpdater : public Vuri::ConfigVersionUpdater {
public:
    RecordingUpdater(std::uint32_t version, std::string* log) : ConfigVersionUpdater(version), mLog(log) {}
    void Update(Vuri::Config* config) override {
        *mLog += std::to_string(GetVersion()) + ";";
        config->SetInt("Ran" + std::to_string(GetVersion()), 1);
    }

private:
    std::string* mLog;
};

TEST(ConfigTest, VersionUpdatesRunInOrderFromTheStoredVersion) {
    TempDir dir;
    WriteFile(dir.Path() / "c.json", R"({"ConfigVersion": 2})");
    Vuri::Config config(dir.File("c.json"));
    std::string log;
    // Registered out of order on purpose. A version can be registered once, so the second updater
    // for 2 is refused.
    EXPECT_TRUE(config.RegisterVersionUpdater(std::make_shared<RecordingUpdater>(3, &log)));
    EXPECT_TRUE(config.RegisterVersionUpdater(std::make_shared<RecordingUpdater>(1, &log)));
    EXPECT_TRUE(config.RegisterVersionUpdater(std::make_shared<RecordingUpdater>(2, &log)));
    EXPECT_FALSE(config.RegisterVersionUpdater(std::make_shared<RecordingUpdater>(2, &log)));
    EXPECT_TRUE(config.RunVersionUpdates());
    // The file says version 2, so updaters 1 and 2 are skipped and 3 alone runs.
    EXPECT_EQ(log, "3;");
    // The run itself stores the new version and saves, with no call to Save here. That is why the
    // second run finds nothing to do and still returns true.
    EXPECT_EQ(ReadJson(dir.File("c.json")), json::parse(R"({"ConfigVersion": 3, "Ran3": 1})"));
    EXPECT_TRUE(config.RunVersionUpdates());
    EXPECT_EQ(log, "3;");
}

}  // namespace

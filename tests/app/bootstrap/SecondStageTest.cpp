// The second stage through the staged executable, started with SOLVANE_MAC_BOOTSTRAPPED set: the tool modes,
// the launch errors and their exit statuses, the data-folder lock and the built-in test title.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/bootstrap/support/ChildRun.h"
#include "vuri/utils/DataFolderLock.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;
using bootstrap_test::Environment;

// Gives each test its own home, working folder and environment under one fresh root, so that no
// launch profile, save or lock in the user's real home can affect a start. Tests that need another
// environment copy environment_ and change the copy.
class SecondStage : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "second-stage");
        home_ = root_ / "home";
        work_ = root_ / "work";
        fs::create_directories(home_);
        fs::create_directories(work_);
        environment_ = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        environment_["HOME"] = home_.string();
        environment_["SOLVANE_MAC_BOOTSTRAPPED"] = "1";
        // No kit: a start that needs the first-run setup must not find one on the machine.
        environment_["SOLVANE_SETUP_KIT"] = (root_ / "no-kit.json").string();
    }
    void TearDown() override {
        // Clean-up is best effort: the error code takes a failure that would otherwise be thrown
        // from TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs the launcher to its end in work_ with the fixture's environment, and returns its status
    // and both output streams.
    ChildResult Run(const std::vector<std::string>& arguments) const {
        return bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), arguments, environment_, work_);
    }

    // Where the program is expected to keep its data for this HOME. The lock tests and the setup
    // test work only while this matches the path the program works out for itself.
    fs::path DataFolder() const { return home_ / ".local/share" / "Velloru SolVane"; }

    fs::path root_;
    fs::path home_;
    fs::path work_;
    Environment environment_;
};

// compare limits the length to what the text has, so a text shorter than the prefix simply differs
// and nothing is thrown.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The one error line of a start that fails: the last line of standard error, and the only one of the
// program's own (the system log's lines may come before it).
std::string ErrorLine(const std::string& err) {
    // Counts the program's own lines by their prefix; log lines without it are not counted.
    std::size_t lines = 0;
    for (std::size_t at = err.find("wexor_native_game: "); at != std::string::npos;
         at = err.find("wexor_native_game: ", at + 1)) {
        ++lines;
    }
    // With no match this is npos, which is harmless because substr runs only when exactly one line
    // was counted.
    const std::size_t start = err.rfind("wexor_native_game: ");
    // The result runs from the prefix to the end of the text, newline included, so anything
    // printed after the error also breaks a comparison. With zero or several error lines the count
    // and the whole text come back instead, and the failed test shows them.
    return lines == 1 ? err.substr(start) : "(" + std::to_string(lines) + " error lines) " + err;
}

// Parsing with exceptions off turns bad JSON into a discarded value, so the check here can show
// the output that was not an object. The callers' value() then throws on such a document, which
// fails the test as well.
nlohmann::json ProductInfo(const ChildResult& result) {
    const nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    EXPECT_TRUE(document.is_object()) << result.out;
    return document;
}

// Each tool mode is checked with the arguments it takes, and some with input it must refuse. On
// the failures standard output must be empty, so a caller reading it never gets half an answer.
TEST_F(SecondStage, ToolModesAnswerByTheirArgumentCountAndFallThroughOtherwise) {
    const std::string module = (bootstrap_test::DefaultTitleFolder() / "kestrowe_title_aot.dylib").string();
    const std::string romfs = (bootstrap_test::DefaultTitleFolder() / "romfs.bin").string();
    {
        SCOPED_TRACE("--product-info alone");
        const ChildResult result = Run({"--product-info"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ProductInfo(result).value("format", ""), "kestrowe_product_info_v1");
        EXPECT_EQ(result.err, "");
    }
    {
        SCOPED_TRACE("--product-info with a third argument is no tool mode: the parser refuses the name");
        const ChildResult result = Run({"--product-info", "extra"});
        EXPECT_EQ(result.status, 2);
        // Only the start is compared, because the rest of the usage text follows.
        EXPECT_TRUE(StartsWith(result.err,
                               "wexor_native_game: unknown option: --product-info\n"
                               "usage: wexor_native_game [--launch-profile <profile.json>]"))
            << result.err;
        EXPECT_EQ(result.out, "");
    }
    {
        SCOPED_TRACE("--game-language-info on the built-in title's RomFS");
        const ChildResult result = Run({"--game-language-info", romfs});
        EXPECT_EQ(result.status, 0) << result.err;
        // The whole output is compared, so the key order, the lack of spaces and the closing
        // newline are all part of what is checked.
        EXPECT_EQ(
            result.out,
            R"({"available":[{"code":"en","label":"English","system_id":1}],"format":"kestrowe_game_language_v1",)"
            R"("selected":"en"})"
            "\n");
    }
    {
        SCOPED_TRACE("--game-language-info on a file that is no RomFS");
        // A real file of the wrong kind, the title's module, reaches the RomFS reader. This is the
        // failure of a file that exists, not of a missing path.
        const ChildResult result = Run({"--game-language-info", module});
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(StartsWith(result.err, "wexor_native_game: ")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    {
        SCOPED_TRACE("--verify-title-plugin with the built-in title's module");
        const ChildResult result = Run({"--verify-title-plugin", module});
        EXPECT_EQ(result.status, 0) << result.err;
        // The default is false, so a missing key fails the check just as a false one does.
        EXPECT_EQ(ProductInfo(result).value("private_title_loaded", false), true) << result.out;
    }
    {
        SCOPED_TRACE("--verify-title-plugin with a module that offers no version 2");
        const ChildResult result = Run({"--verify-title-plugin", WEXOR_MALFORMED_TITLE_MODULE});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "wexor_native_game: Selected title plugin does not expose a valid whole-AOT ABI v2\n");
        EXPECT_EQ(result.out, "");
    }
}

// Runs the mode three times: on an image it can process, on one with no rooms, and without its
// options. The manifest must appear only after success.
TEST_F(SecondStage, ThePrebuildModeWritesItsManifestOrFailsWithoutOne) {
    const fs::path images = WEXOR_SCENE_IMAGE_DIR;
    const fs::path cache = root_ / "cache";
    const fs::path manifest = root_ / "manifest.json";
    {
        SCOPED_TRACE("--prebuild-interior-sun over the prebuild image");
        const ChildResult result = Run({"--prebuild-interior-sun", "--romfs", (images / "prebuild.romfs").string(),
                                        "--renderer-cache-directory", cache.string(), "--manifest", manifest.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        // Searched for rather than compared whole, since standard error also carries lines for
        // other rooms and setups.
        EXPECT_NE(result.err.find("KESTROWE_INTERIOR_SUN room=lone_0_info.qrm setup=0 interior=1 status=built"),
                  std::string::npos)
            << result.err;
        // Read back by Python's own JSON reader.
        const ChildResult check = bootstrap_test::RunChild(
            WEXOR_PYTHON3,
            {"-c",
             "import json, sys\n"
             "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
             "print(d['format'], d['rooms'], d['built'], d['fallback'], len(d['entries']), d['game_booted'])\n",
             manifest.string()},
            environment_, work_);
        // The script prints format, rooms, built, fallback, number of entries and game_booted, in
        // that order. Built and fallback need not add up to the rooms: here they are 3 and 1
        // against 5. The entries are counted separately, 23 of them. Python prints JSON false as
        // False.
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(check.out, "kestrowe_interior_sun_v1 5 3 1 23 False\n");
        // The cache must land under the directory given on the command line.
        EXPECT_TRUE(fs::is_directory(cache / "shadow-shells"));
    }
    {
        SCOPED_TRACE("--prebuild-interior-sun over an image without rooms");
        const fs::path absent = root_ / "absent.json";
        const ChildResult result =
            Run({"--prebuild-interior-sun", "--romfs", (images / "prebuild_no_rooms.romfs").string(),
                 "--renderer-cache-directory", cache.string(), "--manifest", absent.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(ErrorLine(result.err), "wexor_native_game: RomFS contains no room files\n");
        // A failed run leaves no manifest behind, so a file at that path cannot be mistaken for a
        // result.
        EXPECT_FALSE(fs::exists(absent));
    }
    {
        SCOPED_TRACE("--prebuild-interior-sun alone");
        const ChildResult result = Run({"--prebuild-interior-sun"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(ErrorLine(result.err),
                  "wexor_native_game: usage: --prebuild-interior-sun --romfs PATH --renderer-cache-directory PATH "
                  "--manifest PATH [--mask-table PATH] [--export-mask-table PATH]\n");
    }
}

// Status 1 goes with a single error line and status 2 with an error line followed by the usage.
// The order of the checks shows too: a repeated --title-plugin gives status 1 although an unknown
// option stands between the two, which alone would give 2.
TEST_F(SecondStage, LaunchErrorsGiveOneLineOrTheUsageWithTheirStatus) {
    const std::string module = (bootstrap_test::DefaultTitleFolder() / "kestrowe_title_aot.dylib").string();
    const std::string manifest = (bootstrap_test::DefaultTitleFolder() / "manifest.json").string();
    // One refused command line. The text must not be empty, because the loop below looks at its
    // last character.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the whole standard error, or its start for the usage text
    };
    // A case with status 1 is compared whole if its text ends in a newline, and as a prefix if it
    // does not. Leave the newline off only where the rest of the message is meant to stay open, as
    // in the last case.
    const Case cases[] = {
        {"a profile option without its path",
         {"--launch-profile"},
         1,
         "wexor_native_game: --launch-profile requires a path\n"},
        {"two title modules, before the parser sees the unknown option",
         {"--title-plugin", module, "--no-such-option", "--title-plugin", module},
         1,
         "wexor_native_game: --title-plugin requires exactly one path\n"},
        {"a title-module option without its path",
         {"--width", "800", "--title-plugin"},
         1,
         "wexor_native_game: --title-plugin requires exactly one path\n"},
        {"a title module that is missing",
         {"--title-plugin", (root_ / "absent.dylib").string()},
         1,
         "wexor_native_game: Selected title plugin is missing: " + (root_ / "absent.dylib").string() + "\n"},
        // A refused command line: one line naming the argument and what is wrong, then the usage. With no
        // game of the user's own the built-in title takes the options, so these reach the parser.
        {"an unknown option",
         {"--no-such-option"},
         2,
         "wexor_native_game: unknown option: --no-such-option\nusage: wexor_native_game "},
        {"a bare path",
         {"game.json"},
         2,
         "wexor_native_game: unexpected argument: game.json\nusage: wexor_native_game "},
        {"a value option without its value",
         {"--width", "800", "--frames"},
         2,
         "wexor_native_game: option --frames needs a value\nusage: wexor_native_game "},
        {"an unknown renderer",
         {"--renderer", "metal"},
         2,
         "wexor_native_game: unknown value for --renderer: metal\nusage: wexor_native_game "},
        {"no resource root",
         {"--a32-process-manifest", manifest},
         2,
         "wexor_native_game: no resource root: --resource-root is required\nusage: wexor_native_game "},
        // A profile the command line names must be a file, with or without options after it.
        {"a launch profile that does not exist",
         {"--launch-profile", (root_ / "absent.json").string()},
         1,
         "wexor_native_game: launch profile not found: " + (root_ / "absent.json").string() + "\n"},
        {"a launch profile that is a folder, with options",
         {"--launch-profile", work_.string(), "--frames", "5"},
         1,
         "wexor_native_game: launch profile not found: " + work_.string() + "\n"},
        {"a module without version 2",
         {"--title-plugin", WEXOR_MALFORMED_TITLE_MODULE, "--a32-process-manifest", manifest, "--resource-root",
          root_.string()},
         1,
         "wexor_native_game: the packaged whole-AOT ABI-v2 title module is missing or incompatible (memory "
         "visibility ABI 2 required); install a matching runtime/title package\n"},
        {"a parser validation error",
         {"--a32-process-manifest", manifest, "--resource-root", root_.string(), "--frames", "-1"},
         1,
         "wexor_native_game: invalid "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const ChildResult result = Run(test.arguments);
        EXPECT_EQ(result.status, test.status) << result.err;
        // Status 2 always compares the start, even when the text ends in a newline, because the
        // usage follows. "wexor_native_game: invalid " has status 1 but no newline, so it is a
        // prefix too; the other status 1 texts must match exactly.
        if (test.status == 2 || test.err.back() != '\n') {
            EXPECT_TRUE(StartsWith(result.err, test.err)) << result.err;
        } else {
            EXPECT_EQ(result.err, test.err);
        }
    }
}

// A start that needs the first-run setup has no display to show it on: it ends at once, saying what is
// missing, instead of waiting on a window nobody sees (each run is bounded, so a hang fails the test).
TEST_F(SecondStage, WithoutADisplayAStartThatNeedsTheSetupEndsSayingWhatIsMissing) {
    // This is the profile inside the data folder, and that decides the answer: when it is absent,
    // the start asks for the setup. An absent profile elsewhere, such as mine.json in the next
    // test, gives "launch profile not found" instead.
    const fs::path profile = DataFolder() / "native-launch.json";
    const fs::path kit = root_ / "kit.json";
    bootstrap_test::WriteText(kit, R"({"python": "python3", "script": "prepare.py"})");
    // A copy, so the second block still runs with the fixture's environment, where no kit exists.
    Environment withKit = environment_;
    withKit["SOLVANE_SETUP_KIT"] = kit.string();
    {
        SCOPED_TRACE("nothing prepared, a kit installed");
        // The time limit turns a start that waits for a window into a failed check on timedOut
        // rather than a test run that never ends.
        const ChildResult result =
            bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), {"--launch-profile", profile.string()}, withKit,
                                     work_, std::nullopt, std::chrono::seconds(60));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 1);
        // The message names the profile path and both ways forward: a display for the setup, or a
        // prepared game given by option.
        EXPECT_EQ(ErrorLine(result.err),
                  "wexor_native_game: there is no launch profile at " + profile.string() +
                      "; the setup that prepares the game needs a display (start with one to prepare "
                      "it, or give --launch-profile with a prepared game)\n");
    }
    {
        SCOPED_TRACE("prepared by an older kit: the manifest lacks the front-end entries");
        const fs::path title = bootstrap_test::DefaultTitleFolder();
        // The braces build an object because each outer element is a pair that starts with a
        // string. The four strings under "arguments" are not pairs, so they become an array. The
        // profile names no resource root, yet the expected status is 1 and not the parser's 2: the
        // check for an older kit comes first.
        bootstrap_test::WriteText(
            profile, nlohmann::json{{"format", "wexor_native_game_launch_profile_v1"},
                                    {"arguments",
                                     {"--a32-process-manifest", (title / "manifest.json").string(), "--title-plugin",
                                      (title / "kestrowe_title_aot.dylib").string()}}}
                         .dump());
        const ChildResult result =
            bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), {"--launch-profile", profile.string()},
                                     environment_, work_, std::nullopt, std::chrono::seconds(60));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(ErrorLine(result.err),
                  "wexor_native_game: the game prepared for " + profile.string() +
                      " was made by an older preparation kit (its process manifest lacks the front-end "
                      "entries); the setup that prepares the game needs a display (start with one to "
                      "prepare it, or give --launch-profile with a prepared game)\n");
    }
}

// A missing profile named on the command line ends the start before any window, with a display too.
TEST_F(SecondStage, WithADisplayAMissingNamedProfileEndsBeforeAnyWindow) {
    // An empty DISPLAY counts as none, as it does for the program, and the test is skipped because
    // it would then prove nothing about a start that could open a window.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    // The child gets the environment passed to it, so the display found here has to be added to
    // the copy by hand.
    Environment environment = environment_;
    environment["DISPLAY"] = display;
    const fs::path kit = root_ / "kit.json";
    bootstrap_test::WriteText(kit, R"({"python": "python3", "script": "prepare.py"})");
    // With a kit installed and a display to show it on, the setup would be possible. The start
    // must still refuse, because the profile was named and lies outside the data folder.
    environment["SOLVANE_SETUP_KIT"] = kit.string();
    const fs::path absent = work_ / "mine.json";
    const ChildResult result =
        bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), {"--launch-profile", absent.string()}, environment,
                                 work_, std::nullopt, std::chrono::seconds(60));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    // The whole of standard error is compared, so a start that got further and logged anything
    // would fail here.
    EXPECT_EQ(result.err, "wexor_native_game: launch profile not found: " + absent.string() + "\n");
}

// The test process itself plays the first runtime: it takes the lock through the same class and
// keeps it while both children run.
TEST_F(SecondStage, ASecondRuntimeOnTheDataFolderEndsNamingItWhileToolModesStillRun) {
    // The home is fresh, so the data folder is created before the lock is taken in it.
    fs::create_directories(DataFolder());
    std::string error;
    // The lock belongs to this pointer and must live to the end of the test. Releasing it sooner
    // would let the launch below start normally.
    const std::unique_ptr<Vuri::DataFolderLock> held = Vuri::DataFolderLock::Acquire(DataFolder(), &error);
    ASSERT_NE(held, nullptr) << error;

    const ChildResult launch = Run({"--width", "800"});
    EXPECT_EQ(launch.status, 1);
    // The process number in the message is that of the lock's holder, which here is this test and
    // not the refused child.
    EXPECT_EQ(launch.err, "wexor_native_game: Unable to lock the data folder " + DataFolder().string() +
                              ": another runtime is already using it (process " + std::to_string(::getpid()) + ")\n");

    // Runs with the lock still held: the product information must be available while a game is
    // running.
    const ChildResult tool = Run({"--product-info"});
    EXPECT_EQ(tool.status, 0) << tool.err;
}

// A data folder that is a file cannot be locked or written: the start ends naming it instead of
// failing later without a word.
TEST_F(SecondStage, ADataFolderThatIsAFileEndsTheStartNamingIt) {
    // Only the parent is created, which leaves the data folder's own name free for the file.
    fs::create_directories(DataFolder().parent_path());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the child starts.
    std::ofstream(DataFolder()) << "not a folder";
    const ChildResult launch = Run({"--width", "800"});
    EXPECT_EQ(launch.status, 1);
    // rfind from position 0 can match only at the very start, so this is a prefix check. The
    // reason after the colon is left open.
    EXPECT_EQ(launch.err.rfind("wexor_native_game: Unable to lock the data folder " + DataFolder().string() + ": ", 0),
              0u)
        << launch.err;
    // Exactly one newline means that the refusal is the only line: no usage text and no second
    // error from a later step.
    EXPECT_EQ(std::count(launch.err.begin(), launch.err.end(), '\n'), 1) << launch.err;
}

}  // namespace

// The front-end settings over a real guest process running the scripted title module: the game's title
// functions are scripted blocks that log what they were called with and answer scripted results, the
// player's block lives in a real engine configuration in a temporary home. The module loads once per
// process and the engine context is process-wide, so these cases run in their own CTest entry
// (game_frontend_settings).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/game/ui/frontend/support/FrontendManifestFiles.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::FrontendFunction;
using WexorTestSupport::FrontendSection;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;

// Handed to WEXOR_REQUIRE_ISOLATED in SetUp, so it has to match the name of the CTest entry that
// runs these cases.
constexpr char kEntry[] = "game_frontend_settings";
// Guest word that tells whether a game is running: it stays zero until StartGame stores 1, and
// while it is zero Apply calls nothing and saves nothing.
constexpr std::uint32_t kContext = 0x004F0000;
// Base of the game's save context. The three option bytes the tests look at lie at offsets 0x2D,
// 0x13D8 and 0x0F from here.
constexpr std::uint32_t kSave = 0x08000000;
constexpr const char* kSaveFailed = "Could not save settings. Your previous selection remains active.";

// The setters one full send makes, in call order. MovementOptions_Set stands three times because
// it is called once for each slot 0, 1 and 2. Tests compare the whole vector, so a changed order
// fails as well as a missing call.
const std::vector<std::string> kSetters = {"NativeHud_SetScalePercent", "Camera_SetDistanceOption",
                                           "Camera_SetControlMode",     "MovementOptions_Set",
                                           "MovementOptions_Set",       "MovementOptions_Set"};

// Answers each supervisor call with a fault, so a scripted block that makes one ends its
// invocation with an error. The text given here is what the failure test looks for inside the
// settings' own error.
class NoServices : public WexorNativeGame::NativeA32HostServices {
public:
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, GuestState&, NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override {
        return WexorNativeGame::NativeA32HostResult::Fault("no services in this test");
    }
};

// One logged call with its entry address already turned into a function name. r0 and r1 are the
// first two arguments; for MovementOptions_Set they are the slot and its value.
struct GuestCall {
    std::string name;
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
};

// What a title function does when called: answer `value` in r0 (SetR0), or add it to r0 (AddR0).
struct Answer {
    ScriptedAction action = ScriptedAction::None;
    std::uint32_t value = 0;
};

// Drives a Settings object through the same steps a title would: write a manifest, Initialize from
// it, StartGame, then Apply, which runs scripted guest functions and touches the save bytes. Tests
// then look at three places: the call log, the bytes in guest memory, and the "Oxbrim" block in
// the configuration. The scripted module, the touch HUD globals and the engine context are shared
// by the process, so SetUp and TearDown both put the HUD globals back, and every test starts from
// a fresh script and a fresh home.
class SolvaneFrontendSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        ASSERT_TRUE(WexorTestSupport::ScriptedModuleHandle::Loaded().setBlocks != nullptr)
            << "the scripted module was not loaded";
        // The HUD hooks and the active flag are globals that Apply reads; a value left from
        // another case would add scale calls to the log or publish a jump mode.
        SolvaneFrontend::NativeTouchHud.Reset();
        SolvaneFrontend::TouchHudActive.store(false);
        vuri_test::CreateTestContext(home_);
        // The game options as a running game holds them: targeting "Switch", the other two bytes with
        // bits beside bit 0 that the front end does not own.
        image_.Write8(kSave + 0x2D, 1);
        image_.Write8(kSave + 0x13D8, 0);
        // 3 has bits 0 and 1 set. Motion control is adopted from bit 0 as 1, and the write-back
        // stores a plain 1, so a byte that is still 3 proves that nothing has been written yet.
        image_.Write8(kSave + 0x0F, 3);
        // With no overrides every getter gets its default answer, and the log starts empty.
        Script({});
    }
    void TearDown() override {
        SolvaneFrontend::NativeTouchHud.Reset();
        SolvaneFrontend::TouchHudActive.store(false);
        Vuri::Context::DestroyInstance();
    }

    // The game's answers: getters answer what a game on its defaults would unless overridden, and
    // MovementOptions_Get answers its slot.
    void Script(std::map<std::string, Answer> answers) {
        // try_emplace leaves an answer the caller gave alone and only fills the gaps. The map is a
        // by-value copy, so these defaults never leak into answers_.
        answers.try_emplace("NativeHud_GetScalePercent", Answer{ScriptedAction::SetR0, 100});
        answers.try_emplace("Camera_GetDistanceOption", Answer{ScriptedAction::SetR0, 2});
        answers.try_emplace("Camera_GetControlMode", Answer{ScriptedAction::SetR0, 0});
        // Adding 0 returns r0 as it came in, so slot 0 answers 0, slot 1 answers 1 and slot 2
        // answers 2. Three different values show a mixed-up slot at once.
        answers.try_emplace("MovementOptions_Get", Answer{ScriptedAction::AddR0, 0});
        answers.try_emplace("InputRemap_IsVelloruUiOpen", Answer{ScriptedAction::SetR0, 0});
        answers.try_emplace("InputRemap_IsVelloruUiReady", Answer{ScriptedAction::SetR0, 0});
        std::vector<ScriptedBlock> blocks;
        // Functions without an answer get a block too, with no action, so setters can be called
        // and show up in the log.
        for (const auto& [name, entry] : WexorTestSupport::FrontendFunctions()) {
            const auto answer = answers.find(name);
            blocks.push_back(answer != answers.end()
                                 ? ScriptedBlock{entry, answer->second.action, answer->second.value, 0}
                                 : ScriptedBlock{entry, ScriptedAction::None, 0, 0});
        }
        ASSERT_TRUE(WexorTestSupport::ScriptedModuleHandle::Loaded().Script(blocks));
    }

    // The title functions called since the last script or Clear, in order.
    std::vector<GuestCall> Calls() const {
        std::vector<GuestCall> calls;
        for (const auto& call : WexorTestSupport::ScriptedModuleHandle::Loaded().Calls()) {
            // An entry address that belongs to no known function keeps the name "?", so an
            // unexpected call still takes its place in the list and breaks the comparison instead
            // of vanishing.
            std::string name = "?";
            for (const auto& [function, entry] : WexorTestSupport::FrontendFunctions()) {
                if (entry == call.pc) {
                    name = function;
                }
            }
            calls.push_back({name, call.arguments[0], call.arguments[1]});
        }
        return calls;
    }
    std::vector<std::string> CalledNames() const {
        std::vector<std::string> names;
        for (const GuestCall& call : Calls()) {
            names.push_back(call.name);
        }
        return names;
    }
    // Scripting again is what empties the log. It restores answers_, not the last script, so
    // answers passed straight to Script are gone afterwards; a test that needs its answers to
    // outlive this call has to store them in answers_ first.
    void ClearCalls() { Script(answers_); }

    // Rewrites the manifest and loads it into the same settings_ object. Tests call it repeatedly
    // to model a restart, which makes the settings read the saved block again or adopt anew if
    // there is none.
    void Initialize(const nlohmann::json& section) {
        WexorTestSupport::WriteFrontendManifest(manifest_, section);
        settings_.Initialize(manifest_);
    }
    void StartGame() { image_.Write32(kContext, 1); }

    // Looks the instance up on every call rather than keeping a pointer, because one test replaces
    // the engine context halfway.
    std::shared_ptr<Vuri::Config> Config() const { return Vuri::Context::GetRawInstance()->GetConfig(); }

    // The configuration file read by Python's json module: the "Oxbrim" block with sorted keys.
    std::string StoredBlockByPython() const {
        // Reading the file from disk with another parser proves that the save reached the file and
        // is ordinary JSON, which the engine's in-memory copy could not show. Sorted keys make the
        // output one fixed text, and print ends it with the newline the expected string carries.
        const std::string command =
            "python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1]))"
            "[\"Oxbrim\"], sort_keys=True))' " +
            Config()->GetPath();
        std::string output;
        // If the pipe cannot be opened the result is an empty string, which fails the caller's
        // comparison.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
                output += buffer;
            }
            pclose(pipe);
        }
        return output;
    }

    std::uint8_t Byte(std::uint32_t address) {
        // 0xEE is none of the values the tests expect, so a failed read cannot pass for a real
        // option byte.
        std::uint8_t value = 0xEE;
        EXPECT_TRUE(process_.Memory().Read8(address, &value));
        return value;
    }

    // Members are built in this order and destroyed in reverse, and the order matters: manifest_
    // needs the path of home_, process_ takes services_, and image_ takes the memory of process_.
    vuri_test::TempDir home_;
    std::filesystem::path manifest_ = home_.Path() / "manifest.json";
    NoServices services_;
    WexorNativeGame::NativeA32Process process_{WexorNativeGame::WexorNativeA32Registry(), services_};
    WexorTestSupport::GuestImageBuilder image_{process_.Memory()};
    SolvaneFrontend::Settings settings_;
    // The overrides ClearCalls puts back. Empty means that all getters answer their defaults.
    std::map<std::string, Answer> answers_;
};

// Adoption from start to end: the getters run, their answers are saved, and then the options go
// back to the game through the save bytes and the setters.
TEST_F(SolvaneFrontendSettingsTest, WithoutABlockTheRunningGamesOptionsAreAdoptedSavedAndWrittenBack) {
    answers_ = {{"NativeHud_GetScalePercent", {ScriptedAction::SetR0, 75}},
                {"Camera_GetDistanceOption", {ScriptedAction::SetR0, 5}},
                {"Camera_GetControlMode", {ScriptedAction::SetR0, 3}}};
    Script(answers_);
    Initialize(FrontendSection());
    ASSERT_TRUE(settings_.Initialized()) << settings_.Error();

    settings_.Apply(process_);  // the game's context does not exist yet
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(Config()->GetNestedJson().contains("Oxbrim"));

    StartGame();
    settings_.Apply(process_);
    EXPECT_EQ(settings_.Error(), "");
    // 75 percent is stored as HUD size 1, the camera answers 5 and 3 are stored as they are, and
    // the movement slots give 0, 1 and 2. manual_jump is 0 because nobody has set it.
    EXPECT_EQ(StoredBlockByPython(),
              "{\"camera_distance\": 5, \"camera_inversion\": 3, \"first_person_camera\": 0, \"hud_size\": 1, "
              "\"manual_jump\": 0, \"motion_control\": 1, \"movement_speed\": 0, \"roll_recovery\": 2, "
              "\"roll_speed\": 1, \"schema\": 1, \"targeting\": 1}\n");
    // Bit 0 of each byte, written back whole.
    EXPECT_EQ(Byte(kSave + 0x2D), 1);
    EXPECT_EQ(Byte(kSave + 0x13D8), 0);
    // The byte held 3 before, so this is where the write-back shows: the whole byte is replaced,
    // not just bit 0.
    EXPECT_EQ(Byte(kSave + 0x0F), 1);
    const std::vector<GuestCall> calls = Calls();
    const std::vector<std::string> expected = {
        "NativeHud_GetScalePercent", "Camera_GetDistanceOption", "Camera_GetControlMode",
        "MovementOptions_Get",       "MovementOptions_Get",      "MovementOptions_Get",
        "NativeHud_SetScalePercent", "Camera_SetDistanceOption", "Camera_SetControlMode",
        "MovementOptions_Set",       "MovementOptions_Set",      "MovementOptions_Set"};
    EXPECT_EQ(CalledNames(), expected);
    // An assertion rather than an expectation, since the lines below index up to calls[11].
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[3].r0, 0u);
    EXPECT_EQ(calls[5].r0, 2u);
    EXPECT_EQ(calls[6].r0, 75u);  // HUD size 1 as its percentage
    EXPECT_EQ(calls[7].r0, 5u);
    EXPECT_EQ(calls[8].r0, 3u);
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(calls[9 + slot].r0, slot);
        EXPECT_EQ(calls[9 + slot].r1, slot);  // the adopted movement options answered their slots
    }

    // A later start reads the block instead of asking the game.
    SolvaneFrontend::Settings later;
    later.Initialize(manifest_);
    EXPECT_TRUE(later.Initialized()) << later.Error();
    EXPECT_EQ(later.Value(4), 5);
    ClearCalls();
    later.Apply(process_);
    // No getter runs this time, yet all six setters do: a new object has not sent anything to the
    // game, so its first Apply sends the full set.
    EXPECT_EQ(CalledNames(), kSetters);
}

TEST_F(SolvaneFrontendSettingsTest, SavedBlocksAreTakenOrRefusedWithTheirTexts) {
    // Each value here is within its range, and camera distance 6 and manual jump 2 differ from the
    // defaults, so a taken block can be told from one that was ignored.
    const nlohmann::json valid = {{"schema", 1},           {"targeting", 1},      {"first_person_camera", 0},
                                  {"motion_control", 1},   {"hud_size", 3},       {"camera_distance", 6},
                                  {"camera_inversion", 2}, {"movement_speed", 1}, {"roll_speed", 2},
                                  {"roll_recovery", 1},    {"manual_jump", 2}};
    struct Case {
        const char* what;
        nlohmann::json patch;  // merged into the valid block; null members are removed
        std::string error;     // empty: taken; "*" any library message naming the key
        std::int32_t manualJump;
    };
    // 4294967296 is 2 to the 32nd and would become 0 if cut to 32 bits, so the range has to be
    // checked on the wide value. Schema 1.0 is taken because the JSON library compares it equal to
    // 1, while the text "1" is not. Manual jump is the lenient one: 7 or a missing key gives mode
    // 0 and the rest of the block is still taken.
    const std::vector<Case> cases = {
        {"valid", nlohmann::json::object(), "", 2},
        {"HUD size 4", {{"hud_size", 4}}, "Invalid Oxbrim settings", 0},
        {"targeting -1", {{"targeting", -1}}, "Invalid Oxbrim settings", 0},
        {"a value beyond 32 bits", {{"roll_speed", 4294967296LL}}, "Invalid Oxbrim settings", 0},
        {"schema 1.0", {{"schema", 1.0}}, "", 2},
        {"schema 2", {{"schema", 2}}, "Unsupported Oxbrim settings version", 0},
        {"schema as text", {{"schema", "1"}}, "Unsupported Oxbrim settings version", 0},
        {"a missing key", {{"roll_recovery", nullptr}}, "*roll_recovery", 0},
        {"a key of another type", {{"camera_distance", "far"}}, "*", 0},
        {"manual jump out of range", {{"manual_jump", 7}}, "", 0},
        {"no manual jump", {{"manual_jump", nullptr}}, "", 0},
    };
    // Called for the manifest it writes; each case then loads that manifest into its own Settings
    // object, so no case inherits state from the one before.
    Initialize(FrontendSection());
    for (const Case& c : cases) {
        nlohmann::json block = valid;
        // A merge patch overwrites the members it names and removes those given as null, which is
        // how the missing-key cases are made from the valid block.
        block.merge_patch(c.patch);
        ASSERT_TRUE(Config()->SetBlock("Oxbrim", block)) << c.what;
        SolvaneFrontend::Settings settings;
        settings.Initialize(manifest_);
        if (c.error.empty()) {
            EXPECT_TRUE(settings.Initialized()) << c.what << ": " << settings.Error();
            EXPECT_EQ(settings.Value(4), 6) << c.what;
            EXPECT_EQ(settings.ManualJump(), c.manualJump) << c.what;
        } else {
            EXPECT_FALSE(settings.Initialized()) << c.what;
            if (c.error[0] == '*') {
                // Everything after the star must occur in the message. For a bare "*" the search
                // text is empty and is found in any string, so the check for a non-empty error
                // below is the one that counts there.
                EXPECT_NE(settings.Error().find(c.error.substr(1)), std::string::npos)
                    << c.what << ": " << settings.Error();
                EXPECT_FALSE(settings.Error().empty()) << c.what;
            } else {
                EXPECT_EQ(settings.Error(), c.error) << c.what;
            }
            // Nothing runs while uninitialised.
            StartGame();
            ClearCalls();
            settings.Apply(process_);
            EXPECT_TRUE(Calls().empty()) << c.what;
        }
    }
}

// The getter speaks in percent and the block in sizes: 0, 75, 100 and 125 are sizes 0 to 3. 110
// lies between two steps and reads back as 2, the same as 100.
TEST_F(SolvaneFrontendSettingsTest, TheGamesHudPercentageIsReadBackAsASize) {
    const std::vector<std::pair<std::uint32_t, std::int32_t>> cases = {{110, 2}, {0, 0}, {75, 1}, {125, 3}, {100, 2}};
    StartGame();
    for (const auto& [percent, size] : cases) {
        // A block saved by the previous round would be read instead of asking the game, and the
        // new percentage would never be seen.
        Config()->EraseBlock("Oxbrim");
        answers_ = {{"NativeHud_GetScalePercent", {ScriptedAction::SetR0, percent}}};
        Script(answers_);
        Initialize(FrontendSection());
        settings_.Apply(process_);
        EXPECT_EQ(settings_.Value(3), size) << percent;
        EXPECT_EQ(Config()->GetNestedJson()["Oxbrim"]["hud_size"], size) << percent;
    }
}

TEST_F(SolvaneFrontendSettingsTest, AChangeSendsAllSixSettersOnceAndAnUnchangedApplyCallsNothing) {
    Initialize(FrontendSection());
    StartGame();
    // The first Apply adopts and sends everything; only after it can an Apply with nothing to do
    // be observed.
    settings_.Apply(process_);
    ClearCalls();
    settings_.Apply(process_);
    EXPECT_TRUE(Calls().empty()) << "nothing changed";

    settings_.Set(4, 6);  // camera distance only
    // Set saves at once: the configuration holds 6 before any Apply has carried it to the game.
    EXPECT_EQ(Config()->GetNestedJson()["Oxbrim"]["camera_distance"], 6);
    settings_.Apply(process_);
    // Setters are not tracked one by one. A single changed option sends the whole set again, and
    // the new distance arrives with the second call.
    EXPECT_EQ(CalledNames(), kSetters);
    EXPECT_EQ(Calls()[1].r0, 6u);
    ClearCalls();
    settings_.Apply(process_);
    EXPECT_TRUE(Calls().empty());
    // The three save-context bytes are rewritten every time all the same.
    image_.Write8(kSave + 0x2D, 0);
    settings_.Apply(process_);
    EXPECT_EQ(Byte(kSave + 0x2D), 1);

    // A value out of its range changes nothing and says nothing.
    settings_.Set(3, 4);
    settings_.Set(5, -1);
    EXPECT_EQ(settings_.Value(3), 2);
    EXPECT_EQ(settings_.Value(5), 0);
    EXPECT_EQ(settings_.Error(), "");
    // A bad value is ignored, but a bad index throws: the options are numbered from 0, and 9 is
    // already past the end.
    EXPECT_THROW(settings_.Set(9, 0), std::out_of_range);
}

// Manual jump is optional. The mode is kept and saved in any case, but it is sent only if the
// manifest names ManualJump_Set, and it is tracked apart from the six ordinary setters.
TEST_F(SolvaneFrontendSettingsTest, ManualJumpIsSentOnlyWhenTheGameNamesItsFunction) {
    StartGame();
    Initialize(FrontendSection());
    EXPECT_FALSE(settings_.HasManualJump());
    // Accepted and saved although this section has no function for it, which is why the next
    // Initialize finds mode 1.
    settings_.SetManualJump(1);
    settings_.Apply(process_);
    for (const std::string& name : CalledNames()) {
        EXPECT_NE(name, "ManualJump_Set");
    }

    Initialize(FrontendSection({"ManualJump_Set"}));
    EXPECT_TRUE(settings_.HasManualJump());
    EXPECT_EQ(settings_.ManualJump(), 1) << "the saved mode";
    ClearCalls();
    settings_.Apply(process_);
    // Initializing again forgets what was sent, so the six setters run once more and the manual
    // jump call follows as the seventh.
    ASSERT_EQ(Calls().size(), 7u);
    EXPECT_EQ(Calls()[6].name, "ManualJump_Set");
    EXPECT_EQ(Calls()[6].r0, 1u);
    ClearCalls();
    settings_.Apply(process_);
    EXPECT_TRUE(Calls().empty());

    settings_.SetManualJump(3);  // out of range: nothing changes, nothing is said
    EXPECT_EQ(settings_.ManualJump(), 1);
    EXPECT_EQ(settings_.Error(), "");
    settings_.SetManualJump(2);
    EXPECT_EQ(Config()->GetNestedJson()["Oxbrim"]["manual_jump"], 2);
    settings_.Apply(process_);
    // Changing only the mode makes one call; the six setters stay quiet.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].r0, 2u);
}

// Errors that appear only once the game is asked. Initialize accepts all these sections; Apply
// then stores the text, drops back to uninitialized without throwing, and does nothing more until
// the next Initialize.
TEST_F(SolvaneFrontendSettingsTest, AFailureOnTheGamesSideStopsTheSettingsWithItsText) {
    struct Case {
        const char* what;
        nlohmann::json section;
        std::map<std::string, Answer> answers;
        std::string error;
    };
    nlohmann::json notExecutable = FrontendSection();
    notExecutable["functions"]["Camera_GetDistanceOption"] = 0x08100000;  // heap
    nlohmann::json missing = FrontendSection();
    missing["functions"].erase("Camera_SetControlMode");
    nlohmann::json faulting = FrontendSection();
    // The getter's name points at the entry of another function, whose block is scripted below to
    // make a supervisor call. The error must still carry the name that was asked for,
    // Camera_GetControlMode.
    faulting["functions"]["Camera_GetControlMode"] = FrontendFunction("InputRemap_CloseVelloruUi");
    nlohmann::json readOnly = FrontendSection();
    readOnly["save_context"] = 0x00180000;  // the code region reads but does not take stores
    // Distance 7 is one past 6, which other tests set and keep. 0xFFFFFFFF is -1 when r0 is read
    // as a signed 32-bit number, so it must be refused as negative.
    const std::vector<Case> cases = {
        {"not executable",
         notExecutable,
         {},
         "Oxbrim setting could not be applied: Camera_GetDistanceOption native A32 function entry is not "
         "executable"},
        {"not in the manifest",
         missing,
         {},
         "Oxbrim setting could not be applied: Camera_SetControlMode is not named in the process manifest"},
        {"an option out of range",
         FrontendSection(),
         {{"Camera_GetDistanceOption", {ScriptedAction::SetR0, 7}}},
         "Invalid settings returned by Oxbrim"},
        {"a negative option",
         FrontendSection(),
         {{"Camera_GetControlMode", {ScriptedAction::SetR0, 0xFFFFFFFF}}},
         "Invalid settings returned by Oxbrim"},
        {"unwritable options", readOnly, {}, "Game options are not writable"},
    };
    StartGame();
    for (const Case& c : cases) {
        // Without a saved block Apply has to go through the getters, which the range cases depend
        // on. It also removes what an earlier case managed to save before it failed.
        Config()->EraseBlock("Oxbrim");
        Script(c.answers);
        Initialize(c.section);
        ASSERT_TRUE(settings_.Initialized()) << c.what << ": " << settings_.Error();
        EXPECT_NO_THROW(settings_.Apply(process_)) << c.what;
        EXPECT_FALSE(settings_.Initialized()) << c.what;
        EXPECT_EQ(settings_.Error(), c.error) << c.what;
        ClearCalls();
        settings_.Apply(process_);
        EXPECT_TRUE(Calls().empty()) << c.what << ": idle until initialised again";
    }
    // A function whose supervisor call nothing serves gives the invocation's own text.
    Config()->EraseBlock("Oxbrim");
    Script({{"InputRemap_CloseVelloruUi", {ScriptedAction::SupervisorCall, 0x32}}});
    Initialize(faulting);
    settings_.Apply(process_);
    EXPECT_FALSE(settings_.Initialized());
    // rfind with position 0 can match only at the very start, so this tests for a prefix. What
    // follows the name is the invocation's own text, checked next for the message from NoServices.
    EXPECT_EQ(settings_.Error().rfind("Oxbrim setting could not be applied: Camera_GetControlMode ", 0), 0u)
        << settings_.Error();
    EXPECT_NE(settings_.Error().find("no services in this test"), std::string::npos) << settings_.Error();
}

// Addresses are checked for presence, type and range when the manifest is read, so these sections
// fail at Initialize, unlike a function name that is merely absent, which fails at Apply.
TEST_F(SolvaneFrontendSettingsTest, ASectionWithoutItsAddressesIsRefusedAtInitialize) {
    struct Case {
        const char* member;
        nlohmann::json section;
    };
    nlohmann::json noSave = FrontendSection();
    noSave.erase("save_context");
    nlohmann::json noContext = FrontendSection();
    noContext.erase("context_pointer");
    nlohmann::json negative = FrontendSection();
    negative["context_pointer"] = -4;
    nlohmann::json wide = FrontendSection();
    // 2 to the 32nd, one more than the highest address 32 bits can hold.
    wide["save_context"] = 0x100000000LL;
    nlohmann::json badFunction = FrontendSection();
    // A string that looks like an address is still not a number, and the error names the function
    // it belongs to.
    badFunction["functions"]["Camera_SetControlMode"] = "0x200050";
    nlohmann::json noFunctions = FrontendSection();
    noFunctions["functions"] = nlohmann::json::array();
    const std::vector<Case> cases = {
        {"save_context", noSave}, {"context_pointer", noContext},         {"context_pointer", negative},
        {"save_context", wide},   {"Camera_SetControlMode", badFunction}, {"functions", noFunctions}};
    StartGame();
    for (const Case& c : cases) {
        Initialize(c.section);
        EXPECT_FALSE(settings_.Initialized()) << c.member;
        // The member is searched for with its quotes, so the message has to name the exact key.
        EXPECT_NE(settings_.Error().find(std::string("\"") + c.member + "\""), std::string::npos)
            << c.member << ": " << settings_.Error();
        ClearCalls();
        EXPECT_NO_THROW(settings_.Apply(process_));
        EXPECT_TRUE(Calls().empty());
    }
    // No manifest at all, and a manifest without the section.
    settings_.Initialize(home_.Path() / "absent.json");
    EXPECT_FALSE(settings_.Initialized());
    EXPECT_NE(settings_.Error().find("absent.json"), std::string::npos) << settings_.Error();
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Initialize reads it.
    std::ofstream(manifest_) << R"({"format": "wexor_native_process_manifest_v1"})";
    settings_.Initialize(manifest_);
    EXPECT_FALSE(settings_.Initialized());
    EXPECT_NE(settings_.Error().find("oxbrim_frontend"), std::string::npos) << settings_.Error();
}

// A failed save is softer than a failure on the game's side: the error is set, but the settings
// stay initialized and the next Apply tries again.
TEST_F(SolvaneFrontendSettingsTest, AFailedSaveKeepsThePreviousValueAndAdoptionIsTriedAgain) {
    // The configuration's folder is a regular file, so no save can succeed, even as root.
    std::ofstream(home_.Path() / "blocker") << "not a folder";
    // The context from SetUp has a configuration that can be saved, so it has to go before one
    // whose path runs through the blocker file can take its place.
    Vuri::Context::DestroyInstance();
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "blocker/settings.json");
    ASSERT_TRUE(context->InitConfiguration());

    answers_ = {{"Camera_GetDistanceOption", {ScriptedAction::SetR0, 4}}};
    Script(answers_);
    Initialize(FrontendSection());
    StartGame();
    settings_.Apply(process_);
    EXPECT_EQ(settings_.Error(), kSaveFailed);
    EXPECT_TRUE(settings_.Initialized());
    // Saving comes between the getters and the write-back. The byte still being 3 shows that a
    // failed save ends Apply before the game is touched.
    EXPECT_EQ(Byte(kSave + 0x0F), 3) << "nothing is written to the game before the adopted options are saved";
    EXPECT_EQ(CalledNames().size(), 6u) << "the six getters, no setter";
    // Not loaded yet: the next Apply asks the game again and tries the save again.
    ClearCalls();
    settings_.Apply(process_);
    EXPECT_EQ(CalledNames().size(), 6u);
    EXPECT_EQ(settings_.Error(), kSaveFailed);

    // The value is compared with itself from before the call, because adoption has not completed
    // and only the lack of change matters here.
    const std::int32_t before = settings_.Value(4);
    settings_.Set(4, 1);
    EXPECT_EQ(settings_.Value(4), before);
    EXPECT_EQ(settings_.Error(), kSaveFailed);
    // The manual jump mode follows the same rule: the save fails, so the mode stays at 0.
    settings_.SetManualJump(2);
    EXPECT_EQ(settings_.ManualJump(), 0);
}

// The guard has memory. It closes the UI only after seeing it open and ready and then open but not
// ready, and it does so once. The steps below share settings_, so their order is part of the test.
TEST_F(SolvaneFrontendSettingsTest, TheSongInputGuardClosesASongUiThatStoppedBeingReady) {
    const std::vector<std::string> guard = {"InputRemap_IsVelloruUiOpen", "InputRemap_IsVelloruUiReady",
                                            "InputRemap_CloseVelloruUi"};
    Initialize(FrontendSection(guard));
    StartGame();
    settings_.Apply(process_);  // adopts and saves; the UI is closed
    // Runs one Apply under the given answers and returns just the calls it made, since Script
    // starts a new log. No option changes between steps, so no setter mixes in.
    const auto step = [&](std::uint32_t open, std::uint32_t ready) {
        Script({{"InputRemap_IsVelloruUiOpen", {ScriptedAction::SetR0, open}},
                {"InputRemap_IsVelloruUiReady", {ScriptedAction::SetR0, ready}}});
        settings_.Apply(process_);
        return CalledNames();
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(step(1, 1), (Names{guard[0], guard[1]}));            // open and ready
    EXPECT_EQ(step(1, 0), (Names{guard[0], guard[1], guard[2]}));  // no longer ready: closed once
    EXPECT_EQ(step(1, 0), (Names{guard[0], guard[1]}));
    // Ready again, so the guard is armed anew; the next step shows that a UI closed by the game
    // disarms it.
    EXPECT_EQ(step(1, 1), (Names{guard[0], guard[1]}));
    // A closed UI is not asked whether it is ready.
    EXPECT_EQ(step(0, 0), (Names{guard[0]}));  // closed by the game: forgotten
    // Open but not ready looks like the second step, yet nothing is closed: this UI has not been
    // ready since it opened, so it may still be starting.
    EXPECT_EQ(step(1, 0), (Names{guard[0], guard[1]}));
    EXPECT_EQ(settings_.Error(), "");
}

// Two links to the touch HUD: Apply publishes the manual jump mode for it during gameplay, and
// while the HUD is active it repeats the HUD scale on every call.
TEST_F(SolvaneFrontendSettingsTest, TheTouchHudHoldsTheHudScaleAndGetsTheManualJumpMode) {
    constexpr std::uint32_t kFlagA = 0x00510100;
    constexpr std::uint32_t kFlagB = 0x00510104;
    Initialize(FrontendSection({"ManualJump_Set"}));
    settings_.SetManualJump(2);
    StartGame();
    settings_.Apply(process_);
    EXPECT_EQ(SolvaneFrontend::TouchManualJumpMode.load(), 0) << "no touch HUD hooks";

    // Before this assignment the published mode stays 0. The two flag words sit in the fourth and
    // fifth places, and both must read 0 for the mode to be published.
    SolvaneFrontend::NativeTouchHud.configuration = {0x00200100, 0x00200110, 0x00510000, kFlagA,
                                                     kFlagB,     0x00510108, 0x00510200, 0};
    image_.Write8(kFlagA, 0);
    image_.Write8(kFlagB, 0);
    ClearCalls();
    settings_.Apply(process_);
    EXPECT_EQ(SolvaneFrontend::TouchManualJumpMode.load(), 2);
    EXPECT_TRUE(Calls().empty()) << "the touch HUD is off";
    image_.Write8(kFlagB, 1);  // not in gameplay
    settings_.Apply(process_);
    // One nonzero flag is enough to take the published mode back to 0, although the saved mode is
    // still 2.
    EXPECT_EQ(SolvaneFrontend::TouchManualJumpMode.load(), 0);

    SolvaneFrontend::TouchHudActive.store(true);
    settings_.Apply(process_);
    settings_.Apply(process_);
    // Two active Applies give two scale calls, with no other setter. The log has run since before
    // the HUD was switched on, so this also shows that the earlier Applies sent nothing.
    EXPECT_EQ(CalledNames(), (std::vector<std::string>{"NativeHud_SetScalePercent", "NativeHud_SetScalePercent"}));
    EXPECT_EQ(Calls()[0].r0, 100u);
    ClearCalls();
    SolvaneFrontend::TouchHudActive.store(false);
    // Turning off takes one last scale call; the Apply after it is silent, so the log holds
    // exactly one entry.
    settings_.Apply(process_);  // once more as it goes off
    settings_.Apply(process_);
    EXPECT_EQ(CalledNames(), (std::vector<std::string>{"NativeHud_SetScalePercent"}));
}

}  // namespace

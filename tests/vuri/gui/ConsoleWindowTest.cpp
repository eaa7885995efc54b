/*
 * Drives the console window both by dispatching lines directly and by feeding keys, clicks and
 * characters into GUI frames. Run hands a line to Dispatch and returns what that added to the log,
 * which the tests compare with exact text; history, bindings and stored variables are read from
 * the window and the variable store. Press goes through whole frames, so it also reaches key
 * bindings. Typed text needs FocusInput first, because characters only land in the command line
 * while it has the focus.
 */
#include <SDL_keyboard.h>
#include <imgui_internal.h>

#include <filesystem>

#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/ConsoleWindow.h"

namespace {

using vuri_test::ImGuiHarness;

// Fixture that opens the GUI window for each test and keeps the console window it finds there
// under the name "Console".
class ConsoleWindowTest : public vuri_test::GuiTestContext {
protected:
    // The base set-up and OpenWindow come before the lookup, which needs the GUI they prepare. A
    // fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // console_.
    void SetUp() override {
        GuiTestContext::SetUp();
        OpenWindow();
        console_ = std::dynamic_pointer_cast<Vuri::ConsoleWindow>(Gui().GetGuiWindow("Console"));
        ASSERT_NE(console_, nullptr);
    }

    // The lines the last dispatch added to the log.
    std::vector<std::string> Run(const std::string& line) {
        // The line count before the dispatch marks where the new lines start. If the command
        // empties the log, the count ends up no higher than before and the result is empty, which
        // is what the "clear" row below expects.
        const size_t before = console_->GetLines("Console").size();
        console_->Dispatch(line);
        std::vector<std::string> added;
        const auto& lines = console_->GetLines("Console");
        for (size_t i = before; i < lines.size(); i++) {
            // Errors are marked with "E ", any other level with "I ", so one string comparison
            // covers both level and text.
            added.push_back((lines[i].Priority == spdlog::level::err ? "E " : "I ") + lines[i].Text);
        }
        return added;
    }

    // One frame with the key down and one with it up. Without the release, a second press of the
    // same key would look like a key still held.
    void Press(SDL_Scancode key) {
        ImGuiHarness::SetScancode(key, true);
        Frame();
        ImGuiHarness::SetScancode(key, false);
        Frame();
    }

    // Shows the window and clicks its command line.
    void FocusInput() {
        console_->Show();
        // The window must have been drawn before it can be found by name and its rectangles read.
        Frame();
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName("Console");
        ASSERT_NE(window, nullptr);
        ImGuiWindow* scrolling = nullptr;
        // ImGui builds a child window's name from its parent's name, the child's own and an id, so
        // the scrolling region is found by its parent and a part of its name.
        for (ImGuiWindow* child : GImGui->Windows) {
            if (child->ParentWindow == window &&
                std::string(child->Name).find("ScrollingRegion") != std::string::npos) {
                scrolling = child;
            }
        }
        ASSERT_NE(scrolling, nullptr);
        // The command line lies below the scrolling region. The point is 40 pixels in from the
        // left and half a frame height plus 8 pixels under the region's bottom edge, which falls
        // inside the input field.
        const ImVec2 input(window->Pos.x + 40.0f, scrolling->Rect().Max.y + ImGui::GetFrameHeight() * 0.5f + 8.0f);
        Click(input);
    }

    void Type(const std::string& text) {
        // ImGui queues the characters, and the one frame after the loop hands them to the focused
        // field.
        for (const char c : text) {
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
        }
        Frame();
    }

    std::shared_ptr<Vuri::ConsoleWindow> console_;
};

TEST_F(ConsoleWindowTest, DispatchReportsEachOutcome) {
    struct Case {
        const char* line;
        std::vector<std::string> log;
    };
    // The rows run in order on one console. A handler that fails gives three error lines after the
    // echo: the code, the handler's own message and the usage text. An unknown variable or key
    // name is no failure and logs at info level. 99999999999 fails because it does not fit a
    // 32-bit integer. "clear" comes last so that the log is empty at the end.
    const Case cases[] = {
        {"reset", {"I > reset", "E [JOV] Command not found"}},
        {"get",
         {"I > get", "E [JOV] Command Failed with code 1", "E Not enough arguments.", "E [JOV] Usage: get <varName> "}},
        {"set x",
         {"I > set x", "E [JOV] Command Failed with code 1", "E Not enough arguments.",
          "E [JOV] Usage: set <varName> <varValue> "}},
        {"bind F5",
         {"I > bind F5", "E [JOV] Command Failed with code 1", "E Not enough arguments",
          "E [JOV] Usage: bind <key> <cmd> "}},
        {"bind-toggle F5",
         {"I > bind-toggle F5", "E [JOV] Command Failed with code 1", "E Missing arguments",
          "E [JOV] Usage: bind-toggle <key> <cmd> "}},
        {"get missing", {"I > get missing", "I [JOV] Could not find variable missing"}},
        {"set x 99999999999",
         {"I > set x 99999999999", "E [JOV] Command Failed with code 1", "E Could not convert '99999999999' for x",
          "E [JOV] Usage: set <varName> <varValue> "}},
        {"set x .",
         {"I > set x .", "E [JOV] Command Failed with code 1", "E Could not convert '.' for x",
          "E [JOV] Usage: set <varName> <varValue> "}},
        {"set x #",
         {"I > set x #", "E [JOV] Command Failed with code 1", "E Could not convert '#' for x",
          "E [JOV] Usage: set <varName> <varValue> "}},
        {"set x #-1",
         {"I > set x #-1", "E [JOV] Command Failed with code 1", "E Could not convert '#-1' for x",
          "E [JOV] Usage: set <varName> <varValue> "}},
        {"bind NoSuchKey clear", {"I > bind NoSuchKey clear", "I [JOV] Command Success!"}},
        {"clear", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.line), c.log) << c.line;
    }
    // Unknown and failed lines enter the history too, and clear empties the log but not the
    // history, so the count equals the number of rows.
    EXPECT_EQ(console_->GetHistory().size(), std::size(cases));
    EXPECT_TRUE(console_->GetLines("Console").empty());
}

TEST_F(ConsoleWindowTest, SetStoresByTheValuesKindAndGetReadsItBack) {
    struct Case {
        const char* value;
        const char* answer;
    };
    // The rows reuse one variable, so each set also replaces the kind left by the row before.
    // "12ab" counts as an integer and is read up to the first letter, giving 12. The colour is
    // printed with its bytes in reverse order, #11223344 as 44332211.
    const Case cases[] = {
        {"-5", "[JOV] Variable v is -5"},  // a leading minus makes a string
        {"12ab", "[JOV] Variable v is 12"},   {"1.5", "[JOV] Variable v is 1.500000"},
        {"text", "[JOV] Variable v is text"}, {"#11223344", "[JOV] Variable v is 44332211"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("set v ") + c.value),
                  (std::vector<std::string>{std::string("I > set v ") + c.value, "I [JOV] Command Success!"}));
        EXPECT_EQ(Run("get v").back(), std::string("I ") + c.answer) << c.value;
    }
    // Still the colour from the last row. Its hex pairs are stored in the order red, green, blue,
    // alpha.
    EXPECT_EQ(Cvars().Get("v")->Type, Vuri::ConsoleVariableType::Color);
    const Color_RGBA8 colour = Cvars().GetColor("v", {});
    EXPECT_EQ(colour.r, 0x11);
    EXPECT_EQ(colour.g, 0x22);
    EXPECT_EQ(colour.b, 0x33);
    EXPECT_EQ(colour.a, 0x44);
    // Setting a string over a colour changes the variable's kind instead of failing.
    Run("set v -5");
    EXPECT_EQ(Cvars().Get("v")->Type, Vuri::ConsoleVariableType::String);
    // set saves the configuration file.
    EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
}

TEST_F(ConsoleWindowTest, ABoundKeyRunsItsLineWhenPressed) {
    Run("set keep 1");
    // The key name matches in lower case. The words after it are joined with a space behind each,
    // so the stored line is "clear " and not "clear".
    EXPECT_EQ(Run("bind f5 clear"), (std::vector<std::string>{"I > bind f5 clear", "I Binding 'f5 to clear "}));
    EXPECT_EQ(console_->GetBindings().at(SDL_SCANCODE_F5), "clear ");
    Press(SDL_SCANCODE_F5);
    // "clear " is not exactly "clear": the success line follows the emptied log.
    const auto& lines = console_->GetLines("Console");
    // Asserted because lines[0] is read next. The one line left shows that the earlier output was
    // cleared.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "[JOV] Command Success!");
    EXPECT_EQ(console_->GetHistory().back(), "clear ");
}

TEST_F(ConsoleWindowTest, AToggleBindingFlipsItsVariable) {
    // A toggle takes one variable name; the word "extra" is ignored.
    EXPECT_EQ(Run("bind-toggle F6 gFlag extra"),
              (std::vector<std::string>{"I > bind-toggle F6 gFlag extra", "I Binding toggle 'F6' to gFlag",
                                        "I [JOV] Command Success!"}));
    // gFlag was never set and counts as 0, so the first press stores 1 and the second 0. The
    // history entry below shows that a toggle works by dispatching a set line.
    Press(SDL_SCANCODE_F6);
    EXPECT_EQ(Cvars().GetInteger("gFlag", 0), 1);
    Press(SDL_SCANCODE_F6);
    EXPECT_EQ(Cvars().GetInteger("gFlag", 0), 0);
    EXPECT_EQ(console_->GetHistory().back(), "set gFlag 0");
}

TEST_F(ConsoleWindowTest, UnbindRemovesBothKindsOfBinding) {
    // A key can hold a command and a toggle at once, since they are kept in separate maps. One
    // unbind removes both and reports them in one log entry.
    Run("bind F7 help");
    Run("bind-toggle F7 gFlag");
    EXPECT_EQ(Run("unbind F7"),
              (std::vector<std::string>{"I > unbind F7", "I Unbound 'F7 from help \nUnbound toggle 'F7 from gFlag"}));
    EXPECT_TRUE(console_->GetBindings().empty());
    EXPECT_TRUE(console_->GetBindingToggles().empty());
    EXPECT_EQ(Run("unbind F7").back(), "I Nothing bound to 'F7");
    // An unknown key name gives the plain success line, while a known key with no binding gives a
    // message of its own.
    EXPECT_EQ(Run("unbind NoSuchKey").back(), "I [JOV] Command Success!");
}

TEST_F(ConsoleWindowTest, HelpListsEveryCommandWithItsArguments) {
    const std::string help = Run("help").back();
    // rfind with position 0 matches only at the very start, so this checks that the help text
    // begins with these lines.
    EXPECT_EQ(help.rfind("I Commands:\n - bind: Binds key to commands\n   - Arguments:\n     - Info=key Type=Text", 0),
              0u)
        << help;
    // clear takes no arguments, so no "Arguments:" part stands between it and the next command.
    EXPECT_NE(help.find("\n - clear: Clear the console history\n - get:"), std::string::npos);
}

TEST_F(ConsoleWindowTest, KeysAreFoundByTheirSdlNameIgnoringCase) {
    EXPECT_EQ(Vuri::ConsoleWindow::FindKey("F5"), SDL_SCANCODE_F5);
    EXPECT_EQ(Vuri::ConsoleWindow::FindKey("escape"), SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Vuri::ConsoleWindow::FindKey("Left Ctrl"), SDL_SCANCODE_LCTRL);
    // -1 means no such key. The empty name needs its own check because SDL returns an empty name
    // for scancodes it has no name for.
    EXPECT_EQ(Vuri::ConsoleWindow::FindKey(""), -1);
    EXPECT_EQ(Vuri::ConsoleWindow::FindKey("F99"), -1);
    struct Case {
        const char* text;
        int kind;
    };
    // The kinds are 3 for a leading '#', 0 for an integer, 1 for a number with a dot and 2 for
    // text. The scan stops at the first character that fits no number, so "3x.5" is 0: the dot
    // after the x is not reached.
    for (const Case& c :
         {Case{"#1", 3}, Case{"12", 0}, Case{"1.", 1}, Case{".5", 1}, Case{"", 2}, Case{"-5", 2}, Case{"3x.5", 0}}) {
        EXPECT_EQ(Vuri::ConsoleWindow::CheckVarType(c.text), c.kind) << c.text;
    }
}

TEST_F(ConsoleWindowTest, TheWindowDrawsItsLogAndTakesTypedCommands) {
    FocusInput();
    ImGuiWindow* window = ImGui::FindWindowByName("Console");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Size.x, 520.0f);
    EXPECT_EQ(window->Size.y, 600.0f);
    // The hint is the command name followed by its usage text. help has no arguments, so only the
    // name and a space remain.
    Type("help");
    EXPECT_EQ(console_->GetCommandHint(), "help ");
    Press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(console_->GetHistory().back(), "help");
    EXPECT_STREQ(console_->GetInput(), "");
}

TEST_F(ConsoleWindowTest, TheArrowsBrowseTheHistoryAndTabCompletes) {
    FocusInput();
    // Dispatching directly fills the history without going through the input field, which stays
    // empty for the arrow keys.
    Run("get a");
    Run("get b");
    struct Step {
        SDL_Scancode key;
        const char* input;
    };
    // Up goes from the newest entry to the oldest and stays there; Down past the newest empties
    // the input again, which leaves a clean line for the typing below.
    for (const Step& step :
         {Step{SDL_SCANCODE_UP, "get b"}, Step{SDL_SCANCODE_UP, "get a"}, Step{SDL_SCANCODE_UP, "get a"},
          Step{SDL_SCANCODE_DOWN, "get b"}, Step{SDL_SCANCODE_DOWN, ""}}) {
        Press(step.key);
        EXPECT_STREQ(console_->GetInput(), step.input);
    }

    Type("bi");
    EXPECT_EQ(console_->GetCommandHint(), "None");  // fewer than three characters
    Type("n");
    EXPECT_EQ(console_->GetCommandHint(), "bind <key> <cmd> ");
    // The match is by substring, so "bin" also finds unbind. With several candidates Tab opens the
    // list instead of completing, and the hint goes back to "None".
    Press(SDL_SCANCODE_TAB);
    EXPECT_EQ(console_->GetCommandHint(), "None");
    EXPECT_EQ(console_->GetAutocompleteCandidates(), (std::vector<std::string>{"bind", "bind-toggle", "unbind"}));
    // At most three rows without scrolling.
    ImGuiWindow* popup = ImGui::FindWindowByName("##WndAutocomplete");
    ASSERT_NE(popup, nullptr);
    // Three candidates at 20 pixels each.
    EXPECT_EQ(popup->Size.y, 60.0f);
}

}  // namespace

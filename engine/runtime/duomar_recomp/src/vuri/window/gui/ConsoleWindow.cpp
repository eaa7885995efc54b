/*
 * Runs console command lines, logs their results by channel and ties keys to lines. InitElement
 * registers the static handlers with the context's Console, which must exist by then or no command
 * is registered. UpdateElement turns pressed keys into lines for Dispatch, which logs the line,
 * runs it and logs the answer or the failure. Handlers return 0 for success and put their text in
 * an optional output string. Having no instance, the ones that change bindings or clear the log
 * find the window through the context GUI.
 */
#include "vuri/window/gui/ConsoleWindow.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/debug/Console.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/utils/TextUtils.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/Gui.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Vuri {

namespace {

// Null if there is no GUI, or if what it holds under this name is missing or of another type.
std::shared_ptr<ConsoleWindow> ContextConsoleWindow() {
    const auto gui = ContextGui();
    return gui == nullptr ? nullptr : std::dynamic_pointer_cast<ConsoleWindow>(gui->GetGuiWindow("Console"));
}

// Lets handlers be run by callers that want no text.
void Answer(std::string* output, const std::string& text) {
    if (output != nullptr) {
        *output += text;
    }
}

// Kind 0 is what HelpCommand prints as text; false makes the argument a required one.
CommandArgument TextArgument(const char* info) {
    return CommandArgument{info, 0, false};
}

// "#RRGGBBAA": the value's bytes reversed, so the first pair is red.
Color_RGBA8 ParseColor(const std::string& digits) {
    // "FF8000FF" gives red 255, green 128, blue 0 and alpha 255. Digits fill from the right, so
    // all eight are needed for the first pair to land in red.
    const uint32_t value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return Color_RGBA8{static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                       static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// Stores the value by its kind; throws what the number conversions throw.
void StoreVariable(ConsoleVariable& cvars, const std::string& name, const std::string& value) {
    // The kind comes from the text alone; a type the variable already has is not looked at.
    switch (ConsoleWindow::CheckVarType(value)) {
        case 3: {
            const std::string digits = value.substr(1);
            // stoul accepts a sign and blanks; a colour takes hexadecimal digits only.
            if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) {
                throw std::invalid_argument("no hexadecimal digits after #");
            }
            cvars.SetColor(name.c_str(), ParseColor(digits));
            break;
        }
        case 0:
            cvars.SetInteger(name.c_str(), std::stoi(value));
            break;
        case 1:
            cvars.SetFloat(name.c_str(), std::stof(value));
            break;
        default:
            cvars.SetString(name.c_str(), value.c_str());
            break;
    }
}

std::string Format(const char* fmt, ...) IM_FMTARGS(1);
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Longer text is cut to 1023 characters; vsnprintf always terminates it.
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);
    return buffer;
}

}  // namespace

ConsoleWindow::~ConsoleWindow() {
    spdlog::trace("destruct console window");
}

// The buffers are made before the console is looked up, so they exist even when there is no
// console to register with.
void ConsoleWindow::InitElement() {
    mInputBuffer = std::make_unique<char[]>(kMaxBufferSize);
    mFilterBuffer = std::make_unique<char[]>(kMaxBufferSize);
    const auto console = ContextConsole();
    if (console == nullptr) {
        return;
    }
    console->AddCommand("set",
                        {SetCommand, "Sets a console variable.", {TextArgument("varName"), TextArgument("varValue")}});
    console->AddCommand("get", {GetCommand, "Gets a console variable.", {TextArgument("varName")}});
    console->AddCommand("help", {HelpCommand, "Shows all the commands", {}});
    console->AddCommand("clear", {ClearCommand, "Clear the console history", {}});
    console->AddCommand("unbind", {UnbindCommand, "Unbinds a key", {TextArgument("key")}});
    console->AddCommand("bind", {BindCommand, "Binds key to commands", {TextArgument("key"), TextArgument("cmd")}});
    console->AddCommand("bind-toggle",
                        {BindToggleCommand, "Bind key as a bool toggle", {TextArgument("key"), TextArgument("cmd")}});
}

void ConsoleWindow::UpdateElement() {
    // Dispatching may change the bindings (a bound "unbind"), so the lines to run are taken first.
    std::vector<std::string> lines;
    for (const auto& [key, line] : mBindings) {
        // True asks for key repeat, so a held key runs its line again and again.
        if (ImGui::IsKeyPressed(key, true)) {
            lines.push_back(line);
        }
    }
    const auto cvars = ContextConsoleVariables();
    for (const auto& [key, name] : mBindingToggle) {
        if (ImGui::IsKeyPressed(key, true)) {
            // A missing variable reads as 0, so the first press of a toggle sets it to 1 and the
            // next one to 0.
            const bool on = cvars != nullptr && cvars->GetInteger(name.c_str(), 0) != 0;
            lines.push_back("set " + name + " " + (on ? "0" : "1"));
        }
    }
    // Lines from plain bindings run before those from toggles. The toggle values were read before
    // any line ran, so a binding on the same key does not affect which way its toggle goes this
    // time.
    for (const std::string& line : lines) {
        Dispatch(line);
    }
}

// The line enters the history and the log before it is checked, so unknown and failing commands
// can be seen there too.
void ConsoleWindow::Dispatch(const std::string& line) {
    mCmdHint = "None";
    mHistoryIndex = -1;
    mHistory.push_back(line);
    SendInfoMessage("> " + line);
    const auto console = ContextConsole();
    const std::vector<std::string> args = StringHelper::Split(line, " ");
    if (console == nullptr || !console->HasCommand(args[0])) {
        SendErrorMessage("[JOV] Command not found");
        return;
    }
    std::string output;
    // A nonzero code is a failure: the code, any output and the usage are logged as errors.
    const int32_t code = console->Run(line, &output);
    if (code != 0) {
        SendErrorMessage("[JOV] Command Failed with code %d", code);
        if (!output.empty()) {
            SendErrorMessage(output);
        }
        SendErrorMessage("[JOV] Usage: " + args[0] + " " + console->BuildUsage(args[0]));
        return;
    }
    // Output takes the place of the success message. A plain "clear" gets neither, so that the
    // success message is not written right after the log was emptied.
    if (!output.empty()) {
        SendInfoMessage(output);
    } else if (line != "clear") {
        SendInfoMessage("[JOV] Command Success!");
    }
}

void ConsoleWindow::SendInfoMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Append("Console", spdlog::level::info, fmt, args);
    va_end(args);
}

void ConsoleWindow::SendInfoMessage(const std::string& message) {
    // The message goes in as an argument of "%s", so a percent sign in it is printed and not taken
    // as a format.
    Append("Console", spdlog::level::info, "%s", message.c_str());
}

void ConsoleWindow::SendErrorMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Append("Console", spdlog::level::err, fmt, args);
    va_end(args);
}

void ConsoleWindow::SendErrorMessage(const std::string& message) {
    Append("Console", spdlog::level::err, "%s", message.c_str());
}

// Packs its arguments and hands them to the va_list overload, which does the work.
void ConsoleWindow::Append(const std::string& channel, spdlog::level::level_enum priority, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Append(channel, priority, fmt, args);
    va_end(args);
}

// Formats twice: once without a buffer to learn the length, then into a string of that size, so
// log lines are not cut as in Format.
void ConsoleWindow::Append(const std::string& channel, spdlog::level::level_enum priority, const char* fmt,
                           va_list args) {
    // Measuring uses up a va_list, so it works on a copy and leaves the original for the second
    // pass.
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0) {
        spdlog::error("Error during formatting.");
        // This text has no placeholders, so reporting the error does not run into the same
        // formatting failure.
        SendErrorMessage("There has been an error during formatting!");
        return;
    }
    std::string text(static_cast<size_t>(length), '\0');
    // The extra byte is for the terminator, which falls on the string's own closing null.
    vsnprintf(text.data(), text.size() + 1, fmt, args);
    // The first line for a channel creates the channel.
    mLog[channel].push_back(ConsoleLine{std::move(text), priority});
}

// The selection belongs to the removed lines, so it is reset with them.
void ConsoleWindow::ClearCurrentChannel() {
    mLog[mCurrentChannel].clear();
    mSelectedEntries.clear();
    mSelectedId = -1;
}

// The selection is reset even if the named channel is not the current one.
void ConsoleWindow::ClearLogs(std::string channel) {
    mLog[channel].clear();
    mSelectedEntries.clear();
    mSelectedId = -1;
}

// Empties the channels but keeps their names in the log.
void ConsoleWindow::ClearLogs() {
    for (auto& [channel, lines] : mLog) {
        lines.clear();
    }
    mSelectedEntries.clear();
    mSelectedId = -1;
}

void ConsoleWindow::ClearBindings() {
    mBindings.clear();
    mBindingToggle.clear();
}

std::string ConsoleWindow::GetCurrentChannel() {
    return mCurrentChannel;
}

// An unknown channel is created empty, so this can change the log. The reference shows later lines
// too, but an Append may move the elements, so do not keep iterators or element pointers across
// it.
const std::vector<ConsoleWindow::ConsoleLine>& ConsoleWindow::GetLines(const std::string& channel) {
    return mLog[channel];
}

// Returns 3 for a colour, 0 for an integer, 1 for a float and 2 for text, judged by the leading
// characters. "15" is 0; "1.5" turns from 0 to 1 at the dot and stays there. The scan ends at the
// first other character, so "12abc" is 0, while "-5" and an empty input remain 2.
int ConsoleWindow::CheckVarType(const std::string& input) {
    if (!input.empty() && input[0] == '#') {
        return 3;
    }
    int result = 2;
    for (const char c : input) {
        if (c == '.') {
            result = 1;
        } else if (c >= '0' && c <= '9') {
            if (result != 1) {
                result = 0;
            }
        } else {
            break;
        }
    }
    return result;
}

// Compares SDL's key names without regard to case and returns the scancode of the first match, or
// -1. The bindings are keyed by this number.
int ConsoleWindow::FindKey(const std::string& name) {
    const std::string wanted = toLowerCase(name);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
        const char* keyName = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        // Many scancodes have an empty name; skipping them keeps an empty argument from matching
        // one.
        if (keyName[0] != '\0' && toLowerCase(keyName) == wanted) {
            return scancode;
        }
    }
    return -1;
}

// The first argument is the command itself, so three are needed for a name and a value. Words
// after the value are ignored.
int ConsoleWindow::SetCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& args,
                              std::string* output) {
    if (args.size() < 3) {
        Answer(output, "Not enough arguments.");
        return 1;
    }
    const auto cvars = ContextConsoleVariables();
    if (cvars == nullptr) {
        return 1;
    }
    // Values come from the keyboard: a number out of range or a malformed colour fails the command.
    try {
        StoreVariable(*cvars, args[1], args[2]);
    } catch (const std::exception&) {
        Answer(output, "Could not convert '" + args[2] + "' for " + args[1]);
        return 1;
    }
    // Reached only after the value was stored, so a failed conversion saves nothing.
    cvars->Save();
    return 0;
}

// An unknown variable is answered with a message and code 0, so Dispatch shows it as information
// and does not add the usage text.
int ConsoleWindow::GetCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& args,
                              std::string* output) {
    if (args.size() < 2) {
        Answer(output, "Not enough arguments.");
        return 1;
    }
    const auto cvars = ContextConsoleVariables();
    const auto cvar = cvars == nullptr ? nullptr : cvars->Get(args[1].c_str());
    if (cvar == nullptr) {
        Answer(output, Format("[JOV] Could not find variable %s", args[1].c_str()));
        return 0;
    }
    const char* name = args[1].c_str();
    switch (cvar->Type) {
        case ConsoleVariableType::Integer:
            Answer(output, Format("[JOV] Variable %s is %i", name, cvar->Integer));
            return 0;
        case ConsoleVariableType::Float:
            Answer(output, Format("[JOV] Variable %s is %f", name, cvar->Float));
            return 0;
        case ConsoleVariableType::String:
            Answer(output, Format("[JOV] Variable %s is %s", name, cvar->String.c_str()));
            return 0;
        case ConsoleVariableType::Color: {
            const Color_RGBA8& c = cvar->Color;
            // Red goes in the lowest byte, so the digits print as alpha, blue, green, red: red
            // 255, green 128, blue 0, alpha 255 shows as FF0080FF. Alpha is widened to unsigned
            // first, because shifting 128 or more by 24 does not fit a signed int.
            const uint32_t value = c.r | (c.g << 8) | (c.b << 16) | (static_cast<uint32_t>(c.a) << 24);
            Answer(output, Format("[JOV] Variable %s is %08X", name, value));
            return 0;
        }
        default:
            Answer(output,
                   "[JOV] Loaded CVar with unsupported type: " + std::to_string(static_cast<uint32_t>(cvar->Type)));
            return 1;
    }
}

// The list is the whole result, so a caller without an output string gets a failure.
int ConsoleWindow::HelpCommand(std::shared_ptr<Console> console, const std::vector<std::string>& /*args*/,
                               std::string* output) {
    if (output == nullptr) {
        return 1;
    }
    *output += "Commands:";
    for (const auto& [name, entry] : console->GetCommands()) {
        *output += "\n - " + name + ": " + entry.description;
        if (entry.arguments.empty()) {
            continue;
        }
        *output += "\n   - Arguments:";
        for (const CommandArgument& argument : entry.arguments) {
            *output += "\n     - Info=" + argument.name;
            *output += argument.kind == 0 ? " Type=Text" : argument.kind == 1 ? " Type=Number" : " Type=Unknown";
            if (argument.optional) {
                *output += " [Optional]";
            }
        }
    }
    return 0;
}

// Clears the channel the window currently has selected, not a channel named by the command.
int ConsoleWindow::ClearCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& /*args*/,
                                std::string* output) {
    const auto window = ContextConsoleWindow();
    if (window == nullptr) {
        Answer(output, "A console window is necessary for Clear");
        return 1;
    }
    window->ClearCurrentChannel();
    return 0;
}

int ConsoleWindow::BindCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& args,
                               std::string* output) {
    if (args.size() < 3) {
        Answer(output, "Not enough arguments");
        return 1;
    }
    const auto window = ContextConsoleWindow();
    if (window == nullptr) {
        Answer(output, "A console window is necessary for Bind");
        return 1;
    }
    const int key = FindKey(args[1]);
    if (key < 0) {
        return 0;
    }
    std::string line;
    // Joins the rest of the words into one line, each followed by a blank: "bind F1 set volume 5"
    // stores "set volume 5 ".
    for (size_t i = 2; i < args.size(); i++) {
        line += args[i] + " ";
    }
    // A new line replaces the key's old one. Toggles are kept apart, so a key can have both and a
    // press then runs both.
    window->mBindings[key] = line;
    Answer(output, "Binding '" + args[1] + " to " + line);
    return 0;
}

int ConsoleWindow::BindToggleCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& args,
                                     std::string* output) {
    if (args.size() < 3) {
        Answer(output, "Missing arguments");
        return 1;
    }
    const auto window = ContextConsoleWindow();
    if (window == nullptr) {
        Answer(output, "A console window is necessary for BindToggle");
        return 1;
    }
    const int key = FindKey(args[1]);
    if (key < 0) {
        return 0;
    }
    // Only the variable name is stored; UpdateElement builds the "set" line from the value at the
    // time of the press.
    window->mBindingToggle[key] = args[2];
    // Logged directly and not through the output, so Dispatch sees no output and adds its success
    // message.
    window->SendInfoMessage("Binding toggle '%s' to %s", args[1].c_str(), args[2].c_str());
    return 0;
}

// Looks in both maps, as one key may have a line and a toggle, and removes whichever it finds.
int ConsoleWindow::UnbindCommand(std::shared_ptr<Console> /*console*/, const std::vector<std::string>& args,
                                 std::string* output) {
    if (args.size() < 2) {
        Answer(output, "Not enough arguments");
        return 1;
    }
    const auto window = ContextConsoleWindow();
    if (window == nullptr) {
        Answer(output, "A console window is necessary for Unbind");
        return 1;
    }
    const int key = FindKey(args[1]);
    if (key < 0) {
        return 0;
    }
    bool unbound = false;
    if (const auto found = window->mBindings.find(key); found != window->mBindings.end()) {
        // The answer quotes the stored line, so it has to be built before the entry is erased.
        Answer(output, "Unbound '" + args[1] + " from " + found->second);
        window->mBindings.erase(found);
        unbound = true;
    }
    if (const auto found = window->mBindingToggle.find(key); found != window->mBindingToggle.end()) {
        // The line break separates this answer from the one above when both were removed.
        Answer(output, (unbound ? "\n" : "") + std::string("Unbound toggle '") + args[1] + " from " + found->second);
        window->mBindingToggle.erase(found);
        unbound = true;
    }
    if (!unbound) {
        Answer(output, "Nothing bound to '" + args[1]);
    }
    return 0;
}

}  // namespace Vuri

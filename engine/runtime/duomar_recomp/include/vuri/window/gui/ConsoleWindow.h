#pragma once
// The developer console: a GUI window that keeps its own log grouped by channel ("Console", "Logs"), a
// command history, key bindings that run command lines, and an input line with completion and a usage
// hint. It registers the commands set, get, help, clear, bind, bind-toggle and unbind with the engine
// console and runs every typed, bound or dispatched line through Dispatch, which echoes the line and
// reports success or failure (with the code, the handler's output and the usage) in the log.
//
// Keys are SDL scancodes, named as SDL_GetScancodeName names them (case ignored); bind, bind-toggle and
// unbind take the lowest scancode whose name matches, and succeed without effect when none does. A `set`
// value that its conversion rejects fails the command with 1 and a message. Main thread only.
#include <cstdarg>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/common.h>

#include "vuri/window/gui/GuiWindow.h"

namespace Vuri {

class Console;

class ConsoleWindow : public GuiWindow {
public:
    struct ConsoleLine {
        std::string Text;
        spdlog::level::level_enum Priority = spdlog::level::info;
    };

    using GuiWindow::GuiWindow;
    ~ConsoleWindow() override;

    void Dispatch(const std::string& line);
    void SendInfoMessage(const char* fmt, ...) IM_FMTARGS(2);
    void SendInfoMessage(const std::string& message);
    void SendErrorMessage(const char* fmt, ...) IM_FMTARGS(2);
    void SendErrorMessage(const std::string& message);
    void Append(const std::string& channel, spdlog::level::level_enum priority, const char* fmt, ...) IM_FMTARGS(4);
    void Append(const std::string& channel, spdlog::level::level_enum priority, const char* fmt, va_list args);
    void ClearLogs(std::string channel);
    void ClearLogs();
    void ClearBindings();
    std::string GetCurrentChannel();

    // The lines of a channel (empty when it has none).
    const std::vector<ConsoleLine>& GetLines(const std::string& channel);
    const std::vector<std::string>& GetHistory() const { return mHistory; }
    const std::map<int, std::string>& GetBindings() const { return mBindings; }
    const std::map<int, std::string>& GetBindingToggles() const { return mBindingToggle; }
    const std::string& GetCommandHint() const { return mCmdHint; }
    const std::vector<std::string>& GetAutocompleteCandidates() const { return mAutoComplete; }
    const char* GetInput() const { return mInputBuffer.get(); }

    static int CallbackStub(struct ImGuiInputTextCallbackData* data);
    // 3 for '#'; else 0 (integer), 1 (float) or 2 (string) by the leading digits and dots.
    static int CheckVarType(const std::string& input);
    // The scancode whose SDL name equals `name` ignoring case (the lowest), or -1.
    static int FindKey(const std::string& name);

    static int SetCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args, std::string* output);
    static int GetCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args, std::string* output);
    static int HelpCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args, std::string* output);
    static int ClearCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args,
                            std::string* output);
    static int BindCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args, std::string* output);
    static int BindToggleCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args,
                                 std::string* output);
    static int UnbindCommand(std::shared_ptr<Console> console, const std::vector<std::string>& args,
                             std::string* output);

protected:
    void InitElement() override;
    void UpdateElement() override;
    void DrawElement() override;

private:
    static constexpr size_t kMaxBufferSize = 255;

    void DrawAutocompletePopup();
    void DrawToolbar();
    void DrawHistory();
    void DrawInputLine();
    void ClearCurrentChannel();
    int OnInputCallback(struct ImGuiInputTextCallbackData* data);

    int mSelectedId = -1;
    int mHistoryIndex = -1;
    std::vector<int> mSelectedEntries;
    std::string mFilter;
    std::string mCurrentChannel = "Console";
    bool mOpenAutocomplete = false;
    std::unique_ptr<char[]> mInputBuffer;
    std::unique_ptr<char[]> mFilterBuffer;
    std::string mCmdHint = "None";
    spdlog::level::level_enum mLevelFilter = spdlog::level::trace;
    std::map<int, std::string> mBindings;
    std::map<int, std::string> mBindingToggle;
    std::vector<std::string> mHistory;
    std::vector<std::string> mAutoComplete;
    std::map<std::string, std::vector<ConsoleLine>> mLog;
    const std::vector<std::string> mLogChannels = {"Console", "Logs"};
};

}  // namespace Vuri

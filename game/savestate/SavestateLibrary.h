#pragma once

// The savestate library as the window session uses it: the folder states go to, the fixed quick-state file,
// the last state, the pending request posted by the GUI or a hot key, and the outcome shown to the user.
// This build keeps the last state and the outcome in memory only (no preferences file is read or written)
// and has no savestate panel.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Frelk::Wexor {
class GraphicsSettingsPanelTab;
}

namespace WexorNativeGame {

struct SavestateRequest {
    std::uint8_t kind = 0;  // 0 save, 1 load
    bool withSettings = false;
    std::string path;  // a load with an empty path means the last state
};

// The folder states go to by default: "savestates" in the save-data folder.
std::filesystem::path DefaultSavestateDirectory(bool portable, const std::filesystem::path& bundlePath,
                                                const std::filesystem::path& saveDataDirectory);

class SavestateLibrary {
public:
    SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                     std::filesystem::path quickStatePath);

    const std::filesystem::path& Directory() const { return directory_; }
    const std::filesystem::path& PreferencesPath() const { return preferencesPath_; }

    // Posts a request, replacing any pending one; TakeRequest takes and clears it.
    void Request(SavestateRequest request);
    std::optional<SavestateRequest> TakeRequest();

    // The quick-state file when one is fixed, else the remembered last state, else nothing.
    std::optional<std::filesystem::path> LastState() const;
    // Ignored with a fixed quick-state file.
    void SetLastState(const std::filesystem::path& path);
    // The quick-state file when fixed, else a new name in the folder from the local time ("-settings" marks a
    // state with settings), with a counter added while the name exists.
    std::filesystem::path NewStatePath(bool withSettings, std::chrono::system_clock::time_point now) const;

    struct Outcome {
        bool succeeded = false;
        std::string message;
        std::chrono::system_clock::time_point at{};
    };
    void Report(bool succeeded, std::string message);
    std::optional<Outcome> LastOutcome() const;

private:
    std::filesystem::path preferencesPath_;
    std::filesystem::path directory_;
    std::filesystem::path quickStatePath_;
    mutable std::mutex mutex_;
    std::optional<SavestateRequest> pending_;
    std::optional<std::filesystem::path> lastState_;
    std::optional<Outcome> outcome_;
};

// No savestate panel in this build: null, which the settings window leaves out.
std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary> library);

}  // namespace WexorNativeGame

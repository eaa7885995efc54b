#pragma once

// The savestate library: where state files live, which state counts as the last one, and the mailbox
// between the places that ask for a save or a load (the "Save states" tab, the hot keys, scripted actions)
// and the frame loop that carries the request out and reports back. It never reads or writes a state
// file itself.
//
// The chosen folder and the last state are kept in the preferences file ("savestates.json", beside the
// runtime configuration), read once at construction and rewritten whenever either changes. Only a regular
// file of at most a few MiB is read; anything else at the path leaves the defaults and one message naming
// the file in PreferencesError. A file that was there but could not be used is moved aside to
// "<name>.corrupt-<UTC time>" before the first write replaces it. A quick-state
// path fixes one file for the whole run: every save and every plain load use it, its folder is the state
// folder and cannot be changed, and nothing is remembered in the preferences. No member throws for a
// file-system problem; every member may be called from any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WexorNativeGame {

inline constexpr char kSavestatePreferencesFileName[] = "savestates.json";
inline constexpr char kSavestateExtension[] = ".wexorsav";
inline constexpr char kSavestateSettingsMarker[] = "+settings";
inline constexpr char kSavestatePreferencesUnreadable[] = "the save-state preferences are unreadable; using defaults";

// Paths as UTF-8 text and back: byte copies, the native path encoding being UTF-8 here.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

enum class SavestateRequestKind : std::uint8_t { Save = 0, Load = 1 };

struct SavestateRequest {
    SavestateRequestKind kind = SavestateRequestKind::Save;
    bool withSettings = false;   // save the settings block, or apply the state's block after loading
    std::filesystem::path path;  // a load's file; empty: the last state. A save's path is always made anew
};

// One state file of the folder.
struct SavestateEntry {
    std::filesystem::path path;
    std::uint64_t size = 0;  // all bits set when the size could not be read
    std::filesystem::file_time_type modified{};
    bool carriesSettings = false;  // the name marks a settings block
};

struct SavestateOutcome {
    bool succeeded = false;
    std::string message;  // composed by the frame loop for the user
    std::chrono::steady_clock::time_point reportedAt{};
};

// The default state folder: `base`/"savestates" when `useBase` is set or no save-data folder is given,
// else a folder "savestates" beside the save-data folder.
std::filesystem::path DefaultSavestateDirectory(bool useBase, const std::filesystem::path& base,
                                                const std::filesystem::path& saveDataDirectory);

class SavestateLibrary {
public:
    // An empty preferences path keeps the preferences in memory only; a non-empty quick-state path fixes
    // the one state file of the run. Reads the preferences.
    SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                     std::filesystem::path quickStatePath);

    // Fixed at construction: read without the lock.
    const std::filesystem::path& QuickStatePath() const { return quickStatePath_; }

    // The folder in which states are made and listed.
    std::filesystem::path Directory() const;
    // True in folder mode while no folder is chosen.
    bool UsingDefaultDirectory() const;
    // Chooses the state folder (empty, or the default folder itself: back to the default) and writes the
    // preferences. False with the reason in `error` in quick-state mode or for a path that exists and is
    // not a folder; a missing path is accepted (the first save creates it). A failed write of the
    // preferences shows only in PreferencesError.
    bool SetDirectory(const std::filesystem::path& path, std::string* error);

    // A name for a new state: the quick-state file, else "state-<local time>[+settings].wexorsav" in the
    // folder, with "-2", "-3", ... before the extension while the name is taken. Creates nothing.
    std::filesystem::path NewStatePath(bool withSettings, std::chrono::system_clock::time_point now) const;
    // True when the file name without its last extension contains "+settings".
    static bool NameCarriesSettings(const std::filesystem::path& path);

    // The quick-state file (whether or not it exists), else the remembered state, else nothing.
    std::optional<std::filesystem::path> LastState() const;
    // Remembers the state and writes the preferences; an equal path writes nothing, quick-state mode
    // nothing at all.
    void SetLastState(const std::filesystem::path& path);

    // The folder's ".wexorsav" files, newest first (equal times: the greater path first). A missing folder
    // is an empty list without error; a folder that cannot be read gives the system's message in `error`
    // and the entries read before it.
    std::vector<SavestateEntry> List(std::string* error) const;

    // Posts a request, replacing a pending one: the latest wins. TakeRequest moves it out.
    void Request(SavestateRequest request);
    std::optional<SavestateRequest> TakeRequest();
    void Report(bool succeeded, std::string message);
    std::optional<SavestateOutcome> LastOutcome() const;
    // The latest problem with the preferences file, "" when none.
    std::string PreferencesError() const;

private:
    void LoadPreferencesLocked();
    void SavePreferencesLocked();
    std::filesystem::path DirectoryLocked() const;

    std::filesystem::path preferencesPath_;
    std::filesystem::path defaultDirectory_;
    std::filesystem::path quickStatePath_;
    mutable std::mutex mutex_;
    std::filesystem::path chosenDirectory_;
    std::filesystem::path lastState_;
    std::optional<SavestateRequest> pendingRequest_;
    std::optional<SavestateOutcome> lastOutcome_;
    std::string preferencesError_;
    // The preferences file was there as a regular file but could not be used: the next write moves it
    // aside to "<name>.corrupt-<UTC time>" first.
    bool keepUnreadablePreferences_ = false;
};

}  // namespace WexorNativeGame

/*
 * Chooses, lists and remembers state files, and passes a single pending request and the latest
 * outcome between threads. Public members take mutex_ and then call the helpers ending in Locked,
 * which expect it to be held and must not lock it again, as it is not recursive. quickStatePath_
 * does not change after construction, so it is also tested before locking. A new folder or last
 * state is set in memory first and then written to the preferences, so a failed write still leaves
 * the choice in force for this run.
 */
#include "game/savestate/SavestateLibrary.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace WexorNativeGame {

namespace fs = std::filesystem;

namespace {

// Follows links, so a dangling link counts as nothing there, and so does a path whose status
// cannot be read.
bool NothingThere(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return error || status.type() == fs::file_type::not_found;
}

// A name is free only when not even a link sits there: the publish refuses any existing name, so a
// dangling link would otherwise be chosen again and again.
bool NameFree(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // An error counts as free so that the search in NewStatePath ends: in a folder that cannot be
    // queried, every further candidate would fail in the same way.
    return error || status.type() == fs::file_type::not_found;
}

}  // namespace

std::string PathToUtf8(const fs::path& path) {
    return path.string();
}

fs::path PathFromUtf8(std::string_view text) {
    return fs::path(std::string(text));
}

fs::path DefaultSavestateDirectory(bool useBase, const fs::path& base, const fs::path& saveDataDirectory) {
    if (useBase || saveDataDirectory.empty()) {
        return base / "savestates";
    }
    fs::path normal = saveDataDirectory.lexically_normal();
    // A trailing separator leaves an empty file name: "/data/user/save/" is first cut to
    // "/data/user/save", and its parent then gives "/data/user/savestates". Without the cut, the
    // folder would land inside the save-data folder.
    if (normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal.parent_path() / "savestates";
}

SavestateLibrary::SavestateLibrary(fs::path preferencesPath, fs::path defaultDirectory, fs::path quickStatePath)
    : preferencesPath_(std::move(preferencesPath)),
      defaultDirectory_(std::move(defaultDirectory)),
      quickStatePath_(std::move(quickStatePath)) {
    // No other thread can know the object yet; the lock is taken to meet the helper's
    // precondition.
    std::lock_guard<std::mutex> lock(mutex_);
    LoadPreferencesLocked();
}

void SavestateLibrary::LoadPreferencesLocked() {
    if (preferencesPath_.empty()) {
        return;
    }
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(preferencesPath_, Vuri::kSmallFileMaxBytes);
    if (file.status == Vuri::RegularFileStatus::Missing) {
        return;  // no preferences yet: the defaults, silently
    }
    if (file.status == Vuri::RegularFileStatus::Refused) {
        // A folder, FIFO or device here is left alone (the writer refuses to replace it too); a regular
        // file that could not be read is the user's and is kept before the next write.
        keepUnreadablePreferences_ = file.regularFile;
        preferencesError_ = PathToUtf8(preferencesPath_) + " " + file.reason + ": " + kSavestatePreferencesUnreadable;
        return;
    }
    nlohmann::json document;
    try {
        document = Vuri::ParseBoundedJson(file.contents, false);
    } catch (const std::exception&) {
        document = nlohmann::json();  // not JSON, or past the document bounds: unreadable below
    }
    // A member of the wrong type is as unreadable as a file that is not an object: reading it typed would
    // throw out of the constructor and end the start-up.
    const auto stringOrAbsent = [&](const char* key) {
        return !document.contains(key) || document.at(key).is_string();
    };
    // The object test comes first because at() throws on other types; the null left by a failed
    // parse stops here too. Both members are checked before either is used, so {"Directory": "/a",
    // "LastState": 5} leaves both at their defaults.
    if (!document.is_object() || !stringOrAbsent("Directory") || !stringOrAbsent("LastState")) {
        preferencesError_ = kSavestatePreferencesUnreadable;
        keepUnreadablePreferences_ = true;
        return;
    }
    if (document.contains("Directory")) {
        chosenDirectory_ = PathFromUtf8(document.at("Directory").get_ref<const std::string&>());
    }
    if (document.contains("LastState")) {
        lastState_ = PathFromUtf8(document.at("LastState").get_ref<const std::string&>());
    }
}

// Needs mutex_ held. Success and failure show only in preferencesError_, as callers get no result.
void SavestateLibrary::SavePreferencesLocked() {
    if (preferencesPath_.empty()) {
        return;
    }
    nlohmann::json document = nlohmann::json::object();
    // The choice is stored, not the folder in effect: "" stands for the default, so a later run
    // with another default folder follows that one.
    document["Directory"] = PathToUtf8(chosenDirectory_);
    document["LastState"] = PathToUtf8(lastState_);
    // Non-ASCII characters stay plain UTF-8; a path that is not valid UTF-8 cannot be stored as JSON text,
    // so its bad bytes are replaced rather than failing the write.
    const std::string text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A failure to create the folder is not reported here, since the write below then fails and
    // leaves its own message.
    std::error_code ignored;
    if (preferencesPath_.has_parent_path()) {
        fs::create_directories(preferencesPath_.parent_path(), ignored);
    }
    // A file this reader could not use (damaged, or written by a newer build) is the user's: it is
    // moved aside before anything replaces it, and nothing is written while it cannot be.
    if (keepUnreadablePreferences_) {
        std::error_code error;
        Vuri::MoveCorruptFileAside(preferencesPath_, error);
        // A file that has vanished in the meantime needs no keeping, so that error lets the write
        // go on. After any other error the flag stays set, and the next save tries the move again.
        if (error && error != std::errc::no_such_file_or_directory) {
            preferencesError_ = "could not write " + PathToUtf8(preferencesPath_) +
                                ": the unreadable file could not be moved aside: " + error.message();
            return;
        }
        keepUnreadablePreferences_ = false;
    }
    const Vuri::AtomicWriteOutcome outcome =
        Vuri::WriteFileAtomically(preferencesPath_, text, Vuri::ProcessTemporaryName);
    // Done also clears a message left by loading. The three stages that concern the temporary file
    // name that file, while Resolve and Replace leave the switch for the message with the target
    // path and the system's error text.
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            preferencesError_.clear();
            return;
        case Vuri::AtomicWriteStage::Open:
        case Vuri::AtomicWriteStage::Write:
        case Vuri::AtomicWriteStage::Sync:
            preferencesError_ = "could not write " + PathToUtf8(outcome.temporary);
            return;
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    preferencesError_ = "could not write " + PathToUtf8(preferencesPath_) + ": " + outcome.error.message();
}

// Needs mutex_ held, as chosenDirectory_ can change. A quick-state path takes precedence over any
// folder read from the preferences.
fs::path SavestateLibrary::DirectoryLocked() const {
    if (!quickStatePath_.empty()) {
        return quickStatePath_.parent_path();
    }
    return chosenDirectory_.empty() ? defaultDirectory_ : chosenDirectory_;
}

fs::path SavestateLibrary::Directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return DirectoryLocked();
}

bool SavestateLibrary::UsingDefaultDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return quickStatePath_.empty() && chosenDirectory_.empty();
}

bool SavestateLibrary::SetDirectory(const fs::path& path, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!quickStatePath_.empty()) {
        if (error != nullptr) {
            *error = "the save-state file is fixed by --quick-state";
        }
        return false;
    }
    // Only something that exists and is not a folder is refused; an empty path skips the test, as
    // it means the default.
    if (!path.empty() && !NothingThere(path)) {
        std::error_code ignored;
        if (!fs::is_directory(path, ignored)) {
            if (error != nullptr) {
                *error = PathToUtf8(path) + " is not a folder";
            }
            return false;
        }
    }
    // The default is stored as an empty path, which DirectoryLocked turns back into
    // defaultDirectory_. The comparison looks at the path's elements and not at the disk, so
    // another spelling of the same folder is kept as a choice.
    chosenDirectory_ = path == defaultDirectory_ ? fs::path() : path;
    SavePreferencesLocked();
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

fs::path SavestateLibrary::NewStatePath(bool withSettings, std::chrono::system_clock::time_point now) const {
    if (!quickStatePath_.empty()) {
        return quickStatePath_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const fs::path folder = DirectoryLocked();
    // The cast cuts to whole seconds first, because the standard leaves it to the implementation
    // whether to_time_t rounds or truncates.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(now));
    std::tm local{};
    // Fills the caller's own buffer, where localtime would return storage shared between threads.
    localtime_r(&seconds, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    const std::string stem = std::string("state-") + stamp + (withSettings ? kSavestateSettingsMarker : "");
    fs::path candidate = folder / (stem + kSavestateExtension);
    // Counting begins at 2 because the plain stem is the first file: with the stem and "-2" both
    // taken, the result ends in "-3". The counter follows the settings marker, as in
    // "+settings-2.wexorsav".
    for (unsigned long long counter = 2; !NameFree(candidate); ++counter) {
        candidate = folder / (stem + "-" + std::to_string(counter) + kSavestateExtension);
    }
    return candidate;
}

bool SavestateLibrary::NameCarriesSettings(const fs::path& path) {
    // Searches the whole stem and not just its end, since NewStatePath may put a counter after the
    // marker.
    return path.stem().string().find(kSavestateSettingsMarker) != std::string::npos;
}

std::optional<fs::path> SavestateLibrary::LastState() const {
    if (!quickStatePath_.empty()) {
        return quickStatePath_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastState_.empty()) {
        return std::nullopt;
    }
    return lastState_;
}

void SavestateLibrary::SetLastState(const fs::path& path) {
    if (!quickStatePath_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (path == lastState_) {
        return;
    }
    lastState_ = path;
    SavePreferencesLocked();
}

std::vector<SavestateEntry> SavestateLibrary::List(std::string* error) const {
    // Directory() locks and unlocks by itself, so the scan runs without the mutex and a slow disk
    // does not hold up other callers.
    const fs::path folder = Directory();
    std::vector<SavestateEntry> entries;
    if (error != nullptr) {
        error->clear();
    }
    if (NothingThere(folder)) {
        return entries;
    }
    std::error_code failure;
    fs::directory_iterator it(folder, failure);
    // The error_code forms keep the loop from throwing. A failed step ends the loop with `failure`
    // set, and the entries gathered so far are still sorted and returned.
    for (; !failure && it != fs::directory_iterator(); it.increment(failure)) {
        std::error_code ignored;
        const fs::path& path = it->path();
        // is_regular_file follows links, so a link to a state file is listed; an entry whose type
        // cannot be read is skipped. The extension must match in case as well.
        if (!it->is_regular_file(ignored) || path.extension().string() != kSavestateExtension) {
            continue;
        }
        SavestateEntry entry;
        entry.path = path;
        std::error_code query;
        entry.size = it->file_size(query);  // all bits set on failure
        // Gives the smallest file time on failure, which sorts such an entry to the end.
        entry.modified = it->last_write_time(query);
        entry.carriesSettings = NameCarriesSettings(path);
        entries.push_back(std::move(entry));
    }
    if (failure && error != nullptr) {
        *error = failure.message();
    }
    // Directory order is unspecified, so the path decides between equal times and keeps the list
    // stable from call to call. Names compare as text: "-2" comes before "-10", since '2' is
    // greater than '1'.
    std::sort(entries.begin(), entries.end(), [](const SavestateEntry& a, const SavestateEntry& b) {
        if (a.modified != b.modified) {
            return a.modified > b.modified;
        }
        return a.path > b.path;
    });
    return entries;
}

void SavestateLibrary::Request(SavestateRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingRequest_ = std::move(request);
}

std::optional<SavestateRequest> SavestateLibrary::TakeRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<SavestateRequest> request = std::move(pendingRequest_);
    // Moving from an optional leaves it engaged with a moved-from value. Without the reset, the
    // next call would hand out that hollow request as a new one.
    pendingRequest_.reset();
    return request;
}

void SavestateLibrary::Report(bool succeeded, std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stamped with the steady clock, so the age of a message can be measured even if the system
    // time is changed.
    lastOutcome_ = SavestateOutcome{succeeded, std::move(message), std::chrono::steady_clock::now()};
}

std::optional<SavestateOutcome> SavestateLibrary::LastOutcome() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy and keeps the outcome, unlike TakeRequest: repeated calls give the same one
    // until the next Report replaces it.
    return lastOutcome_;
}

std::string SavestateLibrary::PreferencesError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return preferencesError_;
}

}  // namespace WexorNativeGame

/*
 * Holds the language choice in memory and merges it into a JSON document on disk. The constructor
 * starts from the first language, lets ReadFile replace it with a stored match, fixes the result
 * as active and writes the document if it changed. mStored mirrors the last document read or
 * written; later edits start from it, which is how unknown members survive. GameLanguageDocument
 * supplies the members this code owns, and Write is the one path to disk.
 */
#include "game/language/GameLanguageSettings.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vuri/config/ConfigFileWriter.h"
#include "vuri/resource/BoundedJson.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace WexorNativeGame {

namespace {

// The pointer refers into the caller's vector and holds only while that vector is unchanged; null
// means the code is not offered.
const GameLanguage* FindLanguage(const std::vector<GameLanguage>& languages, const std::string& code) {
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](const GameLanguage& language) { return language.code == code; });
    return found == languages.end() ? nullptr : &*found;
}

// Guards the front() calls, which are undefined on an empty vector.
void RequireLanguages(const std::vector<GameLanguage>& languages) {
    if (languages.empty()) {
        throw std::runtime_error("Empty game language list");
    }
}

}  // namespace

nlohmann::json GameLanguageDocument(const std::vector<GameLanguage>& languages, const std::string& preferred) {
    RequireLanguages(languages);
    nlohmann::json available = nlohmann::json::array();
    for (const GameLanguage& language : languages) {
        available.push_back({{"code", language.code}, {"label", language.label}, {"system_id", language.system_id}});
    }
    // "selected" is therefore one of the listed codes: with "en" and "de" available, a preferred
    // "fr" gives "en".
    return {
        {"format", kGameLanguageFormat},
        {"available", std::move(available)},
        {"selected", FindLanguage(languages, preferred) != nullptr ? preferred : languages.front().code},
    };
}

GameLanguageSettings::GameLanguageSettings(std::filesystem::path path, std::vector<GameLanguage> languages)
    : mPath(std::move(path)), mLanguages(std::move(languages)) {
    // Tests the member because the parameter has been moved from, and stands outside the try so
    // that the exception reaches the caller.
    RequireLanguages(mLanguages);
    // Must precede ReadFile, which overwrites the selection only on a match.
    mSelected = mLanguages.front().code;
    bool present = false;
    try {
        present = ReadFile();
    } catch (const std::exception& exception) {
        mLastError = exception.what();
    }
    // Set before the early return, so a run has an active language even after a read error. Select
    // changes mSelected and leaves this alone.
    mActive = mSelected;
    if (!mLastError.empty()) {
        return;
    }
    // The file is written only when it lacks something of this run (first run, other detected
    // languages, no valid selection), so a start that changes nothing leaves it as it is; a selection
    // of a language this image does not offer stays, for an image that does.
    nlohmann::json document = StoredDocument();
    // A copy from before the merge. Comparing parsed documents ignores whitespace and member
    // order, so hand formatting alone causes no write.
    const nlohmann::json stored = document;
    const nlohmann::json fresh = GameLanguageDocument(mLanguages, mSelected);
    document["format"] = fresh["format"];
    document["available"] = fresh["available"];
    const auto selected = document.find("selected");
    if (selected == document.end() || !selected->is_string()) {
        document["selected"] = fresh["selected"];
    }
    if (!present || document != stored) {
        Write(document);
    }
}

// True when there was a file to read. A missing file is no error; anything else that cannot be read or
// understood throws, and the file is then never written.
bool GameLanguageSettings::ReadFile() {
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(mPath, Vuri::kSmallFileMaxBytes);
    if (file.status == Vuri::RegularFileStatus::Missing) {
        return false;
    }
    if (file.status == Vuri::RegularFileStatus::Refused) {
        throw std::runtime_error("cannot read game language configuration: " + mPath.string() + " " + file.reason);
    }
    const nlohmann::json document = Vuri::ParseBoundedJson(file.contents, false);
    // A document that is not an object takes the same path as one without a format.
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (format == document.end() || *format != kGameLanguageFormat) {
        throw std::runtime_error("Unsupported game language configuration");
    }
    const auto selected = document.find("selected");
    if (selected != document.end() && selected->is_string() &&
        FindLanguage(mLanguages, selected->get<std::string>()) != nullptr) {
        mSelected = selected->get<std::string>();
    }
    // Kept only after the format check, so a rejected document never becomes the base of a later
    // merge.
    mStored = document.dump();
    return true;
}

// No stored text yields an empty object, because parsing an empty string would throw.
nlohmann::json GameLanguageSettings::StoredDocument() const {
    return mStored.empty() ? nlohmann::json::object() : nlohmann::json::parse(mStored);
}

bool GameLanguageSettings::Write(const nlohmann::json& document) {
    const std::filesystem::path folder = mPath.parent_path();
    // A bare file name has no parent folder to create.
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            mLastError = error.message();
            return false;
        }
    }
    const Vuri::ConfigWriteResult written = Vuri::WriteConfigFileAtomically(mPath, document.dump(2) + "\n");
    // Taken on success too, so an earlier failure's message does not linger.
    mLastError = written.message;
    if (written.success) {
        // Updated only after a successful write, so a failed one leaves the merge base as it was.
        mStored = document.dump();
    }
    return written.success;
}

bool GameLanguageSettings::Select(const std::string& code) {
    if (FindLanguage(mLanguages, code) == nullptr) {
        return false;
    }
    // Members this build does not know stay as they were.
    nlohmann::json document = StoredDocument();
    const nlohmann::json fresh = GameLanguageDocument(mLanguages, code);
    for (const auto& [key, value] : fresh.items()) {
        document[key] = value;
    }
    // Writing comes before the assignment below, so a failed save leaves mSelected unchanged.
    if (!Write(document)) {
        return false;
    }
    mSelected = code;
    return true;
}

uint8_t GameLanguageSettings::SystemId() const {
    const GameLanguage* active = FindLanguage(mLanguages, mActive);
    // The fallback 1 is the system id of the English rows in kGameLanguageRows.
    return active != nullptr ? active->system_id : 1;
}

}  // namespace WexorNativeGame

#pragma once

// The user's choice among the detected game languages, kept in "game_language.json" (format
// "kestrowe_game_language_v1") beside the engine configuration. The language in force for a run is fixed
// when the settings are created: a new selection is saved at once and takes effect at the next start.
// After construction nothing throws: failures leave a message in `LastError()`, and a file that could not
// be read is never rewritten.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/language/GameLanguage.h"

namespace WexorNativeGame {

inline constexpr const char* kGameLanguageFileName = "game_language.json";
inline constexpr const char* kGameLanguageFormat = "kestrowe_game_language_v1";

// {"format", "available": [{"code", "label", "system_id"}...], "selected"}: `preferred` when it is one of
// the codes, else the first language's. Throws std::runtime_error "Empty game language list".
nlohmann::json GameLanguageDocument(const std::vector<GameLanguage>& languages, const std::string& preferred);

class GameLanguageSettings {
public:
    // Reads the file when it exists (a regular file of at most a few MiB only): its selection counts when
    // it names a detected language, else the first language is selected; a file of another format, or
    // one that cannot be read, sets the error and is left alone. Without an error the file is written
    // only when it lacks something: created on the first run, or given the detected languages or a
    // selection it does not hold. A selection of a language that is not detected, and members this build
    // does not know, are kept in the file. Throws std::runtime_error "Empty game language list" for no
    // languages.
    GameLanguageSettings(std::filesystem::path path, std::vector<GameLanguage> languages);

    // Selects and saves a detected language (the file's other members kept); false, with nothing changed,
    // for any other code, and false with the error set when the file cannot be written (the selection
    // stays as it was then).
    bool Select(const std::string& code);

    // The console's language number of the language in force for this run; 1 when none matches.
    uint8_t SystemId() const;

    const std::vector<GameLanguage>& Languages() const { return mLanguages; }
    const std::string& Selected() const { return mSelected; }
    const std::string& Active() const { return mActive; }
    const std::string& LastError() const { return mLastError; }

private:
    bool ReadFile();
    nlohmann::json StoredDocument() const;
    bool Write(const nlohmann::json& document);

    std::filesystem::path mPath;
    std::vector<GameLanguage> mLanguages;
    std::string mSelected;
    std::string mActive;
    std::string mLastError;
    std::string mStored;  // the document as the file holds it (compact JSON), "" while there is none
};

}  // namespace WexorNativeGame

#include "game/language/GameLanguageSettings.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vuri/config/ConfigFileWriter.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

const GameLanguage* FindLanguage(const std::vector<GameLanguage>& languages, const std::string& code) {
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](const GameLanguage& language) { return language.code == code; });
    return found == languages.end() ? nullptr : &*found;
}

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
    return {
        {"format", kGameLanguageFormat},
        {"available", std::move(available)},
        {"selected", FindLanguage(languages, preferred) != nullptr ? preferred : languages.front().code},
    };
}

GameLanguageSettings::GameLanguageSettings(std::filesystem::path path, std::vector<GameLanguage> languages)
    : mPath(std::move(path)), mLanguages(std::move(languages)) {
    RequireLanguages(mLanguages);
    mSelected = mLanguages.front().code;
    std::error_code ignored;
    if (std::filesystem::exists(mPath, ignored)) {
        try {
            ReadFile();
        } catch (const std::exception& exception) {
            mLastError = exception.what();
        }
    }
    mActive = mSelected;
    if (mLastError.empty()) {
        Select(mSelected);
    }
}

void GameLanguageSettings::ReadFile() {
    std::ifstream stream(mPath, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot open game language configuration: " + mPath.string());
    }
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
    const auto format = document.is_object() ? document.find("format") : document.end();
    if (format == document.end() || *format != kGameLanguageFormat) {
        throw std::runtime_error("Unsupported game language configuration");
    }
    const auto selected = document.find("selected");
    if (selected != document.end() && selected->is_string() &&
        FindLanguage(mLanguages, selected->get<std::string>()) != nullptr) {
        mSelected = selected->get<std::string>();
    }
}

bool GameLanguageSettings::Select(const std::string& code) {
    if (FindLanguage(mLanguages, code) == nullptr) {
        return false;
    }
    const std::filesystem::path folder = mPath.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            mLastError = error.message();
            return false;
        }
    }
    const Vuri::ConfigWriteResult written =
        Vuri::WriteConfigFileAtomically(mPath, GameLanguageDocument(mLanguages, code).dump(2) + "\n");
    mLastError = written.message;
    if (written.success) {
        mSelected = code;
    }
    return written.success;
}

uint8_t GameLanguageSettings::SystemId() const {
    const GameLanguage* active = FindLanguage(mLanguages, mActive);
    return active != nullptr ? active->system_id : 1;
}

}  // namespace WexorNativeGame

/*
 * Judges from the files on disk whether a start can go on or needs the setup, reading them afresh
 * on each call. PreparedManifest is the shared first check: it follows the profile to its manifest
 * and module and gives back the manifest or the first thing lacking. The currency check looks
 * inside that manifest, and DecideFirstRun turns the first failing check into a mode.
 */
#include "app/firstrun/FirstRunDecision.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch/NativeGameLaunchProfile.h"
#include "platform/AppSupport.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;

// The entry after the first occurrence of `option`; none when the option is missing or last.
std::optional<std::string> ValueAfter(const std::vector<std::string>& arguments, std::string_view option) {
    // For "--title-plugin a --title-plugin b" this gives "a". The entry after the option is
    // returned unexamined, even if it looks like another option.
    for (std::size_t i = 0; i < arguments.size(); i++) {
        if (arguments[i] == option) {
            if (i + 1 < arguments.size()) {
                return arguments[i + 1];
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The manifest of a prepared profile, none when the profile is not prepared, with what is missing in
// `missing` when asked. A kit may write its paths through the profile's variables, so the arguments are
// read expanded, as the launch reads them.
std::optional<fs::path> PreparedManifest(const fs::path& profile, std::string* missing = nullptr) {
    // Lets each failing check below record its reason and return none in one statement; without a
    // `missing` pointer the reason is dropped.
    const auto lacking = [&](std::string what) -> std::optional<fs::path> {
        if (missing != nullptr) {
            *missing = std::move(what);
        }
        return std::nullopt;
    };
    if (!NamesRegularFile(profile)) {
        return lacking("there is no launch profile at " + profile.string());
    }
    std::vector<std::string> arguments;
    try {
        arguments = LoadNativeGameLaunchProfile(profile);
    } catch (const std::exception& error) {
        return lacking("the launch profile " + profile.string() + " cannot be read (" + error.what() + ")");
    }
    const std::optional<std::string> manifest = ValueAfter(arguments, "--a32-process-manifest");
    const std::optional<std::string> module = ValueAfter(arguments, "--title-plugin");
    // An absent option and a path with no regular file behind it are reported alike, and the
    // manifest is reported before the module.
    if (!manifest || !NamesRegularFile(*manifest)) {
        return lacking("the launch profile " + profile.string() + " names no process manifest that exists");
    }
    if (!module || !NamesRegularFile(*module)) {
        return lacking("the launch profile " + profile.string() + " names no title module that exists");
    }
    return fs::path(*manifest);
}

}  // namespace

bool NamesRegularFile(const fs::path& path) {
    std::error_code ignored;
    // The query follows symbolic links, so a link to a regular file passes and a folder does not.
    return fs::is_regular_file(path, ignored);
}

fs::path DefaultFirstRunProfilePath() {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like an unset one, before the support folder is asked for.
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("User home directory is unavailable");
    }
    return fs::path(wexor::platform::ApplicationSupportDirectory()) / "Velloru SolVane" / "native-launch.json";
}

bool IsPreparedProfile(const fs::path& profile) {
    return PreparedManifest(profile).has_value();
}

bool IsCurrentPreparation(const fs::path& profile) {
    const std::optional<fs::path> manifest = PreparedManifest(profile);
    if (!manifest) {
        return false;
    }
    try {
        std::ifstream stream(*manifest, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
        const auto frontend = document.find("oxbrim_frontend");
        // Searching a JSON value that is not an object yields end(), so a manifest whose top level
        // is an array comes out as not current here.
        if (!document.is_object() || frontend == document.end() || !frontend->is_object()) {
            return false;
        }
        const auto functions = frontend->find("functions");
        // Only the presence of the two names counts; their values are not looked at.
        return functions != frontend->end() && functions->is_object() && functions->contains("ManualJump_Set") &&
               frontend->contains("presentation");
    } catch (const std::exception&) {
        return false;
    }
}

std::string DescribeMissingPreparation(const fs::path& profile) {
    std::string missing;
    if (!PreparedManifest(profile, &missing)) {
        return missing;
    }
    // Reached only for a prepared profile, so a failure here is about the manifest's content and
    // not about a file that is absent.
    if (!IsCurrentPreparation(profile)) {
        return "the game prepared for " + profile.string() +
               " was made by an older preparation kit (its process manifest lacks the front-end entries)";
    }
    return {};
}

std::optional<FirstRunMode> DecideFirstRun(int argc, char** argv, fs::path& profile) {
    // argc includes the program's name: 1 means no arguments, 3 an option and its value. One
    // further argument makes it 4, and `profile` is then left as the caller passed it.
    if (argc <= 1) {
        profile = DefaultFirstRunProfilePath();
    } else if (argc == 3 && std::string_view(argv[1]) == "--launch-profile") {
        profile = argv[2];
    } else {
        return std::nullopt;
    }
    // This has to be asked first: IsCurrentPreparation is also false for an unprepared profile, so
    // the reverse order would report a first start as an update.
    if (!IsPreparedProfile(profile)) {
        return FirstRunMode::FirstTime;
    }
    if (!IsCurrentPreparation(profile)) {
        return FirstRunMode::Update;
    }
    return std::nullopt;
}

}  // namespace WexorNativeGame

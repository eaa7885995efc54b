/*
 * Turns a launch profile into a flat list of command-line arguments. Loading makes the path
 * absolute, reads and parses the JSON under a size limit, checks the format, completes the
 * variable table and only then expands the arguments against it, so an argument sees every
 * variable wherever the profile declares it. Variables and arguments share one bounded expander,
 * which reports an oversized result as an empty optional that the callers turn into an exception.
 * A caller gets the whole list or an exception, and nothing is kept between calls.
 */
#include "app/launch/NativeGameLaunchProfile.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProfileFormat = "wexor_native_game_launch_profile_v1";

// Variables may name variables, so a few hundred bytes could otherwise expand to gigabytes: the file, each
// expanded variable and the whole argument list are bounded, each checked before the text is built. No
// prepared profile comes near these.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxVariableBytes = std::size_t{64} << 10;
// The argument limit is a total over the list, the variable limit applies to one value: a variable
// of the full 65536 bytes can be used 16 times (1048576 bytes), and one more byte is refused.
constexpr std::size_t kMaxArgumentBytes = std::size_t{1} << 20;

[[noreturn]] void Reject(const std::string& message) {
    throw std::runtime_error(message);
}

nlohmann::json ReadProfileDocument(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        Reject("could not open native game launch profile: " + path.string());
    }
    // Asks for one byte more than allowed: a file of exactly 1048576 bytes passes, and a longer
    // one is recognised without reading the rest. A shorter file ends the read early, so the
    // buffer is cut to the count that arrived; otherwise the zero padding would reach the parser.
    std::string text(kMaxProfileBytes + 1, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(stream.gcount()));
    if (text.size() > kMaxProfileBytes) {
        Reject("native game launch profile is larger than " + std::to_string(kMaxProfileBytes) +
               " bytes: " + path.string());
    }
    try {
        return Vuri::ParseFirstBoundedJsonValue(text);
    } catch (const std::exception& exception) {
        Reject(std::string("invalid native game launch profile JSON: ") + exception.what());
    }
}

// The text with every defined reference replaced (see ExpandVariables); none as soon as the result would
// pass `limit` bytes, so an oversized result is never built.
std::optional<std::string> ExpandBounded(const std::string& text,
                                         const std::unordered_map<std::string, std::string>& variables,
                                         std::size_t limit) {
    std::string result;
    std::size_t copied = 0;  // text before this is in result
    std::size_t position = 0;
    // Compares against the room left instead of adding sizes, which could wrap; the first half
    // keeps the subtraction itself from going below zero.
    const auto fits = [&](std::size_t more) { return result.size() <= limit && more <= limit - result.size(); };
    while ((position = text.find("${", position)) != std::string::npos) {
        // Names may hold any text, "}" included: the longest defined reference at this place wins.
        const std::pair<const std::string, std::string>* match = nullptr;
        // The map has no useful order, so every variable is tried. Two names of equal length
        // cannot both match at one place, which makes the longest match unique.
        for (const auto& variable : variables) {
            // The 3 counts the dollar sign and both braces: for the name "dir" the length is 6 and
            // the closing brace is expected at position + 5.
            const std::size_t length = variable.first.size() + 3;
            // The comparison stops at the end of the text by itself, but the index of the closing
            // brace does not, so the length test must come before it.
            const bool matches = text.compare(position + 2, variable.first.size(), variable.first) == 0 &&
                                 position + length <= text.size() && text[position + length - 1] == '}';
            if (matches && (match == nullptr || variable.first.size() > match->first.size())) {
                match = &variable;
            }
        }
        if (match == nullptr) {
            // Steps over the opening "${" only, so a reference inside an undefined one is still
            // found: with b defined as "x", "${a${b}" becomes "${ax".
            position += 2;
            continue;
        }
        // Both the literal text since the last reference and the inserted value must fit before
        // either is appended.
        if (!fits(position - copied) || !fits(position - copied + match->second.size())) {
            return std::nullopt;
        }
        result.append(text, copied, position - copied);
        result += match->second;
        position += match->first.size() + 3;
        copied = position;
    }
    if (!fits(text.size() - copied)) {
        return std::nullopt;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

// The built-ins, then the profile's own variables in ascending key order (the JSON object keeps its keys
// sorted), each expanded with what is defined before it.
std::unordered_map<std::string, std::string> DefineVariables(const nlohmann::json& document, const fs::path& path,
                                                             const std::optional<std::string>& runtimeDir) {
    std::unordered_map<std::string, std::string> variables;
    variables["profile_dir"] = path.parent_path().string();
    variables["executable_dir"] = path.parent_path().string();
    if (runtimeDir.has_value()) {
        variables["runtime_dir"] = *runtimeDir;
    }
    const auto declared = document.find("variables");
    if (declared == document.end()) {
        return variables;
    }
    if (!declared->is_object()) {
        Reject("native game launch profile variables must be an object");
    }
    for (const auto& [key, value] : declared->items()) {
        if (!value.is_string()) {
            Reject("native game launch profile variable is not a string: " + key);
        }
        std::optional<std::string> expanded =
            ExpandBounded(value.get_ref<const std::string&>(), variables, kMaxVariableBytes);
        if (!expanded.has_value()) {
            Reject("native game launch profile variable " + key + " expands to more than " +
                   std::to_string(kMaxVariableBytes) + " bytes: " + path.string());
        }
        // Stored after its own expansion, so a value cannot refer to itself, and a profile that
        // redefines `profile_dir` can still build on the built-in value. With a = "/x", b =
        // "${a}/y" gives "/x/y"; an a that names b keeps the reference as written, because b is
        // not defined yet.
        variables[key] = std::move(*expanded);
    }
    return variables;
}

}  // namespace

fs::path DefaultNativeGameLaunchProfilePath(const fs::path& program) {
    fs::path path = program.empty() ? fs::path("wexor_native_game") : program;
    if (!path.has_root_directory()) {
        path = fs::absolute(path);
    }
    path = path.lexically_normal();
    // Only the last extension is replaced: "tool.v2.bin" gives "tool.v2.launch.json".
    return path.parent_path() / path.filename().replace_extension(".launch.json");
}

std::vector<std::string> LoadNativeGameLaunchProfile(const fs::path& profile) {
    return LoadNativeGameLaunchProfile(profile, RuntimeBaseFolder());
}

std::vector<std::string> LoadNativeGameLaunchProfile(const fs::path& profile,
                                                     const std::optional<std::string>& runtimeDir) {
    // Made absolute before the parent folder is taken: a bare file name has an empty parent, which
    // would leave `profile_dir` empty.
    const fs::path path = fs::absolute(profile).lexically_normal();
    const nlohmann::json document = ReadProfileDocument(path);
    // A "format" that is present but no string ends in the JSON library's type error.
    if (!document.is_object() || document.value("format", std::string()) != kProfileFormat) {
        Reject("native game launch profile has an unsupported format: " + path.string());
    }
    const std::unordered_map<std::string, std::string> variables = DefineVariables(document, path, runtimeDir);
    const auto listed = document.find("arguments");
    if (listed == document.end() || !listed->is_array()) {
        Reject("native game launch profile requires an arguments array");
    }
    std::vector<std::string> arguments;
    std::size_t total = 0;
    for (const nlohmann::json& element : *listed) {
        if (!element.is_string()) {
            Reject("native game launch profile arguments must be strings");
        }
        // Each argument gets only what the earlier ones left over. An accepted result is never
        // longer than that, so the total stays within the limit and the subtraction cannot wrap.
        std::optional<std::string> expanded =
            ExpandBounded(element.get_ref<const std::string&>(), variables, kMaxArgumentBytes - total);
        if (!expanded.has_value()) {
            Reject("native game launch profile arguments expand to more than " + std::to_string(kMaxArgumentBytes) +
                   " bytes: " + path.string());
        }
        total += expanded->size();
        arguments.push_back(std::move(*expanded));
        // Tested after expansion, so the option is also caught when a variable supplies it.
        if (arguments.back() == "--launch-profile") {
            Reject("native game launch profiles cannot include another launch profile");
        }
    }
    if (arguments.empty()) {
        Reject("native game launch profile contains no arguments");
    }
    return arguments;
}

std::optional<std::string> RuntimeBaseFolder() {
    char* reported = SDL_GetBasePath();
    if (reported == nullptr) {
        return std::nullopt;
    }
    // SDL hands over an allocated string, so it is copied before it is freed.
    std::string folder = fs::path(reported).lexically_normal().string();
    SDL_free(reported);
    // Profiles can then write "${runtime_dir}/file" without a doubled slash. A root folder "/"
    // becomes empty, which still gives "/file".
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string ExpandVariables(std::string text, const std::unordered_map<std::string, std::string>& variables) {
    // With the largest possible size as limit the expander has no reason to give up, so the result
    // can be dereferenced unchecked.
    return *ExpandBounded(text, variables, std::string::npos);
}

}  // namespace WexorNativeGame

/*
 * Decodes JSON into plain records, checking numbers on the way in, and encodes the saved options
 * back. ParseFrontendManifest and ParsePresentationManifest read two views of the same manifest
 * section, while ReadOxbrimBlock and OxbrimBlock are a pair for the player's options, tied
 * together by the shared index order of Keys and kOptionMaximum. None of the functions keeps
 * state, so they can be called in any order.
 */
#include "game/ui/frontend/SolvaneFrontendManifest.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "vuri/resource/BoundedJson.h"

namespace SolvaneFrontend {

namespace {

constexpr const char* kSection = "oxbrim_frontend";

// Accepts only integers from 0 to 4294967295; 4294967296, -1, 2.0 and strings all give nothing,
// without throwing. The signed branch is for non-negative values that the JSON library holds as
// signed integers.
std::optional<std::uint32_t> UnsignedWord(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(number);
        }
    } else if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(number);
        }
    }
    return std::nullopt;
}

// A missing member and one of the wrong kind end in the same error, since word stays empty in both
// cases.
std::uint32_t RequiredWord(const nlohmann::json& section, const char* member) {
    const auto found = section.find(member);
    std::optional<std::uint32_t> word;
    if (found != section.end()) {
        word = UnsignedWord(*found);
    }
    if (!word) {
        throw std::runtime_error(std::string("Process manifest: \"") + kSection + "\" needs \"" + member +
                                 "\" as an unsigned 32-bit number");
    }
    return *word;
}

// A saved option as a whole number, or nothing when it is a number that is not one (fractional, too
// large); a value of another kind throws the JSON library's error, as converting it would.
std::optional<std::int64_t> WholeNumber(const nlohmann::json& value) {
    // Unsigned must be tested first: the library's is_number_integer is also true for unsigned
    // values, and one above the signed 64-bit maximum would be misread there.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(number))
                   : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies just below 2^53, up to which a double holds each whole number exactly,
        // and it keeps the cast in range. So 2.0 gives 2, while 2.5 and 1e16 give nothing.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
        return std::nullopt;
    }
    (void)value.get<std::int64_t>();  // throws the library's type error
    return std::nullopt;
}

// The comparison is made in 64 bits, before any narrowing, so a value such as 4294967297 cannot
// wrap round to 1 and pass.
bool InRange(std::int64_t value, std::uint32_t maximum) {
    return value >= 0 && value <= static_cast<std::int64_t>(maximum);
}

}  // namespace

bool ValidOptionValues(const std::array<std::int32_t, 9>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The cast turns a negative value into a very large one, so a single comparison covers
        // both ends: -1 becomes 4294967295 and fails.
        if (static_cast<std::uint32_t>(values[i]) > kOptionMaximum[i]) {
            return false;
        }
    }
    return true;
}

PresentationManifest ParsePresentationManifest(std::string_view text) {
    const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
    const nlohmann::json& presentation = document.at(kSection).at("presentation");
    // The comparison includes the order, which ties list position to mode number: "single" is 0
    // and "dual" is 1.
    if (presentation.at("modes") != nlohmann::json::array({"single", "dual"})) {
        throw std::runtime_error("Unsupported OxBrim presentation modes");
    }
    const nlohmann::json& functions = presentation.at("functions");
    PresentationManifest manifest;
    // Missing members throw from at, but a present member of the wrong kind only leaves its field
    // empty; OxbrimScreenProbe::Initialize does the refusing.
    manifest.schema = UnsignedWord(presentation.at("schema"));
    manifest.getMode = UnsignedWord(functions.at("ScreenPresentation_GetMode"));
    manifest.trySetMode = UnsignedWord(functions.at("ScreenPresentation_TrySetMode"));
    return manifest;
}

FrontendManifest ParseFrontendManifest(std::string_view text) {
    const nlohmann::json document = Vuri::ParseBoundedJson(text, false);
    const nlohmann::json& section = document.at(kSection);
    if (!section.is_object()) {
        throw std::runtime_error(std::string("Process manifest: \"") + kSection + "\" must be an object");
    }
    FrontendManifest manifest;
    manifest.contextPointer = RequiredWord(section, "context_pointer");
    manifest.saveContext = RequiredWord(section, "save_context");
    const auto functions = section.find("functions");
    if (functions == section.end() || !functions->is_object()) {
        throw std::runtime_error(std::string("Process manifest: \"") + kSection +
                                 "\" needs \"functions\" as an object of guest addresses");
    }
    // Only the number's form is checked. An address of 0 is stored like any other, and
    // Settings::CallLocked tests that the entry is executable before using it.
    for (const auto& [name, address] : functions->items()) {
        const std::optional<std::uint32_t> word = UnsignedWord(address);
        if (!word) {
            throw std::runtime_error(std::string("Process manifest: \"") + kSection + "\" function \"" + name +
                                     "\" needs an unsigned 32-bit address");
        }
        manifest.functions.emplace(name, *word);
    }
    return manifest;
}

SavedOxbrimSettings ReadOxbrimBlock(const nlohmann::json& block) {
    // The order of the tests matters: operator[] on a const object requires the key to exist, so
    // contains has to come first.
    if (!block.is_object() || !block.contains("schema") || block["schema"] != kOxbrimBlockSchema) {
        throw std::runtime_error("Unsupported Oxbrim settings version");
    }
    SavedOxbrimSettings saved;
    bool valid = true;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        const std::optional<std::int64_t> value = WholeNumber(block.at(Keys[i]));
        if (value && InRange(*value, kOptionMaximum[i])) {
            saved.values[i] = static_cast<std::int32_t>(*value);
        } else {
            // The loop goes on after a bad value, so a later key that is missing or not a number
            // still throws the library's own error instead of the general one below.
            valid = false;
        }
    }
    if (!valid) {
        throw std::runtime_error("Invalid Oxbrim settings");
    }
    const auto manualJump = block.find("manual_jump");
    // The is_number test keeps WholeNumber from throwing, so a string here counts as 0, just as
    // the out-of-range number 3 does.
    if (manualJump != block.end() && manualJump->is_number()) {
        const std::optional<std::int64_t> mode = WholeNumber(*manualJump);
        saved.manualJump = mode && InRange(*mode, kManualJumpMaximum) ? static_cast<std::int32_t>(*mode) : 0;
    }
    return saved;
}

// Writes the values unchecked; callers must pass options already within range, or ReadOxbrimBlock
// will refuse the block when it is loaded again.
nlohmann::json OxbrimBlock(const std::array<std::int32_t, 9>& values, std::int32_t manualJump) {
    nlohmann::json block = nlohmann::json::object();
    block["schema"] = kOxbrimBlockSchema;
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        block[Keys[i]] = values[i];
    }
    block["manual_jump"] = manualJump;
    return block;
}

}  // namespace SolvaneFrontend

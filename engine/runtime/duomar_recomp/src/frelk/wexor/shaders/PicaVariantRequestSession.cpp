/*
 * Loads a recording line by line into a session of effects, requests and the face normal guide
 * setting. Each line is parsed, then handled by its "record" kind, with the header required before
 * effects and requests. All results gather in a local state that is moved to the caller once the
 * whole file has been accepted, so a failed load leaves the caller's session unchanged. Errors
 * found in a line's content mostly carry the path and line number.
 */
#include "frelk/wexor/shaders/PicaVariantRequestSession.h"

#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"
#include "runtime/guest/common/ErrorText.h"
#include "vuri/resource/BoundedJson.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Holds what has been read so far; header_seen enforces the order of the lines.
struct LoadState {
    std::string path;
    bool header_seen = false;
    PicaVariantRequestSession session;
};

// A line's document, or nothing when it is not JSON or exceeds the document bounds.
std::optional<json> ParseLine(const std::string& line) {
    try {
        return Vuri::ParseBoundedJson(line, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::uint32_t EffectsIdOf(const json& line) {
    std::uint32_t id = 0;
    const json& value = line.at("id");
    if (!value.is_number()) {
        (void)value.get<std::uint32_t>();  // the library's "type must be number" error
    }
    if (WexorNativeGame::CheckDocumentInteger<std::uint32_t>(value, &id) !=
        WexorNativeGame::DocumentNumberFault::None) {
        throw std::runtime_error("id is out of range");
    }
    return id;
}

// One parsed line. Returns the message that ends the load, or an empty text to go on. Values of the wrong
// JSON type throw the library's exceptions, which the caller words with the line's number.
std::string ReadLine(const json& line, const std::string& at_line, LoadState& state) {
    // A missing "record" gives empty text, which matches no kind. After the header, lines of an
    // unmatched kind are passed over without an error.
    const std::string kind = line.value("record", std::string());
    if (kind == "session") {
        if (line.value("format", std::string()) != kPicaVariantRequestRecordFormat) {
            return state.path + ": unsupported variant request format";
        }
        state.session.face_normal_guide = line.at("face_normal_guide").get<bool>();
        // Set after the guide flag has been read, so a header lacking that flag ends the load
        // instead of counting as seen.
        state.header_seen = true;
        return {};
    }
    if (!state.header_seen) {
        return state.path + ": variant requests lack a session header";
    }
    std::string error;
    if (kind == "effects") {
        EffectsSettings effects;
        if (!DecodePicaVariantEffects(line.at("graphics"), effects, &error)) {
            return at_line + error;
        }
        // A repeated id replaces the earlier effects, also for requests already read, since they
        // hold the id and not a copy.
        state.session.effects_by_id.insert_or_assign(EffectsIdOf(line), std::move(effects));
    } else if (kind == "request") {
        PicaVariantRequestRecord record;
        if (!DecodePicaVariantRequest(line, record, &error)) {
            return at_line + error;
        }
        // Effects must come earlier in the file than their request; a definition further down does
        // not help.
        if (!state.session.effects_by_id.contains(record.effects)) {
            return at_line + "request references unknown effects";
        }
        state.session.requests.push_back(std::move(record));
    }
    return {};
}

using WexorNativeGame::Fail;

}  // namespace

bool LoadPicaVariantRequests(const std::filesystem::path& path, PicaVariantRequestSession& session,
                             std::string* error) {
    // Declared outside the try block because the last handler needs the path.
    LoadState state;
    state.path = path.string();
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return Fail(error, "cannot read " + state.path);
        }
        std::string text;
        // Numbering starts at 1, so a fault in the third line is reported as "path:3: ".
        for (std::uint64_t number = 1; std::getline(in, text); ++number) {
            const std::string at_line = state.path + ":" + std::to_string(number) + ": ";
            const std::optional<json> line = ParseLine(text);
            if (!line) {
                // The same fault before the last line is an error, because more data follows. If
                // the torn line was the only one, the header test after the loop still refuses the
                // file.
                if (in.peek() == std::ifstream::traits_type::eof()) {
                    break;  // a torn last line: the recording ended while it was written
                }
                return Fail(error, at_line + "invalid JSON");
            }
            std::string message;
            try {
                message = ReadLine(*line, at_line, state);
            } catch (const json::exception& failure) {
                // The library's exceptions do not derive from std::runtime_error, so both handlers
                // are needed to add the line number. Other standard exceptions reach the outer
                // handler, which gives the path alone.
                message = at_line + failure.what();
            } catch (const std::runtime_error& failure) {
                message = at_line + failure.what();
            }
            if (!message.empty()) {
                return Fail(error, std::move(message));
            }
        }
        // Catches a file with no lines, which never enters the loop.
        if (!state.header_seen) {
            return Fail(error, state.path + ": empty variant request recording");
        }
        session = std::move(state.session);
        return true;
    } catch (const std::exception& failure) {
        return Fail(error, state.path + ": " + failure.what());
    }
}

}  // namespace Frelk::Wexor

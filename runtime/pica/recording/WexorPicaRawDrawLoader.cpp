/*
 * Reads a raw draw recording line by line and hands back its settings and its draws. Each line
 * goes through ParseLine, which turns unusable text into a discarded value, and then through
 * ReadRecord, which checks the record and adds it to a LoadState. Resources collected there feed
 * the decoding of later draw lines, so the order in the file matters: header first, then resources
 * before the draws that name them. The caller's session is replaced only after the loop has ended
 * without a failure.
 */
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/pica/recording/WexorPicaRawDraw.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;

// Records nest four levels deep; anything much deeper is not a recording.
constexpr int kMaxLineDepth = 16;

// A type of its own lets ParseLine catch the depth limit apart from other runtime errors; its text
// is dropped there.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("raw draw line nests too deeply") {}
};

// A line's value, or a discarded value when it is not JSON (or nests too deeply).
json ParseLine(const std::string& line) {
    try {
        return json::parse(line, [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxLineDepth) {
                throw TooDeep();
            }
            return true;
        });
    } catch (const json::parse_error&) {
    } catch (const TooDeep&) {
    }
    // Discarded is not the same as null: a line holding just null parses, and ReadRecord then
    // refuses it as not an object.
    return json(json::value_t::discarded);
}

struct LoadState {
    std::string where;  // path and ":" for line messages
    bool header_seen = false;
    WexorPicaRawDrawSession session;
    WexorPicaRawDrawResources resources;
};

// One record line; false with the message set when the load must end.
bool ReadRecord(const json& record, std::uint64_t line, LoadState& state, const std::string& path,
                std::string& message) {
    const std::string at_line = path + ":" + std::to_string(line) + ": ";
    if (!record.is_object()) {
        message = at_line + "raw draw record is not an object";
        return false;
    }
    const auto kind_field = record.find("record");
    if (kind_field != record.end() && !kind_field->is_string()) {
        message = at_line + "raw draw record kind is not a string";
        return false;
    }
    // A record without a kind gets the empty kind, which matches no branch below: after the header
    // it is skipped like an unknown kind.
    const std::string kind = kind_field == record.end() ? std::string() : kind_field->get<std::string>();
    if (kind == "session") {
        const auto format = record.find("format");
        if (format == record.end() || !format->is_string() || *format != kWexorPicaRawDrawRecordFormat) {
            message = path + ": unsupported raw draw format";
            return false;
        }
        const auto parametric = record.find("parametric_tev");
        const auto uber = record.find("uber_fragments");
        if (parametric == record.end() || !parametric->is_boolean() || uber == record.end() || !uber->is_boolean()) {
            message = at_line + "raw draw session header lacks its settings";
            return false;
        }
        state.session.parametric_tev = parametric->get<bool>();
        state.session.uber_fragments = uber->get<bool>();
        state.header_seen = true;
        return true;
    }
    if (!state.header_seen) {
        message = path + ": raw draws lack a session header";
        return false;
    }
    if (kind == "resource") {
        const auto id = record.find("id");
        const auto data = record.find("data");
        if (id == record.end() || !id->is_string() || data == record.end() || !data->is_string()) {
            message = at_line + "raw draw resource record lacks its id or data";
            return false;
        }
        state.resources[id->get<std::string>()] = data->get<std::string>();
    } else if (kind == "draw") {
        WexorPicaRawDraw draw;
        std::string error;
        // Decoding sees only the resources read so far, so a draw line cannot use a resource
        // defined further down.
        if (!DecodeWexorPicaRawDraw(record, state.resources, draw, &error)) {
            message = at_line + error;
            return false;
        }
        state.session.draws.push_back(std::move(draw));
    }
    return true;
}

}  // namespace

bool LoadWexorPicaRawDraws(const std::filesystem::path& path, WexorPicaRawDrawSession& session, std::string* error) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        return fail("cannot read " + path.native());
    }
    LoadState state;
    std::string line;
    std::string message;
    for (std::uint64_t number = 1; std::getline(input, line); ++number) {
        const json record = ParseLine(line);
        // With three lines, a broken third line ends the loop and the draws before it are kept,
        // while a broken second line fails the load with its number, 2.
        if (record.is_discarded()) {
            // Only the last line may be cut short: the recorder flushes whole draw lines.
            if (input.peek() != std::char_traits<char>::eof()) {
                return fail(path.native() + ":" + std::to_string(number) + ": invalid JSON");
            }
            break;
        }
        if (!ReadRecord(record, number, state, path.native(), message)) {
            return fail(message);
        }
    }
    // Still unset only when the file has no lines or its single line was unusable, since
    // ReadRecord fails on a first record that is not a session header.
    if (!state.header_seen) {
        return fail(path.native() + ": empty raw draw recording");
    }
    session = std::move(state.session);
    return true;
}

}  // namespace WexorNativeGame

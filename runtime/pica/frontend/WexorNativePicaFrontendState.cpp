/*
 * Saves the front end's registers, shader stages, look-up tables, packed queues and pending
 * interrupts as one JSON document, and loads such a document back. CaptureState builds it through
 * the Encode helpers, and the Decode and Read helpers look up the same keys, so a renamed key must
 * change on both sides. A restore has two phases: the two Read methods fill a separate
 * RestoredState and throw at the first bad field, and only afterwards does RestoreState overwrite
 * the members. A refused document therefore leaves the front end as it was. The pending writes and
 * the histories are not saved; a successful restore empties them.
 */
#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaJsonFields.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;

// RestoreState compares this text exactly, so changing it makes documents captured under the old
// text unreadable.
constexpr const char* kFormat = "wexor_native_pica_frontend_state_v1";
// What a capture can hold: hardware register offsets inside the register window, word aligned, and
// interrupts queued by no more register writes than the largest command list holds.
constexpr std::uint32_t kHardwareRegisterWindowSize = 0x420000;
// Works out to 2,097,152 entries; that many are accepted and one more is refused.
constexpr std::size_t kMaxPendingInterrupts = 0x1000000 / 8;
// Equals Dma, the highest WexorPicaInterruptId. If the enum grows without this limit, a captured
// id above 6 is refused on restore.
constexpr std::uint64_t kMaxInterruptId = 6;

// A refusal with the document's own message rather than the decode-failed prefix.
struct InvalidState : std::runtime_error {
    using std::runtime_error::runtime_error;
};

template <std::size_t N>
json Words(const std::array<std::uint32_t, N>& words) {
    return json(words);
}

// The view returned by Values() can be shorter than the array's nominal size, so the missing tail
// is written as zeros. DecodeShaderState demands the full word count and would refuse a shortened
// array.
json SharedWords(const WexorPicaSharedWordArray& words) {
    json out = json::array();
    const auto values = words.Values();
    for (std::size_t i = 0; i < WexorPicaSharedWordArray::size(); ++i) {
        out.push_back(i < values.size() ? values[i] : 0u);
    }
    return out;
}

// Widening a float to double is exact, so finite values come back unchanged. In JSON text NaN and
// the infinities all become null, which reads back as NaN; an infinity survives only while the
// document stays in memory.
json Vec4(const WexorPicaVec4& v) {
    return json::array(
        {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]), static_cast<double>(v[3])});
}

template <std::size_t N>
json Vec4s(const std::array<WexorPicaVec4, N>& vectors) {
    json out = json::array();
    for (const WexorPicaVec4& v : vectors) {
        out.push_back(Vec4(v));
    }
    return out;
}

// The two word counts are stored separately because the zero-padded arrays no longer show how many
// words were in use.
json EncodeShaderState(const WexorPicaShaderState& shader) {
    return json{{"program", SharedWords(shader.program)},
                {"swizzles", SharedWords(shader.swizzles)},
                {"float_uniforms", Vec4s(shader.float_uniforms.Get())},
                {"integer_uniforms", Words(shader.integer_uniforms)},
                {"boolean_uniforms", json(shader.boolean_uniforms)},
                {"program_word_count", shader.program_word_count},
                {"swizzle_word_count", shader.swizzle_word_count}};
}

// Writes the whole word array, including entries past count, so the reader can insist on a fixed
// length.
json EncodeQueue(const WexorNativePicaFrontend::PackedAttributeQueue& queue) {
    return json{{"words", Words(queue.words)}, {"count", queue.count}};
}

// Fills all N vectors or throws. Surplus vectors and components after the fourth are ignored, and
// a throw midway leaves the earlier vectors already written, so the target must be something the
// caller can discard.
template <std::size_t N>
void ReadVec4s(const json& array, std::array<WexorPicaVec4, N>& out, const char* what) {
    if (!array.is_array() || array.size() < N) {
        throw std::invalid_argument(std::string(what) + " is not an array of enough vectors");
    }
    for (std::size_t i = 0; i < N; ++i) {
        const json& v = array[i];
        if (!v.is_array() || v.size() < 4) {
            throw std::invalid_argument(std::string(what) + " holds a vector of fewer than 4 floats");
        }
        for (std::size_t c = 0; c < 4; ++c) {
            out[i][c] = ReadWexorPicaFloat(v[c], what);
        }
    }
}

WexorPicaShaderState DecodeShaderState(const json& object) {
    std::array<std::uint32_t, kWexorPicaShaderWordCount> words{};
    WexorPicaShaderState shader;
    // One buffer serves both tables. Each read overwrites every entry or throws, so no program
    // word can leak into the swizzles.
    ReadWexorPicaWords(object.at("program"), words, "program");
    shader.program = WexorPicaSharedWordArray(words);
    ReadWexorPicaWords(object.at("swizzles"), words, "swizzles");
    shader.swizzles = WexorPicaSharedWordArray(words);
    ReadVec4s(object.at("float_uniforms"), shader.float_uniforms.Mutable(), "float_uniforms");
    ReadWexorPicaWords(object.at("integer_uniforms"), shader.integer_uniforms, "integer_uniforms");
    const json& booleans = object.at("boolean_uniforms");
    // A list of fewer than 16 entries makes at() throw, and get<bool>() throws on the numbers 0
    // and 1: only JSON true and false are accepted.
    for (std::size_t i = 0; i < shader.boolean_uniforms.size(); ++i) {
        shader.boolean_uniforms[i] = booleans.at(i).get<bool>();
    }
    // Counts above 4096 are refused below, so any wider value is refused the same way.
    const auto count = [&](const char* key) {
        const std::uint64_t value = ReadWexorPicaUnsignedAs<std::uint64_t>(object.at(key), key);
        // The limit is inclusive: 4096, a completely full table, passes and 4097 is refused. A
        // negative count fails earlier, in the unsigned read, and so gets the decode-failed prefix
        // instead of this message.
        if (value > kWexorPicaShaderWordCount) {
            throw InvalidState("native PICA shader state is invalid");
        }
        return value;
    };
    shader.program_word_count = count("program_word_count");
    shader.swizzle_word_count = count("swizzle_word_count");
    return shader;
}

WexorNativePicaFrontend::PackedAttributeQueue DecodeQueue(const json& object) {
    WexorNativePicaFrontend::PackedAttributeQueue queue;
    ReadWexorPicaWords(object.at("words"), queue.words, "words");
    queue.count = ReadWexorPicaUnsignedAs<std::uint64_t>(object.at("count"), "count");
    // A count equal to the array size, meaning a full queue, is still valid; anything larger would
    // index past the words.
    if (queue.count > queue.words.size()) {
        throw InvalidState("native PICA packed attribute queue is invalid");
    }
    return queue;
}

}  // namespace

// Everything a restore installs, read and checked before the front end changes.
struct WexorNativePicaFrontend::RestoredState {
    std::unordered_map<std::uint32_t, std::uint32_t> hardware_register_values;
    std::array<std::uint32_t, kWexorPicaRegisterCount> pica_registers{};
    WexorPicaShaderState vertex_shader;
    WexorPicaShaderState geometry_shader;
    std::array<std::uint32_t, 128> fog_lut{};
    WexorPicaProcTexLutState proctex_luts;
    // Null until ReadTablesAndQueues allocates it, which happens even when the document has no
    // lighting tables.
    std::shared_ptr<WexorPicaLightingLutState> lighting_luts;
    std::array<WexorPicaVec4, kWexorPicaDefaultAttributeCount> default_attributes{};
    PackedAttributeQueue vertex_uniform_queue;
    PackedAttributeQueue geometry_uniform_queue;
    PackedAttributeQueue default_attribute_queue;
    std::vector<WexorPicaInterruptId> pending_interrupts;
    std::uint64_t hardware_write_count = 0;
    bool diagnostic_history_enabled = true;
};

// Reads the members without changing them. Any field added here also needs a place in
// RestoredState, a read in one of the two Read methods and an assignment in RestoreState, or it is
// lost on the way back.
json WexorNativePicaFrontend::CaptureState() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hardware(hardware_register_values_.begin(),
                                                                  hardware_register_values_.end());
    // The unordered map iterates in no fixed order; sorting by offset makes equal states produce
    // equal documents. Offsets are unique keys, so the values never decide the order.
    std::sort(hardware.begin(), hardware.end());
    json hardware_json = json::array();
    for (const auto& [offset, value] : hardware) {
        hardware_json.push_back(json::array({offset, value}));
    }
    json interrupts = json::array();
    for (const WexorPicaInterruptId id : pending_interrupts_) {
        interrupts.push_back(static_cast<std::uint32_t>(id));
    }
    // Without lighting tables, zeroed ones are written. After a restore the pointer is therefore
    // set, to zeroed tables, where it was null before the capture.
    const WexorPicaLightingLutState no_lighting{};
    const WexorPicaLightingLutState& lighting = lighting_luts_ ? *lighting_luts_ : no_lighting;
    return json{{"format", kFormat},
                {"hardware_registers", std::move(hardware_json)},
                {"pica_registers", Words(live_.registers)},
                {"vertex_shader", EncodeShaderState(live_.vertex_shader)},
                {"geometry_shader", EncodeShaderState(live_.geometry_shader)},
                {"fog_lut", Words(live_.fog_lut.Get())},
                {"proctex_luts",
                 {{"noise", Words(live_.proctex_luts->noise)},
                  {"color_map", Words(live_.proctex_luts->color_map)},
                  {"alpha_map", Words(live_.proctex_luts->alpha_map)},
                  {"color", Words(live_.proctex_luts->color)},
                  {"color_difference", Words(live_.proctex_luts->color_difference)}}},
                {"lighting_luts", Words(lighting.lut_words)},
                {"default_attributes", Vec4s(live_.default_attributes.Get())},
                {"vertex_uniform_queue", EncodeQueue(vertex_uniform_queue_)},
                {"geometry_uniform_queue", EncodeQueue(geometry_uniform_queue_)},
                {"default_attribute_queue", EncodeQueue(default_attribute_queue_)},
                {"pending_interrupts", std::move(interrupts)},
                {"hardware_write_count", hardware_write_count_},
                {"diagnostic_history_enabled", diagnostic_history_enabled_}};
}

void WexorNativePicaFrontend::ReadRegistersAndShaders(const json& state, RestoredState& out) {
    const json& hardware =
        ReadWexorPicaArray(state.at("hardware_registers"), kHardwareRegisterWindowSize / 4, "hardware_registers");
    for (const json& entry : hardware) {
        const std::uint64_t offset =
            ReadWexorPicaUnsigned(entry.at(0), kHardwareRegisterWindowSize - 4, "hardware register offset");
        // The range check has already capped the offset at 0x41FFFC, the last word of the window.
        // An offset such as 0x102 is in range but falls between two words, so it is refused here.
        if (offset % 4 != 0) {
            throw std::out_of_range("hardware register offset is not word aligned");
        }
        const auto value = ReadWexorPicaUnsignedAs<std::uint32_t>(entry.at(1), "hardware register value");
        // emplace does not overwrite, so a repeated offset reports false. It is refused even when
        // both entries carry the same value, rather than letting entry order pick the winner.
        if (!out.hardware_register_values.emplace(static_cast<std::uint32_t>(offset), value).second) {
            throw InvalidState("native PICA hardware register state is duplicated");
        }
    }
    ReadWexorPicaWords(state.at("pica_registers"), out.pica_registers, "pica_registers");
    out.vertex_shader = DecodeShaderState(state.at("vertex_shader"));
    out.geometry_shader = DecodeShaderState(state.at("geometry_shader"));
}

// The lighting and procedural-texture tables are optional and stay zeroed when absent; the other
// keys must be present, because at() throws on a missing one.
void WexorNativePicaFrontend::ReadTablesAndQueues(const json& state, RestoredState& out) {
    out.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    if (state.contains("lighting_luts")) {
        ReadWexorPicaWords(state.at("lighting_luts"), out.lighting_luts->lut_words, "lighting_luts");
    }
    // The document carries no hash, so it is computed here, after the words are final. The tables
    // must not change once shared, and a later edit would leave the hash stale.
    out.lighting_luts->content_hash = ComputeWexorPicaLightingLutContentHash(*out.lighting_luts);
    out.lighting_luts->content_hash_valid = true;
    out.vertex_uniform_queue = DecodeQueue(state.at("vertex_uniform_queue"));
    out.geometry_uniform_queue = DecodeQueue(state.at("geometry_uniform_queue"));
    out.default_attribute_queue = DecodeQueue(state.at("default_attribute_queue"));
    const json& interrupts = state.at("pending_interrupts");
    if (!interrupts.is_array()) {
        throw std::invalid_argument("pending_interrupts is not an array");
    }
    if (interrupts.size() > kMaxPendingInterrupts) {
        throw InvalidState("native PICA interrupt state is invalid");
    }
    for (const json& id : interrupts) {
        if (!id.is_number_integer()) {
            throw std::invalid_argument("interrupt id is not an integer");
        }
        // JSON integers may be held as signed or unsigned, and a positive id can arrive in either
        // form. The signed branch tests for negatives first, because -1 read as unsigned would
        // wrap to a huge number. Ids 0 to 6 pass, so the cast below always lands on a named
        // enumerator.
        const bool in_range = id.is_number_unsigned() ? id.get<std::uint64_t>() <= kMaxInterruptId
                                                      : id.get<std::int64_t>() >= 0 &&
                                                            id.get<std::int64_t>() <= std::int64_t{kMaxInterruptId};
        if (!in_range) {
            throw InvalidState("native PICA interrupt state is invalid");
        }
        out.pending_interrupts.push_back(static_cast<WexorPicaInterruptId>(id.get<std::uint64_t>()));
    }
    ReadWexorPicaWords(state.at("fog_lut"), out.fog_lut, "fog_lut");
    // When this object is present all five tables are required; a partial set throws instead of
    // mixing loaded and zeroed tables.
    if (state.contains("proctex_luts")) {
        const json& proctex = state.at("proctex_luts");
        ReadWexorPicaWords(proctex.at("noise"), out.proctex_luts.noise, "noise");
        ReadWexorPicaWords(proctex.at("color_map"), out.proctex_luts.color_map, "color_map");
        ReadWexorPicaWords(proctex.at("alpha_map"), out.proctex_luts.alpha_map, "alpha_map");
        ReadWexorPicaWords(proctex.at("color"), out.proctex_luts.color, "color");
        ReadWexorPicaWords(proctex.at("color_difference"), out.proctex_luts.color_difference, "color_difference");
    }
    ReadVec4s(state.at("default_attributes"), out.default_attributes, "default_attributes");
    out.hardware_write_count =
        ReadWexorPicaUnsignedAs<std::uint64_t>(state.at("hardware_write_count"), "hardware_write_count");
    out.diagnostic_history_enabled = state.at("diagnostic_history_enabled").get<bool>();
}

// Returns false and sets the message, if error is non-null, when the document is refused. On
// success error is left untouched, so callers must go by the return value.
bool WexorNativePicaFrontend::RestoreState(const json& state, std::string* error) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    auto restored = std::make_unique<RestoredState>();
    try {
        // The object test has to come first, since value() throws on any other JSON type. A format
        // that is present but not a string also throws, and is reported with the decode-failed
        // prefix.
        if (!state.is_object() || state.value("format", std::string()) != kFormat) {
            return fail("native PICA frontend state format is invalid");
        }
        ReadRegistersAndShaders(state, *restored);
        ReadTablesAndQueues(state, *restored);
    } catch (const InvalidState& e) {
        // InvalidState derives from std::exception, so this handler must stay ahead of the general
        // one or its message would gain the prefix.
        return fail(e.what());
    } catch (const std::exception& e) {
        return fail(std::string("native PICA frontend state decode failed: ") + e.what());
    }
    RestoredState& r = *restored;
    // Every field has been read and checked by now. A new check that can refuse the document
    // belongs above this line, otherwise a failure would leave old and new state mixed.
    hardware_register_values_ = std::move(r.hardware_register_values);
    live_.registers = r.pica_registers;
    live_.vertex_shader = std::move(r.vertex_shader);
    live_.geometry_shader = std::move(r.geometry_shader);
    live_.fog_lut = r.fog_lut;
    live_.proctex_luts = r.proctex_luts;
    lighting_luts_ = std::move(r.lighting_luts);
    live_.default_attributes = r.default_attributes;
    vertex_uniform_queue_ = r.vertex_uniform_queue;
    geometry_uniform_queue_ = r.geometry_uniform_queue;
    default_attribute_queue_ = r.default_attribute_queue;
    pending_interrupts_ = std::move(r.pending_interrupts);
    hardware_write_count_ = r.hardware_write_count;
    diagnostic_history_enabled_ = r.diagnostic_history_enabled;
    // These belong to the run before the restore and have no counterpart in the document. Pending
    // writes are dropped here, not delivered.
    pending_writes_.clear();
    gsp_command_history_.clear();
    register_write_history_.clear();
    draw_packet_history_.clear();
    return true;
}

}  // namespace WexorNativeGame

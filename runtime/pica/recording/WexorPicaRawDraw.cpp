/*
 * Turns a recorded draw into a JSON record and back. Register, uniform and table words travel as
 * hexadecimal text, while shader programs and lookup tables go through a resource callback whose
 * returned key is stored in the record. Decoding looks those keys up in a resource map and
 * rebuilds the packet. The word codec drops trailing zeros, so anything that depends on length or
 * presence is stored separately. Decoding helpers report bad input by throwing, and
 * DecodeWexorPicaRawDraw turns that into a false result with a message.
 */
#include "runtime/pica/recording/WexorPicaRawDraw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/WexorPicaJsonFields.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;

constexpr std::size_t kTableWords = 1024;  // fog and the five procedural tables, in that order
constexpr std::size_t kAllTableWords = kTableWords + kWexorPicaLightingLutWordCount;
// Ties the table types to the fixed word count. If a table changed size unnoticed, the copies in
// TableWords and DecodeTables would no longer line up with the 1024-word boundary where the
// lighting words start.
static_assert(sizeof(WexorPicaFogLut) + sizeof(WexorPicaProcTexLutState) == kTableWords * 4);

// Returns -1 for a character that is no hexadecimal digit. Upper case is accepted although
// EncodeWords writes lower case.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies bit patterns instead of converting numbers, so NaN payloads and -0.0 survive. -0.0 is the
// word 0x80000000, which EncodeWords does not treat as a droppable zero.
template <std::size_t N>
std::array<std::uint32_t, N * 4> VectorWords(const std::array<WexorPicaVec4, N>& vectors) {
    std::array<std::uint32_t, N * 4> words{};
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            words[i * 4 + c] = std::bit_cast<std::uint32_t>(vectors[i][c]);
        }
    }
    return words;
}

template <std::size_t N>
void DecodeVectors(std::string_view text, std::array<WexorPicaVec4, N>& vectors) {
    std::array<std::uint32_t, N * 4> words{};
    WexorPicaRawDrawCodec::DecodeWords(text, words);
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            vectors[i][c] = std::bit_cast<float>(words[i * 4 + c]);
        }
    }
}

// Flattens the tables into one array, each copy continuing where the last one ended. DecodeTables
// reads them back in the same order, so the two must change together. Without lighting tables the
// tail stays zero.
std::array<std::uint32_t, kAllTableWords> TableWords(const WexorPicaDrawPacket& packet) {
    std::array<std::uint32_t, kAllTableWords> words{};
    auto out = std::copy(packet.fog_lut.begin(), packet.fog_lut.end(), words.begin());
    const WexorPicaProcTexLutState& p = packet.proctex_luts.Get();
    out = std::copy(p.noise.begin(), p.noise.end(), out);
    out = std::copy(p.color_map.begin(), p.color_map.end(), out);
    out = std::copy(p.alpha_map.begin(), p.alpha_map.end(), out);
    out = std::copy(p.color.begin(), p.color.end(), out);
    out = std::copy(p.color_difference.begin(), p.color_difference.end(), out);
    if (packet.lighting_luts) {
        std::copy(packet.lighting_luts->lut_words.begin(), packet.lighting_luts->lut_words.end(), out);
    }
    return words;
}

void DecodeTables(const json& record, const WexorPicaRawDrawResources& resources, WexorPicaDrawPacket& packet) {
    const auto found = resources.find(record.at("luts").get_ref<const std::string&>());
    if (found == resources.end()) {
        throw std::runtime_error("raw draw references missing LUTs");
    }
    // The marker character is read and stripped below, and both steps need at least one character.
    if (found->second.empty()) {
        throw std::runtime_error("raw draw LUT payload is empty");
    }
    std::vector<std::uint32_t> words(kAllTableWords);
    WexorPicaRawDrawCodec::DecodeWords(std::string_view(found->second).substr(1), words);
    auto in = words.begin();
    // Each call moves `in` past the table it filled, so the calls below must keep the order of
    // TableWords. The comma operator runs them from left to right.
    const auto take = [&in](auto& table) {
        std::copy(in, in + table.size(), table.begin());
        in += table.size();
    };
    WexorPicaProcTexLutState& p = packet.proctex_luts.Mutable();
    take(packet.fog_lut.Mutable()), take(p.noise), take(p.color_map), take(p.alpha_map), take(p.color),
        take(p.color_difference);
    packet.lighting_luts.reset();
    // The marker is what tells lighting tables full of zeros from no lighting tables at all, since
    // their words are dropped as trailing zeros in both cases.
    if (found->second[0] == 'L') {
        auto lighting = std::make_shared<WexorPicaLightingLutState>();
        std::copy(in, words.end(), lighting->lut_words.begin());
        // The hash is computed from the decoded words, not read from the record, so it has to come
        // after the copy.
        lighting->content_hash = ComputeWexorPicaLightingLutContentHash(*lighting);
        lighting->content_hash_valid = true;
        packet.lighting_luts = std::move(lighting);
    } else if (std::any_of(in, words.end(), [](std::uint32_t w) { return w != 0; })) {
        // Any marker other than 'L' means no lighting tables, so non-zero words beyond the first
        // 1024 contradict it.
        throw std::runtime_error("raw draw has lighting LUT words without a lighting LUT");
    }
}

// A missing key or a value that is not a string throws from the JSON library, and the caller's
// catch block reports it.
std::uint64_t HexField(const json& object, const char* key) {
    return WexorPicaRawDrawCodec::ParseHex64(object.at(key).get_ref<const std::string&>());
}

// `max` must fit in T, because the cast does not check the value again.
template <typename T>
T Bounded(const json& value, std::uint64_t max, const char* what) {
    return static_cast<T>(ReadWexorPicaUnsigned(value, max, what));
}

void DecodeComposition(const json& record, WexorPicaDrawPacket& packet) {
    packet.command_list_address = Bounded<std::uint32_t>(record.at("command_list").at(0), UINT32_MAX, "command_list");
    packet.command_list_offset_words =
        Bounded<std::uint32_t>(record.at("command_list").at(1), UINT32_MAX, "command_list");
    // For the enums, the named enumerator is the limit passed to the reader; an enumerator added
    // with a higher value needs a new limit here.
    packet.composition_domain = Bounded<WexorPicaCompositionDomain>(
        record.at("domain"), static_cast<std::uint64_t>(WexorPicaCompositionDomain::Ui), "domain");
    const json& c = record.at("composition");
    WexorPicaCompositionAttribution& a = packet.composition;
    a.layer = Bounded<WexorPicaCompositionLayer>(c.at("layer"),
                                                 static_cast<std::uint64_t>(WexorPicaCompositionLayer::Ui), "layer");
    a.provenance = Bounded<WexorPicaCompositionProvenance>(
        c.at("provenance"), static_cast<std::uint64_t>(WexorPicaCompositionProvenance::UiLifecycle), "provenance");
    a.source_pc = Bounded<std::uint32_t>(c.at("source_pc"), UINT32_MAX, "source_pc");
    a.native_value = Bounded<std::uint32_t>(c.at("native_value"), UINT32_MAX, "native_value");
    a.projected_shadow = c.at("projected_shadow").get<bool>();
    a.actor_geometry = c.at("actor_geometry").get<bool>();
    a.isolated_lighting = c.at("isolated_lighting").get<bool>();
}

}  // namespace

namespace WexorPicaRawDrawCodec {

// Drops trailing zero words but keeps those in front: {5, 0, 0} becomes "00000005", {0, 5} keeps
// both words, and all zeros become an empty string. The original length is lost, so the decoder
// supplies it through the size of its output.
std::string EncodeWords(std::span<const std::uint32_t> words) {
    std::size_t count = words.size();
    while (count > 0 && words[count - 1] == 0) {
        --count;
    }
    std::string text(count * 8, '0');
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t d = 0; d < 8; ++d) {
            // The highest four bits come first, so 0x1A is written as "0000001a".
            text[i * 8 + d] = kDigits[(words[i] >> (28 - 4 * d)) & 0xF];
        }
    }
    return text;
}

void DecodeWords(std::string_view text, std::span<std::uint32_t> out) {
    // Shorter text is valid and leaves the remaining words zero. Text must hold whole words and no
    // more than fit: 24 characters are three words and fail for a two-word output.
    if (text.size() % 8 != 0 || text.size() / 8 > out.size()) {
        throw std::runtime_error("raw draw word array has an invalid length");
    }
    // Clearing first also lets DecodeShader reuse one buffer for two arrays. A bad digit throws
    // later with `out` partly written.
    std::fill(out.begin(), out.end(), 0u);
    for (std::size_t i = 0; i < text.size() / 8; ++i) {
        std::uint32_t word = 0;
        for (std::size_t d = 0; d < 8; ++d) {
            const int digit = HexDigit(text[i * 8 + d]);
            if (digit < 0) {
                throw std::runtime_error("raw draw word is not hexadecimal");
            }
            word = (word << 4) | static_cast<std::uint32_t>(digit);
        }
        out[i] = word;
    }
}

// Registers the program and the swizzles as two resources of the same kind, "program", and stores
// the returned keys. The boolean uniforms are packed with uniform i in bit i, so at most 32 of
// them fit.
json EncodeShader(const WexorPicaShaderState& shader, const WexorPicaRawDrawResourceCallback& resource) {
    std::uint32_t booleans = 0;
    for (std::size_t i = 0; i < shader.boolean_uniforms.size(); ++i) {
        booleans |= shader.boolean_uniforms[i] ? 1u << i : 0u;
    }
    // A moved-from array reads as zeros.
    std::array<std::uint32_t, kWexorPicaShaderWordCount> words{};
    const auto all_words = [&words](const WexorPicaSharedWordArray& array) {
        // The buffer is shared by both calls, so it is cleared to keep program words from
        // remaining behind the swizzles.
        words.fill(0);
        std::ranges::copy(array.Values(), words.begin());
        return EncodeWords(words);
    };
    const std::string program = resource("program", all_words(shader.program));
    const std::string swizzles = resource("program", all_words(shader.swizzles));
    // The word counts are stored because the encoded arrays lose their trailing zeros and cannot
    // show how long the program was.
    return json{{"b", booleans},
                {"f", EncodeWords(VectorWords(shader.float_uniforms.Get()))},
                {"i", EncodeWords(shader.integer_uniforms)},
                {"program", program},
                {"program_words", shader.program_word_count},
                {"swizzle_words", shader.swizzle_word_count},
                {"swizzles", swizzles}};
}

void DecodeShader(const json& object, const WexorPicaRawDrawResources& resources, WexorPicaShaderState& shader) {
    std::array<std::uint32_t, kWexorPicaShaderWordCount> words{};
    const auto shared = [&](const char* key) {
        const auto found = resources.find(object.at(key).get_ref<const std::string&>());
        if (found == resources.end()) {
            throw std::runtime_error("raw draw references a missing program");
        }
        DecodeWords(found->second, words);
        return WexorPicaSharedWordArray(words);
    };
    shader.program = shared("program");
    shader.swizzles = shared("swizzles");
    // The reader is given the full 64-bit range so that this check sets the real limit, the size
    // of the word buffer. The limit itself is a valid count.
    const auto count = [&](const char* key) {
        const std::uint64_t value = ReadWexorPicaUnsigned(object.at(key), UINT64_MAX, key);
        if (value > kWexorPicaShaderWordCount) {
            throw std::runtime_error("raw draw program word count is invalid");
        }
        return value;
    };
    shader.program_word_count = count("program_words");
    shader.swizzle_word_count = count("swizzle_words");
    DecodeVectors(object.at("f").get_ref<const std::string&>(), shader.float_uniforms.Mutable());
    DecodeWords(object.at("i").get_ref<const std::string&>(), shader.integer_uniforms);
    // Bits beyond the last boolean uniform are ignored.
    const std::uint64_t booleans = ReadWexorPicaUnsigned(object.at("b"), UINT64_MAX, "b");
    for (std::size_t i = 0; i < shader.boolean_uniforms.size(); ++i) {
        shader.boolean_uniforms[i] = ((booleans >> i) & 1) != 0;
    }
}

// The two 64-bit values are written as hexadecimal strings, the size as a plain number;
// DecodeIdentity relies on this order.
json EncodeIdentity(const Frelk::RendererDuomar::PicaShaderSourceIdentity& identity) {
    return json::array({FormatHex64(identity.source_id), FormatHex64(identity.secondary_hash), identity.source_size});
}

Frelk::RendererDuomar::PicaShaderSourceIdentity DecodeIdentity(const json& value) {
    // Indexing a constant JSON array does no bounds check, so the size has to be confirmed before
    // the elements are read.
    if (!value.is_array() || value.size() != 3) {
        throw std::runtime_error("raw draw witness identity is invalid");
    }
    return {ParseHex64(value[0].get_ref<const std::string&>()), ParseHex64(value[1].get_ref<const std::string&>()),
            ReadWexorPicaUnsigned(value[2], UINT64_MAX, "source_size")};
}

std::string FormatHex64(std::uint64_t value) {
    // The canonical id text without its "0x".
    return FormatWexorPicaCanonicalId(value).substr(2);
}

std::uint64_t ParseHex64(std::string_view text) {
    std::uint64_t value = 0;
    // Each character must be a digit, so a sign, a space or a "0x" prefix is refused.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return HexDigit(c) >= 0; })) {
        throw std::runtime_error("invalid hexadecimal identity");
    }
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // With the digits already checked, this catches overflow: "1" followed by sixteen zeros does
    // not fit in 64 bits. Leading zeros are harmless.
    if (status != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("invalid hexadecimal identity");
    }
    return value;
}

}  // namespace WexorPicaRawDrawCodec

json EncodeWexorPicaRawDraw(const WexorPicaRawDraw& draw, const WexorPicaRawDrawResourceCallback& resource) {
    using namespace WexorPicaRawDrawCodec;
    const WexorPicaDrawPacket& p = draw.packet;
    json vertex = EncodeShader(p.vertex_shader, resource);
    json geometry = EncodeShader(p.geometry_shader, resource);
    const auto tables = TableWords(p);
    // Lighting words are included only when the packet has them; the marker put in front of the
    // text records which case applies.
    const std::span<const std::uint32_t> used(tables.data(), p.lighting_luts ? kAllTableWords : kTableWords);
    const std::string luts = resource("luts", (p.lighting_luts ? "L" : "-") + EncodeWords(used));
    const WexorPicaCompositionAttribution& c = p.composition;
    return json{{"command_list", json::array({p.command_list_address, p.command_list_offset_words})},
                {"composition",
                 {{"actor_geometry", c.actor_geometry},
                  {"isolated_lighting", c.isolated_lighting},
                  {"layer", static_cast<std::uint8_t>(c.layer)},
                  {"native_value", c.native_value},
                  {"projected_shadow", c.projected_shadow},
                  {"provenance", static_cast<std::uint8_t>(c.provenance)},
                  {"source_pc", c.source_pc}}},
                {"default_attributes", EncodeWords(VectorWords(p.default_attributes.Get()))},
                {"domain", static_cast<std::uint8_t>(p.composition_domain)},
                {"geometry", std::move(geometry)},
                {"indexed", p.indexed},
                {"luts", luts},
                {"pipeline_id", FormatHex64(draw.pipeline_id)},
                {"record", "draw"},
                {"registers", EncodeWords(p.registers)},
                {"vertex", std::move(vertex)},
                {"witness",
                 {{"fragment", EncodeIdentity(draw.witness.fragment)},
                  {"fragment_key", FormatHex64(draw.witness.fragment_key)},
                  {"vertex", EncodeIdentity(draw.witness.vertex)},
                  {"vertex_key", FormatHex64(draw.witness.vertex_key)}}}};
}

// Decodes into a local draw and moves it to `out` at the end, so a record that fails halfway
// leaves `out` unchanged. `error` may be null. The pipeline id and witness keys are taken as
// recorded and are not compared with the decoded state.
bool DecodeWexorPicaRawDraw(const json& record, const WexorPicaRawDrawResources& resources, WexorPicaRawDraw& out,
                            std::string* error) {
    using namespace WexorPicaRawDrawCodec;
    WexorPicaRawDraw draw;
    try {
        draw.pipeline_id = HexField(record, "pipeline_id");
        DecodeWords(record.at("registers").get_ref<const std::string&>(), draw.packet.registers);
        draw.packet.indexed = record.at("indexed").get<bool>();
        DecodeComposition(record, draw.packet);
        DecodeVectors(record.at("default_attributes").get_ref<const std::string&>(),
                      draw.packet.default_attributes.Mutable());
        DecodeShader(record.at("vertex"), resources, draw.packet.vertex_shader);
        DecodeShader(record.at("geometry"), resources, draw.packet.geometry_shader);
        DecodeTables(record, resources, draw.packet);
        const json& witness = record.at("witness");
        draw.witness.vertex_key = HexField(witness, "vertex_key");
        draw.witness.fragment_key = HexField(witness, "fragment_key");
        draw.witness.vertex = DecodeIdentity(witness.at("vertex"));
        draw.witness.fragment = DecodeIdentity(witness.at("fragment"));
    } catch (const std::exception& e) {
        if (error) {
            *error = std::string("invalid raw draw record: ") + e.what();
        }
        return false;
    }
    out = std::move(draw);
    return true;
}

}  // namespace WexorNativeGame

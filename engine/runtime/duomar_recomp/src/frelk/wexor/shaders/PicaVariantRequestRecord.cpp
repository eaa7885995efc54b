// The request line of a variant request recording and the witness it carries.
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "runtime/guest/common/DocumentReader.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

using nlohmann::json;

namespace PicaVariantRequestCodec {

// Sixteen digits plus the terminator fill the buffer exactly. The value 255 becomes
// "00000000000000ff", so the width is the same for small and large values.
std::string FormatHex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, value);
    return text;
}

// Accepts upper and lower case and surplus leading zeros, but no prefix: "0x1F" fails on the 'x'.
// A value that is not a string throws the library's type error at the reference access. For
// "0001F" the first significant digit is at index 3, two digits count, and the result is 31.
std::uint64_t ParseHex64(const json& value) {
    const std::string& text = value.get_ref<const std::string&>();
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
    const std::size_t first = text.find_first_not_of('0');
    // Text made of zeros alone has no significant digit; the count is then 0, the loop below does
    // not run and the result is 0. Empty text also gives 0 here and is refused by the digit test.
    const std::size_t significant = first == std::string::npos ? 0 : text.size() - first;
    // Sixteen significant digits fill 64 bits; a seventeenth would shift the top digit out
    // unnoticed.
    if (!digits || significant > 16) {
        throw std::runtime_error("invalid hexadecimal value");
    }
    std::uint64_t number = 0;
    for (std::size_t i = text.size() - significant; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // In ASCII the digits sort before the letters, so one comparison tells them apart: '7'
        // gives 7 and 'c' gives 12.
        number = (number << 4) | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return number;
}

// The position carries the meaning: source id, secondary hash, then size. The two hashes are
// hexadecimal text and the size is a plain number; DecodeIdentity expects this same order.
json EncodeIdentity(const PicaVariantShaderIdentity& identity) {
    return json::array({FormatHex64(identity.source_id), FormatHex64(identity.secondary_hash), identity.source_size});
}

// The length must be exactly three. That check also covers the unchecked indexing below, since
// reading past the end of a constant JSON array is undefined.
PicaVariantShaderIdentity DecodeIdentity(const json& value) {
    if (!value.is_array() || value.size() != 3) {
        throw std::runtime_error("invalid shader identity");
    }
    PicaVariantShaderIdentity identity;
    identity.source_id = ParseHex64(value[0]);
    identity.secondary_hash = ParseHex64(value[1]);
    if (WexorNativeGame::CheckDocumentInteger<std::uint64_t>(value[2], &identity.source_size) !=
        WexorNativeGame::DocumentNumberFault::None) {
        throw std::runtime_error("invalid shader identity");
    }
    return identity;
}

}  // namespace PicaVariantRequestCodec

namespace {

using namespace PicaVariantRequestCodec;

// A precomputed identity counts as present when all three of its fields are nonzero. If one of
// them is zero, the whole identity is computed from the source text, so fields from two origins
// are never mixed.
PicaVariantShaderIdentity CanonicalIdentity(const PicaVariantShaderIdentity& precomputed, std::string_view text) {
    if (precomputed.source_id != 0 && precomputed.secondary_hash != 0 && precomputed.source_size != 0) {
        return precomputed;
    }
    return RendererDuomar::ComputePicaShaderSourceIdentity(text);
}

// Numbers are written as the unsigned value of their field.
template <typename T, std::size_t N>
json Numbers(const std::array<T, N>& values) {
    // Starting from an explicit array keeps the result an array, where a default JSON value would
    // be null.
    json array = json::array();
    for (const T value : values) {
        array.push_back(value);
    }
    return array;
}

// Writes the fixed-function part of a request under the keys that DecodeDraw looks up by name, so
// a key renamed here must be renamed there too. Fields compared with zero become JSON booleans,
// which Flag insists on when reading; the others stay numbers.
json EncodeDraw(const PicaShaderPipelineRequest& r) {
    json blend = {{"enabled", r.blend.enabled != 0},
                  {"equation", Numbers(r.blend.equation)},
                  {"factors", Numbers(r.blend.factors)},
                  {"constant", Numbers(r.blend.constant)}};
    return {{"framebuffer", json::array({r.framebuffer_width, r.framebuffer_height})},
            {"fragment_mode", r.fragment_mode},
            {"depth_test", r.depth_test != 0},
            {"depth_write", r.depth_write != 0},
            {"blend", std::move(blend)},
            {"color_mask", r.color_mask},
            {"perspective", r.perspective != 0},
            {"directional_shadow_receiver", r.directional_shadow_receiver != 0},
            {"domain", r.domain},
            {"depth_compare", r.depth_compare},
            {"layer", r.layer},
            {"point_shadow_receiver", r.point_shadow_receiver != 0},
            {"isolated_lighting", r.isolated_lighting != 0}};
}

// The keys are hexadecimal text like those of the request, while the two feature masks are plain
// numbers. DecodeWitness reads the same names back.
json EncodeWitness(const PicaVariantRequestWitness& w) {
    return {{"canonical_vertex", EncodeIdentity(w.canonical_vertex)},
            {"canonical_fragment", EncodeIdentity(w.canonical_fragment)},
            {"typed_vertex", json::array({w.typed_vertex[0], w.typed_vertex[1], w.typed_vertex[2]})},
            {"vertex", EncodeIdentity(w.vertex)},
            {"fragment", EncodeIdentity(w.fragment)},
            {"vertex_key", FormatHex64(w.vertex_key)},
            {"fragment_key", FormatHex64(w.fragment_key)},
            {"requested", w.requested},
            {"applied", w.applied}};
}

// A number read into a field of `T`: anything but a JSON number fails with the library's type error;
// a fraction, a negative value or one too large for the field is refused before it is narrowed.
template <typename T>
T Unsigned(const json& value, const char* key) {
    // Wrong types are sorted out first, so the faults handled below concern numbers alone.
    if (!value.is_number()) {
        (void)value.get<std::uint64_t>();  // the library's "type must be number" error
    }
    T number = 0;
    // The field name goes into the message because one record holds many numbers. A 300 meant for
    // an 8-bit field, for example, is reported as out of range instead of being cut down.
    switch (WexorNativeGame::CheckDocumentInteger<T>(value, &number)) {
        case WexorNativeGame::DocumentNumberFault::None:
            return number;
        case WexorNativeGame::DocumentNumberFault::NotInteger:
            throw std::runtime_error(std::string(key) + " is not an unsigned integer");
        default:
            throw std::runtime_error(std::string(key) + " is out of range");
    }
}

// A value read at 32 bits, as the format states, that must also fit the byte it is stored in.
std::uint8_t Byte32(const json& value, const char* key) {
    const auto number = Unsigned<std::uint32_t>(value, key);
    // Without this test the cast would wrap: 300 fits in 32 bits but would be stored as 44.
    if (number > 0xFF) {
        throw std::runtime_error(std::string(key) + " is out of range");
    }
    return static_cast<std::uint8_t>(number);
}

// Requires a real JSON boolean: a 0 or 1 throws a type error, and so does an absent key through
// the checked lookup. The result is exactly 0 or 1.
std::uint8_t Flag(const json& object, const char* key) {
    return object.at(key).get<bool>() ? 1 : 0;
}

std::uint64_t Hex(const json& object, const char* key) {
    return ParseHex64(object.at(key));
}

// Fills the state in place, so a throw halfway leaves it partly written. That does no harm in
// ReadRequest, whose record is dropped when an exception passes through it.
void DecodeBlend(const json& blend, PicaShaderBlendState& out) {
    out.enabled = Flag(blend, "enabled");
    const json& equation = blend.at("equation");
    for (std::size_t i = 0; i < 2; ++i) {
        // The checked access makes an array with fewer elements throw instead of leaving a field
        // at its default.
        out.equation[i] = Byte32(equation.at(i), "equation");
    }
    const json& factors = blend.at("factors");
    for (std::size_t i = 0; i < 4; ++i) {
        out.factors[i] = Byte32(factors.at(i), "factors");
    }
    const json& constant = blend.at("constant");
    // The size is tested first because the loop below indexes without a bounds check.
    if (!constant.is_array() || constant.size() != 4) {
        throw std::runtime_error("blend constant is not a vec4");
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The constants are full 32-bit words, copied as they stand with no conversion to or from
        // floating point.
        out.constant[i] = Unsigned<std::uint32_t>(constant[i], "constant");
    }
}

// Counterpart of EncodeDraw. Each key is required, so a line lacking one fails rather than
// yielding a default. When several values are bad, the first one read here is the one reported.
void DecodeDraw(const json& draw, PicaShaderPipelineRequest& r) {
    const json& framebuffer = draw.at("framebuffer");
    // Width comes before height, each limited to 16 bits: 65535 is accepted and 65536 is refused.
    r.framebuffer_width = Unsigned<std::uint16_t>(framebuffer.at(0), "framebuffer");
    r.framebuffer_height = Unsigned<std::uint16_t>(framebuffer.at(1), "framebuffer");
    r.fragment_mode = Unsigned<std::uint8_t>(draw.at("fragment_mode"), "fragment_mode");
    r.depth_test = Flag(draw, "depth_test");
    r.depth_write = Flag(draw, "depth_write");
    DecodeBlend(draw.at("blend"), r.blend);
    r.color_mask = Unsigned<std::uint8_t>(draw.at("color_mask"), "color_mask");
    r.perspective = Flag(draw, "perspective");
    r.directional_shadow_receiver = Flag(draw, "directional_shadow_receiver");
    // These three are read at 32 bits and then limited to a byte, unlike the mode and the mask
    // above, which are read as bytes directly.
    r.domain = Byte32(draw.at("domain"), "domain");
    r.depth_compare = Byte32(draw.at("depth_compare"), "depth_compare");
    r.layer = Byte32(draw.at("layer"), "layer");
    r.point_shadow_receiver = Flag(draw, "point_shadow_receiver");
    r.isolated_lighting = Flag(draw, "isolated_lighting");
}

// Restores what WitnessPicaVariantRequest captured. Nothing is compared or recomputed here, so the
// values are those of the recording, not of the running build.
void DecodeWitness(const json& witness, PicaVariantRequestWitness& w) {
    w.canonical_vertex = DecodeIdentity(witness.at("canonical_vertex"));
    w.canonical_fragment = DecodeIdentity(witness.at("canonical_fragment"));
    const json& typed = witness.at("typed_vertex");
    for (std::size_t i = 0; i < 3; ++i) {
        // The order is temporal view, surface, transform, as set when the witness is taken.
        w.typed_vertex[i] = typed.at(i).get<bool>();
    }
    w.vertex = DecodeIdentity(witness.at("vertex"));
    w.fragment = DecodeIdentity(witness.at("fragment"));
    w.vertex_key = Hex(witness, "vertex_key");
    w.fragment_key = Hex(witness, "fragment_key");
    w.requested = Unsigned<std::uint32_t>(witness.at("requested"), "requested");
    w.applied = Unsigned<std::uint32_t>(witness.at("applied"), "applied");
}

// Reads into a fresh record in the format's order; throws at the first fault.
PicaVariantRequestRecord ReadRequest(const json& line) {
    // The format has no shader source text, and this function sets neither the sources nor the
    // canonical identities of the request. The recorded canonical identities are found in the
    // witness instead.
    PicaVariantRequestRecord decoded;
    PicaShaderPipelineRequest& r = decoded.request;
    decoded.pipeline_id = Hex(line, "pipeline_id");
    decoded.effects = Unsigned<std::uint32_t>(line.at("effects"), "effects");
    decoded.revision = Unsigned<std::uint64_t>(line.at("revision"), "revision");
    r.vertex_key = Hex(line, "vertex_key");
    r.fragment_key = Hex(line, "fragment_key");
    DecodeDraw(line.at("draw"), r);
    r.temporal_motion = Flag(line, "temporal_motion");
    // The key must exist even without a reflection, since null is what stands for "none". In that
    // case the presence flag and both values keep their defaults.
    if (const json& reflection = line.at("reflection"); !reflection.is_null()) {
        r.reflection_present = 1;
        // Floats travel as their bit patterns, so they return bit for bit with no decimal
        // rounding: 0.5 is recorded as 1056964608, which is 0x3F000000.
        r.reflection.reflectivity = std::bit_cast<float>(Unsigned<std::uint32_t>(reflection.at(0), "reflection"));
        r.reflection.roughness = std::bit_cast<float>(Unsigned<std::uint32_t>(reflection.at(1), "reflection"));
    }
    r.native_fidelity = Flag(line, "native_fidelity");
    r.surface_lighting = Flag(line, "surface_lighting");
    const json& pbr = line.at("pbr");
    // Some JSON names differ from the fields: "slot" is texture_slot, "native_luts" is
    // native_attenuation and "seam_softening" is seams. The encoder uses the same pairs.
    r.pbr.texture_slot = Unsigned<std::uint8_t>(pbr.at("slot"), "slot");
    r.pbr.native_lighting = Flag(pbr, "native_lighting");
    r.pbr.native_attenuation = Flag(pbr, "native_luts");
    r.pbr.seams = Flag(pbr, "seam_softening");
    r.relief = Unsigned<std::uint8_t>(line.at("relief"), "relief");
    DecodeWitness(line.at("witness"), decoded.witness);
    return decoded;
}

}  // namespace

// Combines both sides of a pipeline build: canonical identities and typed-view availability come
// from the request, while final identities, keys and feature masks come from the result. The
// request must still hold its source text when a precomputed identity is incomplete, because that
// text is then hashed.
PicaVariantRequestWitness WitnessPicaVariantRequest(const PicaShaderPipelineRequest& request,
                                                    const PicaShaderPipelineResult& result) {
    PicaVariantRequestWitness w;
    w.canonical_vertex = CanonicalIdentity(request.canonical_vertex, request.vertex_source);
    w.canonical_fragment = CanonicalIdentity(request.canonical_fragment, request.fragment_source);
    const RendererDuomar::PicaVertexShaderHookLayout& layout = request.vertex_hooks.hook_layout;
    // These three positions are the ones written as "typed_vertex"; changing their order would
    // alter the meaning of recordings that already exist.
    w.typed_vertex = {PicaTemporalVertexViewValid(request), layout.surface.Available(), layout.transform.Available()};
    w.vertex = result.vertex_identity;
    w.fragment = result.fragment_identity;
    w.vertex_key = result.vertex_key;
    w.fragment_key = result.fragment_key;
    w.requested = result.requested_instrumentation_features;
    w.applied = result.applied_instrumentation_features;
    return w;
}

// Builds the document that ReadRequest takes apart, so names, nesting and value forms have to
// change in both together. The effects are stored as an id; their content belongs to a separate
// record.
json EncodePicaVariantRequest(std::uint64_t pipeline_id, std::uint32_t effects_id, std::uint64_t revision,
                              const PicaShaderPipelineRequest& r, const PicaVariantRequestWitness& witness) {
    // Null stays in place when there is no reflection, since the reader requires the key.
    json reflection = nullptr;
    if (r.reflection_present != 0) {
        reflection = json::array({std::bit_cast<std::uint32_t>(r.reflection.reflectivity),
                                  std::bit_cast<std::uint32_t>(r.reflection.roughness)});
    }
    return {{"record", "request"},
            {"pipeline_id", FormatHex64(pipeline_id)},
            {"effects", effects_id},
            {"revision", revision},
            {"vertex_key", FormatHex64(r.vertex_key)},
            {"fragment_key", FormatHex64(r.fragment_key)},
            {"draw", EncodeDraw(r)},
            {"temporal_motion", r.temporal_motion != 0},
            {"reflection", std::move(reflection)},
            {"native_fidelity", r.native_fidelity != 0},
            {"surface_lighting", r.surface_lighting != 0},
            {"pbr",
             {{"slot", r.pbr.texture_slot},
              {"native_lighting", r.pbr.native_lighting != 0},
              {"native_luts", r.pbr.native_attenuation != 0},
              {"seam_softening", r.pbr.seams != 0}}},
            {"relief", r.relief},
            {"witness", EncodeWitness(witness)}};
}

// Every standard exception from reading becomes a false return with a prefixed message. The
// assignment happens after the whole line has been read, so a failed decode leaves the caller's
// record unchanged.
bool DecodePicaVariantRequest(const json& line, PicaVariantRequestRecord& record, std::string* error) {
    try {
        record = ReadRequest(line);
        return true;
    } catch (const std::exception& failure) {
        // The message is optional; a null pointer still gets the false return.
        if (error != nullptr) {
            *error = std::string("invalid variant request record: ") + failure.what();
        }
        return false;
    }
}

}  // namespace Frelk::Wexor

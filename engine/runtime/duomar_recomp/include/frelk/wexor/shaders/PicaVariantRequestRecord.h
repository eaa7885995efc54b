#pragma once
// The lines of a variant request recording ("wexor_pica_variant_requests_v1"): a file of compact JSON
// objects, one per line, members in ascending key order, that lists once each the shader pipeline
// requests a run resolved, the effects configuration each was resolved under and a witness of what the
// resolution produced. Three kinds of line, named by "record": the "session" header, "effects" records
// (an id and a complete "Graphics" object) and "request" records (14 members; 64-bit keys and hashes as
// 16 lower-case hex digits).
//
// Encoding never fails. The decoders never throw: they return false with the reason and leave their
// output untouched; every number is range-checked against its field before it is narrowed. The request's
// canonical texts, temporal vertex view and precomputed identities are not written; they reach a line
// only through the witness, so a decoded request has none of them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::Wexor {

struct EffectsSettings;
struct GraphicsSettings;
struct PicaShaderPipelineResult;

inline constexpr std::string_view kPicaVariantRequestRecordFormat = "wexor_pica_variant_requests_v1";

// One shader text: both hashes and the length, exactly as ComputePicaShaderSourceIdentity gives them.
using PicaVariantShaderIdentity = RendererDuomar::PicaShaderSourceIdentity;

struct PicaVariantRequestWitness {
    PicaVariantShaderIdentity canonical_vertex;
    PicaVariantShaderIdentity canonical_fragment;
    // The temporal vertex view is usable; its surface layout and its transform layout are available.
    std::array<bool, 3> typed_vertex{};
    PicaVariantShaderIdentity vertex;    // what the resolution produced
    PicaVariantShaderIdentity fragment;  // what the resolution produced
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    std::uint32_t requested = 0;  // instrumentation feature masks of the result
    std::uint32_t applied = 0;

    bool operator==(const PicaVariantRequestWitness&) const = default;
};

// What one request line decodes to.
struct PicaVariantRequestRecord {
    std::uint64_t pipeline_id = 0;
    std::uint32_t effects = 0;  // id of the effects record the request was resolved under
    std::uint64_t revision = 0;
    PicaShaderPipelineRequest request;
    PicaVariantRequestWitness witness;
};

// The canonical identities (a precomputed one only when all three parts are non-zero, else the text's),
// the three typed-vertex flags, and the result's identities, keys and feature masks.
PicaVariantRequestWitness WitnessPicaVariantRequest(const PicaShaderPipelineRequest& request,
                                                    const PicaShaderPipelineResult& result);

// The request line's object, all 14 members, "record" included. "reflection" is null without a
// reflection pair, else the two values' bit patterns as 32-bit numbers.
nlohmann::json EncodePicaVariantRequest(std::uint64_t pipeline_id, std::uint32_t effects_id, std::uint64_t revision,
                                        const PicaShaderPipelineRequest& request,
                                        const PicaVariantRequestWitness& witness);

// Reads every member (not "record") in a fixed order; failures read "invalid variant request record: "
// and the reason.
bool DecodePicaVariantRequest(const nlohmann::json& line, PicaVariantRequestRecord& record, std::string* error);

// The complete "Graphics" object of the settings, with the given effects and the Custom preset.
nlohmann::json EncodePicaVariantEffects(const EffectsSettings& effects, const GraphicsSettings& graphics);

// Accepts only an object whose "Effects" this build decodes and writes back unchanged; otherwise the
// reason names a newer schema, or carries the JSON Patch (cut to 600 characters) from the recorded
// "Effects" to what this build writes.
bool DecodePicaVariantEffects(const nlohmann::json& graphics, EffectsSettings& effects, std::string* error);

// The line codec's parts; they throw std::runtime_error with their message ("invalid hexadecimal value",
// "invalid shader identity") and the JSON library's exceptions for a value of the wrong type.
namespace PicaVariantRequestCodec {

std::string FormatHex64(std::uint64_t value);
// A JSON string of one or more hex digits of either case, leading zeros allowed, no sign, prefix or blank.
std::uint64_t ParseHex64(const nlohmann::json& value);
nlohmann::json EncodeIdentity(const PicaVariantShaderIdentity& identity);
PicaVariantShaderIdentity DecodeIdentity(const nlohmann::json& value);

}  // namespace PicaVariantRequestCodec

}  // namespace Frelk::Wexor

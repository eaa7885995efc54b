/*
 * Writes a recording as one JSON document per line: a session header, then effects records and the
 * requests that refer to them by id. Configure opens the file and writes the header; until it
 * succeeds, Observe does nothing. For each observed pipeline, Observe first obtains an effects id,
 * which may write a new effects line, and then writes the request unless an equal key was already
 * seen. An effects line therefore precedes the requests that use it. The sets of known effects and
 * written keys belong to the current file and start empty with each Configure.
 */
#include "frelk/wexor/shaders/PicaVariantRequestRecorder.h"

#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// A starting capacity, not a limit: a longer key would merely reallocate.
constexpr std::size_t kKeyReserve = 168;

// Lines are compact; a text that is not UTF-8 (a folder name in the settings) is replaced rather than
// thrown on, so recording never ends a draw.
std::string Compact(const json& value) {
    // No indentation means no line breaks, and those inside strings are escaped, so a record stays
    // on one line as the reader expects.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Copies the raw bytes without a separator. The width follows from the argument's type, so fields
// stay aligned between keys as long as the types do. Keys are compared in memory and not written
// to the file, so byte order does not matter.
template <typename T>
void Append(std::string& key, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// Gives each flag the bit of its list position; the fourteen entries fit in 16 bits. With just
// depth_test and blend.enabled set, bits 0 and 2 give 5. Any nonzero value counts as 1, just as
// the encoder writes booleans.
std::uint16_t FlagWord(const PicaShaderPipelineRequest& r) {
    const std::uint8_t flags[] = {r.depth_test,
                                  r.depth_write,
                                  r.blend.enabled,
                                  r.perspective,
                                  r.directional_shadow_receiver,
                                  r.point_shadow_receiver,
                                  r.isolated_lighting,
                                  r.temporal_motion,
                                  r.native_fidelity,
                                  r.surface_lighting,
                                  r.pbr.native_lighting,
                                  r.pbr.native_attenuation,
                                  r.pbr.seams,
                                  r.reflection_present};
    std::uint16_t word = 0;
    for (std::size_t bit = 0; bit < std::size(flags); ++bit) {
        word |= static_cast<std::uint16_t>((flags[bit] != 0 ? 1u : 0u) << bit);
    }
    return word;
}

// Decides which requests count as the same. Two requests that differ solely in something not
// appended here share a key, and the first one seen is recorded.
std::string RequestKey(std::uint64_t pipeline_id, std::uint32_t effects_id, std::uint64_t revision,
                       const PicaShaderPipelineRequest& r, const PicaShaderPipelineResult& result) {
    std::string key;
    key.reserve(kKeyReserve);
    Append(key, pipeline_id);
    Append(key, effects_id);
    Append(key, revision);
    Append(key, r.vertex_key);
    Append(key, r.fragment_key);
    Append(key, r.framebuffer_width);
    Append(key, r.framebuffer_height);
    Append(key, r.fragment_mode);
    Append(key, r.color_mask);
    // Packs two equations at 4 bits and four factors at 5 bits. The fields stay apart while
    // equations are below 16 and factors below 32. Equations 1, 0 and factors 6, 7, 0, 0 give 1 +
    // 1536 + 57344 = 58881.
    const std::uint32_t blend = std::uint32_t{r.blend.equation[0]} | std::uint32_t{r.blend.equation[1]} << 4 |
                                std::uint32_t{r.blend.factors[0]} << 8 | std::uint32_t{r.blend.factors[1]} << 13 |
                                std::uint32_t{r.blend.factors[2]} << 18 | std::uint32_t{r.blend.factors[3]} << 23;
    Append(key, blend);
    for (const std::uint32_t word : r.blend.constant) {
        Append(key, word);
    }
    Append(key, std::uint32_t{r.domain} | std::uint32_t{r.depth_compare} << 8 | std::uint32_t{r.layer} << 16);
    Append(key, FlagWord(r));
    Append(key, r.pbr.texture_slot);
    Append(key, r.relief);
    // Values left in an absent reflection must not split equal requests. The presence bit in the
    // flag word already separates the longer keys from the shorter ones.
    if (r.reflection_present != 0) {
        Append(key, r.reflection.reflectivity);
        Append(key, r.reflection.roughness);
    }
    Append(key, r.canonical_vertex.source_id);
    Append(key, r.canonical_fragment.source_id);
    Append(key, result.vertex_identity.source_id);
    Append(key, result.fragment_identity.source_id);
    return key;
}

}  // namespace

// May be called again to start another file; an existing file at the path is truncated.
bool PicaVariantRequestRecorder::Configure(const std::filesystem::path& path, std::string* error) {
    if (out_.is_open()) {
        out_.close();
    }
    out_.clear();
    // Ids and keys describe lines of the previous file. If they were kept, requests in the new
    // file could refer to effects it does not contain.
    written_.clear();
    effectsIds_.clear();
    recent_.clear();
    out_.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out_.good()) {
        // Leaves the stream closed, which is the state Observe tests to skip recording.
        out_.close();
        if (error != nullptr) {
            *error = "cannot write variant requests to " + path.string();
        }
        return false;
    }
    const json header = {{"record", "session"},
                         {"format", kPicaVariantRequestRecordFormat},
                         {"face_normal_guide", PicaFaceNormalGuideDiagnosticRequested()}};
    out_ << Compact(header) << '\n';
    out_.flush();
    return true;
}

// Looks in a short list by address and revision first, then by the encoded text. The text lookup
// gives equal effects one id even when they come from different objects or revisions.
std::uint32_t PicaVariantRequestRecorder::EffectsId(const EffectsSettings& effects, const GraphicsSettings& graphics,
                                                    std::uint64_t revision) {
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        // The address is compared, not the content, so the caller has to pass a new revision when
        // the effects at that address change.
        if (recent_[i].effects == &effects && recent_[i].revision == revision) {
            // Copied before the erase, which would invalidate a reference to the entry. Putting it
            // back in front keeps the list ordered by last use.
            const RecentEffects hit = recent_[i];
            recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
            recent_.insert(recent_.begin(), hit);
            return hit.id;
        }
    }
    json encoded = EncodePicaVariantEffects(effects, graphics);
    std::string text = Compact(encoded);
    auto found = effectsIds_.find(text);
    if (found == effectsIds_.end()) {
        // Taken before the insertion, so ids run 1, 2, 3 in the order of the effects lines.
        const auto id = static_cast<std::uint32_t>(effectsIds_.size() + 1);
        found = effectsIds_.emplace(std::move(text), id).first;
        const json line = {{"record", "effects"}, {"id", id}, {"graphics", std::move(encoded)}};
        out_ << Compact(line) << '\n';
    }
    // Drops the least recently used entry. Its id is still in effectsIds_, so meeting it again
    // costs an encoding but no second line.
    if (recent_.size() == kRecentEffects) {
        recent_.pop_back();
    }
    recent_.insert(recent_.begin(), RecentEffects{&effects, revision, found->second});
    return found->second;
}

void PicaVariantRequestRecorder::Observe(std::uint64_t pipeline_id, const PicaShaderPipelineRequest& request,
                                         const EffectsSettings& effects, const GraphicsSettings& graphics,
                                         std::uint64_t revision, const PicaShaderPipelineResult& result) {
    if (!out_.is_open()) {
        return;
    }
    const std::uint32_t effects_id = EffectsId(effects, graphics, revision);
    // Inserting and testing in one step means a repeated request stops here, before the witness
    // and the JSON are built.
    if (!written_.insert(RequestKey(pipeline_id, effects_id, revision, request, result)).second) {
        return;
    }
    const PicaVariantRequestWitness witness = WitnessPicaVariantRequest(request, result);
    out_ << Compact(EncodePicaVariantRequest(pipeline_id, effects_id, revision, request, witness)) << '\n';
    // Flushing after each request also pushes out an effects line written just before it, and
    // limits what a crash can lose.
    out_.flush();
}

}  // namespace Frelk::Wexor

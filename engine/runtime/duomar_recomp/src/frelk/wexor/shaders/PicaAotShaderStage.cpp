/*
 * Translates shader stages to text names and back through one shared table, and forwards id
 * formatting and source identification to the shared hashing code.
 */
#include "frelk/wexor/shaders/PicaAotShaderStage.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

#include <array>
#include <utility>

namespace Frelk::Wexor {
namespace {
constexpr std::array<std::pair<PicaAotShaderStage, const char*>, 3> kStageNames{{
    {PicaAotShaderStage::Vertex, "vertex"},
    {PicaAotShaderStage::Fragment, "fragment"},
    {PicaAotShaderStage::NriFragment, "nri_fragment"},
}};
}  // namespace

const char* PicaAotShaderStageName(PicaAotShaderStage stage) {
    for (const auto& [value, name] : kStageNames) {
        if (value == stage) {
            return name;
        }
    }
    return "unknown";
}

// Matching is exact and case-sensitive. On a miss stage keeps the value the caller gave it, and
// "unknown" is not in the table, so the fallback text of PicaAotShaderStageName does not parse
// back.
bool ParsePicaAotShaderStage(std::string_view name, PicaAotShaderStage& stage) {
    for (const auto& [value, text] : kStageNames) {
        if (name == text) {
            stage = value;
            return true;
        }
    }
    return false;
}

std::string FormatPicaAotShaderId(std::uint64_t id) {
    return WexorNativeGame::FormatWexorPicaCanonicalId(id);
}

PicaAotShaderSourceIdentity IdentifyPicaAotShaderSource(std::string_view source) {
    return RendererDuomar::ComputePicaShaderSourceIdentity(source);
}

}  // namespace Frelk::Wexor

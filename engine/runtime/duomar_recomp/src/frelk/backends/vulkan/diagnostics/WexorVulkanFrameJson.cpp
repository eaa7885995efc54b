// The frame object: every field of the record under its own key, from the record's field table, with the
// GPU timings, CPU timings, reflection usages and the two count arrays in their nested forms.
#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameJson.h"

#include <fmt/format.h>

namespace Frelk {
namespace {

using nlohmann::json;

// The Value overloads give every field type its JSON form, so the field-table macros below can
// write Value(x) without naming the type. A table field whose type matches no overload stops the
// build. A byte goes out as a number, not as a character.
json Value(std::uint8_t v) {
    return v;
}
json Value(std::uint16_t v) {
    return v;
}
json Value(std::uint32_t v) {
    return v;
}
json Value(std::uint64_t v) {
    return v;
}
json Value(bool v) {
    return v;
}
// Widened, so the file shows the single-precision value exactly (0.3f is 0.30000001192092896).
json Value(float v) {
    return static_cast<double>(v);
}
json Value(double v) {
    return v;
}
json Value(const std::string& v) {
    return v;
}

// An absent measurement becomes null instead of 0, so the key stays in the file and a reader can
// tell a stage that was not measured from one that took no time.
json Value(const std::optional<double>& v) {
    return v ? json(*v) : json(nullptr);
}

// These keys are spelled out by hand, so a new GPU timing needs its own line here, unlike the
// table-driven fields.
json Value(const WexorVulkanGpuTimings& gpu) {
    // The four grass sub-stages are kept in the record but not written.
    return json{
        {"frame_ms", Value(gpu.frame)},
        {"native_pica_ms", Value(gpu.nativePica)},
        {"toon_raster_ms", Value(gpu.toonRaster)},
        {"grass_ms", Value(gpu.grass)},
        {"ambient_occlusion_ms", Value(gpu.ambientOcclusion)},
        {"depth_preparation_ms", Value(gpu.depthPreparation)},
        {"reflection_ms", Value(gpu.reflection)},
        {"global_illumination_ms", Value(gpu.globalIllumination)},
        {"motion_vectors_ms", Value(gpu.motionVectors)},
        {"scene_composite_ms", Value(gpu.sceneComposite)},
        {"anti_aliasing_ms", Value(gpu.antiAliasing)},
        {"upscaler_ms", Value(gpu.upscaler)},
        {"display_transfer_ms", Value(gpu.displayTransfer)},
        {"scanout_ms", Value(gpu.scanout)},
        {"overlay_ms", Value(gpu.overlay)},
    };
}

json Value(const WexorVulkanNativePicaCpuTimings& cpu) {
    json object = json::object();
// The key is the member's own name, so renaming a member in the table renames it in the file. The
// object sorts its keys, so the table's order does not show.
#define WEXOR_WRITE_CPU_FIELD(name, type, kind, verb) object[#name] = Value(cpu.name);
    WEXOR_VULKAN_NATIVE_PICA_CPU_FIELDS(WEXOR_WRITE_CPU_FIELD)
#undef WEXOR_WRITE_CPU_FIELD
    return object;
}

// Starting from json::array() keeps an empty list as [], where a default json would be null.
json Value(const WexorReflectionTextureUsageList& usages) {
    json array = json::array();
    for (const WexorReflectionTextureUsageDiagnostics& usage : usages) {
        // The flag is derived from the counts: 5 draws with 0 profiled give false, 5 with 1 give
        // true. The hash is text because many JSON readers hold numbers as doubles and lose digits
        // above 2^53.
        array.push_back(json{
            {"texture_hash", FormatReflectionTextureHash(usage.texture_hash)},
            {"width", usage.width},
            {"height", usage.height},
            {"mapper_slot", usage.mapper_slot},
            {"draw_count", usage.draw_count},
            {"profiled_draw_count", usage.profiled_draw_count},
            {"profiled", usage.profiled_draw_count > 0},
            {"rule_id", usage.rule_id},
            {"profile", usage.profile},
            {"reflectivity", Value(usage.reflectivity)},
            {"roughness", Value(usage.roughness)},
        });
    }
    return array;
}

// Zero counts are written too, so a position in the file is the index in the array.
template <std::size_t N>
json Value(const std::array<std::uint32_t, N>& counts) {
    json array = json::array();
    for (std::uint32_t count : counts) {
        array.push_back(count);
    }
    return array;
}

}  // namespace

// Padded to 16 lowercase digits, so hashes line up and compare as text: 0x1f becomes
// 000000000000001f.
std::string FormatReflectionTextureHash(std::uint64_t hash) {
    return fmt::format("{:016x}", hash);
}

json FrameToJson(const WexorVulkanFrameDiagnostics& frame) {
    json object = json::object();
    object["render_mode"] = "authentic";
#define WEXOR_WRITE_FRAME_FIELD(group, name, type, kind) object[#name] = Value(frame.name);
    WEXOR_VULKAN_FRAME_FIELDS(WEXOR_WRITE_FRAME_FIELD)
#undef WEXOR_WRITE_FRAME_FIELD
    return object;
}

}  // namespace Frelk

#pragma once
// Pipeline entries and shader record documents for the manifest and inventory tests: a valid entry to
// vary, reading and editing written documents as JSON, and the Python checker that recomputes every id
// and the byte form of a written document on its own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"

namespace Frelk::Testing {

// A valid canonical entry of descriptor schema 3: one binding, two attributes, no NRI variant.
inline Wexor::PicaGraphicsPipelineManifestEntry ValidPipelineEntry(std::uint64_t vertexKey = 0x1111) {
    Wexor::PicaGraphicsPipelineManifestEntry entry;
    entry.descriptor_schema_version = 3;
    entry.vertex_shader_key = vertexKey;
    entry.fragment_shader_key = 0x2222;
    entry.vertex_source = Wexor::IdentifyPicaAotShaderSource("vertex text");
    entry.fragment_source = Wexor::IdentifyPicaAotShaderSource("fragment text");
    entry.vertex_bindings = {{0, 24, false}};
    entry.vertex_attributes = {{0, 0, 3, 4, 0}, {1, 0, 1, 4, 16}};
    entry.color_write_mask = 0xF;
    return entry;
}

// An instrumented entry with the NRI variant and every optional member set.
inline Wexor::PicaGraphicsPipelineManifestEntry InstrumentedPipelineEntry() {
    Wexor::PicaGraphicsPipelineManifestEntry entry = ValidPipelineEntry(0x3333);
    entry.domain = 1;
    entry.requested_instrumentation_features = 0x0209;
    entry.applied_instrumentation_features = 0x4009;
    entry.nri_fragment_available = true;
    entry.nri_fragment_source = Wexor::IdentifyPicaAotShaderSource("nri fragment text");
    entry.attachment_requirements_key = 0x45;
    entry.sample_count = 4;
    entry.writes_reactive_mask = true;
    entry.outline_occlusion_only = true;
    entry.topology = 2;
    entry.cull_mode = 1;
    entry.framebuffer_flipped = true;
    entry.vertex_bindings.push_back({5, 8, true});
    entry.vertex_attributes.push_back({7, 5, 2, 2, 4});
    entry.blend = {true, 1, 2, 6, 7, 8, 9};
    entry.stencil = {true, 3, 0x80, 0xF0, 0x0F, 1, 2, 3};
    entry.depth_test_enabled = true;
    entry.depth_write_enabled = true;
    entry.alpha_test_enabled = true;
    entry.depth_compare = 5;
    entry.logic_operation = 12;
    entry.fragment_operation_mode = 3;
    auto& o = entry.shader_outputs;
    o.scene_domain_blended_overlay = o.scene_domain_normal_overlay = o.scene_domain_ambient_overlay = 1;
    o.scene_domain_transparent_depth_overlay = o.scene_domain_albedo_overlay = o.writes_ambient_guide = 1;
    o.writes_fog_guide = o.writes_outline_geometry_guide = o.writes_face_normal_guide = 1;
    o.writes_diffuse_albedo_guide = 1;
    entry.observation_count = 5;
    entry.canonical_pipeline_ids = {9, 0xFFFFFFFFFFFFFFFFull};
    entry.settings_revisions = {0, 4};
    return entry;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline nlohmann::json ReadJson(const std::filesystem::path& path) {
    return nlohmann::json::parse(ReadText(path));
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline void WriteJson(const std::filesystem::path& path, const nlohmann::json& document) {
    WriteText(path, document.dump(2) + "\n");
}

// The exit status of the Python checker over one written document (0: every check holds).
inline int CheckDocumentWithPython(const std::filesystem::path& path) {
    const std::string command = std::string("\"") + WEXOR_SHADER_RECORD_PYTHON + "\" \"" + WEXOR_SHADER_RECORD_CHECKER +
                                "\" \"" + path.string() + "\"";
    return std::system(command.c_str());
}

}  // namespace Frelk::Testing

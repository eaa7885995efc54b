#pragma once
// One graphics pipeline of a PICA draw as the pipeline manifest and the pipeline inventory speak of it: the
// shaders it runs, its vertex input and its fixed-function state (the draw view's own codes, copied
// unchanged), with how often and under which canonical ids and settings revisions it was seen. Plain
// values; the rules of a valid entry, its 64-bit structural id and the one merge by that id that the
// manifest writer, the manifest reader and the pipeline inventory all use live beside it.
//
// The structural id mixes the members a manifest reader treats as optional only as flags (a byte 1 when
// set, nothing when clear), so a document written before those members existed keeps its ids.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk::RendererDuomar {
struct PicaDrawView;
}

namespace Frelk::Wexor {

// Which shaders a pipeline runs: the canonical pair or an instrumented variant.
enum class PicaShaderDomain : std::uint8_t { Canonical = 0, Instrumented = 1 };

inline constexpr std::uint32_t kPicaGraphicsPipelineEntrySchema = 2;
inline constexpr std::size_t kPicaGraphicsPipelineMaxVertexBindings = 16;
inline constexpr std::size_t kPicaGraphicsPipelineMaxVertexAttributes = 16;
// Bits 0 to 17 of PicaShaderInstrumentationFeature; bit 14 may be applied without being requested.
inline constexpr std::uint32_t kPicaGraphicsPipelineFeatureLimit = 0x40000;
inline constexpr std::uint32_t kPicaGraphicsPipelineUnrequestedFeature = 0x4000;

struct PicaGraphicsPipelineVertexBinding {
    std::uint8_t binding = 0;
    std::uint16_t byte_stride = 0;
    bool per_instance = false;

    bool operator==(const PicaGraphicsPipelineVertexBinding&) const = default;
};

struct PicaGraphicsPipelineVertexAttribute {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 0;
    std::uint16_t byte_offset = 0;

    bool operator==(const PicaGraphicsPipelineVertexAttribute&) const = default;
};

struct PicaGraphicsPipelineBlendState {
    bool enabled = false;
    std::uint8_t equation_rgb = 0;
    std::uint8_t equation_alpha = 0;
    std::uint8_t source_rgb = 1;
    std::uint8_t dest_rgb = 0;
    std::uint8_t source_alpha = 1;
    std::uint8_t dest_alpha = 0;

    bool operator==(const PicaGraphicsPipelineBlendState&) const = default;
};

struct PicaGraphicsPipelineStencilState {
    bool enabled = false;
    std::uint8_t compare = 1;
    std::uint8_t reference = 0;
    std::uint8_t compare_mask = 0;
    std::uint8_t write_mask = 0;
    std::uint8_t fail = 0;
    std::uint8_t depth_fail = 0;
    std::uint8_t pass = 0;

    bool operator==(const PicaGraphicsPipelineStencilState&) const = default;
};

struct PicaGraphicsPipelineManifestEntry {
    std::uint32_t schema_version = kPicaGraphicsPipelineEntrySchema;
    std::uint32_t descriptor_schema_version = 0;
    std::uint8_t domain = static_cast<std::uint8_t>(PicaShaderDomain::Canonical);
    std::uint64_t vertex_shader_key = 0;
    std::uint64_t fragment_shader_key = 0;
    PicaAotShaderSourceIdentity vertex_source;
    PicaAotShaderSourceIdentity fragment_source;
    PicaAotShaderSourceIdentity nri_fragment_source;
    bool nri_fragment_available = false;
    std::uint32_t requested_instrumentation_features = 0;
    std::uint32_t applied_instrumentation_features = 0;
    std::uint8_t attachment_requirements_key = 0;
    std::uint8_t sample_count = 1;
    bool writes_reactive_mask = false;
    bool outline_occlusion_only = false;
    std::uint8_t topology = 0;
    std::uint8_t cull_mode = 0;
    bool framebuffer_flipped = false;
    std::vector<PicaGraphicsPipelineVertexBinding> vertex_bindings;
    std::vector<PicaGraphicsPipelineVertexAttribute> vertex_attributes;
    std::uint8_t color_write_mask = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t logic_operation = 3;
    PicaGraphicsPipelineBlendState blend;
    bool alpha_test_enabled = false;
    bool depth_test_enabled = false;
    bool depth_write_enabled = false;
    std::uint8_t depth_compare = 1;
    PicaGraphicsPipelineStencilState stencil;
    PicaFragmentInstrumentationOutputLayout shader_outputs;
    std::uint64_t observation_count = 0;
    std::set<std::uint64_t> canonical_pipeline_ids;
    std::set<std::uint64_t> settings_revisions;

    bool Valid() const;
    std::uint64_t StructuralId() const;
    // Every member except the observation count and the two sets, the NRI identity included.
    bool StructurallyEquivalent(const PicaGraphicsPipelineManifestEntry& other) const;
    bool MatchesPrewarmProfile(std::uint32_t allowed, bool canonicalOnly) const;
};

// A new entry with the draw view's descriptor schema, shader keys, vertex input and fixed-function state;
// everything the program and the render targets decide keeps its default.
PicaGraphicsPipelineManifestEntry DescribePicaGraphicsPipelineDraw(const RendererDuomar::PicaDrawView& view);

// Entries by structural id, the order every manifest is written and kept in.
using PicaGraphicsPipelineEntryMap = std::map<std::uint64_t, PicaGraphicsPipelineManifestEntry>;

enum class PicaGraphicsPipelineMerge { Added, Merged, Collision };

using PicaGraphicsPipelineIdFunction = std::uint64_t (*)(const PicaGraphicsPipelineManifestEntry&);

// Stores `entry` under its id when the id is new; adds its observation count and both sets to a
// structurally equivalent entry stored under it; leaves a structurally different one alone (Collision).
// The id function is the structural id except where a test forces two entries onto one id.
PicaGraphicsPipelineMerge MergePicaGraphicsPipelineEntry(PicaGraphicsPipelineEntryMap& entries,
                                                         PicaGraphicsPipelineManifestEntry entry,
                                                         PicaGraphicsPipelineIdFunction id = nullptr);

}  // namespace Frelk::Wexor

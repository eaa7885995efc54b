/*
 * Defines what makes two graphics pipelines the same and folds repeated sightings of one into a
 * single entry. A draw view supplies part of an entry, Valid judges the finished one, and
 * StructuralId turns its structural fields into a 64-bit key. The merge looks that key up and then
 * compares the fields themselves, so an equal key alone does not join two entries. Observation
 * counts, canonical ids and settings revisions stay outside both the key and the comparison, and
 * are combined when entries merge.
 */
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::Wexor {
namespace {

bool HasNoZero(const PicaAotShaderSourceIdentity& identity) {
    return identity.source_id != 0 && identity.secondary_hash != 0 && identity.source_size != 0;
}

// The shader hash's FNV-1a-64 (its own basis), fed byte by byte, wider values from the low byte up.
class StructuralHash {
public:
    // The xor comes before the multiplication, which is what makes this the 1a form of the hash.
    // The product wraps modulo 2^64, as unsigned arithmetic does.
    void Byte(std::uint8_t value) { hash_ = (hash_ ^ value) * 0x100000001b3ULL; }
    // Shifting makes the result independent of the machine's byte order: the 16-bit value 0x0120
    // feeds 0x20 and then 0x01. The width of T decides how many bytes go in, so widening a hashed
    // field changes the ids.
    template <typename T>
    void Value(T value) {
        for (std::size_t byte = 0; byte < sizeof(T); ++byte) {
            Byte(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * byte)));
        }
    }
    // A false flag feeds nothing at all, unlike Byte(0), which would still change the hash. An
    // entry with the flag off therefore has the same id as if the field were not part of the hash.
    void Flag(bool set) {
        if (set) {
            Byte(1);
        }
    }
    void Identity(const PicaAotShaderSourceIdentity& identity) {
        Value(identity.source_id);
        Value(identity.secondary_hash);
        Value(identity.source_size);
    }
    std::uint64_t Result() const { return hash_; }

private:
    std::uint64_t hash_ = 0x14650fb0739d0383ULL;
};

// The color write mask and the fragment operation mode have no limit here, so each byte value
// passes for them.
bool FixedFunctionCodesInRange(const PicaGraphicsPipelineManifestEntry& e) {
    const auto& b = e.blend;
    const auto& s = e.stencil;
    const bool samples = e.sample_count == 1 || e.sample_count == 2 || e.sample_count == 4 || e.sample_count == 8;
    return samples && e.domain <= 1 && e.topology <= 3 && e.cull_mode <= 2 && e.logic_operation <= 15 &&
           b.equation_rgb <= 4 && b.equation_alpha <= 4 && b.source_rgb <= 14 && b.dest_rgb <= 14 &&
           b.source_alpha <= 14 && b.dest_alpha <= 14 && e.depth_compare <= 7 && s.compare <= 7 && s.fail <= 7 &&
           s.depth_fail <= 7 && s.pass <= 7;
}

bool VertexInputValid(const PicaGraphicsPipelineManifestEntry& e) {
    if (e.vertex_bindings.empty() || e.vertex_bindings.size() > kPicaGraphicsPipelineMaxVertexBindings ||
        e.vertex_attributes.empty() || e.vertex_attributes.size() > kPicaGraphicsPipelineMaxVertexAttributes) {
        return false;
    }
    std::set<std::uint8_t> bindings;
    for (const auto& binding : e.vertex_bindings) {
        // The second member of insert's result is false when the number was already there, so a
        // repeated binding fails on the same line that records it.
        if (binding.byte_stride == 0 || !bindings.insert(binding.binding).second) {
            return false;
        }
    }
    std::set<std::uint8_t> locations;
    for (const auto& attribute : e.vertex_attributes) {
        // The bindings have all been collected by now, so attributes may refer to them in any
        // order. With bindings 0 and 1, an attribute on binding 2 fails, and so does a second
        // attribute at a location already used.
        if (!bindings.contains(attribute.binding) || attribute.component_count < 1 || attribute.component_count > 4 ||
            attribute.format > 3 || !locations.insert(attribute.location).second) {
            return false;
        }
    }
    return true;
}

// Wraps the member function, because a pointer to a member cannot stand in for the plain function
// pointer that the merge takes.
std::uint64_t DefaultId(const PicaGraphicsPipelineManifestEntry& entry) {
    return entry.StructuralId();
}

}  // namespace

bool PicaGraphicsPipelineManifestEntry::Valid() const {
    if (schema_version != kPicaGraphicsPipelineEntrySchema || descriptor_schema_version == 0) {
        return false;
    }
    // The NRI source is tested only when that variant is available. Otherwise its content is not
    // looked at here.
    if (vertex_shader_key == 0 || fragment_shader_key == 0 || !HasNoZero(vertex_source) ||
        !HasNoZero(fragment_source) || (nri_fragment_available && !HasNoZero(nri_fragment_source))) {
        return false;
    }
    // Leaves seven usable bits in the key, one of which is tested further down.
    if (attachment_requirements_key >= 128) {
        return false;
    }
    // Collects the features applied without being requested, apart from the one exception mask.
    // With requested 0101 and applied 0111, bit 0010 remains and the entry is refused unless the
    // mask contains it.
    const std::uint32_t unrequested = applied_instrumentation_features &
                                      ~(requested_instrumentation_features | kPicaGraphicsPipelineUnrequestedFeature);
    if (requested_instrumentation_features >= kPicaGraphicsPipelineFeatureLimit || unrequested != 0 ||
        applied_instrumentation_features >= kPicaGraphicsPipelineFeatureLimit) {
        return false;
    }
    // The domain and the applied features have to agree: canonical means none applied,
    // instrumented means at least one. Requested features alone do not make an entry instrumented.
    const bool instrumented = domain == static_cast<std::uint8_t>(PicaShaderDomain::Instrumented);
    if (domain == static_cast<std::uint8_t>(PicaShaderDomain::Canonical) && applied_instrumentation_features != 0) {
        return false;
    }
    if (instrumented && applied_instrumentation_features == 0) {
        return false;
    }
    // An outline occlusion entry has to meet three conditions at once: the instrumented domain,
    // the bit of value 4 in the attachment key, and the transparent depth output.
    if (outline_occlusion_only && !(instrumented && (attachment_requirements_key & 4) != 0 &&
                                    shader_outputs.scene_domain_transparent_depth_overlay)) {
        return false;
    }
    return FixedFunctionCodesInRange(*this) && VertexInputValid(*this);
}

// The order and width of the values fed here define the id. Manifest documents store it and the
// reader compares it, so reordering, adding or widening a value makes stored entries fail that
// check. A field that should leave existing ids alone while it is off has to go through Flag.
std::uint64_t PicaGraphicsPipelineManifestEntry::StructuralId() const {
    StructuralHash h;
    h.Value(schema_version);
    h.Value(descriptor_schema_version);
    h.Byte(domain);
    h.Value(vertex_shader_key);
    h.Value(fragment_shader_key);
    h.Identity(vertex_source);
    h.Identity(fragment_source);
    // The availability byte goes in first, so the hash records whether a source follows. The
    // source itself is skipped when there is none.
    h.Byte(nri_fragment_available);
    if (nri_fragment_available) {
        h.Identity(nri_fragment_source);
    }
    h.Value(requested_instrumentation_features);
    h.Value(applied_instrumentation_features);
    h.Byte(attachment_requirements_key);
    h.Byte(sample_count);
    h.Byte(writes_reactive_mask);
    h.Flag(outline_occlusion_only);
    h.Byte(topology);
    h.Byte(cull_mode);
    h.Byte(framebuffer_flipped);
    // Hashing the length before the elements marks where one list ends and the next begins. The
    // cast fixes it at four bytes, whatever the platform's size_t is.
    h.Value(static_cast<std::uint32_t>(vertex_bindings.size()));
    for (const auto& binding : vertex_bindings) {
        h.Byte(binding.binding);
        h.Value(binding.byte_stride);
        h.Byte(binding.per_instance);
    }
    h.Value(static_cast<std::uint32_t>(vertex_attributes.size()));
    for (const auto& attribute : vertex_attributes) {
        h.Byte(attribute.location);
        h.Byte(attribute.binding);
        h.Byte(attribute.format);
        h.Byte(attribute.component_count);
        h.Value(attribute.byte_offset);
    }
    // The braced list needs a single element type, which is why the bool fields are converted
    // explicitly.
    for (const std::uint8_t byte : {color_write_mask,
                                    fragment_operation_mode,
                                    logic_operation,
                                    std::uint8_t(blend.enabled),
                                    blend.equation_rgb,
                                    blend.equation_alpha,
                                    blend.source_rgb,
                                    blend.dest_rgb,
                                    blend.source_alpha,
                                    blend.dest_alpha,
                                    std::uint8_t(alpha_test_enabled),
                                    std::uint8_t(depth_test_enabled),
                                    std::uint8_t(depth_write_enabled),
                                    depth_compare,
                                    std::uint8_t(stencil.enabled),
                                    stencil.compare,
                                    stencil.reference,
                                    stencil.compare_mask,
                                    stencil.write_mask,
                                    stencil.fail,
                                    stencil.depth_fail,
                                    stencil.pass,
                                    shader_outputs.scene_domain_blended_overlay,
                                    shader_outputs.scene_domain_normal_overlay,
                                    shader_outputs.scene_domain_ambient_overlay}) {
        h.Byte(byte);
    }
    h.Flag(shader_outputs.scene_domain_transparent_depth_overlay != 0);
    h.Byte(shader_outputs.writes_ambient_guide);
    h.Flag(shader_outputs.writes_fog_guide != 0);
    h.Flag(shader_outputs.writes_outline_geometry_guide != 0);
    h.Flag(shader_outputs.writes_face_normal_guide != 0);
    h.Flag(shader_outputs.writes_diffuse_albedo_guide != 0);
    h.Flag(shader_outputs.scene_domain_albedo_overlay != 0);
    return h.Result();
}

// Covers each field that StructuralId hashes, and compares the NRI source even when the variant is
// unavailable. A new structural field belongs here as well as in the hash, the manifest writer and
// its reader. If it were missing here, entries that differ only in that field could be merged when
// their ids agree.
bool PicaGraphicsPipelineManifestEntry::StructurallyEquivalent(const PicaGraphicsPipelineManifestEntry& o) const {
    return schema_version == o.schema_version && descriptor_schema_version == o.descriptor_schema_version &&
           domain == o.domain && vertex_shader_key == o.vertex_shader_key &&
           fragment_shader_key == o.fragment_shader_key && vertex_source == o.vertex_source &&
           fragment_source == o.fragment_source && nri_fragment_source == o.nri_fragment_source &&
           nri_fragment_available == o.nri_fragment_available &&
           requested_instrumentation_features == o.requested_instrumentation_features &&
           applied_instrumentation_features == o.applied_instrumentation_features &&
           attachment_requirements_key == o.attachment_requirements_key && sample_count == o.sample_count &&
           writes_reactive_mask == o.writes_reactive_mask && outline_occlusion_only == o.outline_occlusion_only &&
           topology == o.topology && cull_mode == o.cull_mode && framebuffer_flipped == o.framebuffer_flipped &&
           vertex_bindings == o.vertex_bindings && vertex_attributes == o.vertex_attributes &&
           color_write_mask == o.color_write_mask && fragment_operation_mode == o.fragment_operation_mode &&
           logic_operation == o.logic_operation && blend == o.blend && alpha_test_enabled == o.alpha_test_enabled &&
           depth_test_enabled == o.depth_test_enabled && depth_write_enabled == o.depth_write_enabled &&
           depth_compare == o.depth_compare && stencil == o.stencil && shader_outputs == o.shader_outputs;
}

// Looks at requested features, not applied ones. With requested 0110 and allowed 0100, bit 0010 is
// left over and the entry does not match, while an entry that requested nothing passes any mask.
bool PicaGraphicsPipelineManifestEntry::MatchesPrewarmProfile(std::uint32_t allowed, bool canonicalOnly) const {
    if (canonicalOnly && domain != static_cast<std::uint8_t>(PicaShaderDomain::Canonical)) {
        return false;
    }
    return (requested_instrumentation_features & ~allowed) == 0;
}

// Copies only what the draw view holds. The shader sources, domain, instrumentation features,
// attachment key, sample count and shader outputs are not set here, and Valid depends on most of
// them, so the result is a starting point and not a finished entry.
PicaGraphicsPipelineManifestEntry DescribePicaGraphicsPipelineDraw(const RendererDuomar::PicaDrawView& view) {
    PicaGraphicsPipelineManifestEntry entry;
    entry.descriptor_schema_version = view.canonicalIdentity.schema_version;
    entry.vertex_shader_key = view.vertexShaderKey;
    entry.fragment_shader_key = view.fragmentShaderKey;
    entry.topology = view.topology;
    entry.cull_mode = view.cullMode;
    entry.framebuffer_flipped = view.flipped;
    for (const auto& binding : view.vertexBindings) {
        entry.vertex_bindings.push_back({binding.binding, binding.stride, binding.perInstance});
    }
    for (const auto& attribute : view.vertexAttributes) {
        entry.vertex_attributes.push_back(
            {attribute.location, attribute.binding, attribute.format, attribute.componentCount, attribute.offset});
    }
    entry.color_write_mask = view.colorWriteMask;
    entry.fragment_operation_mode = view.fragmentOperationMode;
    entry.logic_operation = view.logicOperation;
    // Matched by position with the blend fields, in the same sequence the manifest reader uses.
    // The stencil values below follow the same rule.
    entry.blend = {view.blendEnabled,         view.blendColorEquation,    view.blendAlphaEquation,
                   view.blendSourceColor,     view.blendDestinationColor, view.blendSourceAlpha,
                   view.blendDestinationAlpha};
    entry.alpha_test_enabled = view.alphaTestEnabled;
    entry.depth_test_enabled = view.depthTestEnabled;
    entry.depth_write_enabled = view.depthWriteEnabled;
    entry.depth_compare = view.depthCompare;
    entry.stencil = {
        view.stencilEnabled,   view.stencilFunction,      view.stencilReference,          view.stencilInputMask,
        view.stencilWriteMask, view.stencilFailOperation, view.stencilDepthFailOperation, view.stencilPassOperation};
    return entry;
}

// The entry is taken by value, so it can be moved into the map or emptied by the merge without
// touching the caller's object. A null id function selects the structural id.
PicaGraphicsPipelineMerge MergePicaGraphicsPipelineEntry(PicaGraphicsPipelineEntryMap& entries,
                                                         PicaGraphicsPipelineManifestEntry entry,
                                                         PicaGraphicsPipelineIdFunction id) {
    const std::uint64_t key = (id != nullptr ? id : &DefaultId)(entry);
    const auto found = entries.find(key);
    if (found == entries.end()) {
        entries.emplace(key, std::move(entry));
        return PicaGraphicsPipelineMerge::Added;
    }
    PicaGraphicsPipelineManifestEntry& kept = found->second;
    // The same key is not proof of the same structure, above all with a caller's own id function.
    // On a collision the kept entry stays as it was and the new one is dropped.
    if (!kept.StructurallyEquivalent(entry)) {
        return PicaGraphicsPipelineMerge::Collision;
    }
    // Counts read from files may be anything a u64 holds: the sum stops at the largest count.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - kept.observation_count;
    // With a kept count 3 below the maximum and 10 coming in, room is 3 and the sum stops at the
    // maximum instead of wrapping round to 6.
    kept.observation_count += std::min(room, entry.observation_count);
    kept.canonical_pipeline_ids.merge(entry.canonical_pipeline_ids);
    kept.settings_revisions.merge(entry.settings_revisions);
    return PicaGraphicsPipelineMerge::Merged;
}

}  // namespace Frelk::Wexor

// The draw-plan record of the visual replay state and the records nested in it. Each record is one
// visitor over a Reader or a Writer, so both directions share one field order and one set of checks; only
// what differs by direction (shared bytes, scene-light snapshot references, the lighting table, the fields
// a decoder rebuilds instead of reading) is written out twice.

#include <array>
#include <cstddef>
#include <stdexcept>

#include "runtime/pica/plan/WexorPicaRestoredUberFragment.h"
#include "runtime/pica/plan/WexorPicaTextureContentIdentity.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayStream.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace WexorNativeGame::VisualReplay {

namespace {

using Frelk::RendererDuomar::PicaFragmentLightingLayout;
using Frelk::RendererDuomar::PicaNativeLightSource;
using Frelk::RendererDuomar::PicaSceneDirectionalLights;
using Frelk::RendererDuomar::PicaScenePointLights;
using Frelk::RendererDuomar::PicaTextureCopyReference;

// The vertex bindings and the attributes share this limit, and it matches the field checks below:
// a binding or location number may be at most 15, so 16 slots cover them.
constexpr std::uint32_t kMaxBindings = 16;
constexpr std::uint32_t kMaxTextureBindings = 3;
constexpr std::uint32_t kMaxPointLights = 32;
constexpr std::uint32_t kMaxDirectionalLights = 2;
// Lower bounds of one stored record, for reserving no more than the input can hold.
constexpr std::size_t kSmallestPlan = sizeof(WexorPicaVertexUniformState) + 289 * 4;
// In stored order: binding number, stride, input rate, the length of an empty byte list, physical
// address, content identity and its valid flag, 21 bytes in all. A field added to
// VisitVertexBinding for every version has to be added here too.
constexpr std::size_t kSmallestBinding = 1 + 2 + 1 + 4 + 4 + 8 + 1;
constexpr std::size_t kAttributeBytes = 6;
// Unit, basic texture state, byte-list length, then identity with its flag. The 5 extended state
// bytes and the copy-reference list are left out because older versions lack them, and a lower
// bound has to hold for every version.
constexpr std::size_t kSmallestTextureBinding = 1 + 15 + 4 + 9;
// Two 64-bit ids followed by a 32-bit address and a 32-bit byte count: 8 + 8 + 4 + 4.
constexpr std::size_t kCopyReferenceBytes = 24;

// The fragment uniform blocks in stored order, each with the version that added it. Every later version
// has every earlier block, so reading stops at the first block the file is too old for.
struct FragmentUniformBlock {
    char version;
    // Offset and size are in bytes within WexorPicaFragmentUniformState. The size has to be a
    // multiple of 4, because VisitFragmentUniforms divides it by 4 and a remainder would silently
    // not be stored.
    std::size_t offset;
    std::size_t bytes;
};
// The rows must stay in ascending version order, since the visitor stops at the first one that is
// too new. Offsets come from the struct itself, so moving a member inside a block changes the
// stored format without any change to this table.
constexpr std::array<FragmentUniformBlock, 7> kFragmentUniformBlocks = {{
    {'1', 0, offsetof(WexorPicaFragmentUniformState, texture_lod_bias)},
    {'2', offsetof(WexorPicaFragmentUniformState, texture_lod_bias), sizeof(WexorPicaVec4)},
    {'5', offsetof(WexorPicaFragmentUniformState, lighting_uniforms), sizeof(WexorPicaFragmentLightingUniformState)},
    {'7', offsetof(WexorPicaFragmentUniformState, shadow_texture_bias), 16},
    {'A', offsetof(WexorPicaFragmentUniformState, tev_program), sizeof(Frelk::RendererDuomar::PicaTevProgram)},
    {'B', offsetof(WexorPicaFragmentUniformState, lighting_program),
     offsetof(WexorPicaFragmentUniformState, proctex_program) -
         offsetof(WexorPicaFragmentUniformState, lighting_program)},  // the lighting program, then fragment_control
    {'C', offsetof(WexorPicaFragmentUniformState, proctex_program), sizeof(WexorPicaProcTexProgram)},
}};
// Pins the first block at 289 words, the figure kSmallestPlan also counts on. A member inserted
// before texture_lod_bias stops the build here instead of shifting every stored plan.
static_assert(offsetof(WexorPicaFragmentUniformState, texture_lod_bias) == 289 * 4);

// Stored bytes and texts: the shared form when writing, the plan's own when reading.
const std::vector<std::uint8_t>& StoredBytes(const WexorPicaVulkanVertexBinding& b) {
    return b.Bytes();
}
// Constness picks the overload: ReadPlan holds a mutable plan and lands on this form, WritePlan
// holds a const one and lands on the form above. That lets a single visitor body serve both
// directions; the pairs below work the same way.
std::vector<std::uint8_t>& StoredBytes(WexorPicaVulkanVertexBinding& b) {
    return b.bytes;
}
const std::vector<std::uint8_t>& StoredBytes(const WexorPicaVulkanTextureBinding& b) {
    return b.Bytes();
}
std::vector<std::uint8_t>& StoredBytes(WexorPicaVulkanTextureBinding& b) {
    return b.bytes;
}
const std::vector<std::uint8_t>& StoredIndexBytes(const WexorPicaVulkanDrawPlan& p) {
    return p.IndexBytes();
}
std::vector<std::uint8_t>& StoredIndexBytes(WexorPicaVulkanDrawPlan& p) {
    return p.indexBytes;
}
const std::string& StoredVertexSource(const WexorPicaVulkanDrawPlan& p) {
    return p.VertexSource();
}
std::string& StoredVertexSource(WexorPicaVulkanDrawPlan& p) {
    return p.vertexShader.source;
}
const std::string& StoredFragmentSource(const WexorPicaVulkanDrawPlan& p) {
    return p.FragmentSource();
}
std::string& StoredFragmentSource(WexorPicaVulkanDrawPlan& p) {
    return p.fragmentShader.source;
}
const WexorPicaFragmentUniformState& StoredFragmentUniforms(const WexorPicaVulkanDrawPlan& p) {
    return p.fragmentShader.uniforms.Get();
}
WexorPicaFragmentUniformState& StoredFragmentUniforms(WexorPicaVulkanDrawPlan& p) {
    return p.fragmentShader.uniforms.Mutable();
}
const WexorPicaVertexUniformState& StoredVertexUniforms(const WexorPicaVulkanDrawPlan& p) {
    return p.vertexShader.uniforms.Get();
}
WexorPicaVertexUniformState& StoredVertexUniforms(WexorPicaVulkanDrawPlan& p) {
    return p.vertexShader.uniforms.Mutable();
}

// The fold runs left to right and stops at the first failure, so the order of the arguments is the
// order in the stream. Swapping two of them changes the format.
template <class Io, class... Values>
bool Bools(Io& io, Values&... values) {
    return (io.Bool(values) && ...);
}

// No element count is stored; the length comes from the array's type. The check is applied to each
// element, and the first one refused ends the visit.
template <class Io, class Array>
bool FloatArray(Io& io, Array& values, bool (*check)(float)) {
    for (auto& value : values) {
        if (!io.CheckedFloat(value, check)) return false;
    }
    return true;
}

template <class Io, class Array>
bool ByteArray(Io& io, Array& values) {
    for (auto& value : values) {
        if (!io.Byte(value)) return false;
    }
    return true;
}

// Accepts NaN and infinities as well. It serves FloatArray callers that have no rule for their
// values, such as the blend constants.
bool AnyFloat(float) {
    return true;
}

// The basic form is 15 bytes; the extended form (from version '2') adds 5 more. Read without the extended
// form, the mip filter, LOD bias and mip levels keep what the caller gave them.
template <class Io, class Texture>
bool VisitTextureState(Io& io, Texture& t, bool extended) {
    // Only a reader may clear the address, as the writer's texture is const. It matters when the
    // input ends or fails at enabled, width or height: the state is then left with address 0 and
    // not with the one the caller had there.
    if constexpr (Io::kReading) {
        t.physical_address = 0;
    }
    // One flag byte, two 16-bit sizes, a 32-bit address, four single bytes and two filter flags
    // give the 15 bytes that kSmallestTextureBinding counts on.
    if (!(io.Bool(t.enabled) && io.U16(t.width) && io.U16(t.height) && io.U32(t.physical_address) &&
          io.Byte(t.format) && io.Byte(t.type) && io.Byte(t.wrap_s) && io.Byte(t.wrap_t) && io.Bool(t.min_linear) &&
          io.Bool(t.mag_linear))) {
        return false;
    }
    return !extended ||
           (io.Bool(t.mip_linear) && io.U16(t.lod_bias_raw) && io.Byte(t.min_mip_level) && io.Byte(t.max_mip_level));
}

// Draw-state record, up to the texture units' states.
template <class Io, class State>
bool VisitDrawStateInput(Io& io, State& s) {
    // The second argument of Enum is the largest value accepted, so attribute counts 0 to 16 pass
    // and 17 fails the record.
    if (!io.U32(s.attribute_base_address) || !io.Enum(s.attribute_count, 16)) return false;
    // Every attribute slot is stored, whatever attribute_count says, and the same holds for the
    // loaders and textures below. The arrays have no length in the stream, so a change to their
    // size changes the format.
    for (auto& attribute : s.attributes) {
        if (!(io.Enum(attribute.type, 3) && io.InRange(attribute.component_count, 1, 4) && io.Bool(attribute.fixed))) {
            return false;
        }
    }
    for (auto& loader : s.loaders) {
        if (!(io.U32(loader.offset) && io.U32(loader.address) && io.Byte(loader.stride) &&
              io.Enum(loader.component_count, 12) && ByteArray(io, loader.components))) {
            return false;
        }
    }
    if (!(Bools(io, s.indexed, s.indices_are_16_bit) && io.U32(s.index_address) && io.U32(s.vertex_count) &&
          io.U32(s.base_vertex))) {
        return false;
    }
    for (auto& texture : s.textures) {
        if (!VisitTextureState(io, texture, io.AtLeast('2'))) return false;
    }
    return io.Bool(s.texture2_uses_coordinate1);
}

// Draw-state record from the framebuffer on.
template <class Io, class State>
bool VisitDrawStateOutput(Io& io, State& s) {
    // Each group begins with the result of the group before it. Once a field fails, the later
    // groups short-circuit to false and touch the stream no further.
    const bool framebuffer = io.U32(s.color_physical_address) && io.U32(s.depth_physical_address) && io.U16(s.width) &&
                             io.U16(s.height) && io.Byte(s.color_format) && io.Byte(s.depth_format) &&
                             Bools(io, s.flipped, s.color_writes_allowed, s.depth_stencil_writes_allowed);
    const bool viewport = framebuffer && io.Float(s.half_width) && io.Float(s.half_height) && io.Float(s.depth_range) &&
                          io.Float(s.near_plane) && io.U16(s.corner_x) && io.U16(s.corner_y) && io.Bool(s.z_buffering);
    const bool scissor = viewport && io.Enum(s.scissor_mode, 3) && io.U16(s.x1) && io.U16(s.y1) && io.U16(s.x2) &&
                         io.U16(s.y2) && io.Enum(s.cull_mode, 2);
    const bool merger = scissor && io.Byte(s.fragment_operation_mode) && io.Byte(s.color_write_mask) &&
                        io.Enum(s.logic_operation, 15) && Bools(io, s.depth_test_enabled, s.depth_write_enabled) &&
                        io.Enum(s.depth_compare, 7) && io.Bool(s.stencil_enabled) && io.Enum(s.stencil_compare, 7) &&
                        io.Byte(s.stencil_reference) && io.Byte(s.stencil_compare_mask) &&
                        io.Byte(s.stencil_write_mask) && io.Enum(s.stencil_fail_operation, 7) &&
                        io.Enum(s.stencil_depth_fail_operation, 7) && io.Enum(s.stencil_pass_operation, 7);
    // The equations accept 0 to 4 and the factors 0 to 14. A larger value fails the whole plan, so
    // a restored draw state never carries one past this point.
    const bool blend = merger && io.Bool(s.blend_enabled) && io.Enum(s.blend_color_equation, 4) &&
                       io.Enum(s.blend_alpha_equation, 4) && io.Enum(s.blend_source_color, 14) &&
                       io.Enum(s.blend_destination_color, 14) && io.Enum(s.blend_source_alpha, 14) &&
                       io.Enum(s.blend_destination_alpha, 14) && FloatArray(io, s.blend_constant, AnyFloat);
    return blend && io.Bool(s.uses_geometry_shader) && io.U16(s.vertex_shader_main_offset) &&
           io.Enum(s.vertex_shader_last_input, 15) && ByteArray(io, s.vertex_shader_input_map) &&
           io.U16(s.vertex_shader_output_mask) && io.Enum(s.topology, 3);
}

template <class Io, class State>
bool VisitDrawState(Io& io, State& state) {
    return VisitDrawStateInput(io, state) && VisitDrawStateOutput(io, state);
}

template <class Io, class Uniforms>
bool VisitVertexUniforms(Io& io, Uniforms& uniforms) {
    // The struct is stored as raw 32-bit words with no version test, so its memory layout is the
    // file format. Adding, removing or reordering a member makes existing states unreadable or
    // misread.
    return io.RawWords(uniforms, 0, sizeof(WexorPicaVertexUniformState) / 4);
}

struct FragmentUniformCodec {
    template <class Io, class Uniforms>
    static bool VisitFragmentUniforms(Io& io, Uniforms& uniforms) {
        // Blocks newer than the stream are skipped without an error and keep the values the plan
        // already had. A version '6' stream reads the blocks marked '1', '2' and '5' and stops at
        // '7'; a version 'A' stream goes on through the TEV program and stops at 'B'.
        for (const FragmentUniformBlock& block : kFragmentUniformBlocks) {
            if (!io.AtLeast(block.version)) break;
            if (!io.RawWords(uniforms, block.offset, block.bytes / 4)) return false;
        }
        return true;
    }
};

// Fragment-path block: the draw's fragment features without the lighting layout.
template <class Io, class Features>
bool VisitFragmentPath(Io& io, Features& f) {
    return Bools(io, f.fragment_lighting, f.procedural_texture_enabled, f.procedural_texture_referenced, f.fog,
                 f.fog_flip, f.gas) &&
           io.Enum(f.fog_mode, 7) && io.Byte(f.texture0_type) && io.Byte(f.enabled_texture_mask) &&
           io.Byte(f.referenced_texture_mask) && io.U32(f.unsupported_feature_mask);
}

// Fragment-lighting-layout record after its present flag; the layout must then be valid.
template <class Io, class Layout>
bool VisitLightingLayoutFields(Io& io, Layout& l) {
    // All entries of light_ids, lights and luts are stored regardless of light_count, which keeps
    // the record at a fixed size. The count itself gets no range check here; both callers run
    // Valid() on the layout.
    if (!io.Byte(l.light_count) || !ByteArray(io, l.light_ids)) return false;
    for (auto& light : l.lights) {
        if (!Bools(io, light.directional, light.two_sided_diffuse, light.geometric_factor_0, light.geometric_factor_1,
                   light.shadow, light.spot, light.distance_attenuation)) {
            return false;
        }
    }
    for (auto& lut : l.luts) {
        if (!(io.Enum(lut.input_selector, 5) && io.CheckedFloat(lut.scale, Finite) && io.Bool(lut.absolute_input))) {
            return false;
        }
    }
    return io.Byte(l.configuration) && io.Byte(l.fresnel_selector) && io.Byte(l.bump_texture_unit) &&
           io.Byte(l.shadow_texture_unit) && io.Enum(l.bump_mode, 2) &&
           Bools(io, l.clamp_highlights, l.bump_renormalize, l.shadow_factor, l.shadow_primary, l.shadow_secondary,
                 l.shadow_alpha, l.shadow_invert);
}

template <class Io, class Binding>
bool VisitVertexBinding(Io& io, Binding& b) {
    return io.Enum(b.binding, 15) && io.U16(b.stride) && io.Flag(b.inputRate) &&
           io.Bytes(StoredBytes(b), kMaxDataBytes) && io.U32(b.physicalAddress) && io.U64(b.contentIdentity) &&
           io.Bool(b.contentIdentityValid);
}

template <class Io, class Attribute>
bool VisitAttribute(Io& io, Attribute& a) {
    return io.Enum(a.location, 15) && io.Enum(a.binding, 15) && io.Enum(a.format, 3) &&
           io.InRange(a.componentCount, 1, 4) && io.U16(a.offset);
}

template <class Io, class Binding>
bool VisitTextureBinding(Io& io, Binding& b) {
    if (!(io.Enum(b.unit, 2) && VisitTextureState(io, b.state, io.AtLeast('2')) &&
          io.Bytes(StoredBytes(b), kMaxDataBytes) && io.U64(b.contentIdentity) && io.Bool(b.contentIdentityValid))) {
        return false;
    }
    // Records before version 'E' end here, and the copy references stay as the plan had them.
    if (!io.AtLeast('E')) return true;
    // This has to come after the bytes were visited, because a reader knows the size only then. It
    // bounds each copy: with 4096 texel bytes a byte_count of 4096 passes and 4097 fails.
    const std::size_t texel_bytes = StoredBytes(b).size();
    return io.Vector(b.copyReferences, kMaxRecords, kCopyReferenceBytes, [&](auto& copy) {
        // The completion id, address and byte count must not be 0, while after_draw_submission_id
        // may be.
        return io.NonZero64(copy.completion_id) && io.U64(copy.after_draw_submission_id) &&
               io.NonZero32(copy.physical_address) && io.NonZero32(copy.byte_count) &&
               io.Check(copy.byte_count <= texel_bytes);
    });
}

template <class Io, class Source>
bool VisitNativeLight(Io& io, Source& light) {
    // A radius of 0 passes NotNegative and is fine for kinds 0 and 1, but kind 2 needs a radius
    // above 0. The test comes last because a reader has neither value before that.
    return io.Enum(light.kind, 2) && io.U64(light.sourceIdentity) && FloatArray(io, light.positionWorld, Finite) &&
           FloatArray(io, light.values, Unit) && io.CheckedFloat(light.radius, NotNegative) &&
           io.Check(light.kind != 2 || light.radius != 0.0f);
}

template <class Io, class Lights>
bool VisitPointLights(Io& io, Lights& lights) {
    // The count is checked before the loop because it indexes a fixed array. Zero is refused too:
    // WriteSnapshotReference stores an empty snapshot as reference 0, so a definition with no
    // lights is never written.
    if (!io.U32(lights.count) || !io.Check(lights.count >= 1 && lights.count <= kMaxPointLights)) return false;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        auto& light = lights.lights[i];
        // Bits 0..30 hold the group, bit 31 is set when the flag is clear.
        std::uint32_t packed = light.group | (light.flag ? 0u : 0x80000000u);
        // When writing, the first check keeps the group from running into bit 31 of the packed
        // word. When reading, it sees only what the new snapshot started with, and the group from
        // the stream is checked further down.
        if (!io.Check(light.group <= 3) || !io.NonZero64(light.sourceIdentity) || !io.U32(packed)) return false;
        if constexpr (Io::kReading) {
            // Group 2 with the flag clear is stored as 0x80000002 and comes back as group 2, flag
            // false. Bits 2 to 30 stay in the group, so a stored 0x00000004 becomes group 4 and
            // fails the check that follows.
            light.group = packed & 0x7FFFFFFFu;
            light.flag = (packed & 0x80000000u) == 0;
        }
        if (!(io.Check(light.group <= 3) && FloatArray(io, light.positionWorld, Finite) &&
              FloatArray(io, light.color, Unit) && io.CheckedFloat(light.radius, NotNegative))) {
            return false;
        }
    }
    return true;
}

template <class Io, class Lights>
bool VisitDirectionalLights(Io& io, Lights& lights) {
    if (!io.U32(lights.count) || !io.Check(lights.count >= 1 && lights.count <= kMaxDirectionalLights)) return false;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        auto& light = lights.lights[i];
        if (!(io.NonZero64(light.sourceIdentity) && FloatArray(io, light.directionTowardSource, Finite) &&
              FloatArray(io, light.color, Unit) && (!io.AtLeast('K') || io.Bool(light.skyLight)))) {
            return false;
        }
    }
    // These fields belong to the whole snapshot and follow its last light. In a stream older than
    // 'K' they keep the defaults of the newly made snapshot, as skyLight does in each light.
    return !io.AtLeast('K') || (FloatArray(io, lights.referenceDirection, Finite) && io.U64(lights.continuityEpoch) &&
                                io.U64(lights.shadowCasterIdentity) && io.CheckedFloat(lights.shadowStrength, Unit));
}

// Items 1 to 15 of the plan record, and 16 to 40 below: the fields both directions treat alike.
template <class Io, class Plan>
bool VisitPlanHead(Io& io, Plan& p) {
    // A submission id of 0 is refused in both directions.
    return io.NonZero64(p.submissionId) && io.U32(p.commandListAddress) && io.U32(p.commandListOffsetWords) &&
           (!io.AtLeast('3') || VisitFragmentPath(io, p.fragmentFeatures));
}

template <class Io, class Plan>
bool VisitPlanShaders(Io& io, Plan& p) {
    // The source identities are not part of the record; ReadPlan computes them from the two texts
    // read here.
    return io.U64(p.vertexShader.key) && io.String(StoredVertexSource(p)) &&
           VisitVertexUniforms(io, StoredVertexUniforms(p)) && io.U64(p.fragmentShader.state_key) &&
           io.String(StoredFragmentSource(p)) &&
           FragmentUniformCodec::VisitFragmentUniforms(io, StoredFragmentUniforms(p)) &&
           VisitDrawState(io, p.drawState);
}

template <class Io, class Plan>
bool VisitPlanGeometry(Io& io, Plan& p) {
    return io.Vector(p.vertexBindings, kMaxBindings, kSmallestBinding,
                     [&](auto& b) { return VisitVertexBinding(io, b); }) &&
           io.Vector(p.vertexAttributes, kMaxBindings, kAttributeBytes,
                     [&](auto& a) { return VisitAttribute(io, a); }) &&
           io.Bytes(StoredIndexBytes(p), kMaxDataBytes) && io.U32(p.indexPhysicalAddress) &&
           io.U64(p.indexContentIdentity) && io.Bool(p.indexContentIdentityValid) &&
           Bools(io, p.indexed, p.indicesAre16Bit) && io.U32(p.baseVertex) && io.U32(p.vertexCount);
}

template <class Io, class Plan>
bool VisitPlanTags(Io& io, Plan& p) {
    // Each group has its own version gate and is skipped alone, so a version '5' stream gives the
    // domain and leaves the layer, provenance and actor fields as they were. Position does not
    // follow version: the 'H' and 'J' fields stand before the 'F' and 'G' ones of the light
    // selection.
    return io.U64(p.geometryIdentity) && io.U64(p.geometryContentVersion) && io.Bool(p.geometryIdentityAvailable) &&
           (!io.AtLeast('4') || io.Enum(p.domain, 2)) &&
           (!io.AtLeast('9') ||
            (io.Enum(p.layer, 4) && io.Enum(p.provenance, 3) && io.U32(p.sourcePc) && io.U32(p.nativeValue))) &&
           (!io.AtLeast('H') || io.Bool(p.nativeProjectedShadow)) &&
           (!io.AtLeast('J') || (io.Bool(p.nativeActorGeometry) && io.U64(p.nativeActorIdentity)));
}

template <class Io, class Binding>
bool VisitLightSelection(Io& io, Binding& binding) {
    // No count is stored; every slot of selectedLights is visited, so unused slots must also pass
    // the checks in VisitNativeLight.
    if (io.AtLeast('F')) {
        for (auto& light : binding.selectedLights) {
            if (!VisitNativeLight(io, light)) return false;
        }
    }
    if (!io.AtLeast('G')) return true;
    // The matrix is stored only when the flag is set. A reader tests the flag it has just read, so
    // the flag has to come first.
    return io.Bool(binding.hasWorldToView) && (!binding.hasWorldToView || FloatArray(io, binding.worldToView, Finite));
}

// ---- reading ----

// A snapshot reference: 0 none, 1..n a snapshot defined before, n + 1 a new one defined right here.
template <class Snapshot, class Define>
bool ReadSnapshotReference(Reader& reader, std::vector<std::shared_ptr<const Snapshot>>& defined,
                           std::shared_ptr<const Snapshot>& target, Define define) {
    std::uint32_t index = 0;
    if (!reader.U32(index) || index > kMaxRecords) return false;
    if (index == 0) return true;
    // Plans that name the same number end up sharing one snapshot object. The table belongs to the
    // reader, so numbers run on across all plans read through it.
    if (index <= defined.size()) {
        target = defined[index - 1];
        return true;
    }
    auto snapshot = std::make_shared<Snapshot>();
    // Numbers may not skip: with two snapshots defined, 3 defines the next and 4 fails. The
    // snapshot enters the table only after define has succeeded, so a half-read one can never be
    // referenced.
    if (index != defined.size() + 1 || !define(*snapshot)) return false;
    target = defined.emplace_back(std::move(snapshot));
    return true;
}

bool ReadLightingLayout(Reader& reader, PicaFragmentLightingLayout& layout) {
    bool present = false;
    if (!reader.Bool(present)) return false;
    if (!present) return true;
    // The version is not stored. The present flag stands for version 1, and it is set here so that
    // Valid() sees it.
    layout.version = 1;
    return VisitLightingLayoutFields(reader, layout) && layout.Valid();
}

bool ReadLightingTable(Reader& reader, WexorPicaVulkanDrawPlan& plan, const LightingLutDictionary& luts) {
    bool present = false;
    std::uint64_t hash = 0;
    if (!reader.Bool(present)) return false;
    if (!present) return true;
    if (!reader.U64(hash)) return false;
    // Only the hash is in the plan record. The tables must have been loaded into the dictionary
    // beforehand, and a hash it does not hold fails the plan instead of leaving it without a
    // table.
    const auto table = luts.find(hash);
    if (table == luts.end()) return false;
    plan.lightingLuts = table->second;
    return true;
}

bool ReadPlan(Reader& reader, WexorPicaVulkanDrawPlan& plan, const LightingLutDictionary& luts) {
    if (!VisitPlanHead(reader, plan) ||
        (reader.AtLeast('8') && !ReadLightingLayout(reader, plan.fragmentFeatures.fragment_lighting_layout)) ||
        !VisitPlanShaders(reader, plan)) {
        return false;
    }
    // Both identities depend on the source texts, so they can be computed only after
    // VisitPlanShaders.
    plan.vertexShader.source_identity =
        Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(plan.vertexShader.source);
    plan.fragmentShader.source_identity =
        Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(plan.fragmentShader.source);
    // Version '3' is the first with the fragment-path block. The call comes after the features,
    // shaders and draw state have been read and before the geometry.
    if (reader.AtLeast('3')) AttachWexorPicaRestoredUberFragment(plan);
    // The identity is resolved as soon as a texture's record is complete, and a failure there
    // fails the whole plan. RequireResolvableTexture is the writer's counterpart and has to be
    // kept in step with it.
    const auto resolved_texture = [&](WexorPicaVulkanTextureBinding& texture) {
        return VisitTextureBinding(reader, texture) && ResolveWexorPicaTextureContentIdentity(texture);
    };
    if (!VisitPlanGeometry(reader, plan) ||
        !reader.Vector(plan.textures, kMaxTextureBindings, kSmallestTextureBinding, resolved_texture) ||
        !VisitPlanTags(reader, plan) || !VisitLightSelection(reader, plan.lightBinding)) {
        return false;
    }
    auto& binding = plan.lightBinding;
    // The lighting table comes last although its version is the oldest of the three. A version '7'
    // stream therefore goes straight from the tags to the table, while one from 'I' on has both
    // snapshot references in between.
    return (!reader.AtLeast('H') ||
            ReadSnapshotReference(reader, reader.pointLights, binding.scenePointLights,
                                  [&](PicaScenePointLights& lights) { return VisitPointLights(reader, lights); })) &&
           (!reader.AtLeast('I') ||
            ReadSnapshotReference(
                reader, reader.directionalLights, binding.sceneDirectionalLights,
                [&](PicaSceneDirectionalLights& lights) { return VisitDirectionalLights(reader, lights); })) &&
           (!reader.AtLeast('6') || ReadLightingTable(reader, plan, luts));
}

// ---- writing ----

template <class Snapshot, class Define>
void WriteSnapshotReference(Writer& writer, std::map<const Snapshot*, std::uint32_t>& written,
                            const std::shared_ptr<const Snapshot>& snapshot, std::uint32_t most_lights,
                            const char* invalid, Define define) {
    // A missing snapshot and one with no lights are stored alike, so an empty snapshot comes back
    // as no snapshot at all.
    if (!snapshot || snapshot->count == 0) {
        writer.U32(0);
        return;
    }
    if (snapshot->count > most_lights) throw std::runtime_error(invalid);
    // Snapshots are matched by address, not content: two equal ones in separate objects are both
    // written out. They must stay alive as long as the writer is used, or a new snapshot at a
    // reused address would take an old number.
    if (const auto known = written.find(snapshot.get()); known != written.end()) {
        writer.U32(known->second);
        return;
    }
    // Counts the way ReadSnapshotReference does. Four plans holding A, A, B, A write 1, 1, 2, 1,
    // with a definition directly after the first 1 and after the 2.
    const auto index = static_cast<std::uint32_t>(written.size() + 1);
    Writer::Require(index <= kMaxRecords);
    written.emplace(snapshot.get(), index);
    writer.U32(index);
    define(*snapshot);
}

// The decoder resolves every texture's identity; a binding it could not resolve cannot be stored.
void RequireResolvableTexture(const WexorPicaVulkanTextureBinding& binding) {
    const std::size_t bytes = binding.Bytes().size();
    Writer::Require(bytes != 0);
    // Without copy references the stored bytes have to hold at least the whole of mip level 0: a
    // level of 8192 bytes passes with 8192 or more and is refused with 8191. With copy references,
    // any non-empty byte list passes.
    if (binding.copyReferences.empty()) {
        const std::optional<std::uint64_t> base_level = WexorPicaTextureMipLevelByteSize(binding.state, 0);
        Writer::Require(base_level && *base_level <= bytes);
    }
}

// The layout, both snapshot references and the lighting table are written with no version test,
// whereas ReadPlan tests for '8', 'H', 'I' and '6'. The output therefore reads back only when the
// stream is of version 'I' or later. A field added here needs its place and its gate in ReadPlan.
void WritePlan(Writer& writer, const WexorPicaVulkanDrawPlan& plan, const LightingLutKeys& luts) {
    VisitPlanHead(writer, plan);
    const PicaFragmentLightingLayout& layout = plan.fragmentFeatures.fragment_lighting_layout;
    // A layout of any version other than 1 is stored as absent and is not restored.
    writer.Bool(layout.version == 1);
    if (layout.version == 1) {
        // Checked before any field goes out, because ReadLightingLayout rejects an invalid layout
        // and the saved state could not be loaded.
        Writer::Require(layout.Valid());
        VisitLightingLayoutFields(writer, layout);
    }
    VisitPlanShaders(writer, plan);
    VisitPlanGeometry(writer, plan);
    writer.Vector(plan.textures, kMaxTextureBindings, kSmallestTextureBinding,
                  [&](const WexorPicaVulkanTextureBinding& b) {
                      RequireResolvableTexture(b);
                      return VisitTextureBinding(writer, b);
                  });
    VisitPlanTags(writer, plan);
    VisitLightSelection(writer, plan.lightBinding);
    WriteSnapshotReference(writer, writer.pointLights, plan.lightBinding.scenePointLights, kMaxPointLights,
                           "invalid scene point-light snapshot",
                           [&](const PicaScenePointLights& lights) { VisitPointLights(writer, lights); });
    WriteSnapshotReference(writer, writer.directionalLights, plan.lightBinding.sceneDirectionalLights,
                           kMaxDirectionalLights, "invalid scene directional-light snapshot",
                           [&](const PicaSceneDirectionalLights& lights) { VisitDirectionalLights(writer, lights); });
    writer.Bool(plan.lightingLuts != nullptr);
    if (plan.lightingLuts) {
        // The table's contents are not written here, so its hash must be among the keys passed in.
        // Otherwise the state would hold a reference that ReadLightingTable cannot find.
        if (!luts.contains(plan.lightingLuts->content_hash)) {
            throw std::runtime_error("native PICA lighting LUT reference is missing");
        }
        writer.U64(plan.lightingLuts->content_hash);
    }
}

}  // namespace

// The caller states which form is stored; the stream's version is not consulted, unlike for the
// textures inside a plan.
bool ReadTextureState(Reader& reader, WexorPicaTextureState& state, bool extended) {
    return VisitTextureState(reader, state, extended);
}

// On failure the plans read so far may remain in the list, the last one perhaps partly filled, so
// the caller should use it only when the result is true.
bool ReadPlans(Reader& reader, std::vector<WexorPicaVulkanDrawPlan>& plans, const LightingLutDictionary& luts) {
    return reader.Vector(plans, kMaxRecords, kSmallestPlan,
                         [&](WexorPicaVulkanDrawPlan& plan) { return ReadPlan(reader, plan, luts); });
}

// Limits and order match ReadPlans. All plans go through one writer, which lets a later plan refer
// to a snapshot an earlier one defined; the list has to be read back from its start in the same
// order.
void WritePlans(Writer& writer, const std::vector<WexorPicaVulkanDrawPlan>& plans, const LightingLutKeys& luts) {
    writer.Vector(plans, kMaxRecords, kSmallestPlan, [&](const WexorPicaVulkanDrawPlan& plan) {
        WritePlan(writer, plan, luts);
        return true;
    });
}

}  // namespace WexorNativeGame::VisualReplay

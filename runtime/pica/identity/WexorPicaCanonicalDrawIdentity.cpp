/*
 * Turns one draw packet and its decoded state into a set of 64-bit ids by feeding chosen fields,
 * in a fixed order, into seeded canonical hashes. The vertex program is hashed directly, while the
 * fragment program, raster state and dynamic state are first recorded as bytes and looked up in a
 * per-thread memo. The first three ids are then hashed together into the pipeline id; dynamic
 * state and the register file hash stay beside it. Field order, widths and seeds together define
 * the ids, so changing any of them renames draws whose contents did not change.
 */
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"

#include <algorithm>

#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/fragment/WexorPicaFragmentCodeState.h"
#include "runtime/pica/identity/WexorPicaRegisterFileHash.h"

namespace WexorNativeGame {

namespace {

using namespace WexorPicaRegister;

// Copied into the record but not hashed, so raising it alone leaves the ids as they were.
constexpr std::uint32_t kSchemaVersion = 3;
// One seed per kind of stream, so the same bytes met in two kinds start from different states.
// Changing a seed changes every id of its kind.
constexpr std::uint64_t kVertexProgramSeed = 0x78f1d90276f3b9baull;
constexpr std::uint64_t kFragmentProgramSeed = 0x8f55c2939769ba2eull;
constexpr std::uint64_t kRasterStateSeed = 0xc3e95d29ca3cb782ull;
constexpr std::uint64_t kPipelineSeed = 0xe9c767bc15b9b0e3ull;
constexpr std::uint64_t kDynamicStateSeed = 0xe67e01b3a990e677ull;

// The procedural registers through 0x0AF: 0x0AE (table select) and 0x0AF (table data) enter too.
constexpr std::uint16_t kProcTexLast = 0x0AF;
// Both ends are included: 0x140 through 0x1D9 is 154 words, all part of the dynamic state.
constexpr std::uint16_t kLightingFirst = 0x140;
constexpr std::uint16_t kLightingLast = 0x1D9;
// One configuration word per light, 16 registers apart: light 0 is at 0x149 and light 7 at 0x149 +
// 112 = 0x1B9. They lie inside the lighting range above, so a change there alters both the
// fragment program and the dynamic state.
constexpr std::uint16_t kLightConfigFirst = 0x149;
constexpr std::uint16_t kLightStride = 16;
// Lighting structure words: light count, the two configuration words, the disable register and the
// lookup input words.
constexpr std::uint16_t kLightingStructure[] = {0x1C2, 0x1C3, 0x1C4, 0x1C6, 0x1D0, 0x1D1, 0x1D2, 0x1D9};

// Keeps the low eight bits of an enum or a bool, with false and true entering as 0 and 1. An
// enumerator above 255 would share its byte with a smaller one.
template <typename Enum>
std::uint8_t Byte(Enum value) {
    return static_cast<std::uint8_t>(value);
}

// Appends registers `first` through `last`, both included, hence the + 1. No length is written:
// the callers pass constants, so a given range always has the same size. `first` must not exceed
// `last`, or the subtraction gives no valid count.
template <typename Stream>
void AppendRegisterRange(Stream& builder, const WexorPicaDrawPacket& packet, std::uint16_t first, std::uint16_t last) {
    builder.AppendWords(std::span(packet.registers).subspan(first, last - first + 1u));
}

// Writes the table's length before its words, so resizing a table changes the stream even before
// its first word is reached.
template <typename Stream, std::size_t N>
void AppendCountedTable(Stream& builder, const std::array<std::uint32_t, N>& table) {
    builder.Append32(static_cast<std::uint32_t>(N));
    builder.AppendWords(table);
}

// Hashes straight into the builder without a memo; callers that want to reuse the result keep it
// and pass it to the three-argument BuildWexorPicaCanonicalDrawIdentity.
std::uint64_t BuildVertexProgramIdImpl(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    CanonicalHashBuilder builder{kVertexProgramSeed};
    AppendShaderProgram(builder, packet.vertex_shader);
    builder.AppendBool(decoded.uses_geometry_shader);
    // The flag just written tells the two stream shapes apart. Without a geometry stage its
    // program is left out, so code left over there does not split ids.
    if (decoded.uses_geometry_shader) {
        AppendShaderProgram(builder, packet.geometry_shader);
    }
    builder.Append16(decoded.vertex_shader_main_offset);
    builder.Append8(decoded.vertex_shader_last_input);
    for (const std::uint8_t input : decoded.vertex_shader_input_map) {
        builder.Append8(input);
    }
    builder.Append16(decoded.vertex_shader_output_mask);
    // The output map and the registers below enter as raw words, in addition to the decoded fields
    // above.
    builder.Append32(packet.registers[kOutputMapTotal]);
    AppendRegisterRange(builder, packet, kOutputMapFirst, kOutputMapLast);
    for (const std::uint16_t id :
         {kGeometryStageSelect, kVertexShaderInputCount, kVertexShaderEntry, kVertexShaderOutputMask}) {
        builder.Append32(packet.registers[id]);
    }
    return builder.Finish();
}

// Instantiated for both the recorder and the hash builder. Both must receive the same writes, so
// nothing here may depend on which Stream it is given.
template <typename Stream>
void AppendFragmentProgram(Stream& builder, const WexorPicaDrawPacket& packet,
                           const WexorPicaDecodedDrawState& decoded) {
    const auto& registers = packet.registers;
    builder.Append32(registers[kTextureUnitConfig]);
    builder.AppendBool(decoded.texture2_uses_coordinate1);
    for (const WexorPicaTextureState& texture : decoded.textures) {
        builder.AppendBool(texture.enabled);
        builder.Append8(Byte(texture.type));
    }
    builder.Append32(registers[kLightingEnable]);
    // 0x0AF is the table-data port and changes with every procedural table upload, so it makes ids of
    // otherwise equal draws differ. It stays: canonical pipeline ids are listed in manifests and
    // inventories, and a changed stream would orphan every id written so far.
    AppendRegisterRange(builder, packet, kProcTexFirst, kProcTexLast);
    // Table contents count only when the draw samples the procedural texture; otherwise editing
    // them leaves the tables' part of the stream out altogether. The register range above enters
    // in either case.
    if (WexorPicaProceduralTextureSampled(packet)) {
        const WexorPicaProcTexLutState& tables = packet.proctex_luts;
        AppendCountedTable(builder, tables.noise);
        AppendCountedTable(builder, tables.color_map);
        AppendCountedTable(builder, tables.alpha_map);
        AppendCountedTable(builder, tables.color);
        AppendCountedTable(builder, tables.color_difference);
    }
    builder.Append32(registers[kFogControl]);
    // Only the masked bits of these two registers enter, so a change in their other bits leaves
    // this stream as it was.
    builder.Append32(registers[kAlphaTest] & kWexorPicaAlphaTestFunctionBits);
    builder.Append32(registers[kFragmentOperation] & kWexorPicaFragmentModeBits);
    AppendWexorPicaTevCodeWords(builder, packet);
    for (const std::uint16_t id : kLightingStructure) {
        builder.Append32(registers[id]);
    }
    // All eight lights are read whatever the light count says, which keeps this part of the stream
    // at eight words.
    for (std::uint16_t light = 0; light < 8; ++light) {
        builder.Append32(registers[kLightConfigFirst + kLightStride * light]);
    }
    // Written last and only when the condition holds, so the other draws keep the stream they
    // would have without the tag.
    if (WexorPicaFragmentDepthIsRasterDepth(decoded, WexorPicaTevMode::Specialized)) {
        builder.AppendBytes(kWexorPicaRasterDepthTag);
    }
}

// Describes the shape of the vertex data, not its place: strides and component types enter here,
// while loader offsets and addresses go to AppendAddressesAndViewport. Moving a vertex buffer
// therefore leaves the raster state stream alone.
template <typename Stream>
void AppendVertexInputLayout(Stream& builder, const WexorPicaDecodedDrawState& decoded) {
    builder.Append8(decoded.topology);
    builder.Append8(decoded.cull_mode);
    builder.Append8(decoded.attribute_count);
    for (const WexorPicaVertexAttribute& attribute : decoded.attributes) {
        builder.Append8(attribute.type);
        builder.Append8(attribute.component_count);
        builder.AppendBool(attribute.fixed);
    }
    for (const WexorPicaVertexLoader& loader : decoded.loaders) {
        builder.Append8(loader.stride);
        builder.Append8(loader.component_count);
        builder.AppendBytes(loader.components);
    }
}

template <typename Stream>
void AppendOutputMerger(Stream& builder, const WexorPicaDecodedDrawState& d) {
    // Position in this list is the only thing that identifies a field, so inserting or swapping
    // entries changes the raster state ids and the pipeline ids built on them. Braces reject
    // narrowing, so a field listed without Byte() must already be of a type that fits.
    const std::uint8_t bytes[] = {Byte(d.indexed),
                                  Byte(d.indices_are_16_bit),
                                  Byte(d.color_format),
                                  Byte(d.depth_format),
                                  Byte(d.flipped),
                                  Byte(d.color_writes_allowed),
                                  Byte(d.depth_stencil_writes_allowed),
                                  Byte(d.scissor_mode),
                                  Byte(d.fragment_operation_mode),
                                  d.color_write_mask,
                                  d.logic_operation,
                                  Byte(d.depth_test_enabled),
                                  Byte(d.depth_write_enabled),
                                  d.depth_compare,
                                  Byte(d.stencil_enabled),
                                  d.stencil_compare,
                                  d.stencil_compare_mask,
                                  d.stencil_write_mask,
                                  d.stencil_fail_operation,
                                  d.stencil_depth_fail_operation,
                                  d.stencil_pass_operation,
                                  Byte(d.blend_enabled),
                                  d.blend_color_equation,
                                  d.blend_alpha_equation,
                                  d.blend_source_color,
                                  d.blend_destination_color,
                                  d.blend_source_alpha,
                                  d.blend_destination_alpha};
    builder.AppendBytes(bytes);
}

template <typename Stream>
void AppendRasterState(Stream& builder, const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    AppendVertexInputLayout(builder, decoded);
    AppendOutputMerger(builder, decoded);
    // Wrapping and filtering count as raster state; the address, size and format of the same
    // textures count as dynamic state.
    for (const WexorPicaTextureState& texture : decoded.textures) {
        builder.Append8(texture.wrap_s);
        builder.Append8(texture.wrap_t);
        builder.AppendBool(texture.min_linear);
        builder.AppendBool(texture.mag_linear);
    }
    AppendRegisterRange(builder, packet, kFragmentOperation, kDepthColorMask);
}

// Holds the values that say where a draw reads and writes and how large its targets are, kept
// apart so that these decoded fields do not enter the pipeline id directly.
template <typename Stream>
void AppendAddressesAndViewport(Stream& builder, const WexorPicaDecodedDrawState& d) {
    builder.Append32(d.attribute_base_address);
    builder.Append32(d.index_address);
    builder.Append32(d.vertex_count);
    builder.Append32(d.base_vertex);
    for (const WexorPicaVertexLoader& loader : d.loaders) {
        builder.Append32(loader.offset);
        builder.Append32(loader.address);
    }
    for (const WexorPicaTextureState& texture : d.textures) {
        builder.Append32(texture.physical_address);
        builder.Append16(texture.width);
        builder.Append16(texture.height);
        builder.Append8(Byte(texture.format));
    }
    builder.Append32(d.color_physical_address);
    builder.Append32(d.depth_physical_address);
    builder.Append16(d.width);
    builder.Append16(d.height);
    for (const float value : {d.half_width, d.half_height, d.depth_range, d.near_plane}) {
        builder.AppendFloat(value);
    }
    // The conversion wraps modulo 65536, so a corner of -1 would enter as 65535.
    builder.Append16(static_cast<std::uint16_t>(d.corner_x));
    builder.Append16(static_cast<std::uint16_t>(d.corner_y));
    builder.AppendBool(d.z_buffering);
    for (const std::uint16_t edge : {d.x1, d.y1, d.x2, d.y2}) {
        builder.Append16(edge);
    }
    builder.Append8(d.stencil_reference);
    for (const float channel : d.blend_constant) {
        builder.AppendFloat(channel);
    }
}

// Array sizes are fixed by the types, so no counts are written between the boolean, integer and
// float groups.
template <typename Stream>
void AppendVertexUniforms(Stream& builder, const WexorPicaDrawPacket& packet) {
    const WexorPicaShaderState& shader = packet.vertex_shader;
    for (const bool value : shader.boolean_uniforms) {
        builder.AppendBool(value);
    }
    builder.AppendWords(shader.integer_uniforms);
    builder.AppendFloatVectors(std::span<const WexorPicaVec4>(shader.float_uniforms));
    builder.AppendFloatVectors(std::span<const WexorPicaVec4>(packet.default_attributes));
}

template <typename Stream>
void AppendDynamicState(Stream& builder, const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    const auto& registers = packet.registers;
    AppendAddressesAndViewport(builder, decoded);
    AppendVertexUniforms(builder, packet);
    for (const std::uint16_t base : kTevStageBase) {
        builder.Append32(registers[base + kTevConstant]);
    }
    for (const std::uint16_t id : {kFogColor, kTevBufferColor, kShadowTexture, kShadowBias}) {
        builder.Append32(registers[id]);
    }
    // Get() is spelled out because deducing N needs the std::array itself; template deduction does
    // not look through a conversion operator.
    AppendCountedTable(builder, packet.fog_lut.Get());
    AppendRegisterRange(builder, packet, kLightingFirst, kLightingLast);
    // The tables enter through their ready content hash instead of word by word. With no tables,
    // or a hash not marked valid, nothing is appended.
    if (packet.lighting_luts != nullptr && packet.lighting_luts->content_hash_valid) {
        builder.Append64(packet.lighting_luts->content_hash);
    }
}

// The fragment program, raster state and dynamic state ids change far less often than draws are built:
// each stream is recorded and compared with the last of its kind on this thread before it is hashed.
template <void (*Append)(CanonicalStreamRecorder&, const WexorPicaDrawPacket&, const WexorPicaDecodedDrawState&),
          void (*Hash)(CanonicalHashBuilder&, const WexorPicaDrawPacket&, const WexorPicaDecodedDrawState&)>
std::uint64_t MemoizedId(std::uint64_t seed, const WexorPicaDrawPacket& packet,
                         const WexorPicaDecodedDrawState& decoded) {
    // The first pass only collects bytes; hashing is left to the memo, which can skip it for a
    // stream it already holds.
    CanonicalStreamRecorder recorder;
    Append(recorder, packet, decoded);
    // An overflowed recorder cannot supply the whole stream, so the fields are walked again
    // straight into a builder. `Append` and `Hash` must therefore make identical writes, or the id
    // would depend on which path ran.
    if (recorder.Overflowed()) {
        CanonicalHashBuilder builder{seed};
        Hash(builder, packet, decoded);
        return builder.Finish();
    }
    // A thread_local inside a template exists once per instantiation and thread, so the three
    // kinds of id do not push each other's streams out, and no lock is needed.
    thread_local CanonicalStreamMemo memo;
    // The memo yields the hash state before finishing, so the finishing step runs on every call,
    // hit or miss.
    return FinishWexorPicaCanonicalHash(memo.State(seed, recorder.Bytes()));
}

// Both arguments name the same append function, differing only in stream type, which is what keeps
// the two paths of MemoizedId in agreement.
std::uint64_t BuildFragmentProgramId(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    return MemoizedId<AppendFragmentProgram<CanonicalStreamRecorder>, AppendFragmentProgram<CanonicalHashBuilder>>(
        kFragmentProgramSeed, packet, decoded);
}

std::uint64_t BuildRasterStateId(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    return MemoizedId<AppendRasterState<CanonicalStreamRecorder>, AppendRasterState<CanonicalHashBuilder>>(
        kRasterStateSeed, packet, decoded);
}

// Kept out of the pipeline hash, so draws that differ only in this stream share a pipeline id.
std::uint64_t BuildDynamicStateId(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded) {
    return MemoizedId<AppendDynamicState<CanonicalStreamRecorder>, AppendDynamicState<CanonicalHashBuilder>>(
        kDynamicStateSeed, packet, decoded);
}

}  // namespace

// The count is written as given, but the words are clamped to the array, since taking more than a
// span holds is undefined. A count of 512 appends 512 words; a count of 5000 on a 4096-word array
// appends 5000 and then 4096 words. A moved-from array has no values, so only its count enters.
// Words past the count never affect the id.
void AppendShaderProgram(CanonicalHashBuilder& builder, const WexorPicaShaderState& shader) {
    const auto counted = [&builder](const WexorPicaSharedWordArray& words, std::uint64_t count) {
        builder.Append32(static_cast<std::uint32_t>(count));
        builder.AppendWords(words.Values().first(std::min<std::size_t>(count, words.Values().size())));
    };
    counted(shader.program, shader.program_word_count);
    counted(shader.swizzles, shader.swizzle_word_count);
}

// Gives the same value the two-argument BuildWexorPicaCanonicalDrawIdentity computes for itself,
// so a kept id and a fresh one are interchangeable.
std::uint64_t BuildWexorPicaCanonicalVertexProgramId(const WexorPicaDrawPacket& packet,
                                                     const WexorPicaDecodedDrawState& decoded) {
    return BuildVertexProgramIdImpl(packet, decoded);
}

WexorPicaCanonicalDrawIdentity BuildWexorPicaCanonicalDrawIdentity(const WexorPicaDrawPacket& packet,
                                                                   const WexorPicaDecodedDrawState& decoded) {
    return BuildWexorPicaCanonicalDrawIdentity(packet, decoded, BuildVertexProgramIdImpl(packet, decoded));
}

// The given vertex program id is not checked against the packet; a wrong one would pass into both
// `vertex_program` and `pipeline`.
WexorPicaCanonicalDrawIdentity BuildWexorPicaCanonicalDrawIdentity(const WexorPicaDrawPacket& packet,
                                                                   const WexorPicaDecodedDrawState& decoded,
                                                                   std::uint64_t vertex_program) {
    WexorPicaCanonicalDrawIdentity identity;
    identity.schema_version = kSchemaVersion;
    identity.vertex_program = vertex_program;
    identity.fragment_program = BuildFragmentProgramId(packet, decoded);
    identity.raster_state = BuildRasterStateId(packet, decoded);
    // Hashes the three ids rather than their streams, so they must be filled in first, and their
    // order matters. A change in any one of them carries through to the pipeline id.
    CanonicalHashBuilder pipeline{kPipelineSeed};
    pipeline.Append64(identity.vertex_program);
    pipeline.Append64(identity.fragment_program);
    pipeline.Append64(identity.raster_state);
    identity.pipeline = pipeline.Finish();
    // These last two fields are set after the pipeline id is finished and do not feed it. A draw
    // whose decoded texture address alone changes gets a new `dynamic_state` and keeps its
    // `pipeline`.
    identity.dynamic_state = BuildDynamicStateId(packet, decoded);
    identity.full_register_state = HashRegisterFile(packet);
    return identity;
}

}  // namespace WexorNativeGame

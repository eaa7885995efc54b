// Draw-state decoding: each fixed-function group read from the register file, refusals in check order.

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/pica/decoding/WexorPicaFloat24.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/memory/WexorPicaByteLanes.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

namespace Reg = WexorPicaRegister;

using Registers = std::array<std::uint32_t, kWexorPicaRegisterCount>;

constexpr std::uint32_t Bits(std::uint32_t value, unsigned low, unsigned count) {
    return (value >> low) & ((1u << count) - 1u);
}

constexpr bool Bit(std::uint32_t value, unsigned bit) {
    return ((value >> bit) & 1u) != 0;
}

// A field of `count` bits whose top bit is the sign.
constexpr std::int16_t SignExtend(std::uint32_t field, unsigned count) {
    const std::uint32_t sign = 1u << (count - 1);
    return static_cast<std::int16_t>(static_cast<std::int32_t>(field ^ sign) - static_cast<std::int32_t>(sign));
}

// 28-bit address fields count 8-byte units.
constexpr std::uint32_t PhysicalAddress(std::uint32_t field) {
    return Bits(field, 0, 28) << 3;
}

// base + offset would not fit in 32 bits.
constexpr bool AddressOverflows(std::uint32_t base, std::uint32_t offset) {
    return offset > ~base;
}

// Nibble i of a 64-bit value, bits 4i..4i+3.
constexpr std::uint8_t Nibble(std::uint64_t nibbles, unsigned i) {
    return static_cast<std::uint8_t>((nibbles >> (4 * i)) & 0xF);
}

// The eight nibbles of `value`, nibble i into byte i (bits 8i..8i+3) of the result.
constexpr std::uint64_t SpreadNibbles(std::uint32_t value) {
    std::uint64_t t = (value & 0x0000FFFFull) | (std::uint64_t{value & 0xFFFF0000u} << 16);
    t = (t & 0x000000FF000000FFull) | ((t & 0x0000FF000000FF00ull) << 8);
    return (t & 0x000F000F000F000Full) | ((t & 0x00F000F000F000F0ull) << 4);
}
static_assert(SpreadNibbles(0x76543210u) == 0x0706050403020100ull);

// Nibbles 0..count-1 of `value` into one byte each, nibble 0 first; count is at most 8.
void StoreNibbles(std::uint32_t value, std::uint8_t* bytes, unsigned count) {
    const std::uint64_t spread = SpreadNibbles(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &spread, count);
    } else {
        for (unsigned i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(spread >> (8 * i));
        }
    }
}

constexpr std::uint32_t AttributeBase(const Registers& r) {
    return (r[Reg::kAttributeBase] << 3) & ~0xFu;
}

constexpr unsigned LoaderRegister(std::uint16_t first, unsigned k) {
    return first + k * Reg::kLoaderStride;
}

constexpr const char* kLoaderAddressOverflows = "PICA vertex loader address overflows";

// The refusals in the order the decoder owes them: loader by loader (address, then component count), the
// index array, the framebuffer formats, the cull and scissor modes, the fragment mode, the blend state.
// Checking them all before writing anything is what keeps a refused draw's output untouched.
const char* LoaderRefusal(const Registers& r, std::uint32_t base) {
    for (unsigned k = 0; k < kWexorPicaVertexLoaderCount; ++k) {
        if (AddressOverflows(base, Bits(r[LoaderRegister(Reg::kLoaderOffset, k)], 0, 28))) {
            return kLoaderAddressOverflows;
        }
        if (Bits(r[LoaderRegister(Reg::kLoaderComponentsHigh, k)], 28, 4) >= 13) {
            return "PICA vertex loader component count exceeds hardware limit";
        }
    }
    return nullptr;
}

const char* IndexRefusal(const Registers& r, std::uint32_t base) {
    return AddressOverflows(base, Bits(r[Reg::kIndexArray], 0, 28)) ? "PICA index buffer address overflows" : nullptr;
}

// Reads nothing but kFixedFunctionRegisters (further down).
const char* FixedFunctionRefusal(const Registers& r) {
    if (Bits(r[Reg::kColorBufferFormat], 16, 3) > 4 || Bits(r[Reg::kDepthBufferFormat], 0, 2) == 1) {
        return "PICA framebuffer uses an invalid native format";
    }
    if (Bits(r[Reg::kCullMode], 0, 2) == 3) {
        return "PICA rasterizer uses an unknown cull mode";
    }
    if (Bits(r[Reg::kScissorMode], 0, 2) == 2) {
        return "PICA rasterizer uses an unknown scissor mode";
    }
    if (Bits(r[Reg::kFragmentOperation], 0, 2) == 2) {
        return "PICA output merger uses an unknown fragment mode";
    }
    const std::uint32_t blend = r[Reg::kBlendFunction];
    const bool invalid_factor =
        Bits(blend, 16, 4) == 15 || Bits(blend, 20, 4) == 15 || Bits(blend, 24, 4) == 15 || Bits(blend, 28, 4) == 15;
    if (Bits(blend, 0, 3) > 4 || Bits(blend, 8, 3) > 4 || invalid_factor) {
        return "PICA output merger uses an invalid blend state";
    }
    return nullptr;
}

const char* FirstRefusal(const Registers& r) {
    const std::uint32_t base = AttributeBase(r);
    if (const char* refusal = LoaderRefusal(r, base)) {
        return refusal;
    }
    if (const char* refusal = IndexRefusal(r, base)) {
        return refusal;
    }
    return FixedFunctionRefusal(r);
}

// The steps below run only once FirstRefusal found nothing; between them they write every field.

// Everything the vertex layout registers decode to: the attribute formats and the loaders but their addresses.
void DecodeVertexLayout(const Registers& r, WexorPicaDecodedDrawState& s) {
    const std::uint32_t high = r[Reg::kAttributeFormatHigh];
    s.attribute_count = static_cast<std::uint8_t>(Bits(high, 28, 4) + 1);
    const std::uint64_t formats = std::uint64_t{r[Reg::kAttributeFormatLow]} | std::uint64_t{high} << 32;
    for (unsigned i = 0; i < kWexorPicaVertexAttributeCount; ++i) {
        const std::uint8_t nibble = Nibble(formats, i);
        WexorPicaVertexAttribute& attribute = s.attributes[i];
        attribute.type = nibble & 3;
        attribute.component_count = static_cast<std::uint8_t>((nibble >> 2) + 1);
        attribute.fixed = i < kWexorPicaVertexLoaderCount ? Bit(high, 16 + i) : true;
    }
    for (unsigned k = 0; k < kWexorPicaVertexLoaderCount; ++k) {
        WexorPicaVertexLoader& loader = s.loaders[k];
        loader.offset = Bits(r[LoaderRegister(Reg::kLoaderOffset, k)], 0, 28);
        const std::uint32_t low = r[LoaderRegister(Reg::kLoaderComponentsLow, k)];
        const std::uint32_t components_high = r[LoaderRegister(Reg::kLoaderComponentsHigh, k)];
        loader.stride = static_cast<std::uint8_t>(Bits(components_high, 16, 8));
        loader.component_count = static_cast<std::uint8_t>(Bits(components_high, 28, 4));
        StoreNibbles(low, loader.components.data(), 8);
        StoreNibbles(components_high, loader.components.data() + 8, 4);
    }
}

// The loader addresses, from the loaders' decoded offsets and the attribute base.
void PlaceLoaders(WexorPicaDecodedDrawState& s) {
    for (WexorPicaVertexLoader& loader : s.loaders) {
        loader.address = s.attribute_base_address + loader.offset;
    }
}

// The attribute base and the index array, then the vertex range; the loaders are placed apart.
void DecodeVertexPlacement(const WexorPicaDrawPacket& packet, WexorPicaDecodedDrawState& s) {
    const Registers& r = packet.registers;
    s.attribute_base_address = AttributeBase(r);
    s.indexed = packet.indexed;
    const std::uint32_t index = r[Reg::kIndexArray];
    s.indices_are_16_bit = Bit(index, 31);
    s.index_address = s.attribute_base_address + Bits(index, 0, 28);
    s.vertex_count = r[Reg::kVertexCount];
    s.base_vertex = r[Reg::kBaseVertex];
}

// Fills the unit in place: building it in a temporary and copying it over stalls on the byte-wise stores.
void DecodeTexture(const Registers& r, unsigned unit, WexorPicaTextureState& t) {
    t.enabled = Bit(r[Reg::kTextureUnitConfig], unit);
    const std::uint32_t size = r[Reg::kTextureSize[unit]];
    t.width = static_cast<std::uint16_t>(Bits(size, 16, 11));
    t.height = static_cast<std::uint16_t>(Bits(size, 0, 11));
    t.physical_address = PhysicalAddress(r[Reg::kTextureAddress[unit]]);
    t.format = static_cast<WexorPicaTextureFormat>(Bits(r[Reg::kTextureFormat[unit]], 0, 4));
    const std::uint32_t parameters = r[Reg::kTextureParameters[unit]];
    t.type = static_cast<WexorPicaTextureType>(Bits(parameters, 28, 3));
    t.wrap_s = static_cast<std::uint8_t>(Bits(parameters, 12, 3));
    t.wrap_t = static_cast<std::uint8_t>(Bits(parameters, 8, 3));
    t.min_linear = Bit(parameters, 2);
    t.mag_linear = Bit(parameters, 1);
    t.mip_linear = Bit(parameters, 24);
    const std::uint32_t lod = r[Reg::kTextureLod[unit]];
    t.lod_bias_raw = SignExtend(Bits(lod, 0, 13), 13);
    t.min_mip_level = static_cast<std::uint8_t>(Bits(lod, 24, 4));
    t.max_mip_level = static_cast<std::uint8_t>(Bits(lod, 16, 4));
}

void DecodeTextures(const Registers& r, WexorPicaDecodedDrawState& s) {
    for (unsigned unit = 0; unit < s.textures.size(); ++unit) {
        DecodeTexture(r, unit, s.textures[unit]);
    }
    s.texture2_uses_coordinate1 = Bit(r[Reg::kTextureUnitConfig], 13);
}

// A unit's registers but its address: what its fields other than `enabled` and the address decode from.
std::array<std::uint32_t, 4> TextureSettings(const Registers& r, unsigned unit) {
    return {r[Reg::kTextureSize[unit]], r[Reg::kTextureParameters[unit]], r[Reg::kTextureLod[unit]],
            r[Reg::kTextureFormat[unit]]};
}

// A unit whose settings match the remembered ones takes the remembered unit and decodes only the two fields
// that draws move, its switch and its address.
// Spelled out per unit, so that the unit's registers are compared as they are loaded, with no array built.
template <unsigned Unit>
void DecodeTextureThroughMemo(const Registers& r, WexorPicaDecodedDrawState& s, WexorPicaDrawStateDecodeMemo& memo) {
    const std::array<std::uint32_t, 4>& kept = memo.texture_settings[Unit];
    WexorPicaTextureState& t = s.textures[Unit];
    const bool same = ((r[Reg::kTextureSize[Unit]] ^ kept[0]) | (r[Reg::kTextureParameters[Unit]] ^ kept[1]) |
                       (r[Reg::kTextureLod[Unit]] ^ kept[2]) | (r[Reg::kTextureFormat[Unit]] ^ kept[3])) == 0;
    if (memo.textures_valid && same) {
        t = memo.textures[Unit];
        t.enabled = Bit(r[Reg::kTextureUnitConfig], Unit);
        t.physical_address = PhysicalAddress(r[Reg::kTextureAddress[Unit]]);
    } else {
        DecodeTexture(r, Unit, t);
        memo.texture_settings[Unit] = TextureSettings(r, Unit);
        memo.textures[Unit] = t;
    }
}

void DecodeTexturesThroughMemo(const Registers& r, WexorPicaDecodedDrawState& s, WexorPicaDrawStateDecodeMemo& memo) {
    static_assert(std::tuple_size_v<decltype(s.textures)> == 3);
    DecodeTextureThroughMemo<0>(r, s, memo);
    DecodeTextureThroughMemo<1>(r, s, memo);
    DecodeTextureThroughMemo<2>(r, s, memo);
    memo.textures_valid = true;
    s.texture2_uses_coordinate1 = Bit(r[Reg::kTextureUnitConfig], 13);
}

void DecodeFramebuffer(const Registers& r, WexorPicaDecodedDrawState& s) {
    s.color_physical_address = PhysicalAddress(r[Reg::kColorBufferAddress]);
    s.depth_physical_address = PhysicalAddress(r[Reg::kDepthBufferAddress]);
    const std::uint32_t size = r[Reg::kFramebufferSize];
    s.width = static_cast<std::uint16_t>(Bits(size, 0, 11));
    s.height = static_cast<std::uint16_t>(Bits(size, 12, 10) + 1);
    s.flipped = !Bit(size, 24);
    s.color_writes_allowed = Bits(r[Reg::kColorWritesAllowed], 0, 4) != 0;
    s.depth_stencil_writes_allowed = Bits(r[Reg::kDepthStencilWritesAllowed], 0, 2) != 0;
    s.color_format = static_cast<WexorPicaFramebufferColorFormat>(Bits(r[Reg::kColorBufferFormat], 16, 3));
    s.depth_format = static_cast<WexorPicaDepthFormat>(Bits(r[Reg::kDepthBufferFormat], 0, 2));
}

void DecodeRasterizer(const Registers& r, WexorPicaDecodedDrawState& s) {
    s.cull_mode = static_cast<std::uint8_t>(Bits(r[Reg::kCullMode], 0, 2));
    s.half_width = DecodeWexorPicaFloat24(r[Reg::kViewportHalfWidth]);
    s.half_height = DecodeWexorPicaFloat24(r[Reg::kViewportHalfHeight]);
    s.depth_range = DecodeWexorPicaFloat24(r[Reg::kDepthRange]);
    s.near_plane = DecodeWexorPicaFloat24(r[Reg::kDepthNearPlane]);
    const std::uint32_t corner = r[Reg::kViewportCorner];
    s.corner_x = SignExtend(Bits(corner, 0, 10), 10);
    s.corner_y = SignExtend(Bits(corner, 16, 10), 10);
    s.z_buffering = Bit(r[Reg::kDepthFromZ], 0);
    s.scissor_mode = static_cast<WexorPicaScissorMode>(Bits(r[Reg::kScissorMode], 0, 2));
    const std::uint32_t first = r[Reg::kScissorFirstCorner];
    const std::uint32_t second = r[Reg::kScissorSecondCorner];
    s.x1 = static_cast<std::uint16_t>(Bits(first, 0, 10));
    s.y1 = static_cast<std::uint16_t>(Bits(first, 16, 10));
    s.x2 = static_cast<std::uint16_t>(Bits(second, 0, 10));
    s.y2 = static_cast<std::uint16_t>(Bits(second, 16, 10));
}

void DecodeBlend(const Registers& r, WexorPicaDecodedDrawState& s) {
    s.fragment_operation_mode = static_cast<WexorPicaFragmentOperationMode>(Bits(r[Reg::kFragmentOperation], 0, 2));
    s.blend_enabled = Bit(r[Reg::kFragmentOperation], 8);
    const std::uint32_t blend = r[Reg::kBlendFunction];
    s.blend_color_equation = static_cast<std::uint8_t>(Bits(blend, 0, 3));
    s.blend_alpha_equation = static_cast<std::uint8_t>(Bits(blend, 8, 3));
    s.blend_source_color = static_cast<std::uint8_t>(Bits(blend, 16, 4));
    s.blend_destination_color = static_cast<std::uint8_t>(Bits(blend, 20, 4));
    s.blend_source_alpha = static_cast<std::uint8_t>(Bits(blend, 24, 4));
    s.blend_destination_alpha = static_cast<std::uint8_t>(Bits(blend, 28, 4));
    s.blend_constant = DecodeColor(r[Reg::kBlendConstant]);
    s.logic_operation = static_cast<std::uint8_t>(Bits(r[Reg::kLogicOperation], 0, 4));
}

void DecodeDepthAndStencil(const Registers& r, WexorPicaDecodedDrawState& s) {
    const std::uint32_t depth = r[Reg::kDepthColorMask];
    s.color_write_mask = s.color_writes_allowed ? static_cast<std::uint8_t>(Bits(depth, 8, 4)) : 0;
    s.depth_test_enabled = Bit(depth, 0) || Bit(depth, 12);
    s.depth_write_enabled = Bit(depth, 12) && s.depth_stencil_writes_allowed;
    s.depth_compare = Bit(depth, 0) ? static_cast<std::uint8_t>(Bits(depth, 4, 3)) : 1;

    const std::uint32_t stencil = r[Reg::kStencilTest];
    s.stencil_enabled = Bit(stencil, 0) && s.depth_format == WexorPicaDepthFormat::D24S8;
    s.stencil_compare = static_cast<std::uint8_t>(Bits(stencil, 4, 3));
    s.stencil_reference = static_cast<std::uint8_t>(Bits(stencil, 16, 8));
    s.stencil_compare_mask = static_cast<std::uint8_t>(Bits(stencil, 24, 8));
    s.stencil_write_mask = s.depth_stencil_writes_allowed ? static_cast<std::uint8_t>(Bits(stencil, 8, 8)) : 0;
    const std::uint32_t operations = r[Reg::kStencilOperations];
    s.stencil_fail_operation = static_cast<std::uint8_t>(Bits(operations, 0, 3));
    s.stencil_depth_fail_operation = static_cast<std::uint8_t>(Bits(operations, 4, 3));
    s.stencil_pass_operation = static_cast<std::uint8_t>(Bits(operations, 8, 3));
}

void DecodeVertexShader(const Registers& r, WexorPicaDecodedDrawState& s) {
    s.uses_geometry_shader = Bits(r[Reg::kGeometryStageSelect], 0, 2) == 2;
    s.vertex_shader_main_offset = static_cast<std::uint16_t>(Bits(r[Reg::kVertexShaderEntry], 0, 16));
    s.vertex_shader_last_input = static_cast<std::uint8_t>(Bits(r[Reg::kVertexShaderInputCount], 0, 4));
    StoreNibbles(r[Reg::kVertexShaderInputMapLow], s.vertex_shader_input_map.data(), 8);
    StoreNibbles(r[Reg::kVertexShaderInputMapHigh], s.vertex_shader_input_map.data() + 8, 8);
    s.vertex_shader_output_mask = static_cast<std::uint16_t>(Bits(r[Reg::kVertexShaderOutputMask], 0, 16));
    s.topology = static_cast<std::uint8_t>(Bits(r[Reg::kPrimitiveConfig], 8, 2));
}

// The framebuffer, rasterizer, blend and depth-stencil groups: they read kFixedFunctionRegisters and nothing
// else, and write the fields from color_physical_address to blend_constant, one run.
void DecodeFixedFunction(const Registers& r, WexorPicaDecodedDrawState& s) {
    DecodeFramebuffer(r, s);
    DecodeRasterizer(r, s);
    DecodeBlend(r, s);
    DecodeDepthAndStencil(r, s);
}

constexpr std::array<std::uint16_t, kWexorPicaFixedFunctionRegisterCount> kFixedFunctionRegisters = {
    Reg::kCullMode,
    Reg::kViewportHalfWidth,
    Reg::kViewportHalfHeight,
    Reg::kDepthRange,
    Reg::kDepthNearPlane,
    Reg::kScissorMode,
    Reg::kScissorFirstCorner,
    Reg::kScissorSecondCorner,
    Reg::kViewportCorner,
    Reg::kDepthFromZ,
    Reg::kFragmentOperation,
    Reg::kBlendFunction,
    Reg::kLogicOperation,
    Reg::kBlendConstant,
    Reg::kStencilTest,
    Reg::kStencilOperations,
    Reg::kDepthColorMask,
    Reg::kColorWritesAllowed,
    Reg::kDepthStencilWritesAllowed,
    Reg::kDepthBufferFormat,
    Reg::kColorBufferFormat,
    Reg::kDepthBufferAddress,
    Reg::kColorBufferAddress,
    Reg::kFramebufferSize};

// Two runs of four in the list lie side by side in the register file as well, the scissor and viewport corners
// and the blend registers: each is compared as one lane.
constexpr std::array<std::size_t, 2> kFixedFunctionLanes = {5, 10};

constexpr bool InFixedFunctionLane(std::size_t i) {
    for (const std::size_t first : kFixedFunctionLanes) {
        if (i >= first && i < first + 4) {
            return true;
        }
    }
    return false;
}

constexpr bool FixedFunctionLanesAreRuns() {
    for (const std::size_t first : kFixedFunctionLanes) {
        for (std::size_t k = 1; k < 4; ++k) {
            if (kFixedFunctionRegisters[first + k] != kFixedFunctionRegisters[first] + k) {
                return false;
            }
        }
    }
    return kFixedFunctionLanes[0] + 4 <= kFixedFunctionLanes[1];
}
static_assert(FixedFunctionLanesAreRuns());

// Spelled out as one expression so that the comparison is a run of loads without a loop or a branch.
template <std::size_t... I>
bool SameFixedFunctionRegisters(const Registers& r, const std::array<std::uint32_t, sizeof...(I)>& kept,
                                std::index_sequence<I...>) {
    const std::uint32_t others = ((InFixedFunctionLane(I) ? 0u : r[kFixedFunctionRegisters[I]] ^ kept[I]) | ...);
    const auto lane = [&](std::size_t first) {
        return WexorPicaLaneDifference(&r[kFixedFunctionRegisters[first]], &kept[first]);
    };
    return WexorPicaLaneClear(lane(kFixedFunctionLanes[0]) | lane(kFixedFunctionLanes[1]) | WexorPicaLane{others, 0});
}

// The fixed-function fields as one run of bytes, so that a remembered decode is copied in a few moves.
static_assert(std::is_standard_layout_v<WexorPicaDecodedDrawState> &&
              std::is_trivially_copyable_v<WexorPicaDecodedDrawState>);
constexpr std::size_t kFixedFunctionBegin = offsetof(WexorPicaDecodedDrawState, color_physical_address);
constexpr std::size_t kFixedFunctionEnd =
    offsetof(WexorPicaDecodedDrawState, blend_constant) + sizeof(WexorPicaDecodedDrawState::blend_constant);

void CopyFixedFunction(const WexorPicaDecodedDrawState& from, WexorPicaDecodedDrawState& to) {
    std::memcpy(reinterpret_cast<unsigned char*>(&to) + kFixedFunctionBegin,
                reinterpret_cast<const unsigned char*>(&from) + kFixedFunctionBegin,
                kFixedFunctionEnd - kFixedFunctionBegin);
}

static_assert(LoaderRegister(Reg::kLoaderComponentsHigh, kWexorPicaVertexLoaderCount - 1) + 1 ==
                  Reg::kAttributeFormatLow + kWexorPicaVertexLayoutRegisterCount,
              "the vertex layout registers are one run");

const std::uint32_t* VertexLayoutRegisters(const Registers& r) {
    return r.data() + Reg::kAttributeFormatLow;
}

constexpr std::size_t kVertexLayoutBytes = kWexorPicaVertexLayoutRegisterCount * sizeof(std::uint32_t);
static_assert(kVertexLayoutBytes % 16 != 0 && kVertexLayoutBytes > 16);

// The layout registers against the remembered ones: whole lanes, then the last sixteen bytes, which overlap the
// lane before them, gathered and tested once. The library's compare of so short a run costs more in its call.
template <std::size_t... Lane>
bool SameVertexLayoutLanes(const std::uint32_t* registers, const std::uint32_t* kept, std::index_sequence<Lane...>) {
    const auto* a = reinterpret_cast<const unsigned char*>(registers);
    const auto* b = reinterpret_cast<const unsigned char*>(kept);
    const WexorPicaLane differs = (WexorPicaLaneDifference(a + 16 * Lane, b + 16 * Lane) | ...) |
                                  WexorPicaLaneDifference(a + kVertexLayoutBytes - 16, b + kVertexLayoutBytes - 16);
    return WexorPicaLaneClear(differs);
}

bool SameVertexLayoutRegisters(const Registers& r, const WexorPicaDrawStateDecodeMemo& memo) {
    return SameVertexLayoutLanes(VertexLayoutRegisters(r), memo.layout_registers.data(),
                                 std::make_index_sequence<kVertexLayoutBytes / 16>{});
}

void RememberVertexLayout(const Registers& r, const WexorPicaDecodedDrawState& decoded,
                          WexorPicaDrawStateDecodeMemo& memo) {
    std::memcpy(memo.layout_registers.data(), VertexLayoutRegisters(r), sizeof(memo.layout_registers));
    memo.attribute_count = decoded.attribute_count;
    memo.attributes = decoded.attributes;
    memo.loaders = decoded.loaders;
    memo.largest_loader_offset = 0;
    memo.loaders_with_data = 0;
    memo.loaders_with_data_count = 0;
    for (unsigned k = 0; k < kWexorPicaVertexLoaderCount; ++k) {
        WexorPicaVertexLoader& loader = memo.loaders[k];
        loader.address = 0;
        memo.largest_loader_offset = std::max(memo.largest_loader_offset, loader.offset);
        if (loader.InUse()) {
            memo.loaders_with_data |= std::uint32_t{1} << k;
            ++memo.loaders_with_data_count;
        }
    }
    memo.layout_valid = true;
}

void RememberFixedFunction(const Registers& r, const WexorPicaDecodedDrawState& decoded,
                           WexorPicaDrawStateDecodeMemo& memo) {
    for (std::size_t i = 0; i < kFixedFunctionRegisters.size(); ++i) {
        memo.fixed_function_registers[i] = r[kFixedFunctionRegisters[i]];
    }
    CopyFixedFunction(decoded, memo.fixed_function);
    memo.fixed_function_valid = true;
}

}  // namespace

bool DecodeWexorPicaDrawState(const WexorPicaDrawPacket& packet, WexorPicaDecodedDrawState& decoded,
                              std::string* error) {
    const Registers& r = packet.registers;
    if (const char* refusal = FirstRefusal(r)) {
        return Fail(error, refusal);
    }
    DecodeVertexLayout(r, decoded);
    DecodeVertexPlacement(packet, decoded);
    PlaceLoaders(decoded);
    DecodeTextures(r, decoded);
    DecodeFixedFunction(r, decoded);
    DecodeVertexShader(r, decoded);
    return true;
}

bool DecodeWexorPicaDrawState(const WexorPicaDrawPacket& packet, WexorPicaDecodedDrawState& decoded,
                              WexorPicaDrawStateDecodeMemo& memo, std::string* error) {
    const Registers& r = packet.registers;
    const std::uint32_t base = AttributeBase(r);
    const bool layout_known = memo.layout_valid && SameVertexLayoutRegisters(r, memo);
    const bool fixed_function_known =
        memo.fixed_function_valid &&
        SameFixedFunctionRegisters(r, memo.fixed_function_registers,
                                   std::make_index_sequence<kWexorPicaFixedFunctionRegisterCount>{});
    // Remembered groups passed before, so their refusals cannot come up, but for the loader addresses,
    // which move with the base: some loader's address overflows exactly when the largest offset's does.
    const char* refusal = nullptr;
    if (!layout_known) {
        refusal = LoaderRefusal(r, base);
    } else if (AddressOverflows(base, memo.largest_loader_offset)) {
        refusal = kLoaderAddressOverflows;
    }
    if (refusal == nullptr) {
        refusal = IndexRefusal(r, base);
    }
    if (refusal == nullptr && !fixed_function_known) {
        refusal = FixedFunctionRefusal(r);
    }
    if (refusal != nullptr) {
        return Fail(error, refusal);
    }

    DecodeVertexPlacement(packet, decoded);
    if (layout_known) {
        decoded.attribute_count = memo.attribute_count;
        decoded.attributes = memo.attributes;
        // Each remembered loader and its address in one pass, rather than a copy of all twelve and a second
        // pass that reads them back. The address is stored over the copy in place: a loader finished in a
        // local first is read back whole from the narrower stores just made, a load that waits for them.
        for (unsigned k = 0; k < kWexorPicaVertexLoaderCount; ++k) {
            const WexorPicaVertexLoader& kept = memo.loaders[k];
            WexorPicaVertexLoader& loader = decoded.loaders[k];
            loader = kept;
            loader.address = base + kept.offset;
        }
    } else {
        DecodeVertexLayout(r, decoded);
        RememberVertexLayout(r, decoded, memo);
        PlaceLoaders(decoded);
    }
    DecodeTexturesThroughMemo(r, decoded, memo);
    if (fixed_function_known) {
        CopyFixedFunction(memo.fixed_function, decoded);
    } else {
        DecodeFixedFunction(r, decoded);
        RememberFixedFunction(r, decoded, memo);
    }
    DecodeVertexShader(r, decoded);
    return true;
}

bool WexorPicaFragmentDepthIsRasterDepth(const WexorPicaDecodedDrawState& decoded, WexorPicaTevMode mode) {
    return mode == WexorPicaTevMode::Specialized &&
           decoded.fragment_operation_mode != WexorPicaFragmentOperationMode::Shadow && decoded.z_buffering &&
           decoded.depth_range == -1.0f && decoded.near_plane == 0.0f;
}

std::array<float, 4> DecodeColor(std::uint32_t color) {
    std::array<float, 4> channels{};
    for (unsigned i = 0; i < channels.size(); ++i) {
        channels[i] = static_cast<float>(Bits(color, 8 * i, 8)) / 255.0f;
    }
    return channels;
}

}  // namespace WexorNativeGame

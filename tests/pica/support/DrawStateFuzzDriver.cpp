// The draw-state fuzz driver: fills a register file from the input and checks the decoder's promises.

#include "tests/pica/support/DrawStateFuzzDriver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>
#include <utility>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "tests/pica/support/FuzzCorpusMutator.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;
namespace Reg = WexorPicaRegister;

// Fills a draw packet's registers from the input, decodes it twice from the same marked state and
// returns the text of the first broken promise, or an empty text. A refusal must carry a known
// message and leave the output untouched; an accepted state must stay within its ranges, and its
// textures must have consistent sizes. Registers() fixes the word order for both the input reader
// and the corpus builder, so a seed's value arrives in the register it was meant for. One more
// texture, taken straight from the input bytes, has its sizes checked whether or not the draw is
// accepted.
constexpr std::size_t kLoaderRegisterCount = kWexorPicaVertexLoaderCount * Reg::kLoaderStride;

// The registers the decoder reads, in the order the input's leading words fill them.
std::vector<std::uint16_t> DecodedRegisters() {
    // This order is the input format. Adding or moving an entry shifts the words after it and
    // changes what previously saved inputs mean.
    std::vector<std::uint16_t> ids = {Reg::kAttributeBase, Reg::kAttributeFormatLow, Reg::kAttributeFormatHigh};
    for (std::size_t i = 0; i < kLoaderRegisterCount; ++i) {
        ids.push_back(static_cast<std::uint16_t>(Reg::kLoaderOffset + i));
    }
    ids.insert(ids.end(), {Reg::kIndexArray, Reg::kVertexCount, Reg::kBaseVertex, Reg::kTextureUnitConfig});
    for (std::size_t unit = 0; unit < 3; ++unit) {
        ids.insert(ids.end(), {Reg::kTextureSize[unit], Reg::kTextureParameters[unit], Reg::kTextureLod[unit],
                               Reg::kTextureAddress[unit], Reg::kTextureFormat[unit]});
    }
    ids.insert(ids.end(), {Reg::kColorBufferAddress,
                           Reg::kDepthBufferAddress,
                           Reg::kFramebufferSize,
                           Reg::kColorBufferFormat,
                           Reg::kDepthBufferFormat,
                           Reg::kColorWritesAllowed,
                           Reg::kDepthStencilWritesAllowed,
                           Reg::kCullMode,
                           Reg::kViewportHalfWidth,
                           Reg::kViewportHalfHeight,
                           Reg::kDepthRange,
                           Reg::kDepthNearPlane,
                           Reg::kViewportCorner,
                           Reg::kDepthFromZ,
                           Reg::kScissorMode,
                           Reg::kScissorFirstCorner,
                           Reg::kScissorSecondCorner,
                           Reg::kFragmentOperation,
                           Reg::kBlendFunction,
                           Reg::kBlendConstant,
                           Reg::kLogicOperation,
                           Reg::kDepthColorMask,
                           Reg::kStencilTest,
                           Reg::kStencilOperations,
                           Reg::kGeometryStageSelect,
                           Reg::kVertexShaderInputCount,
                           Reg::kVertexShaderEntry,
                           Reg::kVertexShaderInputMapLow,
                           Reg::kVertexShaderInputMapHigh,
                           Reg::kVertexShaderOutputMask,
                           Reg::kPrimitiveConfig});
    return ids;
}

const std::vector<std::uint16_t>& Registers() {
    // The list is the same for every input, so it is built once and handed out by reference.
    static const std::vector<std::uint16_t> ids = DecodedRegisters();
    return ids;
}

// Compared as whole texts: a message added or reworded in the decoder has to be entered here too,
// or its refusals are reported as unknown.
constexpr std::array<const char*, 8> kMessages = {
    "PICA vertex loader address overflows",
    "PICA vertex loader component count exceeds hardware limit",
    "PICA index buffer address overflows",
    "PICA framebuffer uses an invalid native format",
    "PICA rasterizer uses an unknown cull mode",
    "PICA rasterizer uses an unknown scissor mode",
    "PICA output merger uses an unknown fragment mode",
    "PICA output merger uses an invalid blend state",
};

std::uint32_t ReadWord(const std::uint8_t* p) {
    // Puts the bytes together low first on any host. Each is widened before its shift, so a high
    // byte of 0x80 or more does not land in the sign bit of an int.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

WexorPicaDrawPacket PacketFromInput(const std::uint8_t* data, std::size_t size) {
    WexorPicaDrawPacket packet;
    // Needs at least one byte, which RunPicaDrawStateFuzzInput makes sure of. Only bit 0 counts
    // here.
    packet.indexed = (data[0] & 1) != 0;
    std::size_t pos = 1;
    for (std::uint16_t id : Registers()) {
        // A short input is still a valid one: the registers it does not reach keep the packet's
        // initial values.
        if (pos + 4 > size) {
            return packet;
        }
        packet.registers[id] = ReadWord(data + pos);
        pos += 4;
    }
    // Whatever follows the fixed words is read as patches of a two-byte register id and a
    // four-byte value. They can reach registers outside the list and overwrite earlier values, the
    // last one winning; 40 00 03 00 00 00 sets register 0x040 to 3.
    for (; pos + 6 <= size; pos += 6) {
        // The remainder keeps each 16-bit id inside the register array.
        const auto id = static_cast<std::uint16_t>((data[pos] | data[pos + 1] << 8) % kWexorPicaRegisterCount);
        packet.registers[id] = ReadWord(data + pos + 2);
    }
    return packet;
}

// A texture beyond what the decoder yields: full 16-bit edges and any type, format and maximum level.
WexorPicaTextureState ExtraTexture(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 8> b{};
    // Reads the same bytes as the first two register words, so one input drives both the decoder
    // and this texture. Missing bytes stay 0.
    std::copy_n(data + 1, std::min<std::size_t>(size - 1, b.size()), b.begin());
    WexorPicaTextureState t;
    t.width = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    t.height = static_cast<std::uint16_t>(b[2] | b[3] << 8);
    t.format = static_cast<WexorPicaTextureFormat>(b[4] & 0xF);
    t.type = static_cast<WexorPicaTextureType>(b[5] & 0x7);
    t.max_mip_level = b[6];
    return t;
}

std::string CheckSizes(const WexorPicaTextureState& texture) {
    const std::optional<std::uint64_t> chain = WexorPicaTextureMipChainByteSize(texture);
    // A texture without a chain size makes no promise about its levels, so there is nothing to
    // compare.
    if (!chain) {
        return {};
    }
    const bool shadow = texture.type == WexorPicaTextureType::Shadow2D;
    // The chain of a shadow texture is its base level alone, whatever its maximum level says.
    const std::uint8_t levels = shadow ? 1 : WexorPicaTextureMipLevelCount(texture);
    std::uint64_t sum = 0;
    for (std::uint8_t level = 0; level < levels; ++level) {
        const std::optional<std::uint64_t> bytes = WexorPicaTextureMipLevelByteSize(texture, level);
        // A chain that has a size needs a size for every one of its levels.
        if (!bytes) {
            return "a chain size with a level that has none";
        }
        sum += *bytes;
    }
    return sum == *chain ? std::string() : "chain size is not the sum of its levels";
}

std::string CheckAccepted(const WexorPicaDecodedDrawState& s) {
    if (s.attribute_count < 1 || s.attribute_count > 16) return "attribute count out of range";
    for (std::size_t i = 12; i < 16; ++i) {
        if (!s.attributes[i].fixed) return "attribute 12-15 not fixed";
    }
    for (const WexorPicaVertexLoader& loader : s.loaders) {
        if (loader.component_count > 12) return "loader with more than twelve components";
        // The address is the base plus an offset, so a 32-bit sum that overflowed shows up as a
        // value below the base: 0xFFFFFFF0 plus 0x20 would give 0x10. The index address is checked
        // in the same way.
        if (loader.address < s.attribute_base_address) return "loader address wrapped";
    }
    if (s.index_address < s.attribute_base_address) return "index address wrapped";
    // Compared as numbers, because an enum field can hold a value without a name. Colour formats
    // run from 0 to 4, and depth formats have a gap at 1.
    if (static_cast<unsigned>(s.color_format) > 4 || static_cast<unsigned>(s.depth_format) == 1)
        return "invalid framebuffer format accepted";
    if (s.cull_mode == 3 || static_cast<unsigned>(s.scissor_mode) == 2 ||
        static_cast<unsigned>(s.fragment_operation_mode) == 2)
        return "reserved mode accepted";
    // Equations go up to 4 and factors up to 14.
    if (s.blend_color_equation > 4 || s.blend_alpha_equation > 4 || s.blend_source_color == 15 ||
        s.blend_destination_color == 15 || s.blend_source_alpha == 15 || s.blend_destination_alpha == 15)
        return "invalid blend state accepted";
    // None of the messages in kMessages refuses this combination, so the decoder has to switch
    // stencil off for the other depth formats.
    if (s.stencil_enabled && s.depth_format != WexorPicaDepthFormat::D24S8) return "stencil without a stencil buffer";
    return {};
}

// Equal field by field, the viewport floats by their bits: a float24 with the top exponent and a non-zero
// mantissa decodes to NaN, which never compares equal to itself.
bool SameState(WexorPicaDecodedDrawState a, WexorPicaDecodedDrawState b) {
    // The arguments are copies, so each float can be cleared once its bits have matched, which
    // leaves the final comparison free of NaN. Another field that can decode to NaN has to join
    // this list, or equal states will compare as different.
    for (auto field : {&WexorPicaDecodedDrawState::half_width, &WexorPicaDecodedDrawState::half_height,
                       &WexorPicaDecodedDrawState::depth_range, &WexorPicaDecodedDrawState::near_plane}) {
        if (std::bit_cast<std::uint32_t>(a.*field) != std::bit_cast<std::uint32_t>(b.*field)) {
            return false;
        }
        a.*field = 0.0f;
        b.*field = 0.0f;
    }
    return a == b;
}

WexorPicaDecodedDrawState Sentinel() {
    // Marks fields in different parts of the state, so that a refusal which resets the output or
    // has already written one of these is noticed.
    WexorPicaDecodedDrawState s;
    s.attribute_base_address = 0x1234560;
    s.loaders[5].address = 0xABCDEF;
    s.vertex_count = 0xDEADBEEF;
    s.textures[2].height = 99;
    s.half_height = -3.5f;
    s.blend_constant = {0.25f, 0.5f, 0.75f, 1.0f};
    s.topology = 3;
    return s;
}

}  // namespace

std::string RunPicaDrawStateFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return {};
    }
    const WexorPicaDrawPacket packet = PacketFromInput(data, size);
    const WexorPicaDecodedDrawState sentinel = Sentinel();
    // Starts from the marks rather than from a fresh state, so that a refused decode can be
    // compared with what was there before.
    WexorPicaDecodedDrawState decoded = sentinel;
    std::string error;
    const bool accepted = DecodeWexorPicaDrawState(packet, decoded, &error);
    WexorPicaDecodedDrawState silent = sentinel;
    // The error text is optional: without it the decoder must reach the same verdict.
    if (DecodeWexorPicaDrawState(packet, silent, nullptr) != accepted) return "result depends on the error pointer";
    if (!accepted) {
        if (std::find(kMessages.begin(), kMessages.end(), error) == kMessages.end()) return "unknown message: " + error;
        // Both outputs are compared, so a refusal without an error text is covered as well.
        if (!SameState(decoded, sentinel) || !SameState(silent, sentinel)) return "refusal changed the output";
        // The size functions do not depend on the draw being accepted, so they are tested here
        // too.
        return CheckSizes(ExtraTexture(data, size));
    }
    if (!error.empty()) return "accepted with a message";
    // Both runs began from the same marks and read the same packet, so any difference comes from
    // the decoder.
    if (!SameState(decoded, silent)) return "decoding is not repeatable";
    if (auto v = CheckAccepted(decoded); !v.empty()) return v;
    // Goes through every unit, enabled or not; one without a chain size passes.
    for (const WexorPicaTextureState& texture : decoded.textures) {
        if (auto v = CheckSizes(texture); !v.empty()) return v;
    }
    return CheckSizes(ExtraTexture(data, size));
}

std::vector<std::vector<std::uint8_t>> BuildPicaDrawStateFuzzCorpus(std::size_t mutations) {
    std::vector<std::vector<std::uint8_t>> corpus;
    // Writes a word for every register in the list, 0 where no value is given, so the pairs may
    // stand in any order. An id that is not in Registers() would be dropped without notice.
    const auto add = [&](std::uint8_t flags, std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> values) {
        std::vector<std::uint8_t> input = {flags};
        for (std::uint16_t id : Registers()) {
            std::uint32_t word = 0;
            for (const auto& [set_id, value] : values) {
                // The search runs to the end, so the last of two pairs for one register wins.
                if (set_id == id) word = value;
            }
            for (int k = 0; k < 4; ++k) {
                // Low byte first, as ReadWord expects: 0x0300C000 becomes 00 C0 00 03.
                input.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
            }
        }
        corpus.push_back(std::move(input));
    };
    // The plainest input: not indexed and every listed register 0.
    add(0, {});
    // A textured, depth- and stencil-tested draw of a 400x240 scene.
    add(1, {{0x200, 0x04020000}, {0x201, 0x0000009B}, {0x202, 0x20080000}, {0x203, 0x100},      {0x204, 0x210},
            {0x205, 0x30180000}, {0x227, 0x80020000}, {0x228, 36},         {0x080, 0x2001},     {0x082, 0x01000080},
            {0x083, 0x01002306}, {0x084, 0x01051FE0}, {0x085, 0x04040000}, {0x08E, 12},         {0x11D, 0x03000000},
            {0x11C, 0x0300C000}, {0x11E, 0x000EF190}, {0x116, 3},          {0x113, 0xF},        {0x115, 3},
            {0x040, 2},          {0x041, 0x469000},   {0x043, 0x45E000},   {0x04D, 0xBF0000},   {0x06D, 1},
            {0x065, 3},          {0x067, 0x00EF018F}, {0x100, 0x100},      {0x101, 0x01760100}, {0x102, 3},
            {0x103, 0x80FF4000}, {0x105, 0xFF800F21}, {0x106, 0x321},      {0x107, 0x1F51},     {0x25E, 0x100}});
    // One refusal of each kind.
    add(0, {{0x200, 0x1FFFFFE0}, {0x203, 0x100}});
    // The refusals follow the order of kMessages; this is the one for the component count.
    add(0, {{0x205, 0xD0000000}});
    add(0, {{0x200, 0x1FFFFFE0}, {0x227, 0x100}});
    add(0, {{0x117, 0x50000}});
    // 3 is the cull mode that CheckAccepted counts as reserved; the next two seeds use the
    // reserved value 2 for the scissor and fragment modes.
    add(0, {{0x040, 3}});
    add(0, {{0x065, 2}});
    add(0, {{0x100, 2}});
    add(0, {{0x101, 0xF0000000}});
    // The size functions at their edges: 2047x2047 (nine levels), shadow 2D, a maximum level of 255.
    add(0, {{0x200, 0x07FF07FF}, {0x201, 0x000F0000}});
    // The first two words double as the bytes ExtraTexture reads. 0x00400040 gives a width and
    // height of 64, and the third byte of 0x00FF0000 gives the maximum level of 255.
    add(0, {{0x200, 0x00400040}, {0x201, 0x00FF0000}});
    // A 16x16 texture: the bytes 0E 02 0F of the second word set format 14, type 2 and maximum
    // level 15.
    add(0, {{0x200, 0x00100010}, {0x201, 0x000F020E}});
    // Runs after the seeds are in place, since the mutations are made from them.
    AppendFuzzMutations(corpus, mutations);
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunPicaDrawStateFuzzInput(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        // Ends the process so that libFuzzer records the input as a failure; returning normally
        // would count as a pass.
        std::abort();
    }
    return 0;
}
#endif

// The model program's identity check and its texture-coordinate description.

#include "runtime/pica/vertex/WexorPicaModelProgram.h"

#include <vector>

#include "runtime/pica/vertex/WexorPicaVertexSemantics.h"

namespace WexorNativeGame {

namespace {

// Upper limit for both the instruction words and the operand descriptors.
constexpr std::uint64_t kMaxWords = 4096;

// Semantic codes of texture coordinates 0, 1 and 2 (u, v) and the output register each must sit in.
struct CoordinatePlace {
    std::uint8_t u, v, output_register;
};
// The first entry, for example, wants code 12 in component 0 and code 13 in component 1 of output
// register 2.
constexpr std::array<CoordinatePlace, 3> kCoordinatePlaces{{{12, 13, 2}, {14, 15, 3}, {22, 23, 4}}};

// The table is indexed by semantic code, so it must reach past the largest code above, 23. Only
// components 0 and 1 are exclusive: another semantic in component 2 of the same register does not
// disqualify the coordinate, but one in component 1 does.
bool SitsAlone(const SemanticSourceTable& table, const CoordinatePlace& place) {
    const SemanticSource u{true, place.output_register, 0};
    const SemanticSource v{true, place.output_register, 1};
    if (table[place.u] != u || table[place.v] != v) {
        return false;
    }
    for (std::uint8_t code = 0; code < table.size(); ++code) {
        const SemanticSource& other = table[code];
        if (code != place.u && code != place.v && other.present && other.output_register == place.output_register &&
            other.component <= 1) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Shifting the bytes out makes the result independent of the host's byte order: 0x11223344 is
// hashed as 44 33 22 11. The model program's 310 words become 1240 bytes.
Frelk::RendererDuomar::PicaShaderSourceIdentity IdentifyPicaProgramWords(std::span<const std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    for (const std::uint32_t word : words) {
        for (unsigned shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(std::span<const std::uint8_t>(bytes));
}

bool IsWexorPicaModelProgram(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                             const WexorPicaModelProgramFacts& facts) {
    const WexorPicaShaderState& shader = packet.vertex_shader;
    const auto words = shader.program.Values();
    const auto descriptors = shader.swizzles.Values();
    // The cheap tests come first, so most mismatches need no hashing. The span sizes are checked
    // besides the stated counts because first(n) below is undefined when n exceeds the span.
    if (decoded.uses_geometry_shader || decoded.vertex_shader_main_offset != 0 ||
        shader.program_word_count < facts.word_count || shader.program_word_count > kMaxWords ||
        shader.swizzle_word_count < facts.descriptor_count || shader.swizzle_word_count > kMaxWords ||
        words.size() < facts.word_count || descriptors.size() < facts.descriptor_count) {
        return false;
    }
    // Only the leading part is compared, so a loaded program of 400 words still matches if its
    // first 310 are the expected ones.
    return IdentifyPicaProgramWords(words.first(facts.word_count)) == facts.words &&
           IdentifyPicaProgramWords(descriptors.first(facts.descriptor_count)) == facts.descriptors;
}

std::array<std::uint8_t, 3> DescribeWexorQmdTextureCoordinates(const WexorPicaDrawPacket& packet,
                                                               const WexorPicaDecodedDrawState& decoded,
                                                               const WexorPicaModelProgramFacts& facts) {
    std::array<std::uint8_t, 3> places{};
    if (!IsWexorPicaModelProgram(packet, decoded, facts)) {
        return places;
    }
    // Built only after the program matched, since the expected registers mean nothing for another
    // program.
    const SemanticSourceTable table = BuildSemanticSourceTable(packet, decoded.vertex_shader_output_mask);
    for (std::size_t n = 0; n < places.size(); ++n) {
        places[n] = SitsAlone(table, kCoordinatePlaces[n]) ? 1 : 0;
    }
    return places;
}

void DescribeWexorPicaModelProgram(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                   WexorPicaTemporalVertexProgram& temporal, const WexorPicaModelProgramFacts& facts) {
    // Resetting first means a program that does not match ends with (255, 0) twice, whatever the
    // record held before.
    temporal.uniform_groups = {};
    temporal.qmd_texture_coordinates = DescribeWexorQmdTextureCoordinates(packet, decoded, facts);
    if (IsWexorPicaModelProgram(packet, decoded, facts)) {
        // With the default facts, {4, 1} covers uniforms 4 to 6 and {20, 10} covers 20 to 49, at
        // three vectors a matrix. The order matters, as the base matrix is expected before the
        // palette.
        temporal.uniform_groups = {facts.first_group, facts.second_group};
    }
}

}  // namespace WexorNativeGame

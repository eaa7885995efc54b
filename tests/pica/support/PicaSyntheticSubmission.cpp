/*
 * Builds a complete draw submission from the scene draw's registers, with generated memory
 * contents in place of captured ones. The setters only record choices; Build applies them, decodes
 * the packet and then sizes one resource snapshot per index buffer, vertex loader and texture from
 * the decoded state. Build is const and copies the recorded bytes, so one builder can produce
 * several submissions.
 */
#include "tests/pica/support/PicaSyntheticSubmission.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "tests/pica/support/PicaSceneDraw.h"
#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;

// Inputs 0, 1 and 2 to output registers 0, 1 and 2 (position, primary colour, texture coordinate 0).
VertexProgramAssembler PassThroughVertexProgram() {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Arith(VertexOp::MOV, Out(1), In(1));
    program.Arith(VertexOp::MOV, Out(2), In(2));
    program.End();
    return program;
}

// The output semantics codes: x, y, z, w of the position, r, g, b, a of the colour, u, v of coordinate 0.
constexpr unsigned kNoSemantic = 0x1F;

// Fills just one of the two byte holders. The bytes are moved away, so callers compute their
// hashes before calling this.
void SetPayload(WexorPicaResourceSnapshot& snapshot, std::vector<std::uint8_t> bytes, SyntheticPayload mode) {
    if (mode == SyntheticPayload::Shared) {
        snapshot.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    } else {
        snapshot.bytes = std::move(bytes);
    }
}

}  // namespace

// A linear congruential generator whose arithmetic wraps at 32 bits, so equal arguments give equal
// bytes and a shorter count gives a prefix of a longer one. Bits 16 to 23 are taken because the
// lowest bits of such a generator repeat quickly. Seed 0 works too: the state starts at 12345 and
// the first byte is 0xDC.
std::vector<std::uint8_t> SyntheticBytes(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// Narrows the scene's five outputs to the three the pass-through program writes. Mask 0x7, the
// total of 3 and the maps 0 to 2 have to agree with that program, so a change to one needs the
// others changed too.
SyntheticSubmissionBuilder::SyntheticSubmissionBuilder() : registers_(SceneDrawRegisters()) {
    registers_.SetOutputMap(0, {0, 1, 2, 3})
        .SetOutputMap(1, {8, 9, 10, 11})
        .SetOutputMap(2, {12, 13, kNoSemantic, kNoSemantic})
        .SetOutputMapTotal(3)
        .SetVertexShaderOutputMask(0x7)
        .SetVertexShaderEntry(0);
}

// Applies to every resource of a later Build, whatever the order of the setter calls.
SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::Payloads(SyntheticPayload mode) {
    payload_ = mode;
    return *this;
}

// Indices are written as 16 bits, so this value plus kSyntheticVertexSpan - 1 must not exceed
// 65535.
SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::MinimumVertexIndex(std::uint32_t index) {
    minimum_index_ = index;
    return *this;
}

// The bytes are used as given, with no check against the loader's stride. They start at the
// minimum vertex index, not at vertex 0.
SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::LoaderBytes(unsigned loader, std::vector<std::uint8_t> bytes) {
    loader_bytes_[loader] = std::move(bytes);
    return *this;
}

SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::TextureBytes(unsigned unit, std::vector<std::uint8_t> bytes) {
    texture_bytes_[unit] = std::move(bytes);
    return *this;
}

SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::TextureCopies(
    unsigned unit, std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> copies) {
    texture_copies_[unit] = std::move(copies);
    return *this;
}

// Drops only the snapshot. The registers and decoded state still refer to the resource, which
// gives a draw whose memory was not supplied. The index buffer has slot 0.
SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::Without(WexorPicaResourceKind kind, std::uint8_t slot) {
    left_out_.insert({kind, slot});
    return *this;
}

SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::DefaultAttribute(unsigned index, WexorPicaVec4 value) {
    default_attributes_[index] = value;
    return *this;
}

SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::CapturedTextureIdentities() {
    captured_texture_identities_ = true;
    return *this;
}

SyntheticSubmissionBuilder& SyntheticSubmissionBuilder::NonIndexed() {
    indexed_ = false;
    return *this;
}

WexorPicaDrawSubmission SyntheticSubmissionBuilder::Build(std::uint64_t submissionId) const {
    WexorPicaDrawPacket packet = SceneDrawPacket(registers_);
    const VertexProgramAssembler program = PassThroughVertexProgram();
    // The words and both counts are replaced together, since the scene packet's counts of 96 and
    // 16 describe its filler words.
    packet.vertex_shader.program = WexorPicaSharedWordArray(program.Program());
    packet.vertex_shader.swizzles = WexorPicaSharedWordArray(program.Descriptors());
    packet.vertex_shader.program_word_count = program.Extent();
    packet.vertex_shader.swizzle_word_count = program.DescriptorCount();
    packet.indexed = indexed_;
    for (const auto& [index, value] : default_attributes_) {
        packet.default_attributes[index] = value;
    }
    // Packet edits belong above this line, because the decoder reads the submission's own packet.
    WexorPicaDrawSubmission submission(submissionId, packet);
    std::string error;
    if (!DecodeWexorPicaDrawState(submission.packet, submission.decoded_state, &error)) {
        std::fprintf(stderr, "synthetic submission does not decode: %s\n", error.c_str());
        std::abort();
    }
    const WexorPicaDecodedDrawState& state = submission.decoded_state;
    submission.minimum_vertex_index = minimum_index_;
    // The maximum is inclusive, hence the - 1.
    submission.maximum_vertex_index = minimum_index_ + kSyntheticVertexSpan - 1;
    const auto wanted = [&](WexorPicaResourceKind kind, unsigned slot) {
        return left_out_.count({kind, static_cast<std::uint8_t>(slot)}) == 0;
    };
    if (state.indexed && wanted(WexorPicaResourceKind::IndexBuffer, 0)) {
        WexorPicaResourceSnapshot& index = submission.resources.emplace_back();
        index.kind = WexorPicaResourceKind::IndexBuffer;
        index.physical_address = state.index_address;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < state.vertex_count; ++i) {
            // Indices cycle through the vertex span, so every one stays between the minimum and
            // maximum set above however large the vertex count is. Each is stored low byte first:
            // 0x0123 becomes 0x23, 0x01.
            const std::uint32_t value = minimum_index_ + i % kSyntheticVertexSpan;
            bytes.push_back(static_cast<std::uint8_t>(value));
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        index.content_version = HashWexorPicaSnapshotBytes(bytes);
        SetPayload(index, std::move(bytes), payload_);
    }
    for (unsigned k = 0; k < state.loaders.size(); ++k) {
        const WexorPicaVertexLoader& loader = state.loaders[k];
        // A loader without components or with a zero stride supplies no vertex data, so it gets no
        // snapshot.
        if (loader.component_count == 0 || loader.stride == 0 || !wanted(WexorPicaResourceKind::VertexLoader, k)) {
            continue;
        }
        WexorPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        snapshot.kind = WexorPicaResourceKind::VertexLoader;
        snapshot.slot = static_cast<std::uint8_t>(k);
        snapshot.physical_address = loader.address;
        snapshot.first_vertex_index = minimum_index_;
        const auto given = loader_bytes_.find(k);
        // Generated data covers exactly the vertex span, and the loader number as seed gives each
        // loader its own contents.
        std::vector<std::uint8_t> bytes =
            given != loader_bytes_.end() ? given->second : SyntheticBytes(loader.stride * kSyntheticVertexSpan, k);
        snapshot.content_version = HashWexorPicaSnapshotBytes(bytes);
        SetPayload(snapshot, std::move(bytes), payload_);
    }
    for (unsigned unit = 0; unit < state.textures.size(); ++unit) {
        if (!state.textures[unit].enabled || !wanted(WexorPicaResourceKind::Texture, unit)) {
            continue;
        }
        WexorPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        snapshot.kind = WexorPicaResourceKind::Texture;
        snapshot.slot = static_cast<std::uint8_t>(unit);
        snapshot.physical_address = state.textures[unit].physical_address;
        const auto given = texture_bytes_.find(unit);
        // If no mip chain size can be computed, 64 bytes stand in so that the texture still has a
        // payload.
        const std::uint64_t chain = WexorPicaTextureMipChainByteSize(state.textures[unit]).value_or(64);
        std::vector<std::uint8_t> bytes =
            given != texture_bytes_.end() ? given->second : SyntheticBytes(static_cast<std::size_t>(chain), 100 + unit);
        const std::optional<std::uint64_t> base = WexorPicaTextureMipLevelByteSize(state.textures[unit], 0);
        // The size check keeps the span below inside the buffer when TextureBytes supplied less
        // than level 0; both hashes are then left unset. The base hash covers only the first *base
        // bytes, the content hash all of them.
        if (captured_texture_identities_ && base && *base <= bytes.size()) {
            snapshot.content_hash = HashWexorPicaCanonicalBytes(bytes);
            snapshot.base_level_hash =
                HashWexorPicaCanonicalBytes(std::span(bytes.data(), static_cast<std::size_t>(*base)));
        }
        SetPayload(snapshot, std::move(bytes), payload_);
        if (const auto copies = texture_copies_.find(unit); copies != texture_copies_.end()) {
            snapshot.copy_references = copies->second;
        }
    }
    return submission;
}

}  // namespace wexor::test

#pragma once

// Synthetic captured draws for tests and benchmarks of plan building and submission: the scene draw of
// PicaSceneDraw.h with a vertex program the generator translates (inputs 0-2 to position, colour and
// texture coordinate 0), decoded as the submission queue decodes it, and the snapshots the queue would
// take: the index buffer, one per vertex loader with components and a stride, one per enabled texture
// unit. Payloads are owned vectors or shared buffers; bytes follow a pattern unless given, texture
// payloads span the whole mip chain and carry copy references when asked.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

enum class SyntheticPayload : std::uint8_t { Owned, Shared };

// Vertices every synthetic loader snapshot holds (indices 0..35).
inline constexpr std::uint32_t kSyntheticVertexSpan = 36;

class SyntheticSubmissionBuilder {
public:
    // The scene draw's registers: three attributes in loader 0 (float3, float2, ubyte4, stride 36), 36
    // 16-bit indices, a 256x128 texture 0 with five mip levels, a 400x240 framebuffer.
    SyntheticSubmissionBuilder();

    PicaRegisterStateBuilder& Registers() { return registers_; }
    SyntheticSubmissionBuilder& Payloads(SyntheticPayload mode);
    SyntheticSubmissionBuilder& MinimumVertexIndex(std::uint32_t index);
    SyntheticSubmissionBuilder& LoaderBytes(unsigned loader, std::vector<std::uint8_t> bytes);
    SyntheticSubmissionBuilder& TextureBytes(unsigned unit, std::vector<std::uint8_t> bytes);
    SyntheticSubmissionBuilder& TextureCopies(unsigned unit,
                                              std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> copies);
    // Leaves out the snapshot of the kind and slot.
    SyntheticSubmissionBuilder& Without(WexorNativeGame::WexorPicaResourceKind kind, std::uint8_t slot);
    // Packet edits after the registers are set (fixed attribute values, programs).
    SyntheticSubmissionBuilder& DefaultAttribute(unsigned index, WexorNativeGame::WexorPicaVec4 value);
    // Triggered as a non-indexed draw (no index snapshot).
    SyntheticSubmissionBuilder& NonIndexed();
    // Texture snapshots carry the content and base-level identities the queue's texture cache gives.
    SyntheticSubmissionBuilder& CapturedTextureIdentities();

    WexorNativeGame::WexorPicaDrawSubmission Build(std::uint64_t submissionId = 1) const;

private:
    PicaRegisterStateBuilder registers_;
    SyntheticPayload payload_ = SyntheticPayload::Shared;
    std::uint32_t minimum_index_ = 0;
    std::map<unsigned, std::vector<std::uint8_t>> loader_bytes_;
    std::map<unsigned, std::vector<std::uint8_t>> texture_bytes_;
    std::map<unsigned, std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>> texture_copies_;
    std::set<std::pair<WexorNativeGame::WexorPicaResourceKind, std::uint8_t>> left_out_;
    std::map<unsigned, WexorNativeGame::WexorPicaVec4> default_attributes_;
    bool indexed_ = true;
    bool captured_texture_identities_ = false;
};

// `count` bytes of a pattern that differs with `seed`.
std::vector<std::uint8_t> SyntheticBytes(std::size_t count, std::uint32_t seed);

}  // namespace wexor::test

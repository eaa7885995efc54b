// Comparing a submission with a kept plan head's inputs, and the memo's entries by drain position.

#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"

namespace WexorNativeGame {

namespace {

template <class T, std::size_t N>
bool SameBytes(const std::array<T, N>& a, const std::array<T, N>& b) {
    static_assert(sizeof(a) == sizeof(T) * N);
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

WexorPicaKeptWords CopyWords(const WexorPicaSharedWordArray& array) {
    WexorPicaKeptWords kept;
    kept.identity = array.MutationIdentity();
    const auto values = array.Values();
    if (values.size() == kWexorPicaShaderWordCount) {
        auto words = std::make_shared<std::array<std::uint32_t, kWexorPicaShaderWordCount>>();
        std::memcpy(words->data(), values.data(), values.size_bytes());
        kept.words = std::move(words);
    }
    return kept;
}

// Equal identities mean equal contents, and so do identities found equal before; otherwise the words
// decide. Equal words take the current identity.
bool SameWords(WexorPicaKeptWords& kept, const WexorPicaSharedWordArray& current, WexorPicaKeptWordsTable* table) {
    const std::uint64_t identity = current.MutationIdentity();
    if (kept.identity == identity) {
        return true;
    }
    const bool named = kept.identity != 0 && identity != 0;
    if (!named || table == nullptr || !table->Equal(kept.identity, identity)) {
        const auto values = current.Values();
        if (kept.words == nullptr || values.size() != kWexorPicaShaderWordCount ||
            std::memcmp(kept.words->data(), values.data(), values.size_bytes()) != 0) {
            return false;
        }
        if (named && table != nullptr) {
            table->AddEqual(kept.identity, identity);
        }
    }
    kept.identity = identity;
    return true;
}

bool SameLightingLuts(std::shared_ptr<const WexorPicaLightingLutState>& kept,
                      const std::shared_ptr<const WexorPicaLightingLutState>& current) {
    if (kept == current) {
        return true;
    }
    if (kept == nullptr || current == nullptr || kept->content_hash != current->content_hash ||
        kept->content_hash_valid != current->content_hash_valid || !SameBytes(kept->lut_words, current->lut_words)) {
        return false;
    }
    kept = current;
    return true;
}

// An identity vouches for the bytes of the one block that carries it (0 for the empty block's zeros);
// equal bytes take the current one.
bool SameProcTexLuts(WexorPicaKeptPlanHead& kept, const WexorPicaSharedBlock<WexorPicaProcTexLutState>& current) {
    static_assert(sizeof(WexorPicaProcTexLutState) == 896 * sizeof(std::uint32_t));
    if (kept.proctexLuts == nullptr) {
        return false;
    }
    const std::uint64_t identity = current.MutationIdentity();
    if (kept.proctexIdentity == identity) {
        return true;
    }
    if (std::memcmp(kept.proctexLuts.get(), &current.Get(), sizeof(WexorPicaProcTexLutState)) != 0) {
        return false;
    }
    kept.proctexIdentity = identity;
    return true;
}

// The packet's pieces of the kept value block, in block order; every size is a whole number of words. The
// integer and boolean uniforms lie side by side in the packet as in the block, so they are one piece.
struct ValueSegment {
    const std::uint8_t* bytes;
    std::size_t size;
};

template <class T, std::size_t N>
ValueSegment Segment(const std::array<T, N>& array) {
    return {reinterpret_cast<const std::uint8_t*>(array.data()), sizeof(array)};
}

constexpr std::size_t kUniformPairBytes =
    sizeof(WexorPicaShaderState::integer_uniforms) + sizeof(WexorPicaShaderState::boolean_uniforms);
static_assert(offsetof(WexorPicaShaderState, boolean_uniforms) ==
              offsetof(WexorPicaShaderState, integer_uniforms) + sizeof(WexorPicaShaderState::integer_uniforms));

constexpr std::size_t kSegments = 5;
constexpr std::array<std::size_t, kSegments> kSegmentSize = {
    sizeof(WexorPicaDrawPacket::registers), sizeof(WexorPicaFloatUniforms), kUniformPairBytes, sizeof(WexorPicaFogLut),
    sizeof(WexorPicaDefaultAttributes)};

std::array<ValueSegment, kSegments> ValueSegments(const WexorPicaDrawPacket& packet) {
    const WexorPicaShaderState& shader = packet.vertex_shader;
    const auto* uniforms =
        reinterpret_cast<const std::uint8_t*>(&shader) + offsetof(WexorPicaShaderState, integer_uniforms);
    return {Segment(packet.registers), Segment(shader.float_uniforms.Get()), ValueSegment{uniforms, kUniformPairBytes},
            Segment(packet.fog_lut.Get()), Segment(packet.default_attributes.Get())};
}

// The segments held in shared blocks, by their place in ValueSegments, and the blocks' identities in the
// order of WexorPicaKeptValues::blockIdentities.
constexpr std::array<int, kSegments> kSegmentBlock = {-1, 0, -1, 1, 2};

std::array<std::uint64_t, 3> BlockIdentities(const WexorPicaDrawPacket& packet) {
    return {packet.vertex_shader.float_uniforms.MutationIdentity(), packet.fog_lut.MutationIdentity(),
            packet.default_attributes.MutationIdentity()};
}

constexpr std::array<std::size_t, kSegments> SegmentStarts() {
    std::array<std::size_t, kSegments> starts{};
    for (std::size_t index = 1; index < kSegments; ++index) {
        starts[index] = starts[index - 1] + kSegmentSize[index - 1];
    }
    return starts;
}
constexpr std::array<std::size_t, kSegments> kSegmentStart = SegmentStarts();
static_assert(kSegmentStart.back() + kSegmentSize.back() == kWexorPicaKeptValueBytes);
static_assert(kUniformPairBytes % 4 == 0);

void GatherValues(const WexorPicaDrawPacket& packet, WexorPicaKeptValueBlock& block) {
    std::size_t offset = 0;
    for (const ValueSegment& segment : ValueSegments(packet)) {
        std::memcpy(block.data() + offset, segment.bytes, segment.size);
        offset += segment.size;
    }
}

// Where SameValues stands in the kept differences, and the reference they are taken against.
struct DifferenceCursor {
    const std::uint8_t* reference;
    const WexorPicaKeptValueWord* next;
    const WexorPicaKeptValueWord* end;
};

// Segment `Index` of the packet's values equals the kept block's: the reference is compared between the
// differing words, and those with the kept words. A shared block whose identity is the kept one holds the
// kept bytes and is passed over; one found equal by its bytes leaves its identity. The cursor moves past
// the segment's differences either way. Spelled out per segment, so that each one's place, size and block
// are constants.
template <std::size_t Index>
[[gnu::always_inline]] inline bool SameSegment(WexorPicaKeptValues& kept, const ValueSegment& segment,
                                               const std::array<std::uint64_t, 3>& identities,
                                               DifferenceCursor& cursor) {
    constexpr int kBlock = kSegmentBlock[Index];
    constexpr std::size_t kStart = kSegmentStart[Index];
    constexpr std::size_t kStop = kStart + kSegmentSize[Index];
    if constexpr (kBlock >= 0) {
        if (kept.blockIdentities[kBlock] == identities[kBlock]) {
            while (cursor.next != cursor.end && std::size_t{cursor.next->position} * 4 < kStop) {
                ++cursor.next;
            }
            return true;
        }
    }
    const std::uint8_t* reference = cursor.reference + kStart;
    std::size_t at = 0;  // compared so far, within the segment
    for (; cursor.next != cursor.end && std::size_t{cursor.next->position} * 4 < kStop; ++cursor.next) {
        const std::size_t word = std::size_t{cursor.next->position} * 4 - kStart;
        if (std::memcmp(reference + at, segment.bytes + at, word - at) != 0 ||
            std::memcmp(cursor.next->bytes.data(), segment.bytes + word, 4) != 0) {
            return false;
        }
        at = word + 4;
    }
    if (std::memcmp(reference + at, segment.bytes + at, kSegmentSize[Index] - at) != 0) {
        return false;
    }
    if constexpr (kBlock >= 0) {
        kept.blockIdentities[kBlock] = identities[kBlock];
    }
    return true;
}

// The packet's values equal the kept block (the reference with the differences in place), segment by
// segment in block order.
bool SameValues(WexorPicaKeptValues& kept, const WexorPicaDrawPacket& packet) {
    if (kept.reference == nullptr) {
        return false;
    }
    DifferenceCursor cursor{kept.reference->data(), kept.differences.begin(), kept.differences.end()};
    const std::array<std::uint64_t, 3> identities = BlockIdentities(packet);
    const std::array<ValueSegment, kSegments> segments = ValueSegments(packet);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (SameSegment<I>(kept, segments[I], identities, cursor) && ...);
    }
    (std::make_index_sequence<kSegments>{});
}

// The words where the block differs from the reference, appended to `out` while there are at most
// `limit`; false past it. Whole chunks compare first, as most are equal.
bool Differences(const WexorPicaKeptValueBlock& block, const WexorPicaKeptValueBlock& reference, std::size_t limit,
                 std::vector<WexorPicaKeptValueWord>& out) {
    constexpr std::size_t kChunk = 64;
    for (std::size_t chunk = 0; chunk < block.size(); chunk += kChunk) {
        const std::size_t size = std::min(kChunk, block.size() - chunk);
        if (std::memcmp(block.data() + chunk, reference.data() + chunk, size) == 0) {
            continue;
        }
        for (std::size_t word = chunk; word < chunk + size; word += 4) {
            if (std::memcmp(block.data() + word, reference.data() + word, 4) == 0) {
                continue;
            }
            if (out.size() == limit) {
                return false;
            }
            WexorPicaKeptValueWord& different = out.emplace_back();
            different.position = static_cast<std::uint16_t>(word / 4);
            std::memcpy(different.bytes.data(), block.data() + word, 4);
        }
    }
    return true;
}

// The entry the drain's next draw is compared with, with its differing words when they are few (inline).
// More of them live apart and are left to the comparison: reaching them would wait for the entry's line.
void PrefetchEntry(const WexorPicaKeptPlanHead& entry) {
    PrefetchWexorPicaBytes(&entry, sizeof(entry));
}

// The procedural texture unit's switch (register 0x080 bit 10). Every kept step that reads the procedural
// tables (the identity, the fragment key, the fragment uniform record) reads them only while it is on, and
// it is among the registers, which are compared first.
bool ProcTexEnabled(const WexorPicaDrawPacket& packet) {
    constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
    return (packet.registers[WexorPicaRegister::kTextureUnitConfig] & kProcTexEnableBit) != 0;
}

}  // namespace

bool MatchWexorPicaKeptPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                      std::uint32_t tevMode) {
    const WexorPicaDrawPacket& packet = submission.packet;
    // The cheap and most often changed members first; the words and tables last, as a match adopts them.
    // Equal registers switch the procedural unit alike for both.
    return kept.tevMode == tevMode && !submission.decoded_state.uses_geometry_shader &&
           kept.indexed == packet.indexed && SameValues(kept.values, packet) &&
           kept.vertexStage.programWordCount == packet.vertex_shader.program_word_count &&
           kept.vertexStage.swizzleWordCount == packet.vertex_shader.swizzle_word_count &&
           (!ProcTexEnabled(packet) || SameProcTexLuts(kept, packet.proctex_luts)) &&
           SameWords(kept.vertexStage.program, packet.vertex_shader.program, kept.words) &&
           SameWords(kept.vertexStage.swizzles, packet.vertex_shader.swizzles, kept.words) &&
           SameLightingLuts(kept.lightingLuts, packet.lighting_luts);
}

void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode) {
    const WexorPicaDrawPacket& packet = submission.packet;
    const WexorPicaShaderState& shader = packet.vertex_shader;
    kept.indexed = packet.indexed;
    kept.tevMode = tevMode;
    auto block = std::make_unique<WexorPicaKeptValueBlock>();
    GatherValues(packet, *block);
    if (kept.words != nullptr) {
        kept.words->KeepValues(*block, kept.values);
    } else {
        kept.values.differences.clear();
        kept.values.reference = std::move(block);
    }
    kept.values.blockIdentities = BlockIdentities(packet);
    WexorPicaKeptVertexStage& stage = kept.vertexStage;
    stage.programWordCount = shader.program_word_count;
    stage.swizzleWordCount = shader.swizzle_word_count;
    stage.program = kept.words != nullptr ? kept.words->Copy(shader.program) : CopyWords(shader.program);
    stage.swizzles = kept.words != nullptr ? kept.words->Copy(shader.swizzles) : CopyWords(shader.swizzles);
    kept.proctexIdentity = 0;
    if (!ProcTexEnabled(packet)) {
        kept.proctexLuts.reset();
    } else {
        if (kept.proctexLuts == nullptr) {
            kept.proctexLuts = std::make_unique<WexorPicaProcTexLutState>(packet.proctex_luts);
        } else {
            *kept.proctexLuts = packet.proctex_luts;
        }
        kept.proctexIdentity = packet.proctex_luts.MutationIdentity();
    }
    kept.lightingLuts = packet.lighting_luts;
}

// From the newest pair back: a frame's programs are found equal to the last frame's as its first draws
// meet them, so the draws after those look for one of the last few pairs added.
bool WexorPicaKeptWordsTable::Equal(std::uint64_t kept, std::uint64_t current) const {
    for (std::size_t back = 1; back <= kPairs; ++back) {
        const auto& pair = pairs_[(nextPair_ + kPairs - back) % kPairs];
        if (pair.first == kept && pair.second == current) {
            return true;
        }
    }
    return false;
}

void WexorPicaKeptWordsTable::AddEqual(std::uint64_t kept, std::uint64_t current) {
    pairs_[nextPair_] = {kept, current};
    nextPair_ = (nextPair_ + 1) % kPairs;
}

// A copy held here already serves when its identity is the array's: that identity names these words.
WexorPicaKeptWords WexorPicaKeptWordsTable::Copy(const WexorPicaSharedWordArray& array) {
    const std::uint64_t identity = array.MutationIdentity();
    if (identity != 0) {
        for (const WexorPicaKeptWords& copy : copies_) {
            if (copy.identity == identity && copy.words != nullptr) {
                return copy;
            }
        }
    }
    WexorPicaKeptWords copy = CopyWords(array);
    copies_[nextCopy_] = copy;
    nextCopy_ = (nextCopy_ + 1) % kCopies;
    return copy;
}

// The reference with the fewest differences serves; with none near enough the block becomes the newest
// reference (replacing the oldest, which the entries holding it keep alive).
void WexorPicaKeptWordsTable::KeepValues(const WexorPicaKeptValueBlock& block, WexorPicaKeptValues& kept) {
    std::vector<WexorPicaKeptValueWord> best;
    std::vector<WexorPicaKeptValueWord> differences;
    const WexorPicaKeptValueBlock* chosen = nullptr;
    std::size_t chosenIndex = 0;
    for (std::size_t index = 0; index < references_.size(); ++index) {
        const WexorPicaKeptValueBlock* reference = references_[index].get();
        if (reference == nullptr) {
            continue;
        }
        differences.clear();
        const std::size_t limit = chosen == nullptr ? kMaxDifferences : best.size();
        if (Differences(block, *reference, limit, differences) &&
            (chosen == nullptr || differences.size() < best.size())) {
            chosen = reference;
            chosenIndex = index;
            std::swap(best, differences);
            if (best.empty()) {
                break;
            }
        }
    }
    if (chosen != nullptr) {
        kept.reference = references_[chosenIndex];
        kept.differences.assign(best.begin(), best.end());
        return;
    }
    auto reference = std::make_shared<const WexorPicaKeptValueBlock>(block);
    references_[nextReference_] = reference;
    nextReference_ = (nextReference_ + 1) % kReferences;
    kept.reference = std::move(reference);
    kept.differences.clear();
}

void PrefetchWexorPicaPlanHeadInputs(const WexorPicaDrawSubmission& submission, const WexorPicaDrawSubmission& before) {
    // The fog table and the fixed attribute values are shared by nearly every draw and already cached;
    // each draw's float uniforms are its own, unless they are the very block of the draw before, which was
    // asked for a draw ago.
    const std::array<ValueSegment, kSegments> segments = ValueSegments(submission.packet);
    PrefetchWexorPicaBytes(segments[0].bytes, segments[0].size);
    if (segments[1].bytes != Segment(before.packet.vertex_shader.float_uniforms.Get()).bytes) {
        PrefetchWexorPicaBytes(segments[1].bytes, segments[1].size);
    }
    PrefetchWexorPicaBytes(segments[2].bytes, segments[2].size);
    static_assert(kSegmentBlock[0] < 0 && kSegmentBlock[1] == 0 && kSegmentBlock[2] < 0 && kSegmentBlock[3] > 0 &&
                  kSegmentBlock[4] > 0);
    PrefetchWexorPicaBytes(&submission.decoded_state, sizeof(submission.decoded_state));
}

void WexorPicaDrawPlanHeadMemo::BeginDrain() {
    if (position_ != 0 && position_ < entries_.size()) {
        entries_.resize(position_);
    }
    position_ = 0;
}

WexorPicaKeptPlanHead& WexorPicaDrawPlanHeadMemo::Next() {
    if (position_ == entries_.size()) {
        entries_.push_back(std::make_unique<WexorPicaKeptPlanHead>());
        entries_.back()->words = &words_;
    }
    WexorPicaKeptPlanHead& entry = *entries_[position_++];
    if (position_ < entries_.size()) {
        PrefetchEntry(*entries_[position_]);
    }
    return entry;
}

}  // namespace WexorNativeGame

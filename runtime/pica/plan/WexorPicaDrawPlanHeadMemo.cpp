// Comparing a submission with a kept plan head's inputs, and the memo's entries by drain position.

#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"

#include <array>
#include <cstring>

#include "runtime/pica/decoding/WexorPicaRegisters.h"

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

bool SameVertexStage(WexorPicaKeptVertexStage& kept, const WexorPicaShaderState& current,
                     WexorPicaKeptWordsTable* table) {
    return kept.programWordCount == current.program_word_count && kept.swizzleWordCount == current.swizzle_word_count &&
           SameBytes(kept.floatUniforms, current.float_uniforms) &&
           SameBytes(kept.integerUniforms, current.integer_uniforms) &&
           SameBytes(kept.booleanUniforms, current.boolean_uniforms) &&
           SameWords(kept.program, current.program, table) && SameWords(kept.swizzles, current.swizzles, table);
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

bool SameProcTexLuts(const WexorPicaProcTexLutState& a, const WexorPicaProcTexLutState& b) {
    return SameBytes(a.noise, b.noise) && SameBytes(a.color_map, b.color_map) && SameBytes(a.alpha_map, b.alpha_map) &&
           SameBytes(a.color, b.color) && SameBytes(a.color_difference, b.color_difference);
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
    return kept.tevMode == tevMode && !submission.decoded_state.uses_geometry_shader &&
           kept.indexed == packet.indexed && SameBytes(kept.registers, packet.registers) &&
           SameBytes(kept.defaultAttributes, packet.default_attributes) && SameBytes(kept.fogLut, packet.fog_lut) &&
           (!ProcTexEnabled(packet) || SameProcTexLuts(kept.proctexLuts, packet.proctex_luts)) &&
           kept.decodedState == submission.decoded_state &&
           SameVertexStage(kept.vertexStage, packet.vertex_shader, kept.words) &&
           SameLightingLuts(kept.lightingLuts, packet.lighting_luts);
}

void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode) {
    const WexorPicaDrawPacket& packet = submission.packet;
    const WexorPicaShaderState& shader = packet.vertex_shader;
    kept.indexed = packet.indexed;
    kept.registers = packet.registers;
    WexorPicaKeptVertexStage& stage = kept.vertexStage;
    stage.floatUniforms = shader.float_uniforms;
    stage.integerUniforms = shader.integer_uniforms;
    stage.booleanUniforms = shader.boolean_uniforms;
    stage.programWordCount = shader.program_word_count;
    stage.swizzleWordCount = shader.swizzle_word_count;
    stage.program = kept.words != nullptr ? kept.words->Copy(shader.program) : CopyWords(shader.program);
    stage.swizzles = kept.words != nullptr ? kept.words->Copy(shader.swizzles) : CopyWords(shader.swizzles);
    kept.fogLut = packet.fog_lut;
    kept.proctexLuts = packet.proctex_luts;
    kept.lightingLuts = packet.lighting_luts;
    kept.defaultAttributes = packet.default_attributes;
    kept.decodedState = submission.decoded_state;
    kept.tevMode = tevMode;
}

bool WexorPicaKeptWordsTable::Equal(std::uint64_t kept, std::uint64_t current) const {
    for (const auto& pair : pairs_) {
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
    return *entries_[position_++];
}

}  // namespace WexorNativeGame

// Comparing a submission with a kept plan head's inputs, and the memo's entries by drain position.

#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"

#include <array>
#include <cstring>

namespace WexorNativeGame {

namespace {

template <class T, std::size_t N>
bool SameBytes(const std::array<T, N>& a, const std::array<T, N>& b) {
    static_assert(sizeof(a) == sizeof(T) * N);
    return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
}

// Equal identities mean equal contents, and so do identities proven equal before; otherwise the words
// decide, and equal words are adopted.
bool SameSharedWords(WexorPicaSharedWordArray& kept, const WexorPicaSharedWordArray& current,
                     WexorPicaEqualStorageIdentities* proven) {
    const std::uint64_t keptIdentity = kept.MutationIdentity();
    const std::uint64_t currentIdentity = current.MutationIdentity();
    if (kept.SharesStorageWith(current) || (keptIdentity != 0 && keptIdentity == currentIdentity)) {
        return true;
    }
    const bool named = keptIdentity != 0 && currentIdentity != 0;
    if (!named || proven == nullptr || !proven->Holds(keptIdentity, currentIdentity)) {
        const auto a = kept.Values();
        const auto b = current.Values();
        if (a.size() != b.size() || (!a.empty() && std::memcmp(a.data(), b.data(), a.size_bytes()) != 0)) {
            return false;
        }
        if (named && proven != nullptr) {
            proven->Add(keptIdentity, currentIdentity);
        }
    }
    kept = current;
    return true;
}

bool SameShader(WexorPicaShaderState& kept, const WexorPicaShaderState& current,
                WexorPicaEqualStorageIdentities* proven) {
    return kept.program_word_count == current.program_word_count &&
           kept.swizzle_word_count == current.swizzle_word_count &&
           SameBytes(kept.float_uniforms, current.float_uniforms) &&
           SameBytes(kept.integer_uniforms, current.integer_uniforms) &&
           SameBytes(kept.boolean_uniforms, current.boolean_uniforms) &&
           SameSharedWords(kept.program, current.program, proven) &&
           SameSharedWords(kept.swizzles, current.swizzles, proven);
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

}  // namespace

bool MatchWexorPicaKeptPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                      std::uint32_t tevMode) {
    if (!kept.packet || kept.tevMode != tevMode) {
        return false;
    }
    WexorPicaDrawPacket& a = *kept.packet;
    const WexorPicaDrawPacket& b = submission.packet;
    // The cheap and most often changed members first; the shared storage last, as a match adopts it.
    return a.indexed == b.indexed && SameBytes(a.registers, b.registers) &&
           SameBytes(a.default_attributes, b.default_attributes) && SameBytes(a.fog_lut, b.fog_lut) &&
           SameProcTexLuts(a.proctex_luts, b.proctex_luts) && kept.decodedState == submission.decoded_state &&
           SameShader(a.vertex_shader, b.vertex_shader, kept.equalStorage) &&
           (!submission.decoded_state.uses_geometry_shader ||
            SameShader(a.geometry_shader, b.geometry_shader, kept.equalStorage)) &&
           SameLightingLuts(a.lighting_luts, b.lighting_luts);
}

bool WexorPicaEqualStorageIdentities::Holds(std::uint64_t kept, std::uint64_t current) const {
    for (const auto& pair : pairs_) {
        if (pair.first == kept && pair.second == current) {
            return true;
        }
    }
    return false;
}

void WexorPicaEqualStorageIdentities::Add(std::uint64_t kept, std::uint64_t current) {
    pairs_[next_] = {kept, current};
    next_ = (next_ + 1) % kPairs;
}

void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode) {
    if (kept.packet) {
        *kept.packet = submission.packet;
    } else {
        kept.packet.emplace(submission.packet);
    }
    kept.decodedState = submission.decoded_state;
    kept.tevMode = tevMode;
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
        entries_.back()->equalStorage = &equalStorage_;
    }
    return *entries_[position_++];
}

}  // namespace WexorNativeGame

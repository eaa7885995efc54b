#pragma once

// What the costly steps of a draw plan's head (the canonical identity, the fragment features, the two shader
// keys and the interned uniform records) were computed from and what they gave, kept per draw from one drain
// to the next. A game submits the same list of draws frame after frame, so the draw at the same place in the
// next drain mostly arrives with a byte-equal packet and decoded state; the builder then takes these results
// over instead of computing them again. Every other step of the head (the refusals, the shader source cache's
// look-ups and hit counts, the header, the index scalars) still runs on the new submission, so what may differ
// per submission (its id, the packet's attribution and light binding, the cache's texts) is never kept.
//
// The memo holds at most the draws of the last drain that had any (one entry per position, reused in place),
// and is released with its owner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/vertex/WexorPicaSharedVertexUniforms.h"

namespace WexorNativeGame {

// A kept copy of a program or operand-descriptor array: the mutation identity of the storage it was
// taken from or found equal to, and the words, in storage of the memo's own. Holding the front end's storage
// instead would make its next upload copy the whole array before writing.
struct WexorPicaKeptWords {
    std::uint64_t identity = 0;  // 0: taken from a moved-from array, which reads as no words
    std::shared_ptr<const std::array<std::uint32_t, kWexorPicaShaderWordCount>> words;
};

// What the memo's entries share: pairs of mutation identities whose words were found equal (an identity
// names one content for good, as every write gives a fresh one, so a pair stays true and a frame whose
// programs were uploaded again compares each program's words once instead of once per draw), and the
// copies of the words taken lately, so that draws of one program keep one copy.
class WexorPicaKeptWordsTable {
public:
    bool Equal(std::uint64_t kept, std::uint64_t current) const;
    void AddEqual(std::uint64_t kept, std::uint64_t current);
    WexorPicaKeptWords Copy(const WexorPicaSharedWordArray& array);

private:
    static constexpr std::size_t kPairs = 32;
    static constexpr std::size_t kCopies = 16;
    std::array<std::pair<std::uint64_t, std::uint64_t>, kPairs> pairs_{};
    std::size_t nextPair_ = 0;
    std::array<WexorPicaKeptWords, kCopies> copies_{};
    std::size_t nextCopy_ = 0;
};

// The vertex stage's inputs a head reads.
struct WexorPicaKeptVertexStage {
    std::array<WexorPicaVec4, kWexorPicaFloatUniformCount> floatUniforms{};
    std::array<std::uint32_t, 4> integerUniforms{};
    std::array<bool, 16> booleanUniforms{};
    std::uint64_t programWordCount = 0;
    std::uint64_t swizzleWordCount = 0;
    WexorPicaKeptWords program;
    WexorPicaKeptWords swizzles;
};

// One draw's kept head; used only while `valid`, which a refused or cache-missing build clears.
struct WexorPicaKeptPlanHead {
    bool valid = false;
    // The inputs: the packet's members the kept steps read (not its attribution and light binding, which
    // only the header copies, nor the geometry stage, see below), the decoded state and the fragment mode
    // the fragment key depends on.
    bool indexed = false;
    std::array<std::uint32_t, kWexorPicaRegisterCount> registers{};
    WexorPicaKeptVertexStage vertexStage;
    std::array<std::uint32_t, 128> fogLut{};
    WexorPicaProcTexLutState proctexLuts;
    std::shared_ptr<const WexorPicaLightingLutState> lightingLuts;  // never changed once shared
    std::array<WexorPicaVec4, kWexorPicaDefaultAttributeCount> defaultAttributes{};
    WexorPicaDecodedDrawState decodedState;
    std::uint32_t tevMode = 0;
    // What they gave.
    WexorPicaCanonicalDrawIdentity canonicalIdentity;
    WexorPicaFragmentFeatureSet fragmentFeatures;
    std::uint64_t vertexKey = 0;
    std::uint64_t fragmentKey = 0;
    WexorPicaSharedVertexUniforms vertexUniforms;
    WexorPicaSharedFragmentUniforms fragmentUniforms;
    // The memo's table, shared by its entries; null copies and compares every array on its own.
    WexorPicaKeptWordsTable* words = nullptr;
};

// True when the submission and fragment mode give exactly the kept inputs: the arrays compare by bytes, the
// program words by identity (equal, or found equal before) and else by content, the lighting tables by
// pointer and else by content, the decoded state by its equality. A draw with a geometry stage never
// matches (it is refused before anything is kept, and nothing kept reads a stage it does not use); the
// procedural tables are compared only while the registers switch the unit on, as only then are they read.
// Words found equal by content take the submission's identity, so the next drain compares by identity.
bool MatchWexorPicaKeptPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                      std::uint32_t tevMode);

// Records the submission's inputs in `kept` (the results are the caller's to set).
void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode);

// The kept heads by position in drain order.
class WexorPicaDrawPlanHeadMemo {
public:
    WexorPicaDrawPlanHeadMemo() = default;
    // The entries point at the memo's table of kept words.
    WexorPicaDrawPlanHeadMemo(const WexorPicaDrawPlanHeadMemo&) = delete;
    WexorPicaDrawPlanHeadMemo& operator=(const WexorPicaDrawPlanHeadMemo&) = delete;

    // Starts a drain: entries past the last drain's draws are released (a drain without draws keeps them).
    void BeginDrain();
    // The entry of the drain's next draw.
    WexorPicaKeptPlanHead& Next();
    std::size_t Size() const { return entries_.size(); }

private:
    std::vector<std::unique_ptr<WexorPicaKeptPlanHead>> entries_;
    std::size_t position_ = 0;
    WexorPicaKeptWordsTable words_;
};

}  // namespace WexorNativeGame

#pragma once

// What the costly steps of a draw plan's head (the canonical identity, the fragment features, the two shader
// keys and the interned uniform records) and its vertex layout were computed from and what they gave, kept
// per draw from one drain to the next. A game submits the same list of draws frame after frame, so the draw
// at the same place in the next drain mostly arrives with a byte-equal packet and decoded state; the builder
// then takes these results over instead of computing them again. Every other step of the head (the refusals,
// the shader source cache's look-ups and hit counts, the header, the index scalars) and every step that reads
// the draw's data still runs on the new submission, so what may differ per submission (its id, the packet's
// attribution and light binding, its snapshots, the cache's texts) is never kept.
//
// The memo holds at most the draws of the last drain that had any (one entry per position, reused in place),
// and is released with its owner.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaSharedFragmentUniforms.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/plan/WexorPicaGeometryContract.h"
#include "runtime/pica/plan/WexorPicaInlineList.h"
#include "runtime/pica/plan/WexorPicaVertexAttributeList.h"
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

// The bytes a kept head compares as they are, gathered in one block of 4-byte words: the registers, the
// vertex stage's float, integer and boolean uniforms, the fog table and the fixed attribute values.
inline constexpr std::size_t kWexorPicaKeptValueBytes = kWexorPicaRegisterCount * 4 + kWexorPicaFloatUniformCount * 16 +
                                                        16 + 16 + 128 * 4 + kWexorPicaDefaultAttributeCount * 16;
inline constexpr std::size_t kWexorPicaKeptValueWords = kWexorPicaKeptValueBytes / 4;
using WexorPicaKeptValueBlock = std::array<std::uint8_t, kWexorPicaKeptValueBytes>;

// One word of a kept block that differs from its reference block.
struct WexorPicaKeptValueWord {
    std::uint16_t position = 0;  // in words from the block's start
    std::array<std::uint8_t, 4> bytes{};
};

// The words where a kept block differs from its reference, by ascending position. Most draws differ in a
// few, and those few are held inline: the entry's own lines, asked of the caches a draw ahead, then hold
// them, where a separate block of them was met cold by each comparison.
using WexorPicaKeptValueWords = WexorPicaInlineList<WexorPicaKeptValueWord, 4>;

// A kept block: a reference block shared by the memo's entries, and the words where this one differs, by
// ascending position. Draws of one frame differ in a few registers and uniforms, so an entry holds a few
// words instead of 5 KiB, and comparing it fetches little more than the packet's bytes: the references
// are few and stay in the caches.
//
// Beside them, the identities of the shared blocks the float uniforms, the fog table and the fixed
// attribute values were read from or found equal to (0: an empty block, all zeros): a block arriving with
// the same identity holds the same bytes, which are then not compared.
struct WexorPicaKeptValues {
    std::shared_ptr<const WexorPicaKeptValueBlock> reference;  // null: nothing kept
    WexorPicaKeptValueWords differences;
    std::array<std::uint64_t, 3> blockIdentities{};
};

// What the memo's entries share: pairs of mutation identities whose words were found equal (an identity
// names one content for good, as every write gives a fresh one, so a pair stays true and a frame whose
// programs were uploaded again compares each program's words once instead of once per draw), the copies
// of the words taken lately, so that draws of one program keep one copy, and the reference blocks of the
// kept values.
class WexorPicaKeptWordsTable {
public:
    bool Equal(std::uint64_t kept, std::uint64_t current) const;
    void AddEqual(std::uint64_t kept, std::uint64_t current);
    WexorPicaKeptWords Copy(const WexorPicaSharedWordArray& array);
    // The block as the reference it differs least from and those differences, or as a new reference when
    // every one differs in too many words.
    void KeepValues(const WexorPicaKeptValueBlock& block, WexorPicaKeptValues& kept);

    // More differing words than this make the block a reference of its own.
    static constexpr std::size_t kMaxDifferences = 96;
    // The pairs remembered: the ones added last.
    static constexpr std::size_t kPairs = 32;

private:
    static constexpr std::size_t kCopies = 16;
    static constexpr std::size_t kReferences = 8;
    std::array<std::pair<std::uint64_t, std::uint64_t>, kPairs> pairs_{};
    std::size_t nextPair_ = 0;
    std::array<WexorPicaKeptWords, kCopies> copies_{};
    std::size_t nextCopy_ = 0;
    std::array<std::shared_ptr<const WexorPicaKeptValueBlock>, kReferences> references_{};
    std::size_t nextReference_ = 0;
};

// The vertex stage's inputs a head reads besides its uniforms (which are among the kept values).
struct WexorPicaKeptVertexStage {
    std::uint64_t programWordCount = 0;
    std::uint64_t swizzleWordCount = 0;
    WexorPicaKeptWords program;
    WexorPicaKeptWords swizzles;
};

// The vertex layout of the build that kept a head: which loaders are in use (and so need their
// snapshots), which of them recorded an attribute with their components (and so got a binding), the full
// table of attribute records, and the constant binding's bytes and content identity. All of it follows from
// the decoded loaders, attributes and input map (so from the registers) and from the fixed values' bytes,
// which a match compares; with them equal the walk of the loaders and the constant binding's gathering and
// hash give this again. The bytes are shared with the plans built from it (never changed once shared, as a
// plan's own copy is made before any change), so a plan taking them over allocates nothing for its constant
// binding. The loaders' snapshots are not part of it: each build still looks them up and takes their data.
// Beside it, the geometry contract of the last plan built over this layout, with the snapshots' addresses,
// lengths and identities it was computed from.
struct WexorPicaKeptVertexLayout {
    static_assert(kWexorPicaVertexLoaderCount <= 16);
    std::uint16_t activeLoaders = 0;                              // bit k: loader k has components and a stride
    std::uint16_t recordedLoaders = 0;                            // bit k: loader k recorded an attribute
    std::array<WexorPicaVulkanVertexAttribute, 16> attributes{};  // by input register
    std::uint64_t constantIdentity = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> constantBytes;
    WexorPicaKeptGeometry geometry;  // valid only once a plan with these attribute records recorded it
};

// One draw's kept head; used only while `valid`, which a refused or cache-missing build clears.
//
// What the kept steps read, and so what is compared (readers: the canonical identity with the vertex
// structural key it is looked up by, the fragment features, the vertex and fragment keys and the two
// uniform records; the uber fragment entry is only looked up by the kept key):
// - every register: the identity's full register state hashes all of them, so no register can be left out;
// - every vertex float, integer and boolean uniform, every fixed attribute value and every fog table word
//   (the identity's dynamic state hashes them whole), the program and operand-descriptor words up to their
//   counts and the counts, the lighting tables' content;
// - the decoded state (the identity hashes nearly every member, and the keys and refusals read the rest),
//   which is not compared itself: it is decoded from the registers and the indexed flag alone, and both are;
// - the procedural tables only while the registers switch the unit on (each reader checks that first);
// - for the vertex layout, the decoded loaders, attributes and input map and the fixed attribute values.
// Not read: the command list, attribution and light binding (only the header copies them, fresh) and the
// geometry stage (a draw that has one is refused and never kept).
//
// The values compared by bytes are kept as differences from a block shared by the entries, and the
// procedural tables, needed by few draws, only while the unit is on: an entry (and what a frame's
// comparisons pull through the caches) stays small.
struct WexorPicaKeptPlanHead {
    bool valid = false;
    bool indexed = false;
    std::uint32_t tevMode = 0;  // the fragment mode the fragment key depends on
    WexorPicaKeptValues values;
    WexorPicaKeptVertexStage vertexStage;
    std::unique_ptr<WexorPicaProcTexLutState> proctexLuts;          // null while the unit is off
    std::uint64_t proctexIdentity = 0;                              // of the tables kept or found equal
    std::shared_ptr<const WexorPicaLightingLutState> lightingLuts;  // never changed once shared
    // What they gave.
    WexorPicaCanonicalDrawIdentity canonicalIdentity;
    WexorPicaFragmentFeatureSet fragmentFeatures;
    std::uint64_t vertexKey = 0;
    std::uint64_t fragmentKey = 0;
    WexorPicaSharedVertexUniforms vertexUniforms;
    WexorPicaSharedFragmentUniforms fragmentUniforms;
    WexorPicaKeptVertexLayout vertexLayout;
    // The memo's table, shared by its entries; null copies and compares every array on its own.
    WexorPicaKeptWordsTable* words = nullptr;
};

// True when the submission and fragment mode give exactly the kept inputs: the arrays compare by bytes (the
// shared blocks by identity first, and blocks found equal by bytes take the submission's identity), the
// program words by identity (equal, or found equal before) and else by content, the lighting tables by
// pointer and else by content; equal registers and indexed flags give equal decoded states. A draw with a
// geometry stage never matches (it is refused before anything is kept, and nothing kept reads a stage it does
// not use); the procedural tables are compared only while the registers switch the unit on, as only then are
// they read. Words found equal by content take the submission's identity, so the next drain compares by identity.
bool MatchWexorPicaKeptPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                      std::uint32_t tevMode);

// Records the submission's inputs in `kept` (the results are the caller's to set).
void KeepWexorPicaPlanHeadInputs(WexorPicaKeptPlanHead& kept, const WexorPicaDrawSubmission& submission,
                                 std::uint32_t tevMode);

// Asks the caches for the submission's bytes that MatchWexorPicaKeptPlanHeadInputs compares, and for its
// decoded state, which the drain and the build read first, ahead of its build: a frame's packets are far
// larger than the caches, so without it each comparison waits for its bytes, page by page. `before` is the
// draw built before it, whose bytes were asked for a draw ago. A hint only, which changes nothing.
void PrefetchWexorPicaPlanHeadInputs(const WexorPicaDrawSubmission& submission, const WexorPicaDrawSubmission& before);

// The kept heads by position in drain order.
class WexorPicaDrawPlanHeadMemo {
public:
    WexorPicaDrawPlanHeadMemo() = default;
    // The entries point at the memo's table of kept words.
    WexorPicaDrawPlanHeadMemo(const WexorPicaDrawPlanHeadMemo&) = delete;
    WexorPicaDrawPlanHeadMemo& operator=(const WexorPicaDrawPlanHeadMemo&) = delete;

    // Starts a drain: entries past the last drain's draws are released (a drain without draws keeps them).
    void BeginDrain();
    // The entry of the drain's next draw; the one after it is asked of the caches already, as the drain's
    // following draw is compared with it next.
    WexorPicaKeptPlanHead& Next();
    std::size_t Size() const { return entries_.size(); }

private:
    std::vector<std::unique_ptr<WexorPicaKeptPlanHead>> entries_;
    std::size_t position_ = 0;
    WexorPicaKeptWordsTable words_;
};

}  // namespace WexorNativeGame

#pragma once
// The backend's per-draw motion history across host frames. The console gives draws no identity across
// frames; the game's hooks attach a temporal identity to each draw, and this history maps a draw's key
// (its target, that identity and the sample's continuity epoch) to what its vertex input was one host
// frame earlier, so the draw path can tell where the geometry was.
//
// PrepareSequence runs once per published sequence and sets up the per-sequence checks: a draw is
// matched only when its key is unambiguous within its sequence, and a render target takes part in only
// one presented sequence per host frame (a second one is refused, false, and counted in
// duplicateTargetCount until the history is emptied). Track then runs for each tracked scene draw with
// the same frame index and says, as a status, whether the previous drawing is usable; it never fails.
// Entries live two host frames: stored in one, matched in the next, dropped at the one after; a skipped
// host frame drops all of them. Emptying the history is replacing it by a default-constructed one.
// Render thread only.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

// A draw's history key: its target, its temporal identity and the continuity epoch (0 in the
// per-sequence maps). Ordered member by member in this order, so entries never match across an epoch.
struct PicaTemporalHistoryKey {
    std::uint64_t namespaceId = 0;
    std::uint32_t colorAddress = 0;
    std::uint32_t depthAddress = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t depthFormat = 0;
    std::uint64_t owner = 0;
    std::uint64_t instance = 0;
    std::uint64_t part = 0;
    std::uint64_t slot = 0;
    std::uint64_t lifetime = 0;
    std::uint64_t epoch = 0;

    bool operator==(const PicaTemporalHistoryKey&) const = default;
    // Lexicographic in member order with unsigned comparisons; the target's narrow members compare as
    // two packed words, which orders them exactly as one by one.
    std::strong_ordering operator<=>(const PicaTemporalHistoryKey& other) const { return Words() <=> other.Words(); }

    // The key as nine words: the target's narrow members packed, in member order.
    std::array<std::uint64_t, 9> Words() const {
        return {namespaceId,
                (std::uint64_t{colorAddress} << 32) | depthAddress,
                (std::uint64_t{width} << 48) | (std::uint64_t{height} << 32) | (std::uint64_t{colorFormat} << 24) |
                    (std::uint64_t{depthFormat} << 16),
                owner,
                instance,
                part,
                slot,
                lifetime,
                epoch};
    }
};

// The hash of a key for the history's unordered containers: its words mixed.
struct PicaTemporalHistoryKeyHash {
    std::size_t operator()(const PicaTemporalHistoryKey& key) const;
};

// The key of a target and identity, epoch 0.
PicaTemporalHistoryKey MakePicaTemporalHistoryKey(const PicaCompositionTargetReference& target,
                                                  const PicaTemporalIdentity& identity);

// The number of leading values of a layout signature; 4 per vertex binding and 5 per attribute follow.
inline constexpr std::size_t kPicaTemporalLayoutHeaderValues = 15;

// A draw's vertex input with full copies of its vertex and index bytes, so that geometry rewritten every
// frame (skinned or animated meshes) is told apart by a byte comparison.
struct PicaTemporalVertexState {
    std::uint64_t vertexProgram = 0;  // the canonical vertex program id
    std::uint64_t vertexShaderKey = 0;
    // Topology, indexed, 16-bit indices, base vertex, vertex count, binding and attribute counts, the
    // bit patterns of the viewport corner x, y, width, height, of the depth range and of the near plane,
    // w-buffering, flipped; per binding its number, stride, per-instance flag and byte size; per attribute
    // its location, binding, format, component count and offset. Widened without sign extension.
    std::vector<std::uint64_t> layoutSignature;
    std::vector<std::vector<std::uint8_t>> bindingBytes;
    std::vector<std::uint8_t> indexBytes;

    static PicaTemporalVertexState Capture(const PicaDrawView& draw);
};

// What a draw was drawn with one host frame earlier.
struct PicaTemporalHistoryEntry {
    PicaTemporalVertexState vertexState;
    std::vector<std::uint8_t> vertexUniformBytes;  // a copy of the draw's vertex uniform block
    std::array<float, 2> jitter{};                 // as the caller handed it in
};

// Track's status; each value also indexes statusCounts.
using PicaTemporalTrackStatus = std::uint8_t;
inline constexpr PicaTemporalTrackStatus kPicaTemporalTracked = 0;  // the previous entry is returned
inline constexpr PicaTemporalTrackStatus kPicaTemporalNoIdentity = 1;
inline constexpr PicaTemporalTrackStatus kPicaTemporalAmbiguousKey = 2;  // several draws of the sequence
inline constexpr PicaTemporalTrackStatus kPicaTemporalNotPrepared = 3;   // no matching published reference
inline constexpr PicaTemporalTrackStatus kPicaTemporalSampleUnavailable = 4;
inline constexpr PicaTemporalTrackStatus kPicaTemporalHistoryReset = 5;
inline constexpr PicaTemporalTrackStatus kPicaTemporalNoPreviousEntry = 6;
inline constexpr PicaTemporalTrackStatus kPicaTemporalProgramChanged = 7;  // or the draw names no program
inline constexpr PicaTemporalTrackStatus kPicaTemporalVertexBytesChanged = 8;
inline constexpr PicaTemporalTrackStatus kPicaTemporalUniformSizeChanged = 9;  // or the block is empty
inline constexpr PicaTemporalTrackStatus kPicaTemporalAlreadyTracked = 10;
inline constexpr std::size_t kPicaTemporalStatusCount = 11;

struct PicaTemporalTrackResult {
    PicaTemporalTrackStatus status = kPicaTemporalNoPreviousEntry;
    // Set for status 0 only; valid until the next PrepareSequence that starts a new host frame.
    const PicaTemporalHistoryEntry* previous = nullptr;
};

// A draw of the current sequence as it was published: its key (epoch 0), the number of the sequence's
// draws with that key, and whether the draw was tracked already. A draw whose drawId an earlier draw of
// the sequence has is shadowed: Track never finds it, though its key still counts.
struct PicaTemporalSequenceDraw {
    PicaTemporalHistoryKey key;
    std::uint64_t drawId = 0;
    std::uint64_t keyCount = 0;
    bool shadowed = false;
    bool tracked = false;
};

// An entry as a host frame's Track stored it: the key and entry in the map it was stored in. The buffer
// addresses are where the bytes a comparison with the entry reads were when it was stored (its layout
// signature, its binding list, its first binding's bytes, its index bytes or null); they are only ever
// prefetched, never read through, so an entry changed since leaves them harmless.
struct PicaTemporalStoredEntry {
    const std::pair<const PicaTemporalHistoryKey, PicaTemporalHistoryEntry>* stored = nullptr;
    std::array<const void*, 4> buffers{};
};

struct PicaTemporalHistory {
    using Entries = std::unordered_map<PicaTemporalHistoryKey, PicaTemporalHistoryEntry, PicaTemporalHistoryKeyHash>;

    std::array<std::uint64_t, kPicaTemporalStatusCount> statusCounts{};  // per host frame
    std::uint64_t duplicateTargetCount = 0;  // refused sequences, until the history is emptied
    std::uint64_t frameIndex = 0;            // the host frame currentEntries belong to
    // Every container is only ever looked up, filled and emptied, never walked in order: unordered, so a
    // tracked draw's lookups cost no walk down a tree whose nodes the frame's byte traffic keeps evicting.
    Entries previousEntries;
    Entries currentEntries;
    // The sequence's draws in published order; by drawId the first one wins. The draws already tracked
    // are those marked so here: a tracked draw is always one of these, and one lookup answers all three
    // per-sequence questions. Flat and refilled in place, so a steady frame allocates nothing for them,
    // and Track, which mostly follows the published order, finds the next draw where it stopped.
    std::vector<PicaTemporalSequenceDraw> sequenceDraws;
    // (drawId, position in sequenceDraws) of each drawId's first draw, sorted: the lookup of a draw Track
    // meets out of order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sequenceDrawIndex;
    std::size_t nextSequenceDraw = 0;  // where Track looks first
    // PrepareSequence's scratch for counting keys: open-addressed slots holding the position + 1 of the
    // first draw with a key, and each draw's first draw with its key.
    std::vector<std::uint32_t> sequenceKeySlots;
    std::vector<std::uint32_t> sequenceKeyFirst;
    std::set<PicaCompositionTargetReference> frameTargets;  // targets of this frame's presented sequences
    // Storage only, no history: dropped entries whose buffers the next captures reuse, so a steady frame
    // allocates nothing for its entries. A new host frame keeps as many as the previous frame stored.
    std::vector<Entries::node_type> spareEntries;
    // Storage only as well: the entries dropped at the start of this host frame, their nodes taken one by
    // one by the captures (after spareEntries) and the rest released at the next one.
    Entries droppedEntries;
    // The entries of currentEntries and of previousEntries in the order Track stored them, each record
    // pointing at the entry that holds its key in that map (a node never leaves a map while its record
    // is kept; whatever empties or moves a map's nodes empties its records). A steady frame stores its
    // draws in last frame's order, so the n-th stored draw usually finds its previous entry in the n-th
    // record without a hash lookup, and the record after it tells which entry the next draw will read.
    std::vector<PicaTemporalStoredEntry> previousStored;
    std::vector<PicaTemporalStoredEntry> currentStored;

    bool PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frame);
    PicaTemporalTrackResult Track(const PicaDrawView& draw, std::uint64_t frame, const PicaFrameTemporalSample& sample,
                                  const std::array<float, 2>& jitter);

private:
    Entries::node_type TakeStorage(const PicaTemporalHistoryKey& key);
    const PicaTemporalHistoryEntry* PreviousEntry(const PicaTemporalHistoryKey& key) const;
};

}  // namespace Frelk::RendererDuomar

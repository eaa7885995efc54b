// The motion history's sequence preparation, the capture of a draw's vertex input and the tracking of a
// draw against the previous host frame.
#include "frelk/backends/vulkan/PicaTemporalHistory.h"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>

namespace Frelk::RendererDuomar {

namespace {

// Floats enter the signature as their bit patterns, signed values without sign extension.
std::uint64_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

std::uint64_t Unsigned(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

PicaCompositionTargetReference TargetOf(const PicaDrawView& draw) {
    return {draw.namespaceId,       draw.colorPhysicalAddress, draw.depthPhysicalAddress, draw.framebufferWidth,
            draw.framebufferHeight, draw.colorFormat,          draw.depthFormat};
}

bool Identified(const PicaTemporalIdentity& identity) {
    return identity.instance != 0 && identity.part != 0 && identity.lifetime != 0;
}

bool SameVertexBytes(const PicaTemporalVertexState& a, const PicaTemporalVertexState& b) {
    return a.bindingBytes == b.bindingBytes && a.indexBytes == b.indexBytes;
}

// In this order: a reset, no entry, another program or layout, other vertex bytes, another uniform size.
// `before` is the previous entry with the draw's key, null without one; it is not looked at on a reset.
PicaTemporalTrackStatus Decide(const PicaTemporalHistoryEntry* before, const PicaTemporalHistoryEntry& entry,
                               const PicaFrameTemporalSample& sample, const PicaTemporalHistoryEntry** previous) {
    if (sample.historyReset) {
        return kPicaTemporalHistoryReset;
    }
    if (before == nullptr) {
        return kPicaTemporalNoPreviousEntry;
    }
    const PicaTemporalVertexState& now = entry.vertexState;
    const PicaTemporalVertexState& then = before->vertexState;
    if (now.vertexProgram != then.vertexProgram || now.vertexShaderKey != then.vertexShaderKey ||
        now.layoutSignature != then.layoutSignature) {
        return kPicaTemporalProgramChanged;
    }
    if (!SameVertexBytes(now, then)) {
        return kPicaTemporalVertexBytesChanged;
    }
    // The uniform contents are what is expected to change; only their size must agree.
    if (entry.vertexUniformBytes.empty() || entry.vertexUniformBytes.size() != before->vertexUniformBytes.size()) {
        return kPicaTemporalUniformSizeChanged;
    }
    *previous = before;
    return kPicaTemporalTracked;
}

// What a comparison with the entry reads outside its node, as PicaTemporalStoredEntry keeps it.
std::array<const void*, 4> ComparedBuffers(const PicaTemporalHistoryEntry& entry) {
    const PicaTemporalVertexState& state = entry.vertexState;
    return {state.layoutSignature.data(), state.bindingBytes.data(),
            state.bindingBytes.empty() ? nullptr : state.bindingBytes.front().data(),
            state.indexBytes.empty() ? nullptr : state.indexBytes.data()};
}

// The prefetch helpers are always inlined and never looped over: a prefetch has no effect the compiler
// must keep, so a call or a loop made only of prefetches is deleted as having none.
template <int Write, std::size_t... Line>
[[gnu::always_inline]] inline void PrefetchLines(const void* first, std::index_sequence<Line...>) {
    (__builtin_prefetch(static_cast<const char*>(first) + 64 * Line, Write), ...);
}

// A node of the entry maps from its key: the link before the key, the entry after it and the cached
// hash last. An unaligned node spans one line more than its size needs.
template <int Write>
[[gnu::always_inline]] inline void PrefetchNode(const PicaTemporalHistoryKey* key) {
    constexpr std::size_t kNodeBytes =
        sizeof(void*) + sizeof(PicaTemporalHistory::Entries::value_type) + sizeof(std::size_t);
    PrefetchLines<Write>(reinterpret_cast<const char*>(key) - sizeof(void*),
                         std::make_index_sequence<(kNodeBytes + 63) / 64 + 1>());
}

// A buffer's first lines (a layout signature's whole); the hardware follows the rest of a byte buffer
// once it is being read.
template <int Write>
[[gnu::always_inline]] inline void PrefetchBuffer(const void* buffer) {
    if (buffer != nullptr) {
        PrefetchLines<Write>(buffer, std::make_index_sequence<2>());
    }
}

template <int Write>
[[gnu::always_inline]] inline void PrefetchSignature(const void* signature) {
    if (signature != nullptr) {
        constexpr std::size_t kBytes = (kPicaTemporalLayoutHeaderValues + 4 + 5) * sizeof(std::uint64_t);
        PrefetchLines<Write>(signature, std::make_index_sequence<(kBytes + 63) / 64 + 1>());
    }
}

// Captures into `state`, reusing the capacity of its vectors.
void CaptureInto(const PicaDrawView& draw, PicaTemporalVertexState& state) {
    state.vertexProgram = draw.canonicalIdentity.vertex_program;
    state.vertexShaderKey = draw.vertexShaderKey;
    // Sized once and written in place: a steady draw's signature keeps its size, so nothing is moved,
    // cleared or zeroed before it is written.
    std::vector<std::uint64_t>& signature = state.layoutSignature;
    signature.resize(kPicaTemporalLayoutHeaderValues + 4 * draw.vertexBindings.size() +
                     5 * draw.vertexAttributes.size());
    // Value by value: a list built on the stack and copied in stalls on forwarding its stores.
    std::uint64_t* out = signature.data();
    const auto put = [&out](auto... values) { ((*out++ = std::uint64_t{values}), ...); };
    put(draw.topology, draw.indexed, draw.indicesAre16Bit, Unsigned(draw.baseVertex), draw.vertexCount,
        draw.vertexBindings.size(), draw.vertexAttributes.size(), Bits(draw.viewportCornerX),
        Bits(draw.viewportCornerY), Bits(draw.viewportWidth), Bits(draw.viewportHeight), Bits(draw.depthRange),
        Bits(draw.nearPlane), draw.wBuffering, draw.flipped);
    state.bindingBytes.resize(draw.vertexBindings.size());
    for (std::size_t i = 0; i < draw.vertexBindings.size(); ++i) {
        const PicaVertexBindingView& binding = draw.vertexBindings[i];
        put(binding.binding, binding.stride, binding.perInstance, binding.bytes.size());
        state.bindingBytes[i].assign(binding.bytes.begin(), binding.bytes.end());
    }
    for (const PicaVertexAttributeView& attribute : draw.vertexAttributes) {
        put(attribute.location, attribute.binding, attribute.format, attribute.componentCount, attribute.offset);
    }
    state.indexBytes.assign(draw.indexBytes.begin(), draw.indexBytes.end());
}

void Recycle(PicaTemporalHistory::Entries& entries, std::vector<PicaTemporalHistory::Entries::node_type>& spare) {
    while (!entries.empty()) {
        spare.push_back(entries.extract(entries.begin()));
    }
}

// What a comparison with an entry reads outside its node, from the addresses ComparedBuffers gave.
template <int Write>
[[gnu::always_inline]] inline void PrefetchCompared(const std::array<const void*, 4>& buffers) {
    PrefetchSignature<Write>(buffers[0]);
    PrefetchBuffer<Write>(buffers[1]);
    PrefetchBuffer<Write>(buffers[2]);
    PrefetchBuffer<Write>(buffers[3]);
}

// Asks for what the next stored draw will most likely read while this one copies and compares its
// bytes: the previous entry at its place and what its comparison reads, the storage it will refill (its
// node asked for one draw earlier) with the buffers it will write, and the node of the storage after.
[[gnu::always_inline]] inline void PrefetchNext(const PicaTemporalHistory& history) {
    const std::size_t next = history.currentStored.size() + 1;
    if (next < history.previousStored.size()) {
        const PicaTemporalStoredEntry& record = history.previousStored[next];
        PrefetchNode<0>(&record.stored->first);
        PrefetchCompared<0>(record.buffers);
    }
    // The records are written one after another into storage last touched a frame ago.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(history.currentStored.data()) +
                                                     (next + 2) * sizeof(PicaTemporalStoredEntry)),
                       1);
    // The storage TakeStorage hands out next, and the one after it.
    std::array<const PicaTemporalHistoryKey*, 2> keys{};
    std::array<const PicaTemporalHistoryEntry*, 2> entries{};
    std::size_t found = 0;
    for (auto spare = history.spareEntries.rbegin(); spare != history.spareEntries.rend() && found < 2; ++spare) {
        keys[found] = &spare->key();
        entries[found++] = &spare->mapped();
    }
    for (auto dropped = history.droppedEntries.begin(); dropped != history.droppedEntries.end() && found < 2;
         ++dropped) {
        keys[found] = &dropped->first;
        entries[found++] = &dropped->second;
    }
    if (found > 0) {
        const std::vector<std::uint8_t>& uniforms = entries[0]->vertexUniformBytes;
        PrefetchNode<1>(keys[0]);
        PrefetchCompared<1>(ComparedBuffers(*entries[0]));
        PrefetchBuffer<1>(uniforms.empty() ? nullptr : uniforms.data());
    }
    if (found > 1) {
        PrefetchNode<1>(keys[1]);
    }
}

}  // namespace

std::size_t PicaTemporalHistoryKeyHash::operator()(const PicaTemporalHistoryKey& key) const {
    // The words folded with rotations, then mixed once (the finaliser of MurmurHash3).
    std::uint64_t hash = 0;
    for (const std::uint64_t word : key.Words()) {
        hash = std::rotl(hash, 23) ^ word;
    }
    hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdull;
    hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return static_cast<std::size_t>(hash ^ (hash >> 33));
}

PicaTemporalHistoryKey MakePicaTemporalHistoryKey(const PicaCompositionTargetReference& target,
                                                  const PicaTemporalIdentity& identity) {
    return {target.namespaceId,
            target.colorAddress,
            target.depthAddress,
            target.width,
            target.height,
            target.colorFormat,
            target.depthFormat,
            identity.owner,
            identity.instance,
            identity.part,
            identity.slot,
            identity.lifetime,
            0};
}

PicaTemporalVertexState PicaTemporalVertexState::Capture(const PicaDrawView& draw) {
    PicaTemporalVertexState state;
    CaptureInto(draw, state);
    return state;
}

bool PicaTemporalHistory::PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frame) {
    if (frame != frameIndex) {
        // Only the host frame right after this one may match against its entries. The entries that die
        // are kept whole as storage, and Track takes their nodes one at a time: a node is touched when
        // it is filled again, not once more here. What the last frame left of that storage goes.
        droppedEntries.clear();
        droppedEntries.swap(previousEntries);
        previousStored.clear();
        if (frame == frameIndex + 1) {
            previousEntries.swap(currentEntries);
            previousStored.swap(currentStored);
        } else {
            Recycle(currentEntries, spareEntries);
            currentStored.clear();
        }
        // Keep about one frame's worth: the frame about to be tracked is likely the size of the last one.
        if (spareEntries.size() > previousEntries.size()) {
            spareEntries.resize(previousEntries.size());
        }
        frameTargets.clear();
        frameIndex = frame;
        statusCounts = {};
    }
    sequenceDraws.clear();
    sequenceDrawIndex.clear();
    nextSequenceDraw = 0;
    // Without per-sequence data every draw of the sequence tracks as not prepared.
    if (sequence.purpose != PicaCompositionPurpose::Presentation) {
        return true;
    }
    const std::span<const PicaCompositionDrawReference> draws(sequence.draws, sequence.drawCount);
    // Draws of one target mostly follow each other: a target like the one before is in the set already.
    std::set<PicaCompositionTargetReference> targets;
    const PicaCompositionTargetReference* last = nullptr;
    for (const PicaCompositionDrawReference& draw : draws) {
        if (last == nullptr || draw.target != *last) {
            targets.insert(draw.target);
            last = &draw.target;
        }
    }
    if (std::ranges::any_of(targets, [&](const auto& target) { return frameTargets.contains(target); })) {
        ++duplicateTargetCount;
        return false;
    }
    frameTargets.merge(targets);
    currentEntries.reserve(draws.size());
    if (draws.empty()) {
        return true;
    }
    sequenceDraws.reserve(draws.size());
    sequenceDrawIndex.reserve(draws.size());
    for (std::size_t i = 0; i < draws.size(); ++i) {
        sequenceDraws.push_back(
            {MakePicaTemporalHistoryKey(draws[i].target, draws[i].temporalIdentity), draws[i].drawId, 0, false, false});
        sequenceDrawIndex.emplace_back(draws[i].drawId, static_cast<std::uint32_t>(i));
    }
    // The first draw of each drawId stays in the index; the later ones are shadowed. Draws are mostly
    // published in drawId order, which needs no sort.
    if (!std::ranges::is_sorted(sequenceDrawIndex)) {
        std::ranges::sort(sequenceDrawIndex);
    }
    std::size_t kept = 0;
    for (const auto& [drawId, position] : sequenceDrawIndex) {
        if (kept != 0 && sequenceDrawIndex[kept - 1].first == drawId) {
            sequenceDraws[position].shadowed = true;
        } else {
            sequenceDrawIndex[kept++] = {drawId, position};
        }
    }
    sequenceDrawIndex.resize(kept);
    // Every draw counts its key, shadowed ones too: counted on the key's first draw in open-addressed
    // slots at most half full, then handed to every draw with the key.
    const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, 2 * draws.size()));
    sequenceKeySlots.assign(slotCount, 0);
    sequenceKeyFirst.resize(draws.size());
    const PicaTemporalHistoryKeyHash hash;
    for (std::size_t i = 0; i < sequenceDraws.size(); ++i) {
        const PicaTemporalHistoryKey& key = sequenceDraws[i].key;
        std::size_t slot = hash(key) & (slotCount - 1);
        while (sequenceKeySlots[slot] != 0 && sequenceDraws[sequenceKeySlots[slot] - 1].key != key) {
            slot = (slot + 1) & (slotCount - 1);
        }
        if (sequenceKeySlots[slot] == 0) {
            sequenceKeySlots[slot] = static_cast<std::uint32_t>(i + 1);
        }
        sequenceKeyFirst[i] = sequenceKeySlots[slot] - 1;
        ++sequenceDraws[sequenceKeyFirst[i]].keyCount;
    }
    for (std::size_t i = 0; i < sequenceDraws.size(); ++i) {
        sequenceDraws[i].keyCount = sequenceDraws[sequenceKeyFirst[i]].keyCount;
    }
    return true;
}

PicaTemporalTrackResult PicaTemporalHistory::Track(const PicaDrawView& draw, std::uint64_t frame,
                                                   const PicaFrameTemporalSample& sample,
                                                   const std::array<float, 2>& jitter) {
    PicaTemporalTrackResult result;
    const auto finish = [&](PicaTemporalTrackStatus status) {
        result.status = status;
        ++statusCounts[status];
        return result;
    };
    PicaTemporalHistoryKey key = MakePicaTemporalHistoryKey(TargetOf(draw), draw.temporalIdentity);
    if (!Identified(draw.temporalIdentity)) {
        return finish(kPicaTemporalNoIdentity);
    }
    PicaTemporalSequenceDraw* published = nullptr;
    if (nextSequenceDraw < sequenceDraws.size() && sequenceDraws[nextSequenceDraw].drawId == draw.drawId &&
        !sequenceDraws[nextSequenceDraw].shadowed) {
        published = &sequenceDraws[nextSequenceDraw++];
    } else if (const auto found = std::ranges::lower_bound(sequenceDrawIndex, draw.drawId, {},
                                                           &std::pair<std::uint64_t, std::uint32_t>::first);
               found != sequenceDrawIndex.end() && found->first == draw.drawId) {
        published = &sequenceDraws[found->second];
        nextSequenceDraw = found->second + std::size_t{1};
    }
    if (published == nullptr || frame != frameIndex || published->key != key) {
        return finish(kPicaTemporalNotPrepared);
    }
    PicaTemporalSequenceDraw& sequenceDraw = *published;
    if (sequenceDraw.keyCount != 1) {
        return finish(kPicaTemporalAmbiguousKey);
    }
    if (sequenceDraw.tracked) {
        return finish(kPicaTemporalAlreadyTracked);
    }
    sequenceDraw.tracked = true;
    if (!sample.Available()) {
        return finish(kPicaTemporalSampleUnavailable);
    }
    if (draw.canonicalIdentity.vertex_program == 0 && draw.vertexShaderKey == 0) {
        return finish(kPicaTemporalProgramChanged);
    }
    key.epoch = sample.continuityEpoch;
    Entries::node_type node = TakeStorage(key);
    PrefetchNext(*this);
    PicaTemporalHistoryEntry& entry = node.mapped();
    CaptureInto(draw, entry.vertexState);
    entry.vertexUniformBytes.assign(draw.vertexUniformBytes.begin(), draw.vertexUniformBytes.end());
    entry.jitter = jitter;
    const PicaTemporalHistoryEntry* before = sample.historyReset ? nullptr : PreviousEntry(key);
    const PicaTemporalTrackStatus status = Decide(before, entry, sample, &result.previous);
    // A second draw with this key in the host frame replaces the entry stored for it.
    Entries::insert_return_type stored = currentEntries.insert(std::move(node));
    if (!stored.inserted) {
        std::swap(stored.position->second, stored.node.mapped());
        spareEntries.push_back(std::move(stored.node));
    }
    currentStored.push_back({&*stored.position, ComparedBuffers(stored.position->second)});
    return finish(status);
}

// A dropped entry's node, spare ones first, renamed to `key`; a new one once both are used up.
PicaTemporalHistory::Entries::node_type PicaTemporalHistory::TakeStorage(const PicaTemporalHistoryKey& key) {
    Entries::node_type node;
    if (!spareEntries.empty()) {
        node = std::move(spareEntries.back());
        spareEntries.pop_back();
        node.key() = key;
    } else if (!droppedEntries.empty()) {
        node = droppedEntries.extract(droppedEntries.begin());
        node.key() = key;
    } else {
        Entries fresh;
        node = fresh.extract(fresh.try_emplace(key).first);
    }
    return node;
}

// The record last frame stored at this draw's place, when it has the draw's key; else the lookup.
const PicaTemporalHistoryEntry* PicaTemporalHistory::PreviousEntry(const PicaTemporalHistoryKey& key) const {
    const std::size_t place = currentStored.size();
    if (place < previousStored.size() && previousStored[place].stored->first == key) {
        return &previousStored[place].stored->second;
    }
    const auto found = previousEntries.find(key);
    return found == previousEntries.end() ? nullptr : &found->second;
}

}  // namespace Frelk::RendererDuomar

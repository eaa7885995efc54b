// The motion history without a GPU: draws sharing a key or tracked twice are not matched, a target in a
// second presented sequence of a host frame is refused, entries live exactly two host frames, identities
// and continuity epochs decide what may match, and a draw's vertex input decides the status against the
// previous frame (uniform values may change, vertex bytes, programs, layout and uniform size may not).
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaTemporalHistory.h"

namespace {

using namespace Frelk::RendererDuomar;

// A view of draw `drawId` on `target` with the identity and vertex program the history keys and compares.
PicaDrawView TargetedView(std::uint64_t drawId, const PicaCompositionTargetReference& target,
                          const PicaTemporalIdentity& identity, std::uint64_t vertexProgram,
                          std::uint64_t vertexShaderKey) {
    // The target, the identity and the draw id must arrive here exactly as they were published in
    // the sequence's references, since Track compares them. Fields not set here keep the view's
    // defaults until the caller fills them.
    PicaDrawView view;
    view.drawId = drawId;
    view.namespaceId = target.namespaceId;
    view.colorPhysicalAddress = target.colorAddress;
    view.depthPhysicalAddress = target.depthAddress;
    view.framebufferWidth = target.width;
    view.framebufferHeight = target.height;
    view.colorFormat = target.colorFormat;
    view.depthFormat = target.depthFormat;
    view.temporalIdentity = identity;
    view.canonicalIdentity.vertex_program = vertexProgram;
    view.vertexShaderKey = vertexShaderKey;
    return view;
}

// One draw of a sequence with the data its view points into; View() rebuilds the view from the members.
struct Draw {
    std::uint64_t drawId = 1;
    PicaCompositionTargetReference target{3, 0x18000000, 0x18100000, 40, 24, 0, 3};
    // The members are owner, instance, part, slot and lifetime, in that order. Instance, part and
    // lifetime must not be zero, or the draw has no identity and is not matched.
    PicaTemporalIdentity identity{9, 1, 2, 1, 3};
    std::uint64_t vertexProgram = 0x55;
    std::uint64_t vertexShaderKey = 0x66;
    // With the stride of 16 set in View, 96 bytes hold six vertices, of which the indices use the
    // first three.
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(96, 0x11);
    std::vector<std::uint8_t> indices{0, 1, 2};
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(kPicaVertexUniformBlockBytes, 0);
    std::uint8_t attributeFormat = 3;
    float viewportWidth = 40.0f;
    // The view's spans point at these two members, so they live in the draw rather than on View's
    // stack. A view is valid only while its draw is alive and its byte vectors are not
    // reallocated.
    PicaVertexBindingView binding;
    PicaVertexAttributeView attribute;

    PicaDrawView View() {
        // Rebuilt on each call, because a copied Draw would otherwise carry a binding that still
        // points at the vertices of the draw it was copied from.
        binding = {0, 16, false, vertices};
        attribute = {0, 0, attributeFormat, 4, 0};
        PicaDrawView view = TargetedView(drawId, target, identity, vertexProgram, vertexShaderKey);
        view.vertexBindings = std::span(&binding, 1);
        view.vertexAttributes = std::span(&attribute, 1);
        view.indexBytes = indices;
        view.indexed = true;
        view.vertexCount = 3;
        view.viewportWidth = viewportWidth;
        view.viewportHeight = 24.0f;
        view.vertexUniformBytes = uniforms;
        return view;
    }

    // The published side of the draw. It takes drawId, target and identity from the same members
    // as View, so the two agree unless a test changes the draw between Prepare and Track.
    PicaCompositionDrawReference Reference() const {
        PicaCompositionDrawReference reference;
        reference.drawId = drawId;
        reference.target = target;
        reference.domain = 1;
        reference.layer = 1;
        reference.temporalIdentity = identity;
        return reference;
    }
};

bool Prepare(PicaTemporalHistory& history, const std::vector<Draw>& draws, std::uint64_t frame,
             PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation) {
    // The counter is shared by the tests of this file, so no two calls here reuse a sequence id,
    // even within one host frame.
    static std::uint64_t sequenceId = 1;
    std::vector<PicaCompositionDrawReference> references;
    for (const Draw& draw : draws) {
        references.push_back(draw.Reference());
    }
    // The references die when this function returns, while Track runs later. The history therefore
    // has to take what it needs from them during the call.
    return history.PrepareSequence({5, sequenceId++, references.data(), references.size(), purpose}, frame);
}

// The defaults make a sample the history accepts; a schema of 0 makes it unavailable. Tests vary
// the epoch, which becomes part of the key, and the reset flag, which forces a status.
PicaFrameTemporalSample Sample(std::uint64_t epoch = 1, bool reset = false) {
    PicaFrameTemporalSample sample;
    sample.schema = 1;
    sample.sourceRate = 30;
    sample.presentationRate = 60;
    sample.multiplier = 1;
    sample.currentSource = 4;
    sample.continuityEpoch = epoch;
    sample.alpha = 1.0f;
    sample.presentationInterval = 1.0f / 60.0f;
    sample.historyReset = reset;
    return sample;
}

PicaTemporalTrackStatus Track(PicaTemporalHistory& history, Draw& draw, std::uint64_t frame,
                              const PicaFrameTemporalSample& sample = Sample()) {
    // The jitter is fixed and non-zero in both components, so a test can recognise it later in a
    // previous entry. The temporary view is enough, as its spans point into the caller's draw.
    return history.Track(draw.View(), frame, sample, {0.25f, -0.5f}).status;
}

// Prepares a one-draw sequence of `frame` and tracks the draw in it.
PicaTemporalTrackStatus TrackFrame(PicaTemporalHistory& history, Draw& draw, std::uint64_t frame,
                                   const PicaFrameTemporalSample& sample = Sample()) {
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a status. A failed Prepare is still reported, and tracking goes on.
    EXPECT_TRUE(Prepare(history, {draw}, frame));
    return Track(history, draw, frame, sample);
}

TEST(PicaTemporalHistory, DrawsSharingTheirKeyOrTrackedTwiceInASequenceAreNotMatched) {
    ASSERT_TRUE(Sample().Available());
    PicaTemporalHistory history;
    Draw first;
    // The twin differs in drawId alone. The key is made of target and identity, so both draws map
    // to the same key, while the other draw's instance gives it a key of its own.
    Draw twin = first;
    twin.drawId = 2;
    Draw other = first;
    other.drawId = 3;
    other.identity.instance = 7;
    ASSERT_TRUE(Prepare(history, {first, twin, other}, 5));
    // Both twins are refused, including the one tracked first: the keys are counted when the
    // sequence is prepared, so the clash is known before the first Track.
    EXPECT_EQ(Track(history, first, 5), kPicaTemporalAmbiguousKey);
    EXPECT_EQ(Track(history, twin, 5), kPicaTemporalAmbiguousKey);
    // The first call finds nothing from an earlier frame but stores an entry. The second call for
    // the same draw in this sequence is refused, so that entry stays as it was.
    EXPECT_EQ(Track(history, other, 5), kPicaTemporalNoPreviousEntry);
    EXPECT_EQ(Track(history, other, 5), kPicaTemporalAlreadyTracked);
    ASSERT_EQ(history.currentEntries.size(), 1u);
    EXPECT_EQ(history.currentEntries.begin()->first.instance, 7u);
    EXPECT_EQ(history.statusCounts[kPicaTemporalAmbiguousKey], 2u);
    EXPECT_EQ(history.statusCounts[kPicaTemporalNoPreviousEntry], 1u);
    EXPECT_EQ(history.statusCounts[kPicaTemporalAlreadyTracked], 1u);
    // The next frame: the unambiguous draw finds itself; the twins stored nothing to find.
    ASSERT_TRUE(Prepare(history, {first, other}, 6));
    // The key is unique in frame 6, so it is no longer ambiguous, but frame 5 stored nothing under
    // it.
    EXPECT_EQ(Track(history, first, 6), kPicaTemporalNoPreviousEntry);
    EXPECT_EQ(Track(history, other, 6), kPicaTemporalTracked);
    // Counters belong to their host frame.
    EXPECT_EQ(history.statusCounts[kPicaTemporalAmbiguousKey], 0u);
}

TEST(PicaTemporalHistory, ATargetInASecondPresentedSequenceOfAHostFrameDrawsWithoutHistory) {
    PicaTemporalHistory history;
    Draw first;
    Draw second = first;
    second.drawId = 2;
    second.identity.instance = 8;
    // Same identity as the first draw but another colour address, which is enough to make it a
    // different target and a different key.
    Draw elsewhere = first;
    elsewhere.drawId = 3;
    elsewhere.target.colorAddress = 0x18200000;
    ASSERT_TRUE(Prepare(history, {first}, 5));
    EXPECT_EQ(Track(history, first, 5), kPicaTemporalNoPreviousEntry);
    // A flush builds no per-sequence data and takes no target.
    EXPECT_TRUE(Prepare(history, {second}, 5, PicaCompositionPurpose::DependencyFlush));
    // The flush succeeds, yet its draws are not published, so tracking one finds no prepared draw.
    EXPECT_EQ(Track(history, second, 5), kPicaTemporalNotPrepared);
    EXPECT_TRUE(Prepare(history, {elsewhere}, 5));
    // Both targets are already taken in frame 5, by the first sequence and by the one just before.
    // The count still rises by one, because it counts refused sequences and not targets.
    EXPECT_FALSE(Prepare(history, {second, elsewhere}, 5));
    EXPECT_EQ(history.duplicateTargetCount, 1u);
    EXPECT_EQ(Track(history, second, 5), kPicaTemporalNotPrepared);
    // The refusal also discards the sequence before it: this draw was published by the accepted
    // Prepare above, but can no longer be tracked.
    EXPECT_EQ(Track(history, elsewhere, 5), kPicaTemporalNotPrepared);
    EXPECT_FALSE(Prepare(history, {first}, 5));
    EXPECT_EQ(history.duplicateTargetCount, 2u);
    // The three are the second draw after the flush, then the second and the elsewhere draw after
    // the refusal. The last refused Prepare adds none, as a status is counted per Track call.
    EXPECT_EQ(history.statusCounts[kPicaTemporalNotPrepared], 3u);
    // The next host frame takes the target again; the refusals stay counted until the history is emptied.
    EXPECT_TRUE(Prepare(history, {first}, 6));
    // The entry that frame 5 stored before the refusals is still found, so a refused sequence does
    // not disturb entries already taken.
    EXPECT_EQ(Track(history, first, 6), kPicaTemporalTracked);
    EXPECT_EQ(history.duplicateTargetCount, 2u);
    // Frame 7 directly follows frame 6, so without the assignment the draw would be tracked. The
    // missing entry shows that the entries went along with the counter.
    history = PicaTemporalHistory{};
    EXPECT_EQ(history.duplicateTargetCount, 0u);
    EXPECT_EQ(TrackFrame(history, first, 7), kPicaTemporalNoPreviousEntry);
}

TEST(PicaTemporalHistory, ADrawMustMatchItsPublishedReferenceAndFrame) {
    PicaTemporalHistory history;
    Draw draw;
    Draw unpublished = draw;
    unpublished.drawId = 2;
    unpublished.identity.instance = 4;
    ASSERT_TRUE(Prepare(history, {draw}, 5));
    Draw moved = draw;
    moved.target.colorAddress += 0x1000;  // the published draw id with another target
    Draw reidentified = draw;
    reidentified.identity.part = 5;
    // A mismatch must not use up the draw. After these refusals the real draw is still tracked for
    // the first time below, instead of being reported as already tracked.
    EXPECT_EQ(Track(history, moved, 5), kPicaTemporalNotPrepared);
    EXPECT_EQ(Track(history, reidentified, 5), kPicaTemporalNotPrepared);
    EXPECT_EQ(Track(history, unpublished, 5), kPicaTemporalNotPrepared);
    // The sequence was prepared for frame 5. Asking with frame 6 fails although the draw itself
    // matches, since no sequence was prepared for that frame.
    EXPECT_EQ(Track(history, draw, 6), kPicaTemporalNotPrepared);
    EXPECT_EQ(Track(history, draw, 5), kPicaTemporalNoPreviousEntry);
}

// A draw id published twice: the first reference gives the draw its key, the second still counts for
// its own key. Tracked draws belong to their sequence: the next sequence tracks its draws afresh.
TEST(PicaTemporalHistory, TheFirstReferenceOfADrawIdWinsAndEveryReferenceCountsItsKey) {
    PicaTemporalHistory history;
    Draw first;
    Draw repeated = first;  // the same draw id with another identity
    repeated.identity.instance = 4;
    Draw sharing = repeated;  // another draw with the repeated reference's key
    sharing.drawId = 2;
    ASSERT_TRUE(Prepare(history, {first, repeated, sharing}, 5));
    // Draw id 1 was published first with instance 1, so a view with that id and instance 4 does
    // not match the published key.
    EXPECT_EQ(Track(history, repeated, 5), kPicaTemporalNotPrepared);
    // The key with instance 4 was counted twice, once for the repeated reference and once for this
    // draw. It stays ambiguous even though the repeated reference itself cannot be tracked.
    EXPECT_EQ(Track(history, sharing, 5), kPicaTemporalAmbiguousKey);
    EXPECT_EQ(Track(history, first, 5), kPicaTemporalNoPreviousEntry);
    EXPECT_EQ(Track(history, first, 5), kPicaTemporalAlreadyTracked);
    Draw elsewhere = first;  // the same draw id on another target, in the frame's next sequence
    elsewhere.target.colorAddress += 0x1000;
    ASSERT_TRUE(Prepare(history, {elsewhere}, 5));
    // Draw id 1 was tracked in the previous sequence, but that mark ended with the sequence. The
    // new target makes a new key, so nothing earlier is found.
    EXPECT_EQ(Track(history, elsewhere, 5), kPicaTemporalNoPreviousEntry);
    // Entries pile up over the sequences of one host frame: one for the first target and one for
    // the moved one.
    EXPECT_EQ(history.currentEntries.size(), 2u);
}

TEST(PicaTemporalHistory, EntriesLiveExactlyTwoHostFrames) {
    PicaTemporalHistory history;
    Draw draw;
    // The first uniform byte names the frame, 5 here and 6 below, so the returned entry shows
    // which frame it was taken in.
    draw.uniforms[0] = 5;
    EXPECT_EQ(TrackFrame(history, draw, 5), kPicaTemporalNoPreviousEntry);
    draw.uniforms[0] = 6;
    ASSERT_TRUE(Prepare(history, {draw}, 6));
    const PicaTemporalTrackResult result = history.Track(draw.View(), 6, Sample(), {0.0f, 0.0f});
    EXPECT_EQ(result.status, kPicaTemporalTracked);
    ASSERT_NE(result.previous, nullptr);
    EXPECT_EQ(result.previous->vertexUniformBytes[0], 5u);  // frame 5's, a copy
    // This is the jitter the Track helper passed in frame 5, not the zero jitter given to the call
    // for frame 6; the entry belongs to the earlier frame as a whole.
    EXPECT_EQ(result.previous->jitter, (std::array<float, 2>{0.25f, -0.5f}));
    EXPECT_EQ(result.previous->vertexUniformBytes.size(), kPicaVertexUniformBlockBytes);
    // Frame 7 is skipped: frame 6's entries are dropped.
    EXPECT_EQ(TrackFrame(history, draw, 8), kPicaTemporalNoPreviousEntry);
    // Frame 8 found nothing but stored an entry, so one tracked frame after a gap is enough to
    // pick the history up again.
    EXPECT_EQ(TrackFrame(history, draw, 9), kPicaTemporalTracked);
    // Tracked at 9, not at 10: nothing left at 11.
    ASSERT_TRUE(Prepare(history, {draw}, 10));
    // Preparing frame 10 alone ages the history: frame 9's entries became the previous ones and
    // nothing new was stored. On frame 11 that empty set becomes the previous one, so an entry
    // lasts its own host frame and the next.
    EXPECT_EQ(TrackFrame(history, draw, 11), kPicaTemporalNoPreviousEntry);
    EXPECT_EQ(history.frameIndex, 11u);
}

TEST(PicaTemporalHistory, OnlyInstancePartAndLifetimeIdentifyADraw) {
    struct Case {
        const char* name;
        PicaTemporalIdentity identity;
        PicaTemporalTrackStatus first;
        PicaTemporalTrackStatus second;
    };
    // A zero slot or owner is an ordinary key value and matches on the second frame. A zero
    // instance, part or lifetime is refused on both frames, so no entry is made for it.
    const std::array<Case, 5> cases = {{
        {"slot 0", {9, 1, 2, 0, 3}, kPicaTemporalNoPreviousEntry, kPicaTemporalTracked},
        {"owner 0", {0, 1, 2, 1, 3}, kPicaTemporalNoPreviousEntry, kPicaTemporalTracked},
        {"instance 0", {9, 0, 2, 1, 3}, kPicaTemporalNoIdentity, kPicaTemporalNoIdentity},
        {"part 0", {9, 1, 0, 1, 3}, kPicaTemporalNoIdentity, kPicaTemporalNoIdentity},
        {"lifetime 0", {9, 1, 2, 1, 0}, kPicaTemporalNoIdentity, kPicaTemporalNoIdentity},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history per case, so the entry of one identity cannot be found by the next.
        PicaTemporalHistory history;
        Draw draw;
        draw.identity = c.identity;
        EXPECT_EQ(TrackFrame(history, draw, 5), c.first);
        EXPECT_EQ(TrackFrame(history, draw, 6), c.second);
    }
}

TEST(PicaTemporalHistory, AContinuityEpochChangeOrAnUnavailableSampleStartsAgain) {
    PicaTemporalHistory history;
    Draw plain;
    // Three draws with distinct instances go through the same frames, so each takes its own path
    // through frame 6 without touching the entries of the others.
    Draw reset = plain;
    reset.drawId = 2;
    reset.identity.instance = 2;
    Draw unsampled = plain;
    unsampled.drawId = 3;
    unsampled.identity.instance = 3;
    std::vector<Draw> draws = {plain, reset, unsampled};
    ASSERT_TRUE(Prepare(history, draws, 5));
    for (Draw& draw : draws) {
        EXPECT_EQ(Track(history, draw, 5, Sample(1)), kPicaTemporalNoPreviousEntry);
    }
    ASSERT_TRUE(Prepare(history, draws, 6));
    // The epoch is part of the key. Frame 5 stored under epoch 1, so a lookup under epoch 2 misses
    // although draw and frames are otherwise continuous.
    EXPECT_EQ(Track(history, plain, 6, Sample(2)), kPicaTemporalNoPreviousEntry);
    // A reset decides the status before the lookup, but the draw is still stored, which is why
    // frame 7 can find it.
    EXPECT_EQ(Track(history, reset, 6, Sample(2, true)), kPicaTemporalHistoryReset);
    PicaFrameTemporalSample unavailable = Sample(2);
    unavailable.schema = 0;
    EXPECT_EQ(Track(history, unsampled, 6, unavailable), kPicaTemporalSampleUnavailable);
    // Both stored under the new epoch; the unavailable sample stored nothing.
    ASSERT_TRUE(Prepare(history, draws, 7));
    EXPECT_EQ(Track(history, plain, 7, Sample(2)), kPicaTemporalTracked);
    EXPECT_EQ(Track(history, reset, 7, Sample(2)), kPicaTemporalTracked);
    // Frame 6 stored nothing for this draw, and its entry from frame 5 is both too old and under
    // another epoch.
    EXPECT_EQ(Track(history, unsampled, 7, Sample(2)), kPicaTemporalNoPreviousEntry);
    // A reset sample reports 5 even with an entry to find.
    ASSERT_TRUE(Prepare(history, draws, 8));
    EXPECT_EQ(Track(history, plain, 8, Sample(2, true)), kPicaTemporalHistoryReset);
}

TEST(PicaTemporalHistory, TheVertexInputDecidesTheStatusAgainstThePreviousFrame) {
    struct Case {
        const char* name;
        void (*change)(Draw&);
        PicaTemporalTrackStatus changed;    // the frame after the change
        PicaTemporalTrackStatus unchanged;  // the frame after that, the draw as changed
    };
    // A change costs one frame: frame 6 reports it and stores the changed draw, and frame 7
    // compares equal with that. The exceptions are empty uniforms, which are refused even when
    // both frames have none, and a draw without program ids, which leaves no entry.
    const std::vector<Case> cases = {
        {"same input", [](Draw&) {}, kPicaTemporalTracked, kPicaTemporalTracked},
        {"uniform values", [](Draw& d) { d.uniforms.assign(d.uniforms.size(), 0x7f); }, kPicaTemporalTracked,
         kPicaTemporalTracked},
        {"vertex bytes", [](Draw& d) { d.vertices[40] ^= 1; }, kPicaTemporalVertexBytesChanged, kPicaTemporalTracked},
        {"index bytes",
         [](Draw& d) {
             // The same three bytes in another order: the size is unchanged, so only a comparison
             // of the contents can notice it.
             d.indices = {0, 2, 1};
         },
         kPicaTemporalVertexBytesChanged, kPicaTemporalTracked},
        {"vertex shader key", [](Draw& d) { d.vertexShaderKey = 0x67; }, kPicaTemporalProgramChanged,
         kPicaTemporalTracked},
        {"vertex program", [](Draw& d) { d.vertexProgram = 0x56; }, kPicaTemporalProgramChanged, kPicaTemporalTracked},
        {"attribute format", [](Draw& d) { d.attributeFormat = 2; }, kPicaTemporalProgramChanged, kPicaTemporalTracked},
        {"viewport width", [](Draw& d) { d.viewportWidth = 41.0f; }, kPicaTemporalProgramChanged, kPicaTemporalTracked},
        {"uniform size", [](Draw& d) { d.uniforms.resize(80); }, kPicaTemporalUniformSizeChanged, kPicaTemporalTracked},
        {"no uniforms", [](Draw& d) { d.uniforms.clear(); }, kPicaTemporalUniformSizeChanged,
         kPicaTemporalUniformSizeChanged},
        // Without program ids nothing is stored: the draw can never be matched.
        {"no program ids",
         [](Draw& d) {
             // Both ids have to be zero for the draw to count as having no program. Frame 5 did
             // store an entry, but the draw is refused without being matched to it.
             d.vertexProgram = 0;
             d.vertexShaderKey = 0;
         },
         kPicaTemporalProgramChanged, kPicaTemporalProgramChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaTemporalHistory history;
        Draw draw;
        EXPECT_EQ(TrackFrame(history, draw, 5), kPicaTemporalNoPreviousEntry);
        c.change(draw);
        EXPECT_EQ(TrackFrame(history, draw, 6), c.changed);
        EXPECT_EQ(TrackFrame(history, draw, 7), c.unchanged);
        // The counters restart with each host frame, so the count covers the single Track of frame
        // 7 even where frame 6 gave the same status.
        EXPECT_EQ(history.statusCounts[c.unchanged], 1u);
    }
}

TEST(PicaTemporalHistory, TheCapturedStateCopiesTheBytesAndSignsTheLayout) {
    std::vector<std::uint8_t> positions(32, 0xAB);
    std::vector<std::uint8_t> constants(8, 0xCD);
    const std::array<std::uint8_t, 4> indices = {0, 0, 1, 0};
    // The members are binding number, stride, per-instance flag and bytes. The second binding has
    // a gap in its number and a stride of 0, so a signature that used the array index or derived a
    // size from the stride would differ.
    const std::array<PicaVertexBindingView, 2> bindings = {{{0, 16, false, positions}, {5, 0, true, constants}}};
    // The members are location, binding, format, components and offset. An offset of 300 does not
    // fit in one byte, so it would show a signature that narrowed it.
    const std::array<PicaVertexAttributeView, 2> attributes = {{{0, 0, 3, 4, 0}, {7, 5, 1, 3, 300}}};
    PicaDrawView view;
    view.canonicalIdentity.vertex_program = 0x1234;
    view.vertexShaderKey = 0x5678;
    view.vertexBindings = bindings;
    view.vertexAttributes = attributes;
    view.indexBytes = indices;
    view.topology = 2;
    view.indexed = true;
    view.indicesAre16Bit = true;
    // Negative on purpose: the signature holds its low 32 bits, 0xFFFFFFFE, and not a value
    // sign-extended to 64 bits.
    view.baseVertex = -2;
    view.vertexCount = 2;
    view.viewportCornerX = 1.5f;
    // Minus zero equals zero as a float but has the sign bit set, so it appears as 0x80000000. The
    // layout is compared by bit pattern, not by numeric value.
    view.viewportCornerY = -0.0f;
    view.viewportWidth = 400.0f;
    view.viewportHeight = 240.0f;
    view.depthRange = -1.0f;
    view.nearPlane = 0.5f;
    view.wBuffering = false;
    view.flipped = true;
    const PicaTemporalVertexState state = PicaTemporalVertexState::Capture(view);
    // Going through a 32-bit integer leaves the upper half of the 64-bit value zero, as the
    // signature expects for its floats.
    const auto bits = [](float value) -> std::uint64_t { return std::bit_cast<std::uint32_t>(value); };
    const std::vector<std::uint64_t> expected = {2, 1, 1, 0xFFFFFFFEull, 2, 2, 2, bits(1.5f), 0x80000000ull,
                                                 bits(400.0f), bits(240.0f), 0xBF800000ull, bits(0.5f), 0, 1,
                                                 // bindings: number, stride, per instance, size
                                                 0, 16, 0, 32, 5, 0, 1, 8,
                                                 // attributes: location, binding, format, components, offset
                                                 0, 0, 3, 4, 0, 7, 5, 1, 3, 300};
    EXPECT_EQ(state.layoutSignature, expected);
    // The list has 15 header values, 4 for each of two bindings and 5 for each of two attributes,
    // 33 in total. A new header value must raise the constant as well as the list.
    EXPECT_EQ(state.layoutSignature.size(), kPicaTemporalLayoutHeaderValues + 4 * 2 + 5 * 2);
    EXPECT_EQ(state.vertexProgram, 0x1234u);
    EXPECT_EQ(state.vertexShaderKey, 0x5678u);
    positions[0] = 0;  // the capture keeps its own copies
    ASSERT_EQ(state.bindingBytes.size(), 2u);
    EXPECT_EQ(state.bindingBytes[0], std::vector<std::uint8_t>(32, 0xAB));
    EXPECT_EQ(state.bindingBytes[1], constants);
    EXPECT_EQ(state.indexBytes, std::vector<std::uint8_t>(indices.begin(), indices.end()));
}

// The history's rules over plain ordered maps, the form its flat per-sequence records and its lookups
// must agree with: the first draw of a drawId is the published one, every draw counts its key, entries
// are kept one host frame and replaced by a later draw with the same key.
class PlainHistory {
public:
    // The model of PrepareSequence. Entries age first, then the old sequence is dropped, and after
    // that the targets are checked, so a refused or unpresented sequence still moves the frame on
    // and leaves nothing to track.
    bool Prepare(const std::vector<Draw>& draws, std::uint64_t frame, PicaCompositionPurpose purpose) {
        if (frame != frameIndex_) {
            // From frame 5 to 6 the current entries become the previous ones; from 5 to 7 the
            // previous ones are empty. This must come before current_ is cleared and frameIndex_
            // moves. A second sequence of the same frame skips the block and keeps both maps.
            previous_ = frame == frameIndex_ + 1 ? current_ : std::map<PicaTemporalHistoryKey, Stored>{};
            current_.clear();
            frameTargets_.clear();
            frameIndex_ = frame;
        }
        // Cleared before the purpose check, so that after a flush the draws of the earlier
        // sequence count as not prepared.
        published_.clear();
        counts_.clear();
        if (purpose != PicaCompositionPurpose::Presentation) {
            return true;
        }
        // A set, because draws of one sequence may share a target. Only a target used by an
        // earlier presented sequence of the frame is a clash.
        std::set<PicaCompositionTargetReference> targets;
        for (const Draw& draw : draws) {
            targets.insert(draw.target);
        }
        // Every target is checked before one is inserted, so a refused sequence claims none of its
        // free targets and they stay open to a later one.
        for (const PicaCompositionTargetReference& target : targets) {
            if (frameTargets_.contains(target)) {
                return false;
            }
        }
        frameTargets_.insert(targets.begin(), targets.end());
        for (const Draw& draw : draws) {
            // The key made here has epoch 0, since the sample's epoch is not known until Track.
            const PicaTemporalHistoryKey key = MakePicaTemporalHistoryKey(draw.target, draw.identity);
            ++counts_[key];
            // try_emplace leaves an existing id alone, so the first draw keeps it. The count above
            // has already gone up, so a repeated id still adds to its own key.
            published_.try_emplace(draw.drawId, Published{key, false});
        }
        return true;
    }

    // The status, and for a tracked draw the uniform bytes its previous entry holds.
    PicaTemporalTrackStatus Track(Draw& draw, std::uint64_t frame, std::vector<std::uint8_t>& previousUniforms) {
        // The order of the checks below is part of the rules: when several reasons apply, the
        // first one names the status the history must report too.
        PicaTemporalHistoryKey key = MakePicaTemporalHistoryKey(draw.target, draw.identity);
        if (draw.identity.instance == 0 || draw.identity.part == 0 || draw.identity.lifetime == 0) {
            return kPicaTemporalNoIdentity;
        }
        const auto published = published_.find(draw.drawId);
        // The end test has to come first, as the key can only be read from a draw that was found.
        // The key is compared without its epoch, matching what Prepare stored.
        if (published == published_.end() || frame != frameIndex_ || published->second.key != key) {
            return kPicaTemporalNotPrepared;
        }
        // Checked before the tracked mark and without setting it, so a draw with a shared key
        // reports the ambiguity however often it is tracked.
        if (counts_[key] != 1) {
            return kPicaTemporalAmbiguousKey;
        }
        if (published->second.tracked) {
            return kPicaTemporalAlreadyTracked;
        }
        // Marked before the program check, so a draw without a program reports a changed program
        // once and already tracked from then on.
        published->second.tracked = true;
        if (draw.vertexProgram == 0 && draw.vertexShaderKey == 0) {
            return kPicaTemporalProgramChanged;
        }
        // The epoch goes in after the comparisons with published_ and counts_, whose keys hold
        // epoch 0. From here the key is the one that entries are stored and found under.
        key.epoch = Sample().continuityEpoch;
        // The capture is taken before the comparison and serves both to compare and to store, so
        // the stored entry is exactly what was judged.
        const Stored now{PicaTemporalVertexState::Capture(draw.View()), draw.uniforms};
        PicaTemporalTrackStatus status = kPicaTemporalTracked;
        // The checks run from program and layout to bytes to uniform size. A draw that changed
        // both its layout and its vertex bytes therefore reports the program status.
        if (const auto before = previous_.find(key); before == previous_.end()) {
            status = kPicaTemporalNoPreviousEntry;
        } else if (now.state.vertexProgram != before->second.state.vertexProgram ||
                   now.state.vertexShaderKey != before->second.state.vertexShaderKey ||
                   now.state.layoutSignature != before->second.state.layoutSignature) {
            status = kPicaTemporalProgramChanged;
        } else if (now.state.bindingBytes != before->second.state.bindingBytes ||
                   now.state.indexBytes != before->second.state.indexBytes) {
            status = kPicaTemporalVertexBytesChanged;
        } else if (now.uniforms.empty() || now.uniforms.size() != before->second.uniforms.size()) {
            status = kPicaTemporalUniformSizeChanged;
        } else {
            // Filled for a tracked draw alone, so the caller must look at the status before using
            // it. Changed uniform values are not a mismatch; they are what the caller wants to
            // compare.
            previousUniforms = before->second.uniforms;
        }
        // Stored whatever the status, so a changed draw can match itself in the next frame.
        current_[key] = now;
        return status;
    }

private:
    // What one drawId was published as in the current sequence: its key without an epoch, and
    // whether it has been tracked yet.
    struct Published {
        PicaTemporalHistoryKey key;
        bool tracked = false;
    };
    // An owned copy of the draw's state, so later changes to the draw do not reach the stored
    // entry.
    struct Stored {
        PicaTemporalVertexState state;
        std::vector<std::uint8_t> uniforms;
    };
    std::uint64_t frameIndex_ = 0;
    std::map<PicaTemporalHistoryKey, Stored> previous_;
    std::map<PicaTemporalHistoryKey, Stored> current_;
    std::map<std::uint64_t, Published> published_;
    std::map<PicaTemporalHistoryKey, std::uint64_t> counts_;
    // The targets claimed in the current host frame. Unlike published_ and counts_, they outlast a
    // sequence and are cleared when the frame changes.
    std::set<PicaCompositionTargetReference> frameTargets_;
};

// Random frames of random sequences: repeated drawIds and keys, draws without identity or program,
// vertex bytes that sometimes change, a second sequence on the same or another target, sequences that
// are not presented, skipped host frames, and draws tracked in published order, out of it, twice, or
// without having been published.
TEST(PicaTemporalHistory, AgreesWithThePlainMapsOverRandomFrames) {
    // The fixed seed gives the same sequence of numbers on each run, so the round in a failure
    // message can be reproduced. Adding or removing a random() call shifts everything after it.
    std::mt19937 random(199);
    PicaTemporalHistory history;
    PlainHistory plain;
    const PicaCompositionTargetReference otherTarget{3, 0x18200000, 0x18300000, 40, 24, 0, 3};
    std::uint64_t frame = 1;
    for (int round = 0; round < 300; ++round) {
        // About one round in eight skips a frame, which must drop the entries. About a fifth stay
        // in the same frame to prepare a second sequence, and the rest move on by one.
        frame += random() % 8 == 0 ? 2 : (random() % 4 == 0 ? 0 : 1);
        std::vector<Draw> draws(random() % 14);
        std::uint64_t nextId = 1;
        for (Draw& draw : draws) {
            // Ids mostly rise by one. One draw in five repeats the current id, and now and then a
            // gap of up to three more ids opens, so ids cannot be used as positions in the
            // sequence.
            nextId += random() % 5 == 0 ? 0 : 1 + (random() % 6 == 0 ? random() % 3 : 0);
            // One draw in nine takes some id from 1 to nextId instead, which puts the ids out of
            // order and may repeat an earlier one.
            draw.drawId = random() % 9 == 0 ? 1 + random() % nextId : nextId;
            // Up to 13 draws share 12 instances, so clashing keys turn up often without being the
            // rule. An instance of 0 gives a draw without identity.
            draw.identity.instance = random() % 20 == 0 ? 0 : 1 + random() % 12;
            draw.vertexProgram = random() % 25 == 0 ? 0 : 0x55;
            // The shader key follows the program to zero, because the draw counts as having no
            // program only when both are zero.
            draw.vertexShaderKey = draw.vertexProgram == 0 ? 0 : 0x66;
            draw.target = random() % 6 == 0 ? otherTarget : draw.target;
            // Most draws keep the same fill, so the bytes usually match the previous frame and the
            // later checks are reached as well.
            draw.vertices.assign(96, random() % 6 == 0 ? 0x22 : 0x11);
            // One random byte leaves the status alone, but it lets the test tell the uniforms of
            // one frame from those of another.
            draw.uniforms[random() % draw.uniforms.size()] = static_cast<std::uint8_t>(random());
        }
        const auto purpose =
            random() % 10 == 0 ? PicaCompositionPurpose::DependencyFlush : PicaCompositionPurpose::Presentation;
        // Both sides prepare in each round, also when the answer is a refusal, so their frames and
        // claimed targets stay in step. Carrying on after a difference would only pile up further
        // ones, hence the ASSERT.
        ASSERT_EQ(Prepare(history, draws, frame, purpose), plain.Prepare(draws, frame, purpose)) << "round " << round;
        // Mostly in order; now and then another draw of the sequence, one tracked again or one never published.
        std::vector<Draw> tracked;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            if (random() % 7 == 0 && !draws.empty()) {
                tracked.push_back(draws[random() % draws.size()]);
            }
            if (random() % 12 == 0) {
                Draw stranger = draws[i];
                // The ids of a round cannot go above 1 + 13 * 3 = 40, so 1000 to 1002 are certain
                // not to be published.
                stranger.drawId = 1000 + random() % 3;
                tracked.push_back(stranger);
            }
            // One draw in ten is left out here. Unless it was picked above, it stores no entry and
            // has nothing to find in the next frame.
            if (random() % 10 != 0) {
                tracked.push_back(draws[i]);
            }
        }
        for (std::size_t i = 0; i < tracked.size(); ++i) {
            std::vector<std::uint8_t> expectedUniforms;
            // The list may name the same draw several times, so both sides are asked in the same
            // order; each call can change the answer to the next.
            const PicaTemporalTrackStatus expected = plain.Track(tracked[i], frame, expectedUniforms);
            const PicaTemporalTrackResult result = history.Track(tracked[i].View(), frame, Sample(), {0.0f, 0.0f});
            ASSERT_EQ(result.status, expected) << "round " << round << " track " << i;
            if (expected == kPicaTemporalTracked) {
                ASSERT_NE(result.previous, nullptr);
                // An equal status is not enough: the bytes show that the entry returned is the one
                // the previous frame stored under this key.
                EXPECT_EQ(result.previous->vertexUniformBytes, expectedUniforms) << "round " << round;
            }
        }
    }
}

// A draw of any vertex input shape, owning what its view points into.
struct ShapedDraw {
    std::uint64_t drawId = 0;
    PicaCompositionTargetReference target;
    PicaTemporalIdentity identity{1, 1, 1, 0, 1};
    std::uint64_t vertexProgram = 0x55;
    // The bindings point into these inner vectors, so a view taken before the bytes are reassigned
    // must not be used afterwards. View rebuilds the bindings for that reason.
    std::vector<std::vector<std::uint8_t>> bindingBytes;
    std::vector<PicaVertexBindingView> bindings;
    std::vector<PicaVertexAttributeView> attributes;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> uniforms;

    PicaDrawView View() {
        // Resized before the view takes its span, since growing the vector later would leave the
        // span pointing at freed storage.
        bindings.resize(bindingBytes.size());
        for (std::size_t i = 0; i < bindingBytes.size(); ++i) {
            // The third binding is per instance, the others per vertex, so the flag changes along
            // with the number of bindings.
            bindings[i] = {static_cast<std::uint8_t>(i), 16, i == 2, bindingBytes[i]};
        }
        // The shader key is constant, so for these draws a changed program comes from
        // vertexProgram or from the layout.
        PicaDrawView view = TargetedView(drawId, target, identity, vertexProgram, 0x66);
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
        view.indexBytes = indices;
        view.indexed = !indices.empty();
        view.vertexCount = 3;
        view.viewportWidth = 40.0f;
        view.viewportHeight = 24.0f;
        view.vertexUniformBytes = uniforms;
        return view;
    }
};

// What an entry stored for a draw holds when it is taken afresh: its capture, uniforms and jitter.
struct FreshEntry {
    PicaTemporalVertexState state;
    std::vector<std::uint8_t> uniforms;
    std::array<float, 2> jitter{};
};

bool SameEntry(const PicaTemporalHistoryEntry& entry, const FreshEntry& fresh) {
    const PicaTemporalVertexState& state = entry.vertexState;
    // Members are compared by content, never by address: the entry lives in reused storage, and
    // bytes left from an earlier and larger draw would show up here as a difference in size or
    // content.
    return state.vertexProgram == fresh.state.vertexProgram && state.vertexShaderKey == fresh.state.vertexShaderKey &&
           state.layoutSignature == fresh.state.layoutSignature && state.bindingBytes == fresh.state.bindingBytes &&
           state.indexBytes == fresh.state.indexBytes && entry.vertexUniformBytes == fresh.uniforms &&
           entry.jitter == fresh.jitter;
}

// The comparison with the previous frame done plainly: a lookup by key and a fresh capture.
PicaTemporalTrackStatus PlainDecision(const std::map<PicaTemporalHistoryKey, FreshEntry>& previous,
                                      const PicaTemporalHistoryKey& key, const FreshEntry& now, bool reset) {
    // The reset is tested before the lookup, so it is reported whether or not there is a previous
    // entry.
    if (reset) {
        return kPicaTemporalHistoryReset;
    }
    const auto before = previous.find(key);
    if (before == previous.end()) {
        return kPicaTemporalNoPreviousEntry;
    }
    const PicaTemporalVertexState& then = before->second.state;
    // The shader key is left out because ShapedDraw gives the same one to each draw. Programs are
    // non-zero here too, so the case without a program does not arise.
    if (now.state.vertexProgram != then.vertexProgram || now.state.layoutSignature != then.layoutSignature) {
        return kPicaTemporalProgramChanged;
    }
    if (now.state.bindingBytes != then.bindingBytes || now.state.indexBytes != then.indexBytes) {
        return kPicaTemporalVertexBytesChanged;
    }
    // Empty uniforms fail even when the previous ones were empty too, so equal sizes alone are not
    // enough.
    if (now.uniforms.empty() || now.uniforms.size() != before->second.uniforms.size()) {
        return kPicaTemporalUniformSizeChanged;
    }
    return kPicaTemporalTracked;
}

// The entries a frame stores are refilled storage of dropped ones and are found again by where they
// were stored: random frames whose draws change their number of bindings and attributes, their byte
// sizes and bytes, and are tracked in order, rotated, reversed, shuffled, with gaps and repeats, across
// continuity epochs, resets, skipped host frames and second sequences of a frame. Every stored entry
// must equal a fresh capture of its draw, every status the plain lookup's, and every previous entry
// returned must be the one the map holds for the key.
TEST(PicaTemporalHistory, StoredEntriesAndPreviousEntriesAgreeWithAPlainLookupOverShuffledFrames) {
    std::mt19937 random(4);
    // The second target differs from the first by its addresses. The third has the first one's
    // addresses but another namespace, size and colour format, so a key built from addresses alone
    // would mix them up.
    const std::array<PicaCompositionTargetReference, 3> targets = {{{3, 0x18000000, 0x18100000, 40, 24, 0, 3},
                                                                    {3, 0x18200000, 0x18300000, 40, 24, 0, 3},
                                                                    {4, 0x18000000, 0x18100000, 80, 48, 1, 3}}};
    std::vector<ShapedDraw> pool(16);
    const auto reshape = [&](ShapedDraw& draw) {
        // From nothing to 4096 bytes, so an entry refilled from a dropped one has to grow, shrink
        // and become empty correctly.
        const std::array<std::size_t, 4> sizes = {0, 16, 48, 4096};
        draw.bindingBytes.resize(random() % 4);
        for (std::vector<std::uint8_t>& bytes : draw.bindingBytes) {
            bytes.assign(sizes[random() % sizes.size()], static_cast<std::uint8_t>(random()));
        }
        // The count changes from 0 to 3, which alters the length of the layout signature as well
        // as its values.
        draw.attributes.resize(random() % 4);
        for (PicaVertexAttributeView& attribute : draw.attributes) {
            attribute = {static_cast<std::uint8_t>(random() % 16), 0, static_cast<std::uint8_t>(random() % 4), 4, 0};
        }
        draw.indices.assign(random() % 3 == 0 ? 6 : 0, static_cast<std::uint8_t>(random()));
        // Mostly the full block, sometimes 80 bytes, so a size mismatch with the previous frame
        // occurs. The values are replaced each round and do not matter here.
        draw.uniforms.assign(random() % 8 == 0 ? 80 : kPicaVertexUniformBlockBytes, 0);
        draw.vertexProgram = random() % 10 == 0 ? 0x56 : 0x55;
    };
    for (std::size_t i = 0; i < pool.size(); ++i) {
        // Starting at 1 keeps the instances non-zero and distinct, so no draw of this test lacks
        // an identity or shares a key within a sequence.
        pool[i].identity.instance = i + 1;
        reshape(pool[i]);
    }
    PicaTemporalHistory history;
    // These two maps mirror the history's previous and current entries and have to age at exactly
    // the same frames, or the expected statuses would be wrong.
    std::map<PicaTemporalHistoryKey, FreshEntry> previous;
    std::map<PicaTemporalHistoryKey, FreshEntry> current;
    std::uint64_t frame = 0;
    std::set<std::size_t> frameTargets;
    for (int round = 0; round < 400; ++round) {
        // One round in ten skips a frame, about one in six asks for another sequence in the same
        // frame, and the rest go on to the next.
        const std::uint64_t step = random() % 10 == 0 ? 2 : (random() % 5 == 0 ? 0 : 1);
        std::size_t target = random() % targets.size();
        // A second sequence needs a target that is still free in this frame. Once all three are
        // taken, the other branch starts a new frame instead.
        if (step == 0 && frameTargets.size() < targets.size()) {
            // Steps to the next target until a free one is found. The size check above guarantees
            // there is one, so the loop ends.
            while (frameTargets.contains(target)) {
                target = (target + 1) % targets.size();
            }
        } else {
            frame += step == 0 ? 1 : step;
            // The history has not been prepared for the new frame yet, so its frameIndex is still
            // that of the last round. This must therefore be read before PrepareSequence below.
            previous = frame == history.frameIndex + 1 ? current : std::map<PicaTemporalHistoryKey, FreshEntry>{};
            current.clear();
            frameTargets.clear();
        }
        frameTargets.insert(target);
        // The sequence: distinct identities of the pool, now and then reshaped or given other bytes.
        std::vector<std::size_t> members(pool.size());
        // Members are pool positions 0 to 15, each present once, so a sequence cannot hold the
        // same identity twice.
        std::iota(members.begin(), members.end(), 0);
        if (random() % 4 == 0) {
            std::shuffle(members.begin(), members.end(), random);
        }
        // Keeps the first 0 to 11 members. Without a shuffle these are the same draws in the same
        // order as in other unshuffled rounds, the case in which an entry is found again where it
        // was stored.
        members.resize(random() % 12);
        std::vector<PicaCompositionDrawReference> references;
        for (std::size_t i = 0; i < members.size(); ++i) {
            ShapedDraw& draw = pool[members[i]];
            if (random() % 12 == 0) {
                reshape(draw);
            } else if (random() % 8 == 0 && !draw.bindingBytes.empty() && !draw.bindingBytes[0].empty()) {
                // Flips one bit of one byte and keeps the size, the smallest change a comparison
                // of the bytes has to notice. The conditions above rule out a modulo by zero.
                draw.bindingBytes[0][random() % draw.bindingBytes[0].size()] ^= 1;
            }
            draw.uniforms.assign(draw.uniforms.size(), static_cast<std::uint8_t>(random()));
            // Ids are handed out anew by position, so the same pool draw has another id in another
            // round. The match between frames has to come from the key.
            draw.drawId = i + 1;
            draw.target = targets[target];
            PicaCompositionDrawReference reference;
            reference.drawId = draw.drawId;
            reference.target = draw.target;
            reference.temporalIdentity = draw.identity;
            references.push_back(reference);
        }
        // The target was chosen free for this frame, so a refusal here would be wrong.
        ASSERT_TRUE(history.PrepareSequence({5, static_cast<std::uint64_t>(round), references.data(), references.size(),
                                             PicaCompositionPurpose::Presentation},
                                            frame))
            << "round " << round;
        // The order of tracking: as published, rotated, reversed or shuffled, with gaps and repeats.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (random() % 8 != 0) {
                order.push_back(i);
            }
            if (random() % 10 == 0) {
                // The repeat can name a draw that comes later in the list or that the gap left
                // out, so it is not necessarily the second mention.
                order.push_back(random() % members.size());
            }
        }
        switch (random() % 4) {
            case 1:
                // The test for an empty order avoids a modulo by zero; rotating by 0 leaves the
                // order as it is.
                std::ranges::rotate(order, order.begin() + (order.empty() ? 0 : random() % order.size()));
                break;
            case 2:
                std::ranges::reverse(order);
                break;
            case 3:
                std::shuffle(order.begin(), order.end(), random);
                break;
            default:
                break;
        }
        // One sample serves the whole sequence. About one round in seven uses epoch 2, so lookups
        // across the switch miss even when the draw was stored a frame before.
        const PicaFrameTemporalSample sample = Sample(random() % 7 == 0 ? 2 : 1, random() % 15 == 0);
        std::set<std::size_t> trackedNow;
        for (const std::size_t i : order) {
            ShapedDraw& draw = pool[members[i]];
            const PicaDrawView view = draw.View();
            PicaTemporalHistoryKey key = MakePicaTemporalHistoryKey(draw.target, draw.identity);
            key.epoch = sample.continuityEpoch;
            const std::array<float, 2> jitter = {static_cast<float>(random() % 5), 0.5f};
            // Captured from the same view that Track receives, before the call, so the expectation
            // does not depend on what the history does.
            const FreshEntry fresh{PicaTemporalVertexState::Capture(view), draw.uniforms, jitter};
            // The insert fails for a draw already tracked in this round, and that alone makes the
            // status already tracked; the set starts empty with each sequence.
            const PicaTemporalTrackStatus expected = trackedNow.insert(i).second
                                                         ? PlainDecision(previous, key, fresh, sample.historyReset)
                                                         : kPicaTemporalAlreadyTracked;
            const PicaTemporalTrackResult result = history.Track(view, frame, sample, jitter);
            ASSERT_EQ(result.status, expected) << "round " << round << " draw " << i;
            // Each first track stores its draw, also after a reset or a mismatch. A repeat carries
            // a new jitter, so a history that stored it again would fail the comparison at the end
            // of the round.
            if (expected != kPicaTemporalAlreadyTracked) {
                current[key] = fresh;
            }
            if (expected == kPicaTemporalTracked) {
                const auto found = history.previousEntries.find(key);
                ASSERT_NE(found, history.previousEntries.end());
                // Compared by address: the result must point at the history's own entry for this
                // key, not at a copy or at an equal entry of another draw.
                ASSERT_EQ(result.previous, &found->second) << "round " << round << " draw " << i;
                // Checks that storing earlier draws of this frame has not overwritten a previous
                // entry that is still to be read.
                EXPECT_TRUE(SameEntry(*result.previous, previous.at(key))) << "round " << round << " draw " << i;
            }
        }
        // Equal sizes, together with each expected key being found, mean the history holds no
        // extra entry. Both sides cover all sequences of the frame so far.
        ASSERT_EQ(history.currentEntries.size(), current.size()) << "round " << round;
        for (const auto& [key, fresh] : current) {
            const auto stored = history.currentEntries.find(key);
            ASSERT_NE(stored, history.currentEntries.end()) << "round " << round;
            EXPECT_TRUE(SameEntry(stored->second, fresh)) << "round " << round;
        }
    }
}

TEST(PicaTemporalHistory, KeysOrderMemberByMemberWithTheEpochLast) {
    // Distinct numbers in member order show where each one lands: the target's seven, the
    // identity's five, then an epoch of 0.
    const PicaTemporalHistoryKey key = MakePicaTemporalHistoryKey({1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12});
    EXPECT_EQ(key, (PicaTemporalHistoryKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
    PicaTemporalHistoryKey later = key;
    later.epoch = 1;
    PicaTemporalHistoryKey wider = key;
    wider.depthFormat = 8;
    // The lifetime is lowered as well, so the larger depth format must win against a later member
    // that points the other way.
    wider.lifetime = 0;
    EXPECT_LT(key, later);
    EXPECT_LT(later, wider);  // an earlier member decides before the epoch
    PicaTemporalHistoryKey high = key;
    // Read as signed, all bits set would be -1 and sort before 8. The owner also comes before the
    // epoch, so it outweighs the epoch of 1 in the other key.
    high.owner = ~0ull;  // unsigned: the largest owner sorts last
    EXPECT_LT(later, high);
}

}  // namespace

// Composition spans: which span a draw takes, the UI domain, validation and shared light snapshots.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaNativeLightBinding;
using wexor::test::PicaCommandListBuilder;
using wexor::test::RecordingPacketSink;
using wexor::test::SubmitList;

// Checks how the front end tags draws with composition data that arrives separately from the
// command list. A test registers spans for a list address and size, submits a list at that
// address, and reads the packets back from the recording sink. Registration must come before the
// submission it is meant for, because an accepted list uses the pending spans up whether or not
// they match it. Those pending spans are state inside the front end, so each scenario starts with
// a front end of its own.
constexpr std::uint32_t kList = 0x18000100;
using Layer = WexorPicaCompositionLayer;
using Domain = WexorPicaCompositionDomain;

// The source_pc goes into the attribution and also into the first selected light, so a packet
// shows separately which span supplied each of the two.
WexorPicaCommandListCompositionSpan Span(std::uint32_t start, std::uint32_t end, Layer layer,
                                         std::uint32_t source_pc = 0x2D5F68) {
    WexorPicaCommandListCompositionSpan span;
    span.start = start;
    span.end = end;
    span.composition.layer = layer;
    span.composition.provenance = WexorPicaCompositionProvenance::ModelDrawPass;
    span.composition.source_pc = source_pc;
    span.composition.native_value = 0x99;
    // Draws outside the spans carry an empty binding with this flag false, so the flag alone tells
    // whether a binding was copied.
    span.light_binding.hasWorldToView = true;
    span.light_binding.worldToView[0] = 1.0f;
    span.light_binding.selectedLights[0].sourceIdentity = source_pc;
    return span;
}

// A list of eight draws, one per 8-byte command: draw k's parameter word is at kList + 8k.
PicaCommandListBuilder EightDraws() {
    // Eight commands of 8 bytes make the 64 bytes that the tests pass as list size.
    PicaCommandListBuilder list;
    for (int k = 0; k < 8; ++k)
        list.Write(0x22E, 1);
    return list;
}

// A span covers start up to but not including end, measured at the draw's trigger word. Draw 3 at
// +24 and draw 4 at +32 fall in the span from 24 to 40, while draw 5 at +40 falls in the gap
// before 48.
TEST(PicaCompositionSpans, DrawsTakeTheSpanHoldingTheirTriggerWord) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    // Without this call draws report the Unknown domain, and the rows below could not show that a
    // span's Ui layer replaces the list's domain.
    frontend.SetCommandListCompositionDomain(Domain::Scene);
    const std::vector<WexorPicaCommandListCompositionSpan> spans = {
        // Given out of order: the front end sorts them.
        Span(kList + 24, kList + 40, Layer::Ui, 3),
        Span(kList + 8, kList + 16, Layer::OpaqueWorld, 1),  // draw 1 only; draw 2 sits at its end
        Span(kList + 16, kList + 24, Layer::Unknown, 2),     // touching spans are fine
        Span(kList + 48, kList + 64, Layer::Atmosphere, 4),
    };
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    const auto draws = sink.All<WexorPicaDrawPacket>();
    // Must be fatal, since the loop below indexes draws up to 7.
    ASSERT_EQ(draws.size(), 8u);

    struct Expect {
        Domain domain;
        Layer layer;
        std::uint32_t source_pc;
        bool light_binding;
    };
    // The row index is the draw number. The Ui rows keep the span's source_pc of 3 even though its
    // light binding is dropped.
    const Expect expected[8] = {
        {Domain::Scene, Layer::Unknown, 0, false},     // before every span
        {Domain::Scene, Layer::OpaqueWorld, 1, true},  // first word of a span
        {Domain::Scene, Layer::Unknown, 2, true},      // layer 0 keeps the list's (scene) domain
        {Domain::Ui, Layer::Ui, 3, false},             // ui layer: ui domain, no binding
        {Domain::Ui, Layer::Ui, 3, false},
        {Domain::Scene, Layer::Unknown, 0, false},  // the span's end is outside it
        {Domain::Scene, Layer::Atmosphere, 4, true},
        {Domain::Scene, Layer::Atmosphere, 4, true},
    };
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(draws[k].composition_domain, expected[k].domain) << k;
        EXPECT_EQ(draws[k].composition.layer, expected[k].layer) << k;
        EXPECT_EQ(draws[k].composition.source_pc, expected[k].source_pc) << k;
        EXPECT_EQ(draws[k].light_binding.hasWorldToView, expected[k].light_binding) << k;
        // The identity proves that the binding came from the same span as the attribution, which
        // the flag alone would not show.
        if (expected[k].light_binding) {
            EXPECT_EQ(draws[k].light_binding.selectedLights[0].sourceIdentity, expected[k].source_pc);
        }
    }
}

// The span is valid and covers all eight draws, so only the list's Ui domain can be what keeps it
// off the packets.
TEST(PicaCompositionSpans, UiDomainOverridesSpans) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    frontend.SetCommandListCompositionDomain(Domain::Ui);
    const std::vector spans = {Span(kList, kList + 64, Layer::OpaqueWorld)};
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    // Fields not set here keep their defaults, so the comparison of the whole attribution also
    // fails if the span's source_pc or its native_value of 0x99 leaks through.
    WexorPicaCompositionAttribution ui;
    ui.layer = Layer::Ui;
    ui.provenance = WexorPicaCompositionProvenance::UiLifecycle;
    for (const auto& draw : sink.All<WexorPicaDrawPacket>()) {
        EXPECT_EQ(draw.composition_domain, Domain::Ui);
        EXPECT_EQ(draw.composition, ui);
        EXPECT_EQ(draw.light_binding, PicaNativeLightBinding{});
    }
}

// Spans belong to the next accepted list only. If they outlived a list they do not match, they
// could attach to a later list that happens to reuse the address and size.
TEST(PicaCompositionSpans, SpansAreConsumedByTheNextListEvenWhenNotTheirs) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    const std::vector spans = {Span(kList, kList + 64, Layer::OpaqueWorld)};
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));

    // A list failing its size check leaves them pending.
    std::string error;
    // The command announces 60 bytes but comes with 64 bytes of words, so it is refused.
    EXPECT_FALSE(frontend.SubmitGspCommand(wexor::test::GspCommandList(kList, 60), EightDraws().Words(), &error));

    PicaCommandListBuilder shorter;
    // One command is 8 bytes, against the 64 the spans were registered for.
    shorter.Write(0x22E, 1);
    ASSERT_TRUE(SubmitList(frontend, shorter, kList));  // same address, other size: no spans, and they are gone
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    // Covers the single draw of the short list and the eight after it. The second list matches the
    // spans in address and size, so a span that had survived would show up here as OpaqueWorld.
    for (const auto& draw : sink.All<WexorPicaDrawPacket>()) {
        EXPECT_EQ(draw.composition.layer, Layer::Unknown);
        EXPECT_EQ(draw.composition_domain, Domain::Unknown);
    }

    // Non-list commands leave pending spans alone.
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));
    ASSERT_TRUE(frontend.SubmitGspCommand(wexor::test::GspSimple(5), {}, nullptr));
    // Drops the packets of the earlier lists, so that front() below is the first draw of the list
    // submitted next.
    sink.records.clear();
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    EXPECT_EQ(sink.All<WexorPicaDrawPacket>().front().composition.layer, Layer::OpaqueWorld);
}

// A draw's slot is the span's slot plus the trigger address minus the base address. That needs a
// base that is present and not beyond the trigger; otherwise the instance is reset to its default.
TEST(PicaCompositionSpans, TemporalInstanceSlots) {
    struct Case {
        const char* name;
        WexorPicaTemporalInstance temporal;
        std::uint32_t slot_base;  // relative to the list; 0 = none
        // A slot_base of 0 would still give kList, a real address, so a missing base needs this
        // flag to store address 0 instead.
        bool absolute_zero_base;
        WexorPicaTemporalInstance expected;  // for the draw at kList + 16
    };
    // In the first row the trigger is at +16 and the base at +8, so slot 10 becomes 10 + 8 = 18.
    // The last row has 0 as its second value, which marks the instance unavailable, and the
    // missing base then does not matter.
    const Case cases[] = {
        {"slot advances by the byte distance from the base", {7, 1, 2, 10, 3}, 8, false, {7, 1, 2, 18, 3}},
        {"base at the trigger word", {7, 1, 2, 10, 3}, 16, false, {7, 1, 2, 10, 3}},
        {"no base clears the instance", {7, 1, 2, 10, 3}, 0, true, {}},
        {"base after the trigger clears it", {7, 1, 2, 10, 3}, 20, false, {}},
        {"unavailable instance is copied as is", {7, 0, 2, 10, 3}, 0, true, {7, 0, 2, 10, 3}},
    };
    for (const Case& c : cases) {
        RecordingPacketSink sink;
        WexorNativePicaFrontend frontend(&sink);
        auto span = Span(kList, kList + 64, Layer::TransparentWorld);
        span.composition.temporal_instance = c.temporal;
        span.composition.slot_base_address = c.absolute_zero_base ? 0 : kList + c.slot_base;
        const std::vector spans = {span};
        ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, spans, nullptr));
        ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
        const auto draws = sink.All<WexorPicaDrawPacket>();
        EXPECT_EQ(draws[2].composition.temporal_instance, c.expected) << c.name;
        // The base only serves to work out the slot, so the packet carries 0 in its place in every
        // case.
        EXPECT_EQ(draws[2].composition.slot_base_address, 0u) << c.name;
    }
}

// The list must be word aligned and stay within the 32-bit address space. Its ranges must be
// non-empty, word aligned, inside the list and free of overlap.
TEST(PicaCompositionSpans, Validation) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t size;
        // Adding to the address wraps at 32 bits, so a start of 0xFFFFFFFC means four bytes before
        // the list.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // relative to address
        const char* error;
    };
    // The cases expecting this message have no ranges, so only the address and size can cause the
    // refusal.
    const char* kList_ = "composition span command list is invalid";
    const char* kSpan = "composition span range or attribution is invalid";
    // 0xFFFFFFF0 + 0x20 gives 0x100000010, which no longer fits in 32 bits, while adding 0xC ends
    // at 0xFFFFFFFC and is accepted.
    const Case cases[] = {
        {"empty spans", kList, 64, {}, nullptr},
        {"touching spans", kList, 64, {{0, 8}, {8, 64}}, nullptr},
        {"unaligned address", kList + 2, 64, {}, kList_},
        {"unaligned size", kList, 62, {}, kList_},
        {"list passes 2^32", 0xFFFFFFF0, 0x20, {}, kList_},
        {"list ends at 2^32 - 4", 0xFFFFFFF0, 0xC, {}, nullptr},
        {"overlap", kList, 64, {{0, 16}, {8, 24}}, kSpan},
        {"equal starts", kList, 64, {{8, 16}, {8, 12}}, kSpan},
        {"empty span", kList, 64, {{8, 8}}, kSpan},
        {"before the list", kList, 64, {{0xFFFFFFFC, 8}}, kSpan},
        {"past the list", kList, 64, {{56, 68}}, kSpan},
        {"unaligned start", kList, 64, {{2, 8}}, kSpan},
        {"unaligned end", kList, 64, {{0, 6}}, kSpan},
    };
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;
        std::vector<WexorPicaCommandListCompositionSpan> spans;
        for (auto [start, end] : c.ranges)
            spans.push_back(Span(c.address + start, c.address + end, Layer::OpaqueWorld));
        std::string error;
        EXPECT_EQ(frontend.SetNextCommandListCompositionSpans(c.address, c.size, spans, &error), c.error == nullptr)
            << c.name;
        // A null error marks a case that must be accepted, and there the text is not compared.
        if (c.error) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
    // Out-of-range attribution values.
    for (auto [layer, provenance] : {std::pair{5, 0}, std::pair{0, 4}, std::pair{255, 255}}) {
        WexorNativePicaFrontend frontend;
        auto span = Span(kList, kList + 8, Layer::OpaqueWorld);
        // The first two pairs put one bad value next to a zero, so the layer and the provenance
        // are each refused on their own. The range of 0 to 8 is valid, which leaves the
        // attribution as the only cause.
        span.composition.layer = static_cast<Layer>(layer);
        span.composition.provenance = static_cast<WexorPicaCompositionProvenance>(provenance);
        std::string error;
        EXPECT_FALSE(frontend.SetNextCommandListCompositionSpans(kList, 64, std::vector{span}, &error));
        EXPECT_EQ(error, kSpan);
    }
}

TEST(PicaCompositionSpans, RejectedSpansKeepTheEarlierOnes) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(
        kList, 64, std::vector{Span(kList, kList + 8, Layer::Atmosphere)}, nullptr));
    // The range is empty and therefore refused. Validation has to finish before the pending spans
    // are replaced, or this call would lose the Atmosphere span.
    EXPECT_FALSE(
        frontend.SetNextCommandListCompositionSpans(kList, 64, std::vector{Span(kList, kList, Layer::Ui)}, nullptr));
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    EXPECT_EQ(sink.All<WexorPicaDrawPacket>()[0].composition.layer, Layer::Atmosphere);
}

// Counts owners to show that packets refer to one snapshot instead of duplicating it.
TEST(PicaCompositionSpans, LightBindingSnapshotsAreShared) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    auto owner = std::make_shared<int>(0);
    auto span = Span(kList, kList + 64, Layer::OpaqueWorld);
    // The aliasing constructor shares the int's reference count while exposing a pointer of the
    // snapshot type. The test only compares that pointer and never reads through it.
    span.light_binding.scenePointLights = std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights>(
        owner, reinterpret_cast<const Frelk::RendererDuomar::PicaScenePointLights*>(owner.get()));
    ASSERT_TRUE(frontend.SetNextCommandListCompositionSpans(kList, 64, std::vector{span}, nullptr));
    // Releases the local reference; the temporary vector is already gone, so neither adds to the
    // count below.
    span = {};
    ASSERT_TRUE(SubmitList(frontend, EightDraws(), kList));
    const auto draws = sink.All<WexorPicaDrawPacket>();
    EXPECT_EQ(draws[0].light_binding.scenePointLights.get(),
              reinterpret_cast<const Frelk::RendererDuomar::PicaScenePointLights*>(owner.get()));
    // Ours, the sink's eight packets, their eight copies here and the eight in the history.
    EXPECT_EQ(owner.use_count(), 1 + 3 * 8);
    // Switching the history off releases its eight packets at once, taking the count from 25 to
    // 17.
    frontend.SetDiagnosticHistoryEnabled(false);
    EXPECT_EQ(owner.use_count(), 1 + 2 * 8);
}

}  // namespace

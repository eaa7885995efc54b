// The refusing defaults of the PICA render backend as a backend without PICA support sees them: the
// recording rendering API keeps every default, like a backend that supplies only the pure slots.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"

namespace {

using namespace Frelk::RendererDuomar;
using wexor::test::RecordingGfxRenderingAPI;

// The call goes through the rendering API base class, so it reaches whatever default the recorder
// left in place. The generic lambdas of the table are fitted to this one signature, and a row
// whose function takes no error pointer simply ignores it.
struct DefaultCase {
    const char* name;
    std::function<bool(Frelk::GfxRenderingAPI&, std::string*)> call;
    bool succeeds;
    const char* message;  // written on refusal; "" when the refusal carries none
};

// Pairs an empty request with a one-element request wherever a default tells them apart. Having
// nothing to pin or restore can be honoured without any support, so it succeeds, while a single
// element is refused.
std::vector<DefaultCase> DefaultCases() {
    // The lambdas run after this function has returned and use these objects without capturing
    // them. Static storage is what keeps the addresses valid until then; ordinary locals would
    // dangle.
    static const PicaTextureCacheEntrySnapshot cache_entry{};
    static const PicaRenderTargetColorSnapshot color_target{};
    static const PicaTextureCopyReference copy{7, 3, 0x18000000, 64};
    return {
        {"schema 4", [](auto& api, auto* e) { return api.PublishPicaCompositionSequence({4}, e); }, false,
         "native PICA composition sequence schema is unsupported"},
        {"schema 5", [](auto& api, auto* e) { return api.PublishPicaCompositionSequence({5}, e); }, true, ""},
        {"schema 6", [](auto& api, auto* e) { return api.PublishPicaCompositionSequence({6}, e); }, false,
         "native PICA composition sequence schema is unsupported"},
        {"draw", [](auto& api, auto* e) { return api.SubmitPicaDraw({}, e); }, false,
         "rendering backend does not consume native PICA draws"},
        {"sequence draw preparation", [](auto& api, auto* e) { return api.PreparePicaSequenceDraw({}, e); }, true, ""},
        {"display transfer", [](auto& api, auto* e) { return api.SubmitPicaDisplayTransfer({}, e); }, false,
         "rendering backend does not accept native PICA display transfers"},
        {"render target clear", [](auto& api, auto* e) { return api.ClearPicaRenderTarget(2, 0x18000000, e); }, false,
         "rendering backend does not clear native PICA render targets"},
        {"memory fill", [](auto& api, auto* e) { return api.SubmitPicaMemoryFill({}, e); }, false,
         "rendering backend does not accept native PICA memory fills"},
        {"pin no copies", [](auto& api, auto* e) { return api.SetPinnedPicaTextureCopies({}, e); }, true, ""},
        {"pin a copy",
         [](auto& api, auto* e) {
             // A view of exactly one element, the smallest input that is not empty.
             return api.SetPinnedPicaTextureCopies({&copy, 1}, e);
         },
         false, "rendering backend does not pin native PICA texture copies"},
        {"restore no texture cache", [](auto& api, auto* e) { return api.RestorePicaTextureCache({}, e); }, true, ""},
        {"restore a texture cache entry",
         [](auto& api, auto* e) {
             return api.RestorePicaTextureCache({&cache_entry, 1}, e);
         },
         false, "rendering backend does not restore native PICA texture cache"},
        {"restore no color targets", [](auto& api, auto* e) { return api.RestorePicaColorTargets({}, e); }, true, ""},
        {"restore a color target",
         [](auto& api, auto* e) {
             return api.RestorePicaColorTargets({&color_target, 1}, e);
         },
         false, "rendering backend does not restore native PICA color targets"},
        {"restore empty presentation",
         [](auto& api, auto* e) { return api.RestorePicaPresentationState(PicaPresentationStateSnapshot{}, e); }, true,
         ""},
        {"restore presentation with a display image",
         [](auto& api, auto* e) {
             PicaPresentationStateSnapshot snapshot;
             // One default-constructed image is enough: the refusal depends on the list having an
             // element, not on what it holds.
             snapshot.displayImages.resize(1);
             return api.RestorePicaPresentationState(snapshot, e);
         },
         false, "rendering backend does not restore native PICA presentation state"},
        {"restore presentation with a last transfer",
         [](auto& api, auto* e) {
             PicaPresentationStateSnapshot snapshot;
             // A transfer with only default values still counts as state to restore. Its presence
             // decides, even though the image list stays empty.
             snapshot.persistentScanout = PicaDisplayTransferView{};
             return api.RestorePicaPresentationState(snapshot, e);
         },
         false, "rendering backend does not restore native PICA presentation state"},
        {"queue a completion", [](auto& api, auto* e) { return api.QueuePicaCompletion(9, e); }, false,
         "rendering backend does not track PICA completions"},
        {"reset", [](auto& api, auto* e) { return api.ResetPicaState(e); }, false,
         "rendering backend cannot reset PICA state"},
        {"temporal sample", [](auto& api, auto*) { return api.PublishPicaFrameTemporalSample({}); }, false, ""},
    };
}

// Runs each default twice, with and without an error pointer, on a recorder of its own, so no row
// can depend on an earlier one.
TEST(PicaRenderBackendDefaults, RefuseWithTheirMessagesAndAcceptEmptyInput) {
    for (const DefaultCase& test : DefaultCases()) {
        SCOPED_TRACE(test.name);
        RecordingGfxRenderingAPI api;
        std::string error = "untouched";
        EXPECT_EQ(test.call(api, &error), test.succeeds);
        // Covers three outcomes. Success leaves the marker alone, a refusal with a message
        // replaces it entirely, and a refusal without one, as for the temporal sample, leaves it
        // alone too.
        EXPECT_EQ(error, test.succeeds || *test.message == '\0' ? std::string("untouched") : test.message);
        // A null error pointer suppresses the message, never the result.
        EXPECT_EQ(test.call(api, nullptr), test.succeeds);
        // The defaults reach no slot of the backend.
        EXPECT_TRUE(api.calls.empty());
    }
}

// A refused capture must also empty its output, so that a caller who overlooks the false result
// does not go on with old entries. The error string is reused without clearing, which shows that
// each message replaces the last instead of being appended.
TEST(PicaRenderBackendDefaults, CapturesLeaveNothingStaleBehind) {
    RecordingGfxRenderingAPI api;
    std::string error;

    // Starts with three entries because an empty vector would pass the check below even if the
    // default never touched it.
    std::vector<PicaTextureCacheEntrySnapshot> entries(3);
    EXPECT_FALSE(api.CapturePicaTextureCache(entries, &error));
    EXPECT_EQ(error, "rendering backend does not capture native PICA texture cache");
    EXPECT_TRUE(entries.empty());

    std::vector<PicaRenderTargetColorSnapshot> targets(2);
    EXPECT_FALSE(api.CapturePicaColorTargets(targets, &error));
    EXPECT_EQ(error, "rendering backend does not capture native PICA color targets");
    EXPECT_TRUE(targets.empty());

    PicaPresentationStateSnapshot snapshot;
    // Fills both the image list and the last transfer. Either one alone makes a snapshot
    // non-empty, so clearing just one of them would fail the check.
    snapshot.displayImages.resize(2);
    snapshot.persistentScanout = PicaDisplayTransferView{.completionId = 4};
    EXPECT_FALSE(api.CapturePicaPresentationState(snapshot, &error));
    EXPECT_EQ(error, "rendering backend does not capture native PICA presentation state");
    EXPECT_TRUE(snapshot.Empty());
}

// The two preparation queries answer false, so a caller has no reason to gather state for a
// backend that would not use it.
TEST(PicaRenderBackendDefaults, AskForNoPreparationAndTakeNoCompletions) {
    RecordingGfxRenderingAPI api;
    EXPECT_FALSE(api.WantsPicaSequenceDrawPreparation({}));
    EXPECT_FALSE(api.PicaSequenceDrawPreparationNeedsFragmentState());
    // The refused identity 5 must not turn up in either of the takes that follow.
    EXPECT_FALSE(api.QueuePicaCompletion(5, nullptr));
    EXPECT_TRUE(api.TakePicaCompletions().empty());
    EXPECT_TRUE(api.TakePicaCompletions().empty());
}

// Observes the lifetime of the callbacks through a reference count: each callback owns a share of
// one object, and the count tells how many callbacks still exist.
TEST(PicaRenderBackendDefaults, ReplacingTheMemoryCallbacksDestroysThePreviousOnes) {
    wexor::test::RecordingPicaRenderBackend backend;
    auto owner = std::make_shared<int>(0);
    std::vector<unsigned long long> interrupts;
    // The order is read, write, raw copy, interrupt and deferred writes. Each captures its own
    // copy of the owner, including those that never use it, so that every callback is counted.
    backend.SetPicaPhysicalMemoryAccess(
        [owner](unsigned int address, std::span<unsigned char> out) {
            // Echoes the low byte of the address, which lets the read of 0x2A below prove that
            // both the address and the output span arrive.
            out[0] = static_cast<unsigned char>(address);
            return true;
        },
        [owner](std::span<const PicaPhysicalMemoryWrite>) { return true; },
        [owner](std::span<const PicaRawCopySpan>, PicaPhysicalMemoryReader) { return true; },
        [owner, &interrupts](unsigned long long id) {
            interrupts.push_back(id);
            return true;
        },
        [owner] { return true; });
    // One share held here plus five in the callbacks. A higher number would mean that a spare copy
    // stayed alive after the call.
    EXPECT_EQ(owner.use_count(), 6);

    // Must stay a reference. A copy would hold five more shares, and its members would remain set
    // after the withdrawal, so both final checks would fail.
    const PicaPhysicalMemoryAccess& access = backend.MemoryAccess();
    unsigned char byte = 0;
    ASSERT_TRUE(access.read(0x2A, {&byte, 1}));
    EXPECT_EQ(byte, 0x2A);
    ASSERT_TRUE(access.interrupt(11));
    EXPECT_EQ(interrupts, std::vector<unsigned long long>{11});

    // The session withdraws its access by installing five empty callbacks.
    backend.SetPicaPhysicalMemoryAccess({}, {}, {}, {}, {});
    // Only the local pointer is left, so the old callbacks and what they captured are destroyed,
    // not merely out of use.
    EXPECT_EQ(owner.use_count(), 1);
    // The expression is false only if all five members are empty, so one callback left installed
    // is enough to fail it.
    EXPECT_FALSE(access.read || access.write || access.raw_copy || access.interrupt || access.deferred_writes);
}

}  // namespace

// The submission queue's savestate document: a scripted session saved and loaded into a new queue carries
// on with the same counters, caches, ledger and render-target knowledge; transfers from colour buffers
// whose GPU contents died with the load are held until a draw renders them again; refused documents,
// whatever the fault, leave the queue as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"

namespace {

using namespace WexorNativeGame;
using nlohmann::json;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Queue = WexorNativePicaSubmissionQueue;
using wexor::test::ColorTargetDraw;
using wexor::test::ConnectGuestWriteObservation;
using wexor::test::GspDisplayTransfer;
using wexor::test::GspTextureCopy;
using wexor::test::LoaderDraw;
using wexor::test::PicaCommandListBuilder;
using wexor::test::PicaRegisterStateBuilder;
using wexor::test::SubmitList;

constexpr std::uint32_t kList = Fixture::kVramPhysical + 0x8000;
// Tests change the vertex data through HeapGuest(0x5004), four bytes into this range, and the
// texture through HeapGuest(0x10000), its first byte. Moving either constant means moving those
// offsets too.
constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x5000;
constexpr std::uint32_t kTexture = Fixture::kHeapPhysical + 0x10000;
constexpr std::uint32_t kTargetA = Fixture::kVramPhysical;
constexpr std::uint32_t kTargetB = Fixture::kVramPhysical + 0x10000;
// Writing 1 to this register triggers a non-indexed draw.
constexpr std::uint32_t kDrawArrays = 0x22E;

// Takes an offset from the start of the heap, not a physical address.
std::uint32_t HeapGuest(std::uint32_t offset) {
    return Fixture::kHeapGuest + offset;
}
// Keeps the offset within VRAM and swaps the base, so kTargetB becomes kVramGuest + 0x10000. GSP
// commands name guest addresses, while the saved document lists the targets by physical address.
std::uint32_t Guest(std::uint32_t vram_physical) {
    return Fixture::kVramGuest + (vram_physical - Fixture::kVramPhysical);
}

// Reads the same vertices as an untextured draw, so it adds a texture cache entry without adding a
// second geometry entry.
PicaRegisterStateBuilder TexturedDraw(std::uint32_t target) {
    PicaRegisterStateBuilder b = ColorTargetDraw(kVertices, target);
    b.SetTexture(0, 16, 16, kTexture, 1).SetTextureSampling(0, 0, 0, 0, false, false, false);
    return b;
}

// A failed ASSERT here returns from this helper only; the calling test goes on.
void Draw(WexorNativePicaFrontend& frontend, const PicaRegisterStateBuilder& draw) {
    PicaCommandListBuilder words;
    draw.AppendTo(words);
    words.Write(kDrawArrays, 1);
    std::string error;
    ASSERT_TRUE(SubmitList(frontend, words, kList, &error)) << error;
}

// Both outcomes of a command, compared as a pair. In these tests {true, false} means the work was
// deferred to the GPU queue, and {false, true} means it was taken care of without being queued, as
// happens to a transfer held after a load.
struct Flags {
    bool deferred = false;
    bool handled = false;
    bool operator==(const Flags&) const = default;
};

// Returns a value, so it must use EXPECT instead of ASSERT, which needs a void function. The
// memory fill flag is required by the call but is not reported.
Flags Command(WexorNativePicaFrontend& frontend, const WexorGspCommandPacket& packet) {
    Flags flags;
    bool fill = false;
    std::string error;
    EXPECT_TRUE(frontend.SubmitGspCommand(packet, {}, &error, &flags.deferred, &fill, &flags.handled)) << error;
    return flags;
}

Flags TransferFrom(WexorNativePicaFrontend& frontend, std::uint32_t target) {
    // The output starts at heap offset 0x8000, between the vertices at 0x5000 and the texture at
    // 0x10000, so it does not start on data that the caches are checked against.
    return Command(frontend, GspDisplayTransfer(Guest(target), HeapGuest(0x8000), 0x00080008, 0x00080008, 0));
}

// Draws into A and B (one textured), a transfer from A and a texture copy from B, all taken: a quiescent
// queue with both caches, two known colour buffers and one copy in the ledger.
struct Session {
    // Declaration order matters: the queue is built from the fixture's view and the front end from
    // a pointer to the queue, and destruction runs the other way round. The deferral flag is true
    // in every session because a document loads only into a queue with the same flag.
    Fixture fixture;
    Queue queue{fixture.View(), true};
    WexorNativePicaFrontend frontend{&queue};

    // A queue without a write observation callback refuses any document whose copy ledger is not
    // empty, so every session connects one before it is used.
    Session() { ConnectGuestWriteObservation(fixture, queue); }

    // The two draws take submission ids 1 and 2, and the transfer and the copy take completion ids
    // 1 and 2. Both counters therefore stand at 3 afterwards, which many of the expected values
    // below build on.
    void Run() {
        Draw(frontend, ColorTargetDraw(kVertices, kTargetA));
        Draw(frontend, TexturedDraw(kTargetB));
        EXPECT_EQ(TransferFrom(frontend, kTargetA), (Flags{true, false}));
        EXPECT_EQ(Command(frontend, GspTextureCopy(Guest(kTargetB), HeapGuest(0x9000), 0x60, 0, 0x00010002, 0)),
                  (Flags{true, false}));
        // The document has no field for pending draws, completions or queued transfers, so they
        // are taken here before a test saves the queue.
        queue.TakePendingBatch();
        ASSERT_TRUE(queue.IsQuiescent());
    }
};

// Folds success and the error text into one string, so that a failed comparison prints the reason
// for the refusal.
std::string Restore(Queue& queue, const json& document) {
    std::string error;
    return queue.RestoreState(document, &error) ? "ok" : error;
}

// What a capture after a load shows: the saved colour buffers all count as invalidated.
json AfterLoad(json document) {
    // JSON arrays compare in order, so the known targets are appended behind those already
    // invalidated: known [A, B] with nothing invalidated becomes known [] and invalidated [A, B].
    for (const json& address : document["known_color_render_targets"]) {
        document["invalidated_color_render_targets"].push_back(address);
    }
    document["known_color_render_targets"] = json::array();
    return document;
}

TEST(PicaSubmissionState, ANewQueueSavesItsCountersAndFlag) {
    Fixture fixture;
    for (const bool defer : {false, true}) {
        Queue queue(fixture.View(), defer);
        const json document = queue.CaptureState();
        // The whole document is compared, so adding, renaming or dropping a key fails here and
        // calls for a decision about the format version. The three ids start at 1 because a load
        // refuses 0 for each of them, while the snapshot sequence starts at 0.
        EXPECT_EQ(document, json::parse(std::string(R"({"format":"wexor_native_pica_submission_state_v4",
            "defer_gpu_backed_display_transfers":)") +
                                        (defer ? "true" : "false") + R"(,
            "next_submission_id":1,"next_completion_id":1,"next_geometry_content_version":1,
            "geometry_snapshot_sequence":0,"geometry_snapshot_cache":[],"texture_snapshot_cache":[],
            "known_color_render_targets":[],"invalidated_color_render_targets":[],
            "restored_display_transfers_awaiting_target":[],"raw_copy_producers":[]})"));
        Queue same(fixture.View(), defer);
        EXPECT_EQ(Restore(same, document), "ok");
        // The flag is part of the saved state and must match the queue's own; it is not taken over
        // from the document.
        Queue other(fixture.View(), !defer);
        EXPECT_EQ(Restore(other, document), "native PICA submission state is incompatible");
    }
}

TEST(PicaSubmissionState, AScriptedSessionLoadsIntoANewQueue) {
    Session saved;
    saved.Run();
    const json document = saved.queue.CaptureState();
    // Both draws read the same vertex range, so they share a single geometry entry; only the
    // second draw has a texture.
    ASSERT_EQ(document["geometry_snapshot_cache"].size(), 1u);
    ASSERT_EQ(document["texture_snapshot_cache"].size(), 1u);
    EXPECT_EQ(document["known_color_render_targets"], json::array({kTargetA, kTargetB}));
    ASSERT_EQ(document["raw_copy_producers"].size(), 1u);
    EXPECT_EQ(document["next_submission_id"], 3);
    EXPECT_EQ(document["next_completion_id"], 3);

    Session loaded;
    // Going through dump and parse checks that the document survives as text, as it would in a
    // savestate file, and not just as an object in memory.
    ASSERT_EQ(Restore(loaded.queue, json::parse(document.dump())), "ok");
    const json after = loaded.queue.CaptureState();
    EXPECT_EQ(after, AfterLoad(document));
    // A second load changes nothing more: no target is known any longer, so there is nothing left
    // to move to the invalidated list.
    Session again;
    ASSERT_EQ(Restore(again.queue, after), "ok");
    EXPECT_EQ(again.queue.CaptureState(), after);

    // The same draw after the load finds its vertex range by hash and keeps the saved content version.
    const std::uint64_t version = document["geometry_snapshot_cache"][0]["content_version"];
    // This session has guest memory of its own, which holds the same bytes at kVertices as the
    // saved session's. That is why the hash matches and no new version is handed out.
    Draw(loaded.frontend, ColorTargetDraw(kVertices, kTargetA));
    const std::vector<WexorPicaDrawSubmission> draws = loaded.queue.TakePendingDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The saved session used ids 1 and 2, so numbering goes on at 3.
    EXPECT_EQ(draws[0].submission_id, 3u);
    ASSERT_FALSE(draws[0].resources.empty());
    EXPECT_EQ(draws[0].resources[0].content_version, version);
    // The copy still owns its bytes after the load.
    std::vector<Queue::CopyReference> live;
    loaded.queue.CollectLiveCopyReferences(live);
    // The copy in Run writes 0x60 bytes with output dimensions 0x00010002, which are counted in
    // units of 16 bytes: lines of 0x20 bytes with gaps of 0x10. That makes 0x60 / 0x20 = 3
    // separate spans, and the gaps do not belong to the copy.
    EXPECT_EQ(live.size(), 3u);
}

// A vertex range whose bytes changed is saved under the hash of the bytes it holds now, so that a load
// over the same memory finds it by hash and keeps its newest content version.
TEST(PicaSubmissionState, ARefilledVertexRangeIsSavedByTheHashOfItsNewBytes) {
    Session saved;
    saved.Run();
    const std::uint8_t vertex_byte[] = {0x5A};
    // Run has already cached this range, so the write puts the cached bytes out of date and the
    // next draw has to capture the range again.
    ASSERT_TRUE(saved.fixture.WriteGuest(HeapGuest(0x5004), vertex_byte));
    Draw(saved.frontend, ColorTargetDraw(kVertices, kTargetA));
    const WexorPicaSubmissionBatch batch = saved.queue.TakePendingBatch();
    ASSERT_EQ(batch.draws.size(), 1u);
    ASSERT_FALSE(batch.draws[0].resources.empty());
    // This refers into batch, which must stay alive until the last comparison of the test.
    const WexorPicaResourceSnapshot& refilled = batch.draws[0].resources[0];
    const json document = saved.queue.CaptureState();
    std::optional<std::uint64_t> saved_hash;
    // The entry is found by its content version, so the test does not depend on where the cache
    // places it.
    for (const json& entry : document["geometry_snapshot_cache"]) {
        if (entry["content_version"] == refilled.content_version) {
            saved_hash = entry["content_hash"];
        }
    }
    ASSERT_TRUE(saved_hash);
    // The expected hash is computed from the bytes the draw captured. A hash left over from the
    // first capture would differ, and the load below could then not match the refilled memory.
    EXPECT_EQ(*saved_hash, HashWexorPicaSnapshotBytes(refilled.Bytes()));

    Session loaded;
    ASSERT_EQ(Restore(loaded.queue, document), "ok");
    // The new session starts with the original vertex bytes, so the same change has to be made
    // here before the draw; otherwise the saved hash could not match.
    ASSERT_TRUE(loaded.fixture.WriteGuest(HeapGuest(0x5004), vertex_byte));
    Draw(loaded.frontend, ColorTargetDraw(kVertices, kTargetA));
    const std::vector<WexorPicaDrawSubmission> draws = loaded.queue.TakePendingDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_FALSE(draws[0].resources.empty());
    EXPECT_EQ(draws[0].resources[0].content_version, refilled.content_version);
}

// Restored cache entries have no bytes: the first use compares the guest bytes with the saved hash and
// keeps the saved version only when they match.
TEST(PicaSubmissionState, RestoredCacheEntriesAreCheckedAgainstGuestMemory) {
    Session saved;
    saved.Run();
    const json document = saved.queue.CaptureState();
    const std::uint64_t saved_version = document["geometry_snapshot_cache"][0]["content_version"];
    const std::uint64_t saved_texture = document["texture_snapshot_cache"][0]["content_hash"];
    // The unchanged round shows that saved versions are kept, and the changed round shows that
    // they are not kept blindly. Either one alone would pass with a queue that always, or never,
    // trusted its restored entries.
    for (const bool changed : {false, true}) {
        Session loaded;
        ASSERT_EQ(Restore(loaded.queue, document), "ok");
        if (changed) {
            const std::uint8_t vertex_byte[] = {0x5A};
            const std::uint8_t texel_byte[] = {0xA5};
            ASSERT_TRUE(loaded.fixture.WriteGuest(HeapGuest(0x5004), vertex_byte));
            ASSERT_TRUE(loaded.fixture.WriteGuest(HeapGuest(0x10000), texel_byte));
        }
        // One textured draw uses both restored entries, the vertex range and the texture.
        Draw(loaded.frontend, TexturedDraw(kTargetB));
        const std::vector<WexorPicaDrawSubmission> draws = loaded.queue.TakePendingDraws();
        ASSERT_EQ(draws.size(), 1u);
        std::optional<std::uint64_t> version;
        std::optional<std::uint64_t> texture;
        // The two kinds are identified differently: a texture by its content hash, vertex data by
        // its content version. The same test picks both the variable to fill and the field to
        // read, so they cannot get mixed up.
        for (const WexorPicaResourceSnapshot& r : draws[0].resources) {
            (r.kind == WexorPicaResourceKind::Texture ? texture : version) =
                r.kind == WexorPicaResourceKind::Texture ? r.content_hash : r.content_version;
        }
        ASSERT_TRUE(version && texture) << changed;
        // Reads as equal exactly when the memory was left alone: with a changed byte the values
        // must differ, not merely be allowed to.
        EXPECT_EQ(*version == saved_version, !changed) << changed;
        EXPECT_EQ(*texture == saved_texture, !changed) << changed;
    }
}

TEST(PicaSubmissionState, TransfersFromInvalidatedBuffersAreHeldUntilRenderedOrRestored) {
    Session saved;
    saved.Run();
    const json document = saved.queue.CaptureState();

    Session loaded;
    ASSERT_EQ(Restore(loaded.queue, document), "ok");
    // Held, not queued: the caller raised the interrupt, the GPU copy waits for A's contents.
    EXPECT_EQ(TransferFrom(loaded.frontend, kTargetA), (Flags{false, true}));
    EXPECT_EQ(TransferFrom(loaded.frontend, kTargetB), (Flags{false, true}));
    EXPECT_TRUE(loaded.queue.PendingDisplayTransfers().empty());
    const json held = loaded.queue.CaptureState();
    ASSERT_EQ(held["restored_display_transfers_awaiting_target"].size(), 2u);
    // A held transfer takes its completion id when it is submitted, not when it is released. Ids 1
    // and 2 went to the saved session, so this one gets 3.
    EXPECT_EQ(held["restored_display_transfers_awaiting_target"][0]["completion_id"], 3);

    // The held transfers survive another save and load.
    Session reloaded;
    ASSERT_EQ(Restore(reloaded.queue, held), "ok");
    // No target was known when this document was captured, so the new capture equals it without
    // going through AfterLoad.
    EXPECT_EQ(reloaded.queue.CaptureState(), held);

    // A draw into A releases A's transfer after that draw; B's stays held.
    Draw(reloaded.frontend, ColorTargetDraw(kVertices, kTargetA));
    // The released transfer keeps completion id 3 and is ordered after the draw that rendered A
    // again, which is submission 3. Its interrupt was already raised when the command was held, so
    // signalling it here would raise it twice.
    const auto pending = reloaded.queue.PendingDisplayTransfers();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].completion_id, 3u);
    EXPECT_EQ(pending[0].after_draw_submission_id, 3u);
    EXPECT_EQ(pending[0].input_physical_address, kTargetA);
    EXPECT_FALSE(pending[0].signal_interrupt);
    // Takes the released transfer and its draw, so that what follows concerns B alone.
    reloaded.queue.TakePendingBatch();

    // The renderer recreated B: its held transfer is dropped, and B is a known colour buffer again.
    const std::uint32_t recreated[] = {kTargetB, 0};
    // The list also carries a 0, which must leave no trace: the known targets afterwards are
    // exactly A and B.
    reloaded.queue.RestoreGpuColorRenderTargetOwnership(recreated);
    const json dropped = reloaded.queue.CaptureState();
    EXPECT_TRUE(dropped["restored_display_transfers_awaiting_target"].empty());
    // A became known through the draw and B through the call above. Both have left the invalidated
    // list, so a target is never listed as known and invalidated at once.
    EXPECT_EQ(dropped["known_color_render_targets"], json::array({kTargetA, kTargetB}));
    EXPECT_TRUE(dropped["invalidated_color_render_targets"].empty());
    // With B known again, a transfer from it goes to the GPU queue as it did before the load.
    EXPECT_EQ(TransferFrom(reloaded.frontend, kTargetB), (Flags{true, false}));
    // A texture copy from a buffer restored but not redrawn is GPU work at once.
    Session copied;
    ASSERT_EQ(Restore(copied.queue, document), "ok");
    EXPECT_EQ(Command(copied.frontend, GspTextureCopy(Guest(kTargetA), HeapGuest(0xA000), 0x20, 0, 0x00010002, 0)),
              (Flags{true, false}));
}

// A queue that loads a document over a session of its own carries on exactly as a new queue loading it: what
// it remembered of its caches and of the colour buffer it last drew into is gone with its old state.
TEST(PicaSubmissionState, AQueueLoadedOverItsOwnSessionCarriesOnAsANewQueue) {
    Session saved;
    saved.Run();
    const json document = saved.queue.CaptureState();

    enum class Step { DrawA, DrawTexturedB, TransferFromA, TransferFromB };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each sequence exercises something a load could fail to reset: the last target drawn into, a
    // transfer held before its draw, a switch to the other target, or transfers from both before
    // any draw.
    const Case cases[] = {
        {"redraw the last buffer", {Step::DrawTexturedB, Step::DrawTexturedB, Step::TransferFromB}},
        {"held, then drawn", {Step::TransferFromB, Step::DrawTexturedB, Step::DrawTexturedB, Step::TransferFromB}},
        {"the other buffer", {Step::DrawA, Step::TransferFromA, Step::DrawTexturedB, Step::DrawA}},
        {"transfer first", {Step::TransferFromA, Step::TransferFromB, Step::DrawA, Step::DrawTexturedB}},
    };
    // The flags returned by TransferFrom are dropped here. A difference in how the two queues
    // treat a transfer shows in the saved state or the pending transfers compared after each step.
    const auto run = [](WexorNativePicaFrontend& frontend, Step step) {
        switch (step) {
            case Step::DrawA:
                Draw(frontend, ColorTargetDraw(kVertices, kTargetA));
                break;
            case Step::DrawTexturedB:
                Draw(frontend, TexturedDraw(kTargetB));
                break;
            case Step::TransferFromA:
                TransferFrom(frontend, kTargetA);
                break;
            case Step::TransferFromB:
                TransferFrom(frontend, kTargetB);
                break;
        }
    };
    for (const Case& c : cases) {
        // Drawn into B last, with both caches' entries found again, before the load replaces them.
        Session reused;
        reused.Run();
        // Drawing the same thing again leaves the queue with a remembered target and cache entries
        // in recent use, which is what the load has to forget.
        Draw(reused.frontend, TexturedDraw(kTargetB));
        reused.queue.TakePendingBatch();
        ASSERT_EQ(Restore(reused.queue, document), "ok") << c.name;
        // A new front end, so that both queues see the same registers.
        WexorNativePicaFrontend reused_frontend(&reused.queue);
        Session fresh;
        ASSERT_EQ(Restore(fresh.queue, document), "ok") << c.name;

        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // The new front end is used here, not reused.frontend, which still holds the registers
            // of the earlier draws.
            run(reused_frontend, c.steps[i]);
            run(fresh.frontend, c.steps[i]);
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            // Compared after every step and not just at the end, so that a failure names the first
            // step where the queues part. The document also covers the id counters, the caches and
            // the held transfers.
            ASSERT_EQ(reused.queue.CaptureState(), fresh.queue.CaptureState()) << where;
            const auto reused_transfers = reused.queue.PendingDisplayTransfers();
            const auto fresh_transfers = fresh.queue.PendingDisplayTransfers();
            ASSERT_TRUE(std::ranges::equal(reused_transfers, fresh_transfers)) << where;
            // The draws are taken in each step, so the comparison below sees the draws of that
            // step alone.
            const std::vector<WexorPicaDrawSubmission> reused_draws = reused.queue.TakePendingDraws();
            const std::vector<WexorPicaDrawSubmission> fresh_draws = fresh.queue.TakePendingDraws();
            ASSERT_EQ(reused_draws.size(), fresh_draws.size()) << where;
            for (std::size_t d = 0; d < reused_draws.size(); ++d) {
                const auto& a = reused_draws[d].resources;
                const auto& b = fresh_draws[d].resources;
                ASSERT_EQ(a.size(), b.size()) << where;
                for (std::size_t r = 0; r < a.size(); ++r) {
                    EXPECT_EQ(a[r].kind, b[r].kind) << where;
                    // Versions and hashes are compared as well as bytes, because a stale cache
                    // entry could deliver the right bytes under the wrong identity.
                    EXPECT_EQ(a[r].content_version, b[r].content_version) << where;
                    EXPECT_EQ(a[r].content_hash, b[r].content_hash) << where;
                    EXPECT_TRUE(std::ranges::equal(a[r].Bytes(), b[r].Bytes())) << where;
                }
            }
        }
    }
}

TEST(PicaSubmissionState, EarlierVersionsLoadWithTheirDefaults) {
    Session saved;
    saved.Run();
    const json v4 = saved.queue.CaptureState();

    // Each older document is made from the next newer one by removing what that version did not
    // have, so version 1 lacks everything removed on the way down to it.
    json v3 = v4;
    v3["format"] = "wexor_native_pica_submission_state_v3";
    v3.erase("raw_copy_producers");
    json v2 = v3;
    v2["format"] = "wexor_native_pica_submission_state_v2";
    v2["texture_snapshot_cache"][0]["mip_linear"] = true;  // ignored: version 2 has no such key
    for (const char* key : {"lod_bias_raw", "min_mip_level", "max_mip_level"}) {
        v2["texture_snapshot_cache"][0].erase(key);
    }
    json v1 = v2;
    v1["format"] = "wexor_native_pica_submission_state_v1";
    for (const char* key : {"next_geometry_content_version", "geometry_snapshot_sequence", "geometry_snapshot_cache",
                            "texture_snapshot_cache"}) {
        // Version 1 has no snapshot caches or geometry counters but keeps the submission and
        // completion ids and the render target lists, which must still load.
        v1.erase(key);
    }
    // A load always invalidates the known targets, whatever the version, and a document without a
    // ledger leaves an empty one.
    json v3_expected = AfterLoad(v4);
    v3_expected["raw_copy_producers"] = json::array();
    json v2_expected = v3_expected;
    // The level of detail values erased from version 2 are still expected here, so their defaults
    // must equal what TexturedDraw saved.
    v2_expected["texture_snapshot_cache"][0]["mip_linear"] = false;
    json v1_expected = v3_expected;
    // These are the values of a new queue. The content version starts at 1, since 0 is refused as
    // invalid.
    v1_expected["next_geometry_content_version"] = 1;
    v1_expected["geometry_snapshot_sequence"] = 0;
    v1_expected["geometry_snapshot_cache"] = json::array();
    v1_expected["texture_snapshot_cache"] = json::array();
    // The saved value must be false for the true written into version 2 to prove anything; if both
    // were true, a loader that wrongly read the key would pass.
    ASSERT_EQ(v4["texture_snapshot_cache"][0]["mip_linear"], false);

    // The first element spells out std::pair so that the type of the braced list can be deduced;
    // the others can then use plain braces.
    for (const auto& [document, expected] : {std::pair{v3, v3_expected}, {v2, v2_expected}, {v1, v1_expected}}) {
        Session loaded;
        ASSERT_EQ(Restore(loaded.queue, document), "ok") << document["format"];
        EXPECT_EQ(loaded.queue.CaptureState(), expected) << document["format"];
    }
}

TEST(PicaSubmissionState, RefusedDocumentsLeaveTheQueueAsItWas) {
    const std::string decode = "native PICA submission state decode failed: ";
    const std::string geometry_entry = "native PICA geometry cache entry is invalid";
    const std::string texture_entry = "native PICA texture cache entry is invalid";
    const std::string producer = "native PICA raw copy producer is invalid";
    const std::string held = "native PICA restored display transfer state is invalid";
    // Completion id 1 lies below the session's next id of 3 and the output address is not zero, so
    // each of the two cases using this entry breaks one rule by its own edit.
    const json a_held = {{"completion_id", 1},
                         {"input_physical_address", kTargetA},
                         {"output_physical_address", 1},
                         {"input_address", 0},
                         {"output_address", 0},
                         {"input_size", 0},
                         {"output_size", 0},
                         {"flags", 0}};
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string message;  // a message ending in ": " is a prefix
    };
    const Case cases[] = {
        {"unknown format", [](json& d) { d["format"] = "wexor_native_pica_submission_state_v5"; },
         "native PICA submission state is incompatible"},
        {"not an object", [](json& d) { d = json::array(); }, decode},
        {"other deferral", [](json& d) { d["defer_gpu_backed_display_transfers"] = false; },
         "native PICA submission state is incompatible"},
        {"submission id 0", [](json& d) { d["next_submission_id"] = 0; }, "native PICA submission sequence is invalid"},
        {"completion id 0", [](json& d) { d["next_completion_id"] = 0; }, "native PICA submission sequence is invalid"},
        {"string for a number", [](json& d) { d["next_completion_id"] = "3"; }, decode},
        {"negative counter", [](json& d) { d["next_submission_id"] = -1; }, decode},
        {"content version 0", [](json& d) { d["next_geometry_content_version"] = 0; },
         "native PICA geometry cache sequence is invalid"},
        {"geometry cache too long",
         [](json& d) {
             d["geometry_snapshot_cache"] = json::array();
             // Assigning past the end of a JSON array fills the gap with nulls, so index 4096
             // gives 4097 entries, one more than the limit. The expected message is the one for
             // the whole cache, so the length has to be checked before the entries are decoded.
             d["geometry_snapshot_cache"][4096] = 0;
         },
         "native PICA geometry cache is invalid"},
        {"geometry kind 2", [](json& d) { d["geometry_snapshot_cache"][0]["kind"] = 2; }, geometry_entry},
        {"geometry kind 258 (would narrow to 2)", [](json& d) { d["geometry_snapshot_cache"][0]["kind"] = 258; },
         decode},
        {"geometry slot 16", [](json& d) { d["geometry_snapshot_cache"][0]["slot"] = 16; }, geometry_entry},
        {"geometry size 0", [](json& d) { d["geometry_snapshot_cache"][0]["size"] = 0; }, geometry_entry},
        {"geometry size above 64 MiB", [](json& d) { d["geometry_snapshot_cache"][0]["size"] = 0x4000001; },
         geometry_entry},
        {"geometry used after the sequence",
         [](json& d) { d["geometry_snapshot_cache"][0]["last_used_sequence"] = 1000; }, geometry_entry},
        {"geometry key twice", [](json& d) { d["geometry_snapshot_cache"].push_back(d["geometry_snapshot_cache"][0]); },
         geometry_entry},
        {"geometry address wider than 32 bits",
         [](json& d) { d["geometry_snapshot_cache"][0]["physical_address"] = 0x100000000ull; }, decode},
        {"texture without a valid size", [](json& d) { d["texture_snapshot_cache"][0]["width"] = 0; }, texture_entry},
        {"texture key twice", [](json& d) { d["texture_snapshot_cache"].push_back(d["texture_snapshot_cache"][0]); },
         texture_entry},
        {"texture lod bias beyond 16 bits", [](json& d) { d["texture_snapshot_cache"][0]["lod_bias_raw"] = 40000; },
         decode},
        {"known target twice",
         [](json& d) {
             // Set to a fixed pair instead of appending to the list, so the case does not depend
             // on what the session saved.
             d["known_color_render_targets"] = json::array({kTargetA, kTargetA});
         },
         "native PICA render target state is duplicated"},
        {"invalidated target twice",
         [](json& d) {
             d["invalidated_color_render_targets"] = json::array({5, 5});
         },
         "native PICA invalidated render target state is duplicated"},
        {"ledger too long",
         [](json& d) {
             d["raw_copy_producers"] = json::array();
             // Index 1024 gives 1025 entries, one above the limit of 1024.
             d["raw_copy_producers"][1024] = 0;
         },
         "native PICA raw copy ledger is invalid"},
        {"producer at the next completion id",
         [](json& d) { d["raw_copy_producers"][0]["completion_id"] = d["next_completion_id"]; }, producer},
        {"producer after a future draw",
         [](json& d) { d["raw_copy_producers"][0]["after_draw_submission_id"] = d["next_submission_id"]; }, producer},
        {"producer without spans", [](json& d) { d["raw_copy_producers"][0]["spans"] = json::array(); }, producer},
        {"span at address 0", [](json& d) { d["raw_copy_producers"][0]["spans"][0]["address"] = 0; },
         "native PICA raw copy span is invalid"},
        {"span outside guest memory", [](json& d) { d["raw_copy_producers"][0]["spans"][0]["address"] = 0x08000000; },
         "native PICA raw copy producer cannot be observed after restore"},
        {"held transfer at the next completion id",
         [&](json& d) {
             json h = a_held;
             // Ids already handed out are all below next_completion_id, so an entry equal to it,
             // here 3, would collide with the next completion.
             h["completion_id"] = d["next_completion_id"];
             d["restored_display_transfers_awaiting_target"] = json::array({h});
         },
         held},
        {"held transfer without output",
         [&](json& d) {
             json h = a_held;
             h["output_physical_address"] = 0;
             d["restored_display_transfers_awaiting_target"] = json::array({h});
         },
         held},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document, since the edits change it in place and some replace it
        // altogether.
        Session source;
        source.Run();
        json document = source.queue.CaptureState();
        c.edit(document);
        // The live queue holds other state than the document, so any partial restore shows.
        Session live;
        // This queue knows only B and has no texture entry or copy, while the document holds A and
        // B, a texture and a copy. A field overwritten before the refusal would therefore differ
        // from the earlier capture.
        Draw(live.frontend, ColorTargetDraw(kVertices, kTargetB));
        live.queue.TakePendingBatch();
        const json before = live.queue.CaptureState();
        const std::string message = Restore(live.queue, document);
        if (c.message.ends_with(": ")) {
            EXPECT_TRUE(message.starts_with(c.message)) << c.name << ": " << message;
        } else {
            EXPECT_EQ(message, c.message) << c.name;
        }
        // Restoring is all or nothing: even a fault found late, such as one in the ledger or the
        // held transfers, must leave the counters and caches alone.
        EXPECT_EQ(live.queue.CaptureState(), before) << c.name;
    }
    // Without an observation callback no copy can be restored.
    Session source;
    source.Run();
    Fixture fixture;
    // The deferral flag matches the document, so the missing callback is the only thing left to
    // refuse.
    Queue unobserved(fixture.View(), true);
    EXPECT_EQ(Restore(unobserved, source.queue.CaptureState()),
              "native PICA raw copy producer cannot be observed after restore");
}

// A capture writes only what a load accepts: the newest 1,024 copies, at most 4,096 spans each.
TEST(PicaSubmissionState, ACaptureOfAnOversizedLedgerStillLoads) {
    Session saved;
    // The copies below are registered as following draw 1. This draw moves next_submission_id to
    // 2, without which a load would refuse them as following a future draw.
    Draw(saved.frontend, ColorTargetDraw(kVertices, kTargetA));
    saved.queue.TakePendingBatch();
    std::vector<Queue::RawCopySpan> many;
    for (std::uint32_t i = 0; i < 4100; ++i) {
        // One-byte spans two bytes apart leave a hole between neighbours, so they cannot be joined
        // into fewer spans. 4100 of them exceed the limit of 4096 by four.
        many.push_back({Fixture::kHeapPhysical + 0x20000 + 2 * i, 1});
    }
    std::string error;
    ASSERT_TRUE(saved.queue.RegisterRawCopyProducer(1, 1, many, &error)) << error;
    for (std::uint64_t id = 2; id <= 1030; ++id) {
        // These spans lie beyond the range of the first copy and next to each other without
        // overlapping, so no copy overwrites the bytes of another.
        const Queue::RawCopySpan span{Fixture::kHeapPhysical + 0x40000 + static_cast<std::uint32_t>(id) * 4, 4};
        ASSERT_TRUE(saved.queue.RegisterRawCopyProducer(id, 1, {&span, 1}, &error)) << error;
    }
    json document = saved.queue.CaptureState();
    // Registering by hand does not advance the queue's own counter, and a load refuses a producer
    // whose id is not below next_completion_id. The highest id used is 1030.
    document["next_completion_id"] = 1031;  // the ids were handed out by hand above
    ASSERT_EQ(document["raw_copy_producers"].size(), 1024u);
    // Ids 1 to 1030 were registered and the newest 1024 are kept, so the oldest one saved is 1030
    // - 1024 + 1 = 7.
    EXPECT_EQ(document["raw_copy_producers"][0]["completion_id"], 7);
    Session loaded;
    EXPECT_EQ(Restore(loaded.queue, document), "ok");

    // The copy with too many spans was the oldest and has been dropped from the document above, so
    // cutting down its spans needs a session where it is the only copy.
    Session first_only;
    Draw(first_only.frontend, ColorTargetDraw(kVertices, kTargetA));
    first_only.queue.TakePendingBatch();
    ASSERT_TRUE(first_only.queue.RegisterRawCopyProducer(1, 1, many, &error)) << error;
    json spans_document = first_only.queue.CaptureState();
    spans_document["next_completion_id"] = 2;
    // Four of the 4100 spans are left out of the capture; the copy itself is still saved and
    // accepted by a load.
    ASSERT_EQ(spans_document["raw_copy_producers"][0]["spans"].size(), 4096u);
    Session spans_loaded;
    EXPECT_EQ(Restore(spans_loaded.queue, spans_document), "ok");
}

}  // namespace

// The backend views filled from plans and records (transfer downscale, draw overrides, fills, the keys of
// the uniform blocks), and the static shadow actor catalog.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/StaticShadowActorCatalog.h"
#include "runtime/pica/plan/WexorPicaFragmentUniformStore.h"
#include "runtime/pica/plan/WexorPicaVertexUniformStore.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawBridge.h"
#include "tests/frelk/support/RecordingPicaRenderBackend.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaPresentationMode;

TEST(WexorPicaVulkanDrawBridge, TransferViewsShrinkTheOutputByTheDownscaleModeUnlessTheyCopyTextures) {
    struct Case {
        const char* name;
        std::uint32_t downscale;
        std::uint32_t textureCopyBytes;
        std::uint16_t width;
        std::uint16_t height;
    };
    // Starting from 400 by 240, modes 1 and 3 halve the width and mode 2 halves both sides. The
    // last row sets mode 2 together with a copy size and must keep the full size.
    const std::vector<Case> cases = {
        {"no downscale", 0, 0, 400, 240}, {"mode 1", 1, 0, 200, 240},           {"mode 2", 2, 0, 200, 120},
        {"mode 3", 3, 0, 200, 240},       {"texture copy", 2, 0x800, 400, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPicaRenderBackend backend;
        WexorPicaDisplayTransferSubmission transfer = SyntheticTransfer(9, 4);
        // The mode sits from bit 24 up, so mode 2 gives 0x02001000. The view is later expected to
        // carry this whole word unchanged, although its size already has the mode applied.
        transfer.transfer.flags = (c.downscale << 24) | 0x1000;
        transfer.transfer.texture_copy_bytes = c.textureCopyBytes;
        // Height in the upper half and width in the lower: 0x00780140 reads as 320 wide and 120
        // high. Unequal sides reveal a swap.
        transfer.transfer.input_size = (120u << 16) | 320u;
        ASSERT_TRUE(
            SubmitWexorPicaVulkanDisplayTransfer(backend, transfer, true, nullptr, 2, true, PicaPresentationMode{}));
        ASSERT_EQ(backend.transfers.size(), 1u);
        const auto& view = backend.transfers[0];
        EXPECT_EQ(view.outputWidth, c.width);
        EXPECT_EQ(view.outputHeight, c.height);
        EXPECT_EQ(view.inputWidth, 320u);
        EXPECT_EQ(view.inputHeight, 120u);
        EXPECT_EQ(view.completionId, 9u);
        EXPECT_EQ(view.namespaceId, 2u);
        EXPECT_EQ(view.inputAddress, kSyntheticColorBuffer);
        EXPECT_EQ(view.outputAddress, transfer.output_physical_address);
        EXPECT_EQ(view.flags, transfer.transfer.flags);
        EXPECT_EQ(view.textureCopyBytes, c.textureCopyBytes);
        EXPECT_EQ(view.afterDrawSubmissionId, 4u);
        EXPECT_TRUE(view.present);
        EXPECT_TRUE(view.signalInterrupt);
    }
}

// One plan goes down both paths: submitted as it is, then prepared with a viewport and a blend
// colour from the caller. The first view must show the plan's values and the second the caller's.
TEST(WexorPicaVulkanDrawBridge, DrawViewsCarryThePlanUnlessOverridden) {
    WexorPicaVulkanDrawPlan plan = SyntheticPlan(21);
    plan.drawState.corner_x = -8;
    plan.drawState.corner_y = 16;
    plan.drawState.depth_range = -1.0f;
    plan.drawState.near_plane = 0.25f;
    // The view states the opposite sense: z-buffering on in the plan means wBuffering false in the
    // view.
    plan.drawState.z_buffering = true;
    plan.drawState.flipped = true;
    plan.drawState.blend_constant = {0.5f, 0.25f, 0.125f, 1.0f};
    plan.temporalIdentity = {7, 8, 9, 10, 11};

    RecordingPicaRenderBackend backend;
    WexorPicaVulkanDrawBridgeTiming timing;
    ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr, &timing));
    // The first two values are half extents, so 100 becomes a view width of 200. The final false
    // turns the depth map off, which the view reports as w-buffering.
    const WexorPicaViewportState viewport{100.0f, 60.0f, 0.5f, 0.0f, 4, 2, false};
    const std::array<float, 4> blend = {1.0f, 0.0f, 0.0f, 0.0f};
    WexorPicaVulkanDrawOverrides overrides;
    overrides.viewport = &viewport;
    overrides.blendColor = &blend;
    ASSERT_TRUE(PrepareWexorPicaVulkanSequenceDraw(backend, plan, nullptr, 2, &overrides));
    // The recorded calls name the plan and the namespace, which shows that each function reached
    // its own backend entry, once and in order.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"SubmitPicaDraw(21,1)", "PreparePicaSequenceDraw(21,2)"}));

    const auto& captured = backend.draws.at(0);
    EXPECT_EQ(captured.commandListOffsetWords, 84u);
    EXPECT_EQ(captured.temporalIdentity, plan.temporalIdentity);
    EXPECT_EQ(captured.viewportCornerX, -8.0f);
    EXPECT_EQ(captured.viewportCornerY, 16.0f);
    EXPECT_EQ(captured.viewportWidth, 400.0f);
    EXPECT_EQ(captured.viewportHeight, 240.0f);
    EXPECT_EQ(captured.depthRange, -1.0f);
    EXPECT_EQ(captured.nearPlane, 0.25f);
    EXPECT_FALSE(captured.wBuffering);
    EXPECT_TRUE(captured.flipped);
    EXPECT_EQ(captured.blendConstantColor, plan.drawState.blend_constant);
    EXPECT_EQ(captured.framebufferWidth, 400u);
    EXPECT_EQ(captured.depthPhysicalAddress, kSyntheticDepthBuffer);
    // The durations depend on the machine, so they can only be held to not being negative.
    EXPECT_GE(timing.viewSeconds, 0.0);
    EXPECT_GE(timing.backendSeconds, 0.0);

    const auto& prepared = backend.prepared_draws.at(0);
    EXPECT_EQ(prepared.viewportWidth, 200.0f);
    EXPECT_EQ(prepared.viewportCornerX, 4.0f);
    EXPECT_EQ(prepared.depthRange, 0.5f);
    EXPECT_TRUE(prepared.wBuffering);
    EXPECT_EQ(prepared.blendConstantColor, blend);
}

// The uniform blocks of every view a backend was handed, copied while the view lived, with their keys.
class BlockCapturingBackend final : public RecordingPicaRenderBackend {
public:
    // Owns a copy of the bytes, because the blocks are compared long after the views that carried
    // them are gone.
    struct Block {
        std::string step;
        Frelk::RendererDuomar::PicaUniformBlockKey key;
        std::vector<std::uint8_t> bytes;
    };

    // Captures before forwarding, so the block is kept whatever the base class answers.
    bool SubmitPicaDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override {
        Capture(draw);
        return RecordingPicaRenderBackend::SubmitPicaDraw(draw, error);
    }
    bool PreparePicaSequenceDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override {
        Capture(draw);
        return RecordingPicaRenderBackend::PreparePicaSequenceDraw(draw, error);
    }

    // Label of the running step, set by the test before it submits and copied into each block to
    // name the pair in a failure.
    std::string step;
    // Grows in step with the fragment list, one entry in each per view, so one index means the
    // same draw in both.
    std::vector<Block> vertex;
    std::vector<Block> fragment;

private:
    void Capture(const Frelk::RendererDuomar::PicaDrawView& draw) {
        vertex.push_back(
            {step, draw.vertexUniformKey, {draw.vertexUniformBytes.begin(), draw.vertexUniformBytes.end()}});
        fragment.push_back(
            {step, draw.fragmentUniformKey, {draw.fragmentUniformBytes.begin(), draw.fragmentUniformBytes.end()}});
    }
};

// Fills a record with random bytes, padding included, and copies them in with memcpy, so Record
// has to be trivially copyable. Floats may come out as NaN, which is why the tests compare bytes
// and not values.
template <class Record>
Record RandomBytesRecord(std::mt19937& random) {
    std::vector<std::uint8_t> bytes(sizeof(Record));
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    Record record;
    std::memcpy(&record, bytes.data(), sizeof(Record));
    return record;
}

// Toggles the lowest bit of one byte, so the record is sure to differ afterwards. The offset must
// be below sizeof(Record).
template <class Record>
void FlipByte(Record& record, std::size_t offset) {
    reinterpret_cast<std::uint8_t*>(&record)[offset] ^= 1;
}

// Blocks whose keys vouch for the same bytes hold the same bytes, over the ways a view's blocks are made:
// records interned again (by equal bytes, in this store and another), plans copied (a repeated sample),
// records changed through a copy of the handle (an interpolated sample), the flip and the depth words
// changed, each record or the viewport replaced by a caller's, the fragment scratch packing anew and
// skipped, the preparation path without a scratch, and records the store dropped and made again. Held
// records give keys that vouch; caller's records and changed copies give none.
TEST(WexorPicaVulkanDrawBridge, UniformBlocksWithEqualKeysHoldEqualBytes) {
    // A fixed seed gives the same records on each run. The drop step below draws from this
    // generator too, after the four records have been made.
    std::mt19937 random(301);
    WexorPicaVertexUniformStore vertexStore;
    WexorPicaFragmentUniformStore fragmentStore;
    WexorPicaVertexUniformStore otherVertexStore;
    WexorPicaFragmentUniformStore otherFragmentStore;
    const auto vertexA = RandomBytesRecord<WexorPicaVertexUniformState>(random);
    const auto vertexB = RandomBytesRecord<WexorPicaVertexUniformState>(random);
    const auto fragmentA = RandomBytesRecord<WexorPicaFragmentUniformState>(random);
    const auto fragmentB = RandomBytesRecord<WexorPicaFragmentUniformState>(random);
    // Holds the first records for the whole test and is const, so a step that wants a change has
    // to work on a copy.
    const WexorPicaVulkanDrawPlan base = [&] {
        WexorPicaVulkanDrawPlan plan = SyntheticPlan(40);
        plan.vertexShader.uniforms = vertexStore.Intern(vertexA);
        plan.fragmentShader.uniforms = fragmentStore.Intern(fragmentA);
        return plan;
    }();
    const WexorPicaViewportState otherViewport{100.0f, 60.0f, 0.5f, 0.125f, 4, 2, false};

    BlockCapturingBackend backend;
    // Shared by the steps that submit, so a block packed in one step may be taken up by the next.
    // That makes the order of the table part of the test.
    WexorPicaVulkanDrawViewScratch scratch;
    // The two flags say whether the vertex and the fragment key of the views made by run are
    // expected to vouch for their bytes.
    struct Step {
        const char* name;
        bool vertexVouches;
        bool fragmentVouches;
        std::function<void()> run;
    };
    // The ASSERT leaves only this lambda. A draw that never reached the backend is caught by the
    // block count in the loop below.
    const auto submit = [&](const WexorPicaVulkanDrawPlan& plan, const WexorPicaVulkanDrawOverrides* overrides) {
        ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, overrides, nullptr, &scratch));
    };
    const std::vector<Step> steps = {
        {"held records", true, true, [&] { submit(base, nullptr); }},
        {"repeated sample", true, true,
         [&] {
             // The copy shares the records with base, so its keys must go on vouching although the
             // plan object is another one.
             const WexorPicaVulkanDrawPlan copy = base;
             submit(copy, nullptr);
         }},
        {"interned again", true, true,
         [&] {
             // Another plan with records found again by their bytes: the keys have to follow the
             // records and not the plan.
             WexorPicaVulkanDrawPlan plan = SyntheticPlan(41);
             plan.vertexShader.uniforms = vertexStore.Intern(vertexA);
             plan.fragmentShader.uniforms = fragmentStore.Intern(fragmentA);
             submit(plan, nullptr);
         }},
        {"other records", true, true,
         [&] {
             // Puts the second records through the shared scratch. The step after this returns to
             // the first ones, so a scratch that wrongly kept its fragment block would hand out
             // the wrong bytes.
             WexorPicaVulkanDrawPlan plan = base;
             plan.vertexShader.uniforms = vertexStore.Intern(vertexB);
             plan.fragmentShader.uniforms = fragmentStore.Intern(fragmentB);
             submit(plan, nullptr);
         }},
        {"back to the first fragment record", true, true, [&] { submit(base, nullptr); }},
        {"other store", true, true,
         [&] {
             // The second records are interned first here, while the other stores began with the
             // first ones. If keys only counted records per store, two different records would get
             // equal keys and the pair check would find unequal bytes.
             WexorPicaVulkanDrawPlan plan = base;
             plan.vertexShader.uniforms = otherVertexStore.Intern(vertexB);
             plan.fragmentShader.uniforms = otherFragmentStore.Intern(fragmentB);
             submit(plan, nullptr);
         }},
        {"other store, first records", true, true,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             plan.vertexShader.uniforms = otherVertexStore.Intern(vertexA);
             plan.fragmentShader.uniforms = otherFragmentStore.Intern(fragmentA);
             submit(plan, nullptr);
         }},
        {"flipped", true, true,
         [&] {
             // The flip word is part of the vertex block but not of the record, so the same record
             // now gives other bytes and its key must tell the two apart.
             WexorPicaVulkanDrawPlan plan = base;
             plan.drawState.flipped = !plan.drawState.flipped;
             submit(plan, nullptr);
         }},
        {"depth scale", true, true,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             // The depth scale goes into the fragment block from the draw state. The record stays
             // the same, so a key made from the record alone would match a block with other bytes.
             plan.drawState.depth_range += 0.25f;
             submit(plan, nullptr);
         }},
        {"depth offset", true, true,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             plan.drawState.near_plane += 0.25f;
             submit(plan, nullptr);
         }},
        {"w-buffering", true, true,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             // Switches the w-buffering word of the fragment block, the third word that does not
             // come from the record.
             plan.drawState.z_buffering = !plan.drawState.z_buffering;
             submit(plan, nullptr);
         }},
        {"viewport replaced", true, true,
         [&] {
             WexorPicaVulkanDrawOverrides overrides;
             // Replaces the depth scale, offset and w-buffering word at once. The records are
             // still held ones, so both keys are expected to vouch.
             overrides.viewport = &otherViewport;
             submit(base, &overrides);
         }},
        {"vertex record replaced", false, true,
         [&] {
             WexorPicaVulkanDrawOverrides overrides;
             // Points at a record of the caller, which no store stands behind, so the vertex key
             // must not vouch even though equal bytes were interned before. The fragment side
             // still uses the plan's record.
             overrides.vertexUniforms = &vertexB;
             submit(base, &overrides);
         }},
        {"fragment record replaced", true, false,
         [&] {
             WexorPicaVulkanDrawOverrides overrides;
             overrides.fragmentUniforms = &fragmentB;
             submit(base, &overrides);
         }},
        {"interpolated sample", false, false,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             // The handle is shared with base, so writing must not reach base's record. The last
             // step submits base again, and a leaked change would break its match with the first
             // step.
             FlipByte(plan.vertexShader.uniforms.Mutable(), 300);
             FlipByte(plan.fragmentShader.uniforms.Mutable(), 200);
             submit(plan, nullptr);
         }},
        {"changed in place", false, false,
         [&] {
             // A held record the store let go of, only this handle holds: it is written where it lies.
             WexorPicaVulkanDrawPlan plan = base;
             {
                 WexorPicaVertexUniformStore lone;
                 // The store ends with this scope, which leaves the plan's handle as the only
                 // holder.
                 plan.vertexShader.uniforms = lone.Intern(vertexB);
             }
             // The write needs no copy here, but the record no longer has the bytes its key stood
             // for, so the key must stop vouching all the same.
             FlipByte(plan.vertexShader.uniforms.Mutable(), 100);
             // Built straight from the bytes without a store, so there is no held record to vouch
             // for.
             plan.fragmentShader.uniforms = WexorPicaSharedFragmentUniforms(fragmentB);
             submit(plan, nullptr);
         }},
        {"prepared without a scratch", true, true,
         [&] {
             WexorPicaVulkanDrawPlan plan = base;
             // The two changes repeat those of the "flipped" and "depth offset" steps. Where the
             // keys match, blocks packed without a scratch are compared with blocks packed through
             // one.
             plan.drawState.flipped = !plan.drawState.flipped;
             plan.drawState.near_plane += 0.25f;
             ASSERT_TRUE(PrepareWexorPicaVulkanSequenceDraw(backend, plan, nullptr, 1, nullptr));
         }},
        {"dropped and made again", true, true,
         [&] {
             // Nothing holds the second records but this plan; once it is gone the store drops them as it
             // grows, and the same bytes (then other bytes) are made again.
             {
                 WexorPicaVulkanDrawPlan plan = base;
                 plan.vertexShader.uniforms = vertexStore.Intern(vertexB);
                 plan.fragmentShader.uniforms = fragmentStore.Intern(fragmentB);
             }
             // The returned handles are discarded at once, so these records pile up in the stores
             // without a holder.
             for (int i = 0; i < 600; ++i) {
                 vertexStore.Intern(RandomBytesRecord<WexorPicaVertexUniformState>(random));
                 fragmentStore.Intern(RandomBytesRecord<WexorPicaFragmentUniformState>(random));
             }
             WexorPicaVulkanDrawPlan plan = base;
             // Interns the second bytes anew. If the key equals one from the earlier steps, the
             // blocks are compared with those captured then.
             plan.vertexShader.uniforms = vertexStore.Intern(vertexB);
             plan.fragmentShader.uniforms = fragmentStore.Intern(fragmentB);
             submit(plan, nullptr);
             auto changed = vertexB;
             // One byte apart from the record just submitted. A key that merely named a reused
             // place in the store could repeat for other bytes, and the pair check would notice.
             FlipByte(changed, 500);
             plan.vertexShader.uniforms = vertexStore.Intern(changed);
             auto changedFragment = fragmentB;
             FlipByte(changedFragment, 300);
             plan.fragmentShader.uniforms = fragmentStore.Intern(changedFragment);
             submit(plan, nullptr);
         }},
        {"held records at the end", true, true, [&] { submit(base, nullptr); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        backend.step = step.name;
        // Remembers where the step's blocks begin: a step may submit more than once, as the drop
        // step does, and each of its blocks is checked. A step that submitted nothing stops the
        // test.
        const std::size_t before = backend.vertex.size();
        step.run();
        ASSERT_GT(backend.vertex.size(), before);
        for (std::size_t i = before; i < backend.vertex.size(); ++i) {
            EXPECT_EQ(backend.vertex[i].key.Vouches(), step.vertexVouches);
            EXPECT_EQ(backend.fragment[i].key.Vouches(), step.fragmentVouches);
        }
    }
    // Counts the matches, because keys that never matched would pass the comparison without
    // proving anything.
    std::size_t vouchedPairs = 0;
    for (const std::vector<BlockCapturingBackend::Block>* blocks : {&backend.vertex, &backend.fragment}) {
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            // Stopping below i takes each pair once and leaves out a block against itself.
            for (std::size_t j = 0; j < i; ++j) {
                const BlockCapturingBackend::Block& a = (*blocks)[i];
                const BlockCapturingBackend::Block& b = (*blocks)[j];
                // The claim runs one way only: equal keys promise equal bytes, while different
                // keys over the same bytes are allowed and not counted.
                if (a.key.SameBytesAs(b.key)) {
                    ++vouchedPairs;
                    EXPECT_EQ(a.bytes, b.bytes) << "'" << a.step << "' and '" << b.step << "'";
                }
            }
        }
    }
    // The first records' blocks vouch for each other across the steps that leave them alone.
    EXPECT_GE(vouchedPairs, 20u);
}

// The blocks as the shaders lay them out, written byte by byte: the vertex block is b, the flip word, eight
// zero bytes, i and f; the fragment block is the record's bytes 0..115, the depth scale, the depth offset,
// the w-buffering word, the record's bytes 116..2099 and its bytes from 2112 on.
std::vector<std::uint8_t> PlainVertexBlock(const WexorPicaVertexUniformState& record, bool flipped) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    // A header of 16 zero bytes: b fills bytes 0 to 3, the flip word 4 to 7, and 8 to 15 stay
    // zero.
    std::vector<std::uint8_t> block(16, 0);
    for (std::size_t i = 0; i < 4; ++i) {
        block[i] = bytes[offsetof(WexorPicaVertexUniformState, b) + i];
    }
    // Only the lowest byte of the word is written; the other three keep their zeros, which makes a
    // little-endian 1.
    block[4] = flipped ? 1 : 0;
    // The header is full, so i starts at block byte 16 and f follows right behind it with no gap.
    for (std::size_t i = 0; i < sizeof(record.i); ++i) {
        block.push_back(bytes[offsetof(WexorPicaVertexUniformState, i) + i]);
    }
    for (std::size_t i = 0; i < sizeof(record.f); ++i) {
        block.push_back(bytes[offsetof(WexorPicaVertexUniformState, f) + i]);
    }
    return block;
}

std::vector<std::uint8_t> PlainFragmentBlock(const WexorPicaFragmentUniformState& record,
                                             const WexorPicaViewportState& viewport) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    // The three inserted words take 12 bytes, so record byte 116 lands at block byte 128 and 2099
    // at 2111. Leaving out record bytes 2100 to 2111 makes up for that: byte 2112 is back at 2112,
    // and the block is as long as the record.
    std::vector<std::uint8_t> block(bytes, bytes + 116);
    // Appends the four raw bytes, so a float goes in with its exact bits and no conversion.
    const auto appendWord = [&block](const void* word) {
        const auto* wordBytes = static_cast<const std::uint8_t*>(word);
        block.insert(block.end(), wordBytes, wordBytes + 4);
    };
    // The word has the opposite sense of the flag: 1 when the depth map is off.
    const std::uint32_t wBuffering = viewport.depth_map_enable ? 0 : 1;
    appendWord(&viewport.depth_scale);
    appendWord(&viewport.depth_offset);
    appendWord(&wBuffering);
    block.insert(block.end(), bytes + 116, bytes + 2100);
    block.insert(block.end(), bytes + 2112, bytes + sizeof(record));
    return block;
}

// Every way a view's blocks are packed (the plan's own records or a caller's, with a scratch or without,
// flipped or not, depth from z or w-buffering) gives the blocks written plainly, for records of random
// bytes: a run copied from the wrong place or of the wrong length shows in some byte.
TEST(WexorPicaVulkanDrawBridge, PackedUniformBlocksAreTheRecordsLaidOutAsTheShadersRead) {
    std::mt19937 random(907);
    WexorPicaVertexUniformStore vertexStore;
    WexorPicaFragmentUniformStore fragmentStore;
    // Four independent switches, which the table mixes rather than tries in all 16 combinations.
    // Each one appears both on and off.
    struct Case {
        const char* name;
        bool scratch;
        bool replaced;
        bool flipped;
        bool zBuffering;
    };
    const Case cases[] = {
        {"own records, no scratch", false, false, false, false},
        {"own records, no scratch, flipped, z", false, false, true, true},
        {"own records, scratch", true, false, false, true},
        {"own records, scratch, flipped", true, false, true, false},
        {"replaced records, no scratch", false, true, true, false},
        {"replaced records, scratch", true, true, false, true},
    };
    BlockCapturingBackend backend;
    // Serves the three scratch cases in turn, each with new records, so a block left over from the
    // case before would show.
    WexorPicaVulkanDrawViewScratch scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These two are the records the blocks must show in the end, whether they arrive through
        // the plan or through the overrides.
        const auto vertex = RandomBytesRecord<WexorPicaVertexUniformState>(random);
        const auto fragment = RandomBytesRecord<WexorPicaFragmentUniformState>(random);
        WexorPicaVulkanDrawPlan plan = SyntheticPlan(60);
        plan.drawState.flipped = c.flipped;
        plan.drawState.z_buffering = c.zBuffering;
        // Random depth words, so taking one for the other or leaving one out shows in the fragment
        // block.
        plan.drawState.depth_range = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
        plan.drawState.near_plane = std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
        WexorPicaVulkanDrawOverrides overrides;
        if (c.replaced) {
            // The plan gets unrelated records of its own, so packing those instead of the caller's
            // gives wrong bytes.
            plan.vertexShader.uniforms = vertexStore.Intern(RandomBytesRecord<WexorPicaVertexUniformState>(random));
            plan.fragmentShader.uniforms =
                fragmentStore.Intern(RandomBytesRecord<WexorPicaFragmentUniformState>(random));
            // The overrides only point at the locals, which live until the end of this round and
            // so outlast the submission.
            overrides.vertexUniforms = &vertex;
            overrides.fragmentUniforms = &fragment;
        } else {
            plan.vertexShader.uniforms = vertexStore.Intern(vertex);
            plan.fragmentShader.uniforms = fragmentStore.Intern(fragment);
        }
        ASSERT_TRUE(SubmitWexorPicaVulkanDrawPlan(backend, plan, nullptr, 1, c.replaced ? &overrides : nullptr, nullptr,
                                                  c.scratch ? &scratch : nullptr));
        EXPECT_EQ(backend.vertex.back().bytes, PlainVertexBlock(vertex, c.flipped));
        // No case replaces the viewport, so the three inserted words are expected from the plan's
        // own draw state even when both records are the caller's.
        EXPECT_EQ(backend.fragment.back().bytes, PlainFragmentBlock(fragment, WexorPicaViewportOf(plan.drawState)));
    }
}

// The same fill is submitted twice, refused and then accepted, to check both the way back of the
// backend's message and the view itself.
TEST(WexorPicaVulkanDrawBridge, FillViewsAndBackendMessagesPassThrough) {
    RecordingPicaRenderBackend backend;
    // Holds for the next fill only; the second submission goes through without resetting anything.
    backend.RefuseNext("SubmitPicaMemoryFill", "fill refused");
    std::string error;
    const WexorPicaMemoryFillSubmission fill = SyntheticFill(3);
    EXPECT_FALSE(SubmitWexorPicaVulkanMemoryFill(backend, fill, &error, 1));
    EXPECT_EQ(error, "fill refused");
    ASSERT_TRUE(SubmitWexorPicaVulkanMemoryFill(backend, fill, &error, 2));
    // The first recorded fill is the one in namespace 2, so the refused one left no record.
    const auto& view = backend.fills.at(0);
    EXPECT_EQ(view.namespaceId, 2u);
    EXPECT_EQ(view.startAddress, fill.start_physical_address);
    EXPECT_EQ(view.endAddress, fill.end_physical_address);
    EXPECT_EQ(view.value, fill.value);
    EXPECT_EQ(view.control, fill.control);
}

// An actor counts when its geometry flag is set, its identity is below 2^48 and the type in the
// upper bits is listed. The rows break these conditions one at a time.
TEST(StaticShadowActorCatalog, MarksListedActorGeometryOnly) {
    struct Case {
        const char* name;
        bool geometry;
        std::uint64_t identity;
        bool expected;
    };
    // The type starts at bit 32. The low 32 bits may hold anything: adding 0x1234 below type 57
    // must not change the answer.
    constexpr std::uint64_t kType57 = std::uint64_t{57} << 32;
    // The row above 2^48 carries the listed type 57 in its lower bits, so dropping the high bit
    // instead of refusing it would wrongly match. 0xFFFF << 32 is still below 2^48, so the range
    // limit alone does not turn the sentinel away.
    const std::vector<Case> cases = {
        {"listed type", true, kType57 | 0x1234, true},
        {"last listed type", true, std::uint64_t{470} << 32, true},
        {"not actor geometry", false, kType57, false},
        {"identity of 2^48", true, std::uint64_t{1} << 48, false},
        {"listed type above 2^48", true, (std::uint64_t{1} << 48) | kType57, false},
        {"type outside the catalog", true, std::uint64_t{58} << 32, false},
        {"type 0", true, 0x1234, false},
        {"identity 0", true, 0, false},
        {"excluded type 20", true, std::uint64_t{20} << 32, false},
        {"excluded type 154", true, std::uint64_t{154} << 32, false},
        {"sentinel type", true, std::uint64_t{0xFFFF} << 32, false},
    };
    // The rows expecting true depend on the catalog being enabled, so a disabled one stops here
    // rather than failing row by row.
    ASSERT_TRUE(StaticShadowActorCatalogEnabled());
    for (const Case& c : cases) {
        EXPECT_EQ(IsWexorPicaStaticShadowActor(c.geometry, c.identity), c.expected) << c.name;
    }
    // The table has to end in its sentinel, so a newly listed type belongs before that entry.
    EXPECT_EQ(StaticShadowActorCatalogDetail::kEntries.back().actorType,
              StaticShadowActorCatalogDetail::kSentinelActorType);
}

}  // namespace
}  // namespace wexor::test

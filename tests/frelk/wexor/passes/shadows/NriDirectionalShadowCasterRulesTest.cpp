// The directional shadow map's caster decisions without a device: the pipeline key table (depth bias in,
// culling ignored by the contact variant, the fragment id with the alpha caster program), the states no
// pipeline is made for, the alpha caster program test, the room-shadow selection's statuses and
// rejections, and the replacement line at most every two seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaResolvedDrawRecord;
using Frelk::RendererDuomar::PicaResolvedVertexLayout;
using Frelk::RendererDuomar::PicaSceneShaderProgram;
using Frelk::RendererDuomar::PicaSceneShaderStage;
using Frelk::RendererDuomar::PicaSceneTopology;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Frelk::RendererDuomar::RoomShadowShellScene;

// A vertex program whose layout fits its text.
PicaSceneShaderProgram VertexProgram() {
    PicaSceneShaderProgram program;
    program.stage = PicaSceneShaderStage::Vertex;
    program.identity = 0x1111;
    // A hundred spaces stand in for real text, since the layout checks only need its length.
    // source_size below must equal that length, and the offsets must keep to their order inside
    // it: 10, 10, 20, 30, 90, with nothing past 100.
    program.source = std::string(100, ' ');
    auto& l = program.vertexHookLayout;
    l.tag = 10;
    l.source_size = 100;
    l.declarations_end = l.program_begin = 10;
    l.program_end = 20;
    l.main_begin = 30;
    l.main_end = 90;
    return program;
}

// A fragment program whose layout has the body and the alpha end in order.
PicaSceneShaderProgram FragmentProgram() {
    PicaSceneShaderProgram program;
    program.stage = PicaSceneShaderStage::Fragment;
    program.identity = 0x2222;
    program.source = std::string(200, ' ');
    auto& l = program.fragmentHookLayout;
    l.source_length = 200;
    // The hook offsets rise through the 200 characters: 50, 62, 150, 190. DepthEpilogue at 150 is
    // the alpha end, so the body start at 62 comes before it.
    l.hooks[static_cast<int>(PicaShaderHookPoint::MainDeclaration)] = 50;
    l.hooks[static_cast<int>(PicaShaderHookPoint::MainBodyBegin)] = 62;
    l.hooks[static_cast<int>(PicaShaderHookPoint::DepthEpilogue)] = 150;
    l.hooks[static_cast<int>(PicaShaderHookPoint::MainBodyEnd)] = 190;
    l.outputs.valid = true;
    l.outputs.output_mask = 1;
    l.outputs.primary_location = 0;
    l.outputs.depth_output = Frelk::RendererDuomar::PicaFragmentDepthOutput::FixedFunction;
    return program;
}

// Owns the programs and the layout that its records point at. A record must not outlive its
// fixture, and a change to the fixture shows through records made earlier, because they hold
// addresses and not copies.
struct Fixture {
    PicaSceneShaderProgram vertex = VertexProgram();
    PicaSceneShaderProgram fragment = FragmentProgram();
    // 0x3333 is the layout identity that goes into the pipeline key, and 32 is the stride of the
    // one binding.
    PicaResolvedVertexLayout layout{0x3333, {{0, 32, 0}}, {{0, 0, 0, 0, 4, 0}, {1, 0, 16, 0, 4, 16}}};

    PicaResolvedDrawRecord Record() const {
        PicaResolvedDrawRecord record;
        record.effectiveVertexProgram = &vertex;
        record.effectiveFragmentProgram = &fragment;
        record.vertexLayout = &layout;
        record.fragmentUniformRange = {0, 256};
        record.resolvedMaterialState.cullMode = 2;
        record.resolvedMaterialState.frontFace = 1;
        return record;
    }
};

TEST(NriDirectionalShadowCasterRules, PipelineKeysFollowTheTable) {
    const Fixture f;
    // A default plan has zero biases and leaves native caster culling on, which the zero bias
    // bytes and the cull byte of 2 below rely on.
    const DirectionalShadowFramePlan plan;
    const PicaResolvedDrawRecord base = f.Record();
    const std::uint64_t key = DirectionalShadowCasterPipelineKey(base, plan, false);

    // FNV-1a 64 of the fields in their order, transcribed here.
    std::uint64_t expected = 0x14650fb0739d0383ull;
    // FNV-1a takes the exclusive or first and multiplies second; swapping the two gives a
    // different hash. The product wraps modulo 2^64, which is well defined for unsigned values.
    const auto byte = [&](std::uint8_t b) { expected = (expected ^ b) * 0x100000001b3ull; };
    // Feeds the low byte first whatever the host byte order is. 0x1111 goes in as 0x11, 0x11 and
    // then six zero bytes.
    const auto u64 = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            byte(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u64(0x1111);
    byte(0);  // list
    byte(2);  // cull
    byte(1);  // front face
    // Two four-byte floats make eight bytes, and 0.0f has all bits zero. A field added to the key,
    // or moved within it, has to be added or moved here too.
    for (int i = 0; i < 8; ++i)
        byte(0);  // two zero biases
    u64(0x3333);
    EXPECT_EQ(key, expected);

    // The set gathers keys that must differ from one another. insert().second is true only for a
    // key not yet present, so each insertion is compared with all the earlier ones and not just
    // with the base key.
    std::set<std::uint64_t> keys{key};
    DirectionalShadowFramePlan biased = plan;
    biased.depthBiasConstant = 1.5f;
    EXPECT_TRUE(keys.insert(DirectionalShadowCasterPipelineKey(base, biased, false)).second);
    // Going back to the plain plan clears the constant bias, so only the slope can change the next
    // key. This slope-only plan is also the one used for the shell key at the end.
    biased = plan;
    biased.depthBiasSlope = 0.25f;
    EXPECT_TRUE(keys.insert(DirectionalShadowCasterPipelineKey(base, biased, false)).second);
    // Without native culling the cull byte is 0; the contact variant ignores culling and has its own basis.
    PicaResolvedDrawRecord unculled = base;
    unculled.resolvedMaterialState.cullMode = 0;
    DirectionalShadowFramePlan noCulling = plan;
    noCulling.nativeCasterCulling = false;
    // Both sides reach cull byte 0 by different routes: the left has cull mode 2 with culling
    // turned off in the plan, the right has cull mode 0 with culling on.
    EXPECT_EQ(DirectionalShadowCasterPipelineKey(base, noCulling, false),
              DirectionalShadowCasterPipelineKey(unculled, plan, false));
    // With the contact flag set, cull modes 2 and 0 must share one key, otherwise the same
    // pipeline would be made twice.
    EXPECT_EQ(DirectionalShadowCasterPipelineKey(base, plan, true),
              DirectionalShadowCasterPipelineKey(unculled, plan, true));
    EXPECT_TRUE(keys.insert(DirectionalShadowCasterPipelineKey(base, plan, true)).second);
    // An alpha-tested caster with its program adds the fragment id; an always-passing test does not.
    PicaResolvedDrawRecord alpha = base;
    alpha.resolvedMaterialState.alphaTestEnabled = true;
    alpha.resolvedMaterialState.alphaTestFunction = 4;
    EXPECT_TRUE(keys.insert(DirectionalShadowCasterPipelineKey(alpha, plan, false)).second);
    // alphaTestEnabled stays true here, so the function alone decides that the fragment id is left
    // out and the key falls back to the base key.
    alpha.resolvedMaterialState.alphaTestFunction = kPicaAlphaTestAlways;
    EXPECT_EQ(DirectionalShadowCasterPipelineKey(alpha, plan, false), key);
    // The shell key: its own basis over the biases alone.
    EXPECT_NE(RoomShadowShellPipelineKey(plan), RoomShadowShellPipelineKey(biased));
}

TEST(NriDirectionalShadowCasterRules, StatesWithoutAPipelineAreRejected) {
    Fixture f;
    // The untouched fixture has to pass first. Each rejection below then comes from the single
    // thing that was changed.
    EXPECT_FALSE(DirectionalShadowCasterStateRejected(f.Record()));
    PicaResolvedDrawRecord cull = f.Record();
    cull.resolvedMaterialState.cullMode = 3;
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(cull));
    PicaResolvedDrawRecord topology = f.Record();
    topology.resolvedMaterialState.topology = static_cast<PicaSceneTopology>(2);
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(topology));
    PicaResolvedDrawRecord noProgram = f.Record();
    noProgram.effectiveVertexProgram = nullptr;
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(noProgram));
    // This edits the shared layout, so f.Record() picks it up through its pointer. 70000 is more
    // than a 16-bit stride can hold, which ends at 65535.
    f.layout.bindings[0].stride = 70000;
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(f.Record()));
    // The stride is put back before the next case; left at 70000, it would cause the rejection by
    // itself and hide the hook check.
    f.layout.bindings[0].stride = 32;
    const auto recorded = f.vertex.vertexHookLayout.source_size;
    // 101 no longer matches the 100 characters of the text, so the hooks do not belong to it and
    // the draw is rejected.
    f.vertex.vertexHookLayout.source_size = 101;
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(f.Record()));
    // Hooks that fit a text which did not compile are no hooks.
    f.vertex.vertexHookLayout.source_size = recorded;
    // Stops the test if the restored fixture is still rejected, since the compileFailed case would
    // then prove nothing.
    ASSERT_FALSE(DirectionalShadowCasterStateRejected(f.Record()));
    f.vertex.compileFailed = true;
    EXPECT_FALSE(f.vertex.VertexHooksAvailable());
    EXPECT_TRUE(DirectionalShadowCasterStateRejected(f.Record()));
}

TEST(NriDirectionalShadowCasterRules, TheAlphaCasterProgramNeedsUsableAlphaHooks) {
    Fixture f;
    // One record serves the whole test. It points at f.fragment, so the later edits to that
    // program reach it without a new record.
    PicaResolvedDrawRecord record = f.Record();
    record.resolvedMaterialState.alphaTestEnabled = true;
    record.resolvedMaterialState.alphaTestFunction = 5;
    EXPECT_TRUE(DirectionalShadowCasterAlphaTested(record));
    EXPECT_TRUE(UsesAlphaCasterProgram(record));
    record.resolvedMaterialState.alphaTestFunction = kPicaAlphaTestAlways;  // the plain depth-only fragment
    EXPECT_FALSE(DirectionalShadowCasterAlphaTested(record));
    EXPECT_FALSE(UsesAlphaCasterProgram(record));
    record.resolvedMaterialState.alphaTestFunction = 5;
    // The alpha test is active again, but an empty uniform range is enough to refuse the alpha
    // caster program.
    record.fragmentUniformRange.size = 0;
    EXPECT_FALSE(UsesAlphaCasterProgram(record));
    record.fragmentUniformRange.size = 256;
    f.fragment.fragmentHookLayout.hooks[static_cast<int>(PicaShaderHookPoint::DepthEpilogue)] =
        Frelk::RendererDuomar::kPicaShaderHookAbsent;
    EXPECT_FALSE(UsesAlphaCasterProgram(record));
    // Assigning in place keeps the address the record holds and brings the removed hook back, so
    // only the duplicate location is left to refuse the program.
    f.fragment = FragmentProgram();
    f.fragment.fragmentHookLayout.outputs.duplicate_location = true;
    EXPECT_FALSE(UsesAlphaCasterProgram(record));
    f.fragment = FragmentProgram();
    ASSERT_TRUE(UsesAlphaCasterProgram(record));
    f.fragment.compileFailed = true;
    EXPECT_FALSE(UsesAlphaCasterProgram(record));
}

// Builds the smallest draw that counts as a room caster: domain 1 with depth test and depth write
// on. The tests below spoil one property at a time. A null snapshot is allowed and means the draw
// carries none.
PicaResolvedDrawRecord RoomDraw(std::shared_ptr<const RoomShadowShellScene> snapshot) {
    PicaResolvedDrawRecord record;
    record.domain = 1;
    record.resolvedMaterialState.depthTestEnabled = true;
    record.resolvedMaterialState.depthWriteEnabled = true;
    record.lightSnapshots.roomShadowShells = std::move(snapshot);
    return record;
}

TEST(NriDirectionalShadowCasterRules, TheRoomSelectionNamesItsStatusAndRejections) {
    auto shell = std::make_shared<Frelk::RendererDuomar::RoomShadowShell>();
    shell->room_key = 5;
    shell->interior = true;
    auto ready = std::make_shared<RoomShadowShellScene>();
    ready->identity = 7;
    // The instance names room 5, the same key as its shell, and holds the shell itself, which is
    // what makes this scene ready.
    ready->instances.push_back({5, shell, true});
    // Ready needs instances holding their shells; an empty scene is pending.
    auto pending = std::make_shared<RoomShadowShellScene>();
    const PicaResolvedDrawRecord a = RoomDraw(ready);
    // The actor is the one rejected draw that carries a snapshot; the others get null, so the
    // snapshot count below can be traced to it.
    PicaResolvedDrawRecord actor = RoomDraw(ready);
    actor.nativeActorGeometry = true;
    PicaResolvedDrawRecord alpha = RoomDraw(nullptr);
    alpha.resolvedMaterialState.alphaTestEnabled = true;
    PicaResolvedDrawRecord translucent = RoomDraw(nullptr);
    translucent.resolvedMaterialState.blendEnabled = true;
    translucent.resolvedMaterialState.blendDestinationColor = 3;
    PicaResolvedDrawRecord unknown = RoomDraw(nullptr);
    unknown.domain = 0;
    PicaResolvedDrawRecord ui = RoomDraw(nullptr);
    ui.domain = 2;
    PicaResolvedDrawRecord shadowPass = RoomDraw(nullptr);
    shadowPass.nativeProjectedShadow = true;

    // Each draw breaks one rule only, so every rejection counter must end at exactly 1. A draw
    // counted under two reasons would show up here.
    const PicaResolvedDrawRecord* none[] = {&actor, &alpha, &translucent, &unknown, &ui, &shadowPass};
    const PicaRoomShadowSelection rejected = SelectPicaRoomShadowScene(none);
    EXPECT_STREQ(rejected.status, "no_room_casters");
    // No scene is chosen although a ready snapshot was seen: a rejected draw adds to the counts
    // and to firstSnapshot but cannot supply the scene.
    EXPECT_EQ(rejected.scene, nullptr);
    EXPECT_EQ(rejected.rejectActor, 1u);
    EXPECT_EQ(rejected.rejectAlphaTest, 1u);
    EXPECT_EQ(rejected.rejectTranslucent, 1u);
    EXPECT_EQ(rejected.rejectUnknownDomain, 1u);
    EXPECT_EQ(rejected.rejectOtherDomain, 1u);
    EXPECT_EQ(rejected.rejectOtherPass, 1u);
    EXPECT_EQ(rejected.snapshots, 1u);  // the actor's
    EXPECT_EQ(rejected.firstSnapshot, ready.get());

    const PicaResolvedDrawRecord withoutSnapshot = RoomDraw(nullptr);
    const PicaResolvedDrawRecord pendingDraw = RoomDraw(pending);
    // A copy with the same identity 7 and the same instances, but a separate object. It must still
    // count as mixed, so equal contents do not make two snapshots one.
    const PicaResolvedDrawRecord other = RoomDraw(std::make_shared<RoomShadowShellScene>(*ready));
    const struct {
        const char* name;
        std::vector<const PicaResolvedDrawRecord*> records;
        const char* status;
    } cases[] = {
        {"no snapshot", {&a, &withoutSnapshot}, "no_snapshot"},
        {"pending", {&pendingDraw, &a}, "pending_or_failed"},
        {"mixed", {&a, &other}, "mixed_snapshots"},
    };
    for (const auto& c : cases) {
        const PicaRoomShadowSelection selection = SelectPicaRoomShadowScene(c.records);
        EXPECT_STREQ(selection.status, c.status) << c.name;
        EXPECT_EQ(selection.scene, nullptr) << c.name;
        // Both draws are counted even when the first already fails, as in the pending case, so the
        // counts cover the full list.
        EXPECT_EQ(selection.roomCandidates, 2u) << c.name;
    }
    // Every room draw on one ready snapshot: that scene, past the rejected draws.
    const PicaResolvedDrawRecord b = RoomDraw(ready);
    const PicaResolvedDrawRecord* readyRecords[] = {&a, &actor, &b};
    const PicaRoomShadowSelection selected = SelectPicaRoomShadowScene(readyRecords);
    EXPECT_STREQ(selected.status, "ready");
    EXPECT_EQ(selected.scene, ready.get());
    EXPECT_EQ(selected.roomCandidates, 2u);
    // The actor's snapshot is included, giving 3 against 2 candidates. The count is per draw,
    // since all three share one scene.
    EXPECT_EQ(selected.snapshots, 3u);
    EXPECT_EQ(selected.readySnapshots, 3u);
    EXPECT_TRUE(PicaRoomShadowCandidate(a));
    EXPECT_FALSE(PicaRoomShadowCandidate(actor));
}

TEST(NriDirectionalShadowCasterRules, TheReplacementLineIsWrittenAtMostEveryTwoSeconds) {
    RoomShadowShellReportLimiter limiter;
    // Made-up times let the test step over the interval without sleeping.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EXPECT_TRUE(limiter.Due(start));
    EXPECT_FALSE(limiter.Due(start + std::chrono::milliseconds(1999)));
    // Exactly two seconds is enough. The refused call at 1999 ms must not have moved the mark, or
    // only 1 ms would have passed here.
    EXPECT_TRUE(limiter.Due(start + std::chrono::seconds(2)));
    // Measured from the line accepted at two seconds, only one second has gone by.
    EXPECT_FALSE(limiter.Due(start + std::chrono::seconds(3)));

    RoomShadowShellReport report;
    report.status = "replaced";
    report.frameId = 12;
    report.nativeCasters = 3;
    report.shellTriangles = 40;
    report.rooms = 1;
    report.scope = 7;
    report.nativeCandidates = 9;
    report.nativeDrawable = 8;
    report.selection.roomCandidates = 3;
    report.selection.snapshots = 5;
    report.selection.readySnapshots = 5;
    report.selection.rejectActor = 2;
    report.rejectPipeline = 1;
    // The whole line is compared, so field order, spelling and the closing newline are fixed.
    // Counters not set above print as 0. missing_snapshots is not assigned above either; its 3
    // agrees with 8 drawable casters less 5 snapshots.
    EXPECT_EQ(FormatRoomShadowShellReport(report),
              "KESTROWE_ROOM_SHADOW_SHELL event=replace status=replaced frame=12 native_casters=3 shell_triangles=40 "
              "rooms=1 scope=7 native_candidates=9 native_drawable=8 room_candidates=3 snapshots=5 ready_snapshots=5 "
              "missing_snapshots=3 reject_unknown_domain=0 reject_other_domain=0 reject_actor=2 reject_other_pass=0 "
              "reject_alpha_test=0 reject_translucent=0 reject_alpha_program=0 reject_pipeline=1\n");
}

}  // namespace

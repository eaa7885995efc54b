// The sequence preparation's decisions without a renderer: when a draw is refused as outside its sequence,
// when it is left alone, when it publishes a grass mask surface (and the scheduler fault of a draw its
// sequence does not list), and when it goes on to the caster path, which counts a draw that cannot cast.
// The host stands in for the backend and records what it was asked.
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaGeometryPlacement.h"
#include "frelk/backends/vulkan/draw/NativePicaSequencePreparation.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace {

using Frelk::NativePicaSequencePreparationFrame;
using Frelk::PicaSequenceDrawPreparationState;
using Frelk::RendererDuomar::PicaDrawView;

// Arrange gives this number to the host's frame, the caster scene frame and the diagnostics alike.
// The preparation compares the first two, so a case that should be accepted needs them equal.
constexpr std::uint32_t kPreparedFrame = 7;
// The key both tests put on their draw and the key Arrange files in drawPositions_, so a draw
// counts as listed exactly when Arrange added it.
constexpr std::uint64_t kPreparedDrawId = 41;

// Answers the frame and state it is given; the grass and geometry calls are counted, never carried out.
class PreparationPartHost final : public Frelk::NativePicaSequencePreparationHost {
public:
    // Works on a copy, so a case sets only plain fields in frame while the arena and counter
    // pointers are filled in at each call and point at members that live as long as the host.
    NativePicaSequencePreparationFrame SequencePreparationFrame() override {
        NativePicaSequencePreparationFrame current = frame;
        current.vertexArena = &vertexArena;
        current.vertexBytesUsed = &vertexBytesUsed;
        current.uniformArena = &uniformArena;
        current.uniformBytesUsed = &uniformBytesUsed;
        return current;
    }
    PicaSequenceDrawPreparationState SequenceDrawPreparationState() const override { return state; }
    // Always reports success, so a refused draw in these tests is the preparation's own decision
    // and not a failed publish. The index is kept because the tests check the position passed on,
    // not just that a call came.
    bool PublishNativePicaMaskGrassSurface(const PicaDrawView&, std::uint64_t sequenceIndex) override {
        grassPositions.push_back(sequenceIndex);
        return true;
    }
    Frelk::Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const PicaDrawView&,
                                                                      const Frelk::NativePicaDrawGeometrySources&,
                                                                      bool) override {
        // Counted instead of failed on the spot; the table test then checks that the count is
        // still zero after each case.
        ++geometryResolves;
        return {};
    }
    Frelk::NativePicaGeometryPlacement PlaceNativePicaGeometry(const Frelk::Wexor::PicaGeometryResolveResult&,
                                                               Frelk::NativePicaDrawCpuPhases*) override {
        // ADD_FAILURE marks the test failed but lets it run on, so a value still has to be
        // returned here and in the overrides below.
        ADD_FAILURE() << "no caster of these draws gets as far as its placement";
        return {};
    }
    Frelk::TextureRecord* GetOrCreateNativePicaTexture(const Frelk::RendererDuomar::PicaTextureView&, std::string*,
                                                       std::uint64_t, std::uint64_t, const std::uint64_t*) override {
        ADD_FAILURE() << "no caster of these draws looks up a texture";
        return nullptr;
    }
    Frelk::TextureRecord* GetOrCreateNativePicaLightingLut(const Frelk::RendererDuomar::PicaLightingLutView&,
                                                           std::string*) override {
        ADD_FAILURE() << "no caster of these draws looks up a lighting table";
        return nullptr;
    }
    const Frelk::TextureRecord& FallbackTexture() const override { return fallback; }
    void EnsureFrameUniformCapacity(VkDeviceSize, VkDeviceSize) override {
        ADD_FAILURE() << "no caster of these draws writes uniforms";
    }

    NativePicaSequencePreparationFrame frame;
    PicaSequenceDrawPreparationState state;
    std::vector<std::uint64_t> grassPositions{};
    // Not cleared between cases, unlike grassPositions, so one stray call would fail the case that
    // made it and those after it.
    int geometryResolves = 0;

private:
    Frelk::BufferAllocation vertexArena;
    std::uint64_t vertexBytesUsed = 0;
    Frelk::BufferAllocation uniformArena;
    std::uint64_t uniformBytesUsed = 0;
    Frelk::TextureRecord fallback;
};

// Which consumers are on for a case.
enum class PreparationConsumers { None, Grass, Shadows, GrassAndShadows };

// The input defaults describe an accepted draw with every consumer on, so a case names only what
// it changes. The expected values default to no grass and no caster, which is why the plain "grass
// and shadows" case must still spell out position 5 and one attempt.
struct PreparationCase {
    const char* name;
    bool frameActive = true;
    bool scheduleValid = true;
    bool casterFrameBegun = true;
    PreparationConsumers consumers = PreparationConsumers::GrassAndShadows;
    std::uint8_t layer = 1;
    bool actorGeometry = false;
    bool listed = true;  // the draw's position is listed for the sequence
    bool result = true;
    // Only a pointer: the text it points at must outlive the case. Empty means the preparation
    // left the message untouched.
    const char* error = "";
    std::vector<std::uint64_t> grassPositions{};
    std::uint64_t casterAttempts = 0;  // draws counted by the caster path (none of these can cast)
};

class NativePicaSequencePreparationPartTest : public testing::Test {
protected:
    // Attach waits for the constructor body because the host, the diagnostics and the caster scene
    // frame are declared after preparation_ and do not exist yet when it is built.
    NativePicaSequencePreparationPartTest()
        : diagnostics_(Frelk::WexorVulkanDiagnosticsConfig{
              (std::filesystem::path(testing::TempDir()) / "sequence_preparation_part.jsonl").string()}) {
        preparation_.Attach(host_, diagnostics_, casterSceneFrame_);
    }

    // Rebuilds the per-case inputs from scratch so nothing leaks from the case before. It returns
    // void because ASSERT_TRUE needs that, and a failed assertion leaves only this function, not
    // the test that called it.
    void Arrange(const PreparationCase& c) {
        schedule_.Reset();
        if (c.scheduleValid) {
            Frelk::RendererDuomar::PicaCompositionSequenceView sequence;
            sequence.schema = 5;
            sequence.sequenceId = 3;
            std::string error;
            ASSERT_TRUE(schedule_.CompileEmptyPresentation(sequence, &error)) << error;
        }
        casterSceneFrame_.Reset();
        // When skipped, the caster frame stays as Reset left it, which is the "no caster frame"
        // case.
        if (c.casterFrameBegun) {
            casterSceneFrame_.BeginFrame(0, kPreparedFrame);
        }
        drawPositions_.clear();
        if (c.listed) {
            // The position, 5, is the value the grass cases expect back in grassPositions.
            drawPositions_.emplace(kPreparedDrawId, 5);
        }
        host_.frame.frameActive = c.frameActive;
        host_.frame.frameNumber = kPreparedFrame;
        PicaSequenceDrawPreparationState& state = host_.state;
        state.frameActive = c.frameActive;
        state.scheduleValid = c.scheduleValid;
        state.ownedDraws = true;
        // Grass follows geometryProvider and shadows follow directionalShadowLighting; None leaves
        // both off.
        state.geometryProvider =
            c.consumers == PreparationConsumers::Grass || c.consumers == PreparationConsumers::GrassAndShadows;
        state.directionalShadowLighting =
            c.consumers == PreparationConsumers::Shadows || c.consumers == PreparationConsumers::GrassAndShadows;
        // Opens the diagnostics frame that the next CasterAttempts closes, so it has to come
        // before the draw is prepared.
        diagnostics_.BeginFrame(kPreparedFrame);
    }

    // The draws the caster path counted over every frame so far.
    std::uint64_t CasterAttempts() {
        // Also runs with no frame open: before the first Arrange, and twice in a row between two
        // cases. EndFrame has to put up with that.
        diagnostics_.EndFrame();
        std::uint64_t total = 0;
        for (const Frelk::WexorVulkanFrameDiagnostics& frame : diagnostics_.Frames()) {
            total += frame.nri_directional_shadow_prepared_draw_count;
        }
        return total;
    }

    Frelk::RendererDuomar::PicaCompositionSchedule schedule_;
    std::unordered_map<std::uint64_t, std::uint64_t> drawPositions_;
    std::unordered_map<std::uint64_t, Frelk::NativePicaGeometryCacheEntry> geometryCache_;
    Frelk::RendererDuomar::PicaShadowCasterAnchors casterAnchors_;
    std::unordered_map<std::uint64_t, Frelk::RendererDuomar::VirtualShadowCaster> casters_;
    Frelk::NativePicaSequencePreparation preparation_{schedule_, drawPositions_, geometryCache_, casterAnchors_,
                                                      casters_};
    PreparationPartHost host_;
    Frelk::WexorVulkanDiagnostics diagnostics_;
    Frelk::Wexor::PicaSceneFrame casterSceneFrame_;
};

TEST_F(NativePicaSequencePreparationPartTest, ATableOfDrawsAndWhatTheirPreparationDoes) {
    // Must stay alive as long as the table, whose cases hold pointers into it.
    const std::string outside = "native PICA draw prepared outside its published sequence";
    // Position matters to grass alone: an unlisted draw passes with shadows only, but is refused
    // once grass is on too. Layer 2 still publishes grass yet is not counted as a caster, and
    // layer 4 does neither.
    const std::vector<PreparationCase> cases = {
        {.name = "no frame", .frameActive = false, .result = false, .error = outside.c_str()},
        {.name = "no schedule", .scheduleValid = false, .result = false, .error = outside.c_str()},
        {.name = "no caster frame", .casterFrameBegun = false, .result = false, .error = outside.c_str()},
        {.name = "no consumer", .consumers = PreparationConsumers::None},
        {.name = "a UI layer", .layer = 4},
        {.name = "grass only", .consumers = PreparationConsumers::Grass, .grassPositions = {5}},
        {.name = "grass, a transparent world draw",
         .consumers = PreparationConsumers::Grass,
         .layer = 2,
         .grassPositions = {5}},
        {.name = "grass and shadows, a transparent world draw", .layer = 2, .grassPositions = {5}},
        {.name = "grass and shadows", .grassPositions = {5}, .casterAttempts = 1},
        {.name = "an actor's geometry publishes no grass", .actorGeometry = true, .casterAttempts = 1},
        {.name = "shadows only", .consumers = PreparationConsumers::Shadows, .listed = false, .casterAttempts = 1},
        {.name = "a draw its sequence does not list",
         .listed = false,
         .result = false,
         .error = "native PICA draw is missing from its published sequence"},
    };
    for (const PreparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        host_.grassPositions.clear();
        PicaDrawView draw;
        draw.drawId = kPreparedDrawId;
        draw.domain = 1;
        draw.layer = c.layer;
        draw.nativeActorGeometry = c.actorGeometry;
        // The total runs over all cases, so each one is judged by its difference. "grass and
        // shadows" goes from 0 to 1, and the actor case after it from 1 to 2. Taken before
        // Arrange, because it ends the previous case's frame.
        const std::uint64_t attempts = CasterAttempts();
        Arrange(c);
        std::string error;
        EXPECT_EQ(preparation_.PreparePicaSequenceDraw(draw, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(host_.grassPositions, c.grassPositions);
        EXPECT_EQ(CasterAttempts() - attempts, c.casterAttempts);
        EXPECT_EQ(host_.geometryResolves, 0) << "a refused caster never reaches the registry";
        // Arrange never empties this map, so a caster stored by an earlier case would show here
        // too.
        EXPECT_TRUE(casters_.empty());
    }
}

// A caster frame begun for another frame is not this frame's: the draw is refused before anything runs.
TEST_F(NativePicaSequencePreparationPartTest, ACasterFrameOfAnotherFrameRefusesTheDraw) {
    // Everything else is at its accepting default, so the frame number changed next, 8 against the
    // caster frame's 7, is the only reason left to refuse.
    Arrange({.name = "a later frame"});
    host_.frame.frameNumber = kPreparedFrame + 1;
    PicaDrawView draw;
    draw.drawId = kPreparedDrawId;
    draw.domain = 1;
    draw.layer = 1;
    std::string error;
    EXPECT_FALSE(preparation_.PreparePicaSequenceDraw(draw, &error));
    EXPECT_EQ(error, "native PICA draw prepared outside its published sequence");
    // The draw is listed and grass is on, so an empty list shows the refusal comes before
    // publishing.
    EXPECT_TRUE(host_.grassPositions.empty());
    // The error pointer is optional: the same refusal must come back as false without writing
    // through null.
    EXPECT_FALSE(preparation_.PreparePicaSequenceDraw(draw, nullptr)) << "without a place for the message";
}

}  // namespace

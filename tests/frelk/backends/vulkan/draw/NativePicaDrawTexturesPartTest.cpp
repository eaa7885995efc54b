// The texture phase's decisions without a renderer: which unit gets the looked-up texture and which the
// fallback, how a unit is sampled, what each lookup is asked for (the frame's replacement generation, the
// draw's namespace, the content identity when the view has one), which counter a lookup's time goes to,
// and the guest states that skip the draw with the cache's message. The host stands in for the backend
// and records what it was asked.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawTextures.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace {

using Frelk::NativePicaDrawContext;
using Frelk::TextureRecord;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaTextureView;

// Runs the texture phase against a host that logs each lookup and answers from its own records. A
// test builds a draw, wraps it in a context and resolves it; the outcome is then read from the
// context, the host's log, the lookup time counters and the diagnostics frames. Binding is checked
// by comparing record addresses, so the records must stay where they are throughout. The host and
// the phase object live for the whole test, so the loops reset or overwrite the state their rows
// depend on.
constexpr std::uint64_t kGeneration = 23;
// Differs from the generation, so passing the two lookup arguments in the wrong order would be
// noticed.
constexpr std::uint64_t kNamespace = 0x51;

// One logged request. The content hash is kept by value, because the lookup receives only a
// pointer that need not stay valid after the call; an empty optional records that the pointer was
// null.
struct Lookup {
    std::uint8_t unit = 0;
    std::uint64_t generation = 0;
    std::uint64_t drawNamespace = 0;
    std::optional<std::uint64_t> contentHash;
};

// Answers each unit with its own record, or with none and `refusal` for the units listed in `refused`;
// the lighting tables with a record of their own unless `refuseTables`.
class TexturesPartHost final : public Frelk::NativePicaDrawTexturesHost {
public:
    // Hands out the address of the host's settings, so a test can change them between draws and
    // the next frame query sees the change.
    Frelk::NativePicaDrawTexturesFrame DrawTexturesFrame() const override { return {&settings, kGeneration, false}; }
    void MaterializeRestoredGpuTextureCopyProducers() override { ++materializations; }
    TextureRecord* GetOrCreateNativePicaTexture(const PicaTextureView& view, std::string* error,
                                                std::uint64_t generation, std::uint64_t drawNamespace,
                                                const std::uint64_t* contentHash) override {
        // The request is logged before any refusal is decided, so a refused lookup counts as well.
        // The refusal test relies on this when it expects two lookups for a draw whose second
        // texture is turned down.
        lookups.push_back({view.unit, generation, drawNamespace,
                           contentHash != nullptr ? std::optional<std::uint64_t>(*contentHash) : std::nullopt});
        // Long enough that the lookup's time cannot round to nothing.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        // The bound on the unit comes first so that the shift stays within the eight units the
        // mask is meant to describe.
        if (view.unit < 8 && (refused & (1u << view.unit)) != 0) {
            *error = "the cache refuses this texture";
            return nullptr;
        }
        // The checked access throws for a unit beyond the array instead of handing out a stray
        // address.
        return &records.at(view.unit);
    }
    TextureRecord* GetOrCreateNativePicaLightingLut(const Frelk::RendererDuomar::PicaLightingLutView&,
                                                    std::string* error) override {
        // Table requests are not logged as texture lookups, which is why a draw refused over its
        // tables alone shows none.
        if (refuseTables) {
            *error = "the cache refuses these tables";
            return nullptr;
        }
        return &table;
    }
    const TextureRecord& FallbackTexture() const override { return fallback; }
    Frelk::NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>&) override {
        // Reports the unexpected call as a test failure but carries on, so the null below is still
        // returned to the caller.
        ADD_FAILURE() << "no draw here has surface lighting, so none asks for a material";
        return nullptr;
    }

    Frelk::Wexor::GraphicsSettings settings;
    // One bit per unit: 0b100 refuses unit 2 and leaves the others alone.
    std::uint32_t refused = 0;
    bool refuseTables = false;
    int materializations = 0;
    std::vector<Lookup> lookups;
    // Sized once for all units and never resized, so the addresses given to the context stay valid
    // for the comparisons.
    std::vector<TextureRecord> records = std::vector<TextureRecord>(Frelk::RendererDuomar::kPicaDrawMaxTextures);
    TextureRecord table;
    TextureRecord fallback;
};

class NativePicaDrawTexturesPartTest : public testing::Test {
protected:
    // The host and the sink are declared before the phase object, as are the counts and the
    // schedule it is built from. They are therefore constructed first and destroyed last; moving
    // them below it would break that.
    NativePicaDrawTexturesPartTest() { textures_.Attach(host_, diagnostics_); }

    // The tests use type 0 for a 2D texture, 1 for a cube, 2 for a shadow texture and 3 for a
    // projection texture.
    static PicaTextureView Texture(std::uint8_t unit, std::uint8_t type) {
        PicaTextureView view;
        view.unit = unit;
        view.type = type;
        view.width = 16;
        view.height = 8;
        return view;
    }
    static PicaDrawView Draw(const std::vector<PicaTextureView>& textures) {
        PicaDrawView draw;
        draw.namespaceId = kNamespace;
        draw.textures = textures;
        return draw;
    }

    TexturesPartHost host_;
    // The file path is what turns the sink on. A sink made from an empty configuration stays off,
    // and then no lookup time would be counted.
    Frelk::WexorVulkanDiagnostics diagnostics_{Frelk::WexorVulkanDiagnosticsConfig{
        (std::filesystem::path(testing::TempDir()) / "draw_textures_part.jsonl").string()}};
    Frelk::NativePicaDrawSubmissionCounts counts_;
    Frelk::RendererDuomar::PicaCompositionSchedule schedule_;
    Frelk::NativePicaDrawTextures textures_{counts_, schedule_};
};

TEST_F(NativePicaDrawTexturesPartTest, EachViewBindsItsLookupOnItsUnitAndTheRestSampleTheFallback) {
    const Frelk::RendererDuomar::PicaTextureCopyReference copy{1, 2, 0x18200000, 512};
    PicaTextureView identified = Texture(2, 0);
    identified.contentIdentity = 0xC0FFEE;
    // The identity is passed to the lookup only together with this flag. The other views leave it
    // unset, and their lookups are expected to carry no hash.
    identified.contentIdentityValid = true;
    PicaTextureView copied = Texture(1, 0);
    // The span refers to the local copy record, so that record has to outlive every draw that uses
    // this view.
    copied.copyReferences = std::span(&copy, 1);

    struct Case {
        const char* name;
        std::vector<PicaTextureView> textures;
        std::vector<Lookup> lookups;  // in view order, with the frame's generation and the draw's namespace
        std::uint8_t shadowUnits;
        bool copiedTime;   // some lookup time went to the copied counter
        bool decodedTime;  // and to the decoded one
    };
    const std::vector<Case> cases = {
        {"no textures", {}, {}, 0, false, false},
        {"a shadow texture on unit 0 beside an identified 2D texture on unit 2",
         {Texture(0, 2), identified},
         {{0, kGeneration, kNamespace, std::nullopt}, {2, kGeneration, kNamespace, 0xC0FFEE}},
         0b001,
         false,
         true},
        {"a GPU-produced copy on unit 1", {copied}, {{1, kGeneration, kNamespace, std::nullopt}}, 0, true, false},
        {"a projection texture on unit 0",
         {Texture(0, 3)},
         {{0, kGeneration, kNamespace, std::nullopt}},
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.lookups.clear();
        host_.materializations = 0;
        // Clears the counts in place. The phase object was built with this very object, so the
        // times left by the previous row are gone without attaching anything again.
        counts_ = {};
        const PicaDrawView draw = Draw(c.textures);
        NativePicaDrawContext context(draw);
        textures_.ResolveNativePicaDrawTextures(context);

        ASSERT_EQ(host_.lookups.size(), c.lookups.size());
        for (std::size_t i = 0; i < c.lookups.size(); ++i) {
            EXPECT_EQ(host_.lookups[i].unit, c.lookups[i].unit);
            EXPECT_EQ(host_.lookups[i].generation, c.lookups[i].generation);
            EXPECT_EQ(host_.lookups[i].drawNamespace, c.lookups[i].drawNamespace);
            EXPECT_EQ(host_.lookups[i].contentHash, c.lookups[i].contentHash);
        }
        // One call per view, so the row with two textures expects two and the row without textures
        // none.
        EXPECT_EQ(host_.materializations, static_cast<int>(c.textures.size())) << "before every lookup";
        for (std::uint8_t unit = 0; unit < Frelk::RendererDuomar::kPicaDrawMaxTextures; ++unit) {
            bool bound = false;
            for (const PicaTextureView& view : c.textures) {
                bound = bound || view.unit == unit;
            }
            const bool shadow = (c.shadowUnits & (1u << unit)) != 0;
            // Compares addresses, not contents: a unit named by a view must hold the host's record
            // for that unit, and any other unit the shared fallback, so no unit is left null.
            EXPECT_EQ(context.unitTextures[unit], bound ? &host_.records[unit] : &host_.fallback) << int(unit);
            if (bound) {
                // A shadow texture is read as raw 32-bit integers, the others as normalised
                // colour. In the second row shadowUnits is 0b001, so only unit 0 gets the integer
                // format.
                EXPECT_EQ(context.unitViewFormats[unit], shadow ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM);
            }
        }
        EXPECT_EQ(context.shadowUnits, c.shadowUnits);
        EXPECT_EQ(context.lightingTable, &host_.fallback) << "no tables";
        // With no surface lighting the material slots are filled too, each with the fallback, and
        // the host is never asked for a material.
        for (const TextureRecord* map : context.materialMaps) {
            EXPECT_EQ(map, &host_.fallback);
        }
        // Only whether time was added is compared, since its amount varies from run to run. The
        // pause in the host makes sure that a measured lookup is above zero.
        EXPECT_EQ(counts_.copiedTextureLookupMs > 0.0, c.copiedTime);
        EXPECT_EQ(counts_.decodedTextureLookupMs > 0.0, c.decodedTime);
    }
}

// The look-up times are the diagnostics sink's figures: with the sink off every look-up still runs, in
// order, and binds its record, while neither counter moves.
TEST_F(NativePicaDrawTexturesPartTest, LookupTimesAreTakenOnlyWhileTheDiagnosticsSinkIsOn) {
    Frelk::WexorVulkanDiagnostics off{Frelk::WexorVulkanDiagnosticsConfig{}};
    ASSERT_FALSE(off.Enabled());
    // Attaching again replaces the enabled sink given in the fixture's constructor.
    textures_.Attach(host_, off);
    const Frelk::RendererDuomar::PicaTextureCopyReference copy{1, 2, 0x18200000, 512};
    PicaTextureView copied = Texture(1, 0);
    copied.copyReferences = std::span(&copy, 1);
    // Unit 2 is listed before unit 1, so the log can tell view order from unit order.
    const std::vector<PicaTextureView> views = {Texture(2, 0), copied};
    const PicaDrawView draw = Draw(views);
    NativePicaDrawContext context(draw);
    textures_.ResolveNativePicaDrawTextures(context);
    ASSERT_EQ(host_.lookups.size(), 2u);
    EXPECT_EQ(int{host_.lookups[0].unit}, 2);
    EXPECT_EQ(int{host_.lookups[1].unit}, 1);
    EXPECT_EQ(context.unitTextures[2], &host_.records[2]);
    EXPECT_EQ(context.unitTextures[1], &host_.records[1]);
    // Both lookups went through the host's pause, so exact zeros mean that the time was never
    // added, not that it was too short to see. One view is a copy and the other is not, so both
    // counters are covered.
    EXPECT_EQ(counts_.copiedTextureLookupMs, 0.0);
    EXPECT_EQ(counts_.decodedTextureLookupMs, 0.0);
}

TEST_F(NativePicaDrawTexturesPartTest, WhatTheSamplerOrTheCacheCannotTakeSkipsTheDrawWithItsMessage) {
    const std::vector<std::uint32_t> entries(16, 0x3C00u);
    struct Case {
        const char* name;
        std::vector<PicaTextureView> textures;
        std::uint32_t refusedUnits;
        bool tables;
        bool refuseTables;
        const char* message;
        std::size_t lookups;  // made before the refusal
    };
    // The first three rows expect no lookups: an invalid slot or type is turned down before the
    // cache is asked. A shadow texture is legal only on unit 0, so the same type on unit 1 is
    // refused. In the fourth row unit 0 succeeds and unit 2 is refused, which makes two requests.
    const std::vector<Case> cases = {
        {"a unit beyond the sampler's", {Texture(3, 0)}, 0, false, false, "native PICA texture slot is invalid", 0},
        {"a shadow texture off unit 0",
         {Texture(1, 2)},
         0,
         false,
         false,
         "native PICA texture type is unsupported by sampler2D",
         0},
        {"a cube texture", {Texture(0, 1)}, 0, false, false, "native PICA texture type is unsupported by sampler2D", 0},
        {"a texture the cache refuses after one it made",
         {Texture(0, 0), Texture(2, 0)},
         0b100,
         false,
         false,
         "the cache refuses this texture",
         2},
        {"tables the cache refuses", {}, 0, true, true, "the cache refuses these tables", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.lookups.clear();
        // Set for every row because the host is shared; a mask left from the previous row would
        // refuse the wrong texture.
        host_.refused = c.refusedUnits;
        host_.refuseTables = c.refuseTables;
        PicaDrawView draw = Draw(c.textures);
        if (c.tables) {
            // The draw gets a pointer and a count, so the entries are declared outside the loop
            // and stay alive for every draw made here.
            draw.lightingLut = {entries.data(), static_cast<std::uint32_t>(entries.size()), 0x5151, true};
        }
        NativePicaDrawContext context(draw);
        try {
            textures_.ResolveNativePicaDrawTextures(context);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and also fails the test.
            ADD_FAILURE() << "the draw was not refused";
        } catch (const Frelk::PicaGuestStateRefusal& refusal) {
            // For the last two rows the text is the host's own error, so the cache's message must
            // arrive unaltered in the exception.
            EXPECT_STREQ(refusal.what(), c.message);
        }
        EXPECT_EQ(host_.lookups.size(), c.lookups);
    }

    // Tables the cache makes are the draw's lighting table.
    host_.refuseTables = false;
    // The refusal mask needs no reset here, since the last row of the table left it at zero.
    const std::vector<PicaTextureView> none;
    PicaDrawView lit = Draw(none);
    lit.lightingLut = {entries.data(), static_cast<std::uint32_t>(entries.size()), 0x5151, true};
    NativePicaDrawContext context(lit);
    textures_.ResolveNativePicaDrawTextures(context);
    EXPECT_EQ(context.lightingTable, &host_.table);
}

TEST_F(NativePicaDrawTexturesPartTest, OnlyADepthWritingSceneDrawUnderTextureReliefIsAReliefCandidate) {
    using Frelk::Wexor::AmbientOcclusionMode;
    using Frelk::Wexor::AoReliefLevel;
    struct Case {
        const char* name;
        std::uint8_t domain;
        bool depthWrite;
        AmbientOcclusionMode mode;
        AoReliefLevel relief;
        std::size_t fragmentBytes;
        bool candidate;
    };
    // The first row qualifies, and every other row fails in one respect. The last uses a stronger
    // relief level with 2223 bytes, one short of the 2224 accepted in the first, so the level
    // cannot make up for a short block.
    const std::vector<Case> cases = {
        {"a depth-writing scene draw", 1, true, AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, 2224, true},
        {"a draw outside the scene", 2, true, AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, 2224, false},
        {"a draw that writes no depth", 1, false, AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, 2224, false},
        {"without occlusion", 1, true, AmbientOcclusionMode::Off, AoReliefLevel::Medium, 2224, false},
        {"without relief", 1, true, AmbientOcclusionMode::MXAO, AoReliefLevel::Off, 2224, false},
        {"a fragment block short of the relief's", 1, true, AmbientOcclusionMode::GTAO, AoReliefLevel::Strong, 2223,
         false},
    };
    const std::vector<PicaTextureView> none;
    std::uint32_t frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.settings.Effects.AO.Mode = c.mode;
        host_.settings.Effects.AO.TextureRelief = c.relief;
        const std::vector<std::uint8_t> fragment(c.fragmentBytes, 0);
        PicaDrawView draw = Draw(none);
        draw.domain = c.domain;
        draw.depthWriteEnabled = c.depthWrite;
        draw.fragmentUniformBytes = fragment;
        NativePicaDrawContext context(draw);
        // The candidate count is kept per frame, so each draw gets a frame of its own with a fresh
        // number. The frame is closed before the count is read, and the last stored frame is then
        // the one for this row.
        diagnostics_.BeginFrame(++frame);
        textures_.ResolveNativePicaDrawTextures(context);
        diagnostics_.EndFrame();
        EXPECT_EQ(diagnostics_.Frames().back().ao_relief_candidate_draw_count, c.candidate ? 1u : 0u);
        // The unit is checked only for draws that are not candidates. No draw here has a texture,
        // so the candidate row looks at the count alone.
        if (!c.candidate) {
            EXPECT_EQ(context.reliefUnit, Frelk::kNativePicaNoUnit);
        }
    }
}

}  // namespace

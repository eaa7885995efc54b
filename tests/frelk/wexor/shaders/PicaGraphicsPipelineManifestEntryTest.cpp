// The pipeline entry's rules: validity, the structural id and what it leaves out, equivalence, the
// prewarm filter, the description of a draw view and the one merge by id.
#include "frelk/wexor/shaders/PicaGraphicsPipelineManifestEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "tests/frelk/wexor/shaders/support/PipelineManifestFixtures.h"

namespace Frelk::Wexor {
namespace {

using Testing::InstrumentedPipelineEntry;
using Testing::ValidPipelineEntry;
using Entry = PicaGraphicsPipelineManifestEntry;

// Starts from fixture entries known to be valid, changes one aspect at a time and checks how the
// entry's methods answer. The structural id and StructurallyEquivalent are tested as a pair: the
// id is the key under which MergePicaGraphicsPipelineEntry files an entry, and equivalence decides
// whether a second entry with that key is merged or refused as a collision. Observation counts,
// canonical ids and settings revisions stay outside both and are combined by the merge.
// DescribePicaGraphicsPipelineDraw supplies the same kind of entry from a draw view.
TEST(PicaGraphicsPipelineManifestEntry, ValidityFollowsEveryRule) {
    EXPECT_FALSE(Entry{}.Valid()) << "zero keys, zero identities and no bindings";
    EXPECT_TRUE(ValidPipelineEntry().Valid());
    EXPECT_TRUE(InstrumentedPipelineEntry().Valid());
    // Builds a row's change from two feature masks. The returned lambda captures them by value,
    // since it runs in the loop below, long after this call has ended.
    const auto instrumented = [](std::uint32_t requested, std::uint32_t applied) {
        return [=](Entry& e) {
            e.domain = 1;
            e.requested_instrumentation_features = requested;
            e.applied_instrumentation_features = applied;
        };
    };
    // Sets everything that an outline-only entry needs, leaving the attachment key to the row. The
    // applied feature is part of it because domain 1 without one is invalid by itself.
    const auto outline = [](std::uint8_t key) {
        return [=](Entry& e) {
            e.domain = 1;
            e.requested_instrumentation_features = e.applied_instrumentation_features = 1;
            e.attachment_requirements_key = key;
            e.outline_occlusion_only = true;
            e.shader_outputs.scene_domain_transparent_depth_overlay = 1;
        };
    };
    // Each row changes a fresh valid entry, and the neighbours of a limit show where it lies.
    // Requested masks reach up to 0x3FFFF, which is 18 bits, and 0x40000 is refused. Applied
    // features must have been requested, with 0x4000 as an exception: 0x4001 over 0x0001 passes,
    // while 0x0002 over 0x0001 does not.
    const struct {
        const char* name;
        std::function<void(Entry&)> change;
        bool valid;
    } cases[] = {
        {"schema 1", [](Entry& e) { e.schema_version = 1; }, false},
        {"descriptor schema 0", [](Entry& e) { e.descriptor_schema_version = 0; }, false},
        {"fragment key 0", [](Entry& e) { e.fragment_shader_key = 0; }, false},
        {"vertex source size 0", [](Entry& e) { e.vertex_source.source_size = 0; }, false},
        {"NRI variant without identity", [](Entry& e) { e.nri_fragment_available = true; }, false},
        {"NRI identity without the variant",
         [](Entry& e) {
             // An identity left over without its variant does not make the entry invalid. The
             // document reader is stricter and refuses the same combination in a file.
             e.nri_fragment_source = {0, 5, 0};
         },
         true},
        {"17 attributes",
         [](Entry& e) {
             // The locations run from 0 to 16 without a repeat, so the rule against two attributes
             // at one location is not what refuses this entry.
             e.vertex_attributes.clear();
             for (std::uint8_t i = 0; i < 17; ++i) {
                 e.vertex_attributes.push_back({i, 0, 3, 4, 0});
             }
         },
         false},
        {"16 attributes",
         [](Entry& e) {
             // The same construction with one attribute less passes, which puts the limit at 16.
             e.vertex_attributes.clear();
             for (std::uint8_t i = 0; i < 16; ++i) {
                 e.vertex_attributes.push_back({i, 0, 3, 4, 0});
             }
         },
         true},
        {"two attributes at one location", [](Entry& e) { e.vertex_attributes[1].location = 0; }, false},
        {"an attribute of an unknown binding", [](Entry& e) { e.vertex_attributes[1].binding = 1; }, false},
        {"five components", [](Entry& e) { e.vertex_attributes[1].component_count = 5; }, false},
        {"format 4", [](Entry& e) { e.vertex_attributes[1].format = 4; }, false},
        {"no attributes", [](Entry& e) { e.vertex_attributes.clear(); }, false},
        {"stride 0", [](Entry& e) { e.vertex_bindings[0].byte_stride = 0; }, false},
        {"binding number twice",
         [](Entry& e) {
             // The fixture already has a binding numbered 0, and the number alone must be unique.
             e.vertex_bindings.push_back({0, 4, true});
         },
         false},
        {"17 bindings",
         [](Entry& e) {
             // Counting from 1 avoids the number the fixture already uses, so the row fails by its
             // count and not by a duplicate.
             for (std::uint8_t i = 1; i < 17; ++i) {
                 e.vertex_bindings.push_back({i, 4, false});
             }
         },
         false},
        {"applied 0x4001 over requested 0x0001", instrumented(0x0001, 0x4001), true},
        {"applied 0x0002 over requested 0x0001", instrumented(0x0001, 0x0002), false},
        {"requested 0x40000", instrumented(0x40000, 0x0001), false},
        {"requested 0x3FFFF, all applied", instrumented(0x3FFFF, 0x3FFFF), true},
        {"domain 1 without applied features", instrumented(0x0001, 0), false},
        {"domain 0 with an applied feature",
         [](Entry& e) { e.requested_instrumentation_features = e.applied_instrumentation_features = 1; }, false},
        {"domain 0 with requested features only", [](Entry& e) { e.requested_instrumentation_features = 1; }, true},
        {"domain 2", [](Entry& e) { e.domain = 2; }, false},
        {"outline only, key 4, transparent depth, domain 1", outline(4), true},
        {"outline only, key 3", outline(3), false},
        {"outline only in domain 0",
         [&](Entry& e) {
             // Starts from the accepted outline case and moves it to domain 0. The applied
             // features are cleared too, because domain 0 refuses them on its own and would hide
             // the rule under test.
             outline(4)(e);
             e.domain = 0;
             e.applied_instrumentation_features = 0;
         },
         false},
        {"outline only without the transparent depth overlay",
         [&](Entry& e) {
             // Only the overlay flag is taken away from the accepted case, so the result depends
             // on that flag alone.
             outline(4)(e);
             e.shader_outputs.scene_domain_transparent_depth_overlay = 0;
         },
         false},
        {"attachment key 128", [](Entry& e) { e.attachment_requirements_key = 128; }, false},
        {"attachment key 127", [](Entry& e) { e.attachment_requirements_key = 127; }, true},
        {"sample count 3", [](Entry& e) { e.sample_count = 3; }, false},
        {"sample count 8", [](Entry& e) { e.sample_count = 8; }, true},
        {"sample count 0", [](Entry& e) { e.sample_count = 0; }, false},
        {"topology 4", [](Entry& e) { e.topology = 4; }, false},
        {"cull mode 3", [](Entry& e) { e.cull_mode = 3; }, false},
        {"logic operation 16", [](Entry& e) { e.logic_operation = 16; }, false},
        {"blend equation 5", [](Entry& e) { e.blend.equation_alpha = 5; }, false},
        {"blend factor 15", [](Entry& e) { e.blend.dest_alpha = 15; }, false},
        {"depth compare 8", [](Entry& e) { e.depth_compare = 8; }, false},
        {"stencil pass 8", [](Entry& e) { e.stencil.pass = 8; }, false},
        {"stencil reference 255", [](Entry& e) { e.stencil.reference = 255; }, true},
    };
    for (const auto& row : cases) {
        // A new entry for every row keeps one row's change from leaking into the next.
        Entry entry = ValidPipelineEntry();
        row.change(entry);
        EXPECT_EQ(entry.Valid(), row.valid) << row.name;
    }
}

// Sets each optional flag alone and expects another id, then clears it and expects the old id
// back. The second half covers what the id ignores: the records of use, and the NRI identity while
// its variant is absent.
TEST(PicaGraphicsPipelineManifestEntry, OptionalMembersAreFlagsOfTheIdAndTheRecordsAreLeftOut) {
    const Entry base = ValidPipelineEntry();
    const std::uint64_t id = base.StructuralId();
    using Outputs = PicaFragmentInstrumentationOutputLayout;
    const struct {
        const char* name;
        std::function<void(Entry&)> set;
    } optional[] = {
        {"outline occlusion only", [](Entry& e) { e.outline_occlusion_only = true; }},
        {"transparent depth", [](Entry& e) { e.shader_outputs.scene_domain_transparent_depth_overlay = 1; }},
        {"fog guide", [](Entry& e) { e.shader_outputs.writes_fog_guide = 1; }},
        {"outline guide", [](Entry& e) { e.shader_outputs.writes_outline_geometry_guide = 1; }},
        {"face normal guide", [](Entry& e) { e.shader_outputs.writes_face_normal_guide = 1; }},
        {"diffuse albedo guide", [](Entry& e) { e.shader_outputs.writes_diffuse_albedo_guide = 1; }},
        {"albedo overlay", [](Entry& e) { e.shader_outputs.scene_domain_albedo_overlay = 1; }},
        {"ambient guide", [](Entry& e) { e.shader_outputs.writes_ambient_guide = 1; }},
    };
    for (const auto& row : optional) {
        Entry entry = base;
        row.set(entry);
        EXPECT_NE(entry.StructuralId(), id) << row.name;
        EXPECT_FALSE(entry.StructurallyEquivalent(base)) << row.name;
        // Resetting both places undoes whichever flag the row has set. The id must then equal the
        // base id exactly, so a cleared flag leaves no trace in it; ids of entries that never set
        // such a flag depend on this.
        entry.outline_occlusion_only = false;
        entry.shader_outputs = Outputs{};
        EXPECT_EQ(entry.StructuralId(), id) << row.name << " cleared again";
    }
    // The trailing guide flags follow one another, so one of them alone mixes the same stream whichever it
    // is: such entries share an id without being equivalent, and every merge refuses them as a collision
    // instead of adding one to the other.
    Entry fog = base;
    fog.shader_outputs.writes_fog_guide = 1;
    Entry outline = base;
    outline.shader_outputs.writes_outline_geometry_guide = 1;
    EXPECT_EQ(fog.StructuralId(), outline.StructuralId());
    PicaGraphicsPipelineEntryMap kept;
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(kept, fog), PicaGraphicsPipelineMerge::Added);
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(kept, outline), PicaGraphicsPipelineMerge::Collision);

    Entry seen = base;
    seen.observation_count = 99;
    seen.canonical_pipeline_ids = {1, 2};
    seen.settings_revisions = {7};
    seen.nri_fragment_source = {4, 5, 6};  // not mixed without the variant
    EXPECT_EQ(seen.StructuralId(), id);
    // The NRI identity is cleared before the comparison so that only the count, the ids and the
    // revisions differ from the base. Equivalence therefore ignores those three.
    seen.nri_fragment_source = {};
    EXPECT_TRUE(seen.StructurallyEquivalent(base));
    seen.nri_fragment_source = {4, 5, 6};
    EXPECT_FALSE(seen.StructurallyEquivalent(base)) << "equivalence compares the NRI identity even without the variant";
    // The same attributes in another order give another id, so reordering a list anywhere before
    // the id is taken would break the match with ids already written.
    Entry swapped = base;
    std::swap(swapped.vertex_attributes[0], swapped.vertex_attributes[1]);
    EXPECT_NE(swapped.StructuralId(), id) << "attribute order is part of the pipeline";
}

// The first argument is a mask that must cover all requested features: 0x3 fits into 0x7, but 0x1
// lacks bit 0x2. With the second argument true, the instrumented entry is refused even under a
// full mask, while the canonical one still passes. With it false, the instrumented entry needs
// 0x0200 in the mask, as the step from 0x0209 to 0x0009 shows.
TEST(PicaGraphicsPipelineManifestEntry, PrewarmProfilesFilterByDomainAndRequestedFeatures) {
    Entry canonical = ValidPipelineEntry();
    canonical.requested_instrumentation_features = 0x3;
    EXPECT_TRUE(canonical.MatchesPrewarmProfile(0x7, false));
    EXPECT_FALSE(canonical.MatchesPrewarmProfile(0x1, false));
    EXPECT_TRUE(canonical.MatchesPrewarmProfile(0x7, true));
    const Entry instrumented = InstrumentedPipelineEntry();
    EXPECT_FALSE(instrumented.MatchesPrewarmProfile(0xFFFFFFFF, true));
    EXPECT_TRUE(instrumented.MatchesPrewarmProfile(0x0209, false));
    EXPECT_FALSE(instrumented.MatchesPrewarmProfile(0x0009, false));
}

// Fills a view with values that mostly differ between neighbouring fields, so that two fields
// exchanged in the copy would show up against the entry built by hand.
TEST(PicaGraphicsPipelineManifestEntry, ADrawViewIsDescribedByItsOwnCodes) {
    RendererDuomar::PicaDrawView view;
    view.canonicalIdentity.schema_version = 7;
    view.vertexShaderKey = 0xAA;
    view.fragmentShaderKey = 0xBB;
    view.topology = 3;
    view.cullMode = 2;
    view.flipped = true;
    // Attributes refer to a binding by its number, here 4 and 9, and not by its position in the
    // array.
    const RendererDuomar::PicaVertexBindingView bindings[] = {{4, 12, false, {}}, {9, 0, true, {}}};
    const RendererDuomar::PicaVertexAttributeView attributes[] = {{2, 4, 1, 3, 8}, {0, 9, 3, 4, 0}};
    view.vertexBindings = bindings;
    view.vertexAttributes = attributes;
    view.colorWriteMask = 0x5;
    view.fragmentOperationMode = 3;
    view.logicOperation = 9;
    view.blendEnabled = true;
    view.blendColorEquation = 1;
    view.blendAlphaEquation = 2;
    view.blendSourceColor = 3;
    view.blendDestinationColor = 4;
    view.blendSourceAlpha = 5;
    view.blendDestinationAlpha = 6;
    view.alphaTestEnabled = true;
    view.depthTestEnabled = true;
    view.depthWriteEnabled = true;
    view.depthCompare = 6;
    view.stencilEnabled = true;
    view.stencilFunction = 2;
    view.stencilReference = 3;
    view.stencilInputMask = 4;
    view.stencilWriteMask = 5;
    view.stencilFailOperation = 6;
    view.stencilDepthFailOperation = 7;
    view.stencilPassOperation = 1;
    view.vertexSourceIdentity = {1, 2, 3};  // the program's business: not copied

    Entry expected;
    expected.descriptor_schema_version = 7;
    expected.vertex_shader_key = 0xAA;
    expected.fragment_shader_key = 0xBB;
    expected.topology = 3;
    expected.cull_mode = 2;
    expected.framebuffer_flipped = true;
    expected.vertex_bindings = {{4, 12, false}, {9, 0, true}};
    expected.vertex_attributes = {{2, 4, 1, 3, 8}, {0, 9, 3, 4, 0}};
    expected.color_write_mask = 0x5;
    expected.fragment_operation_mode = 3;
    expected.logic_operation = 9;
    // The members follow the view's values in order: enabled, colour and alpha equation, then
    // source and destination factor for colour and again for alpha.
    expected.blend = {true, 1, 2, 3, 4, 5, 6};
    expected.alpha_test_enabled = expected.depth_test_enabled = expected.depth_write_enabled = true;
    expected.depth_compare = 6;
    // After the enabled flag come function, reference, input mask and write mask, then the
    // operations for fail, depth fail and pass. Pass is last and holds 1.
    expected.stencil = {true, 2, 3, 4, 5, 6, 7, 1};
    const Entry described = DescribePicaGraphicsPipelineDraw(view);
    EXPECT_TRUE(described.StructurallyEquivalent(expected));
    EXPECT_EQ(described.sample_count, 1);
    // Equivalence does not look at the count, so it needs a check of its own. A description starts
    // at 0 and has not yet been counted as an observation.
    EXPECT_EQ(described.observation_count, 0u);

    // A default view describes the pass-through defaults of an entry.
    const Entry fromDefault = DescribePicaGraphicsPipelineDraw(RendererDuomar::PicaDrawView{});
    Entry defaults;
    // Taken from a default view, so the comparison does not rely on both types having the same
    // default version.
    defaults.descriptor_schema_version = RendererDuomar::PicaDrawView{}.canonicalIdentity.schema_version;
    EXPECT_TRUE(fromDefault.StructurallyEquivalent(defaults));
}

// Covers the three answers of the merge: a new id is added, an equivalent entry is folded into the
// kept one, and a different structure under the same id is refused.
TEST(PicaGraphicsPipelineManifestEntry, TheMergeAddsEquivalentEntriesAndRefusesCollisions) {
    PicaGraphicsPipelineEntryMap kept;
    Entry first = ValidPipelineEntry();
    first.observation_count = 2;
    first.canonical_pipeline_ids = {1};
    first.settings_revisions = {0};
    // A copy with other records only, so both entries have one id. The merge adds 2 + 3 = 5
    // observations and unites the sets, where the shared revision 0 appears once.
    Entry again = first;
    again.observation_count = 3;
    again.canonical_pipeline_ids = {2};
    again.settings_revisions = {0, 5};
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(kept, first), PicaGraphicsPipelineMerge::Added);
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(kept, again), PicaGraphicsPipelineMerge::Merged);
    ASSERT_EQ(kept.size(), 1u);
    const Entry& merged = kept.begin()->second;
    EXPECT_EQ(kept.begin()->first, first.StructuralId());
    EXPECT_EQ(merged.observation_count, 5u);
    EXPECT_EQ(merged.canonical_pipeline_ids, (std::set<std::uint64_t>{1, 2}));
    EXPECT_EQ(merged.settings_revisions, (std::set<std::uint64_t>{0, 5}));

    Entry huge = first;
    // The kept count is 5 by now. Adding the largest 64-bit value would wrap around to 4, so the
    // sum has to be capped.
    huge.observation_count = ~0ull;
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(kept, huge), PicaGraphicsPipelineMerge::Merged);
    EXPECT_EQ(kept.begin()->second.observation_count, ~0ull) << "the count stops at its largest value";

    // Two different structures forced onto one id: the kept entry stays as it was.
    PicaGraphicsPipelineEntryMap forced;
    // Replaces the id calculation with a constant, which produces a collision without having to
    // find two structures that share a real id.
    const auto sameId = [](const Entry&) -> std::uint64_t { return 42; };
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(forced, first, sameId), PicaGraphicsPipelineMerge::Added);
    EXPECT_EQ(MergePicaGraphicsPipelineEntry(forced, InstrumentedPipelineEntry(), sameId),
              PicaGraphicsPipelineMerge::Collision);
    ASSERT_EQ(forced.size(), 1u);
    // The key is the value the replacement returned, and the structure and the count of 2 show
    // that the refused entry changed nothing.
    EXPECT_TRUE(forced.at(42).StructurallyEquivalent(first));
    EXPECT_EQ(forced.at(42).observation_count, 2u);
}

}  // namespace
}  // namespace Frelk::Wexor

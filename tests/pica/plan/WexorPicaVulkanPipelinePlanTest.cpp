// Pipeline plans: over synthetic captured draws they agree with the full draw plan in every member a
// pipeline is made from, need no snapshot, carry no data and bind no texture, and refuse what the draw
// plan refuses with the same message.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "tests/pica/support/PicaFragmentShaderExpectations.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Kind = WexorPicaResourceKind;

// Every member a pipeline is made from, and the header and index scalars both plans have.
void ExpectSamePipeline(const WexorPicaVulkanDrawPlan& pipeline, const WexorPicaVulkanDrawPlan& full) {
    // The checks in this helper are mostly EXPECT, so one run reports every differing member. An
    // ASSERT stands only where later lines dereference or index on the strength of it; when one
    // fails it returns from this helper alone, and the calling test carries on with its next
    // statement.
    EXPECT_EQ(pipeline.submissionId, full.submissionId);
    EXPECT_EQ(pipeline.canonicalIdentity, full.canonicalIdentity);
    EXPECT_EQ(pipeline.vertexShader.key, full.vertexShader.key);
    EXPECT_EQ(pipeline.vertexShader.source_identity, full.vertexShader.source_identity);
    // Only the presence of a temporal program is compared, not what it holds.
    EXPECT_EQ(pipeline.vertexShader.temporal_program == nullptr, full.vertexShader.temporal_program == nullptr);
    EXPECT_EQ(pipeline.vertexShader.uniforms.Get(), full.vertexShader.uniforms.Get());
    EXPECT_EQ(pipeline.VertexSource(), full.VertexSource());
    EXPECT_EQ(pipeline.FragmentSource(), full.FragmentSource());
    ExpectSameFragmentShader(pipeline.fragmentShader, full.fragmentShader);
    ExpectSameFragmentShader(pipeline.uberFragmentShader, full.uberFragmentShader);
    // Presence first, then the text itself: the two plans may be built through separate caches, so
    // equal sources can sit behind different pointers. EXPECT does not stop on a mismatch, which
    // is why the next condition tests both pointers before dereferencing.
    EXPECT_EQ(pipeline.sharedUberFragmentSource == nullptr, full.sharedUberFragmentSource == nullptr);
    if (pipeline.sharedUberFragmentSource != nullptr && full.sharedUberFragmentSource != nullptr) {
        EXPECT_EQ(*pipeline.sharedUberFragmentSource, *full.sharedUberFragmentSource);
    }
    EXPECT_EQ(pipeline.fragmentFeatures.fragment_lighting, full.fragmentFeatures.fragment_lighting);
    EXPECT_EQ(pipeline.fragmentFeatures.enabled_texture_mask, full.fragmentFeatures.enabled_texture_mask);
    EXPECT_EQ(pipeline.fragmentFeatures.fog_mode, full.fragmentFeatures.fog_mode);
    EXPECT_EQ(pipeline.drawState, full.drawState);
    EXPECT_EQ(pipeline.lightBinding, full.lightBinding);
    // ASSERT, because the condition below tests one pointer and then dereferences both. If one
    // plan has tables and the other has none, the helper returns here.
    ASSERT_EQ(pipeline.lightingLuts == nullptr, full.lightingLuts == nullptr);
    if (pipeline.lightingLuts != nullptr) {
        EXPECT_EQ(pipeline.lightingLuts->lut_words, full.lightingLuts->lut_words);
    }
    EXPECT_EQ(pipeline.temporalIdentity, full.temporalIdentity);
    EXPECT_EQ(pipeline.indexed, full.indexed);
    EXPECT_EQ(pipeline.indicesAre16Bit, full.indicesAre16Bit);
    EXPECT_EQ(pipeline.baseVertex, full.baseVertex);
    EXPECT_EQ(pipeline.vertexCount, full.vertexCount);
    // The loop indexes both vectors by the size of the full plan's, so unequal sizes have to end
    // the helper first.
    ASSERT_EQ(pipeline.vertexBindings.size(), full.vertexBindings.size());
    for (std::size_t i = 0; i < full.vertexBindings.size(); ++i) {
        SCOPED_TRACE("binding " + std::to_string(i));
        EXPECT_EQ(pipeline.vertexBindings[i].binding, full.vertexBindings[i].binding);
        EXPECT_EQ(pipeline.vertexBindings[i].stride, full.vertexBindings[i].stride);
        EXPECT_EQ(pipeline.vertexBindings[i].inputRate, full.vertexBindings[i].inputRate);
    }
    // A plan has 16 attribute entries whatever the draw's attribute count is, so a draw set up
    // with 4 attributes is still compared over entries 0 to 15.
    ASSERT_EQ(pipeline.vertexAttributes.size(), 16u);
    ASSERT_EQ(full.vertexAttributes.size(), 16u);
    for (std::size_t r = 0; r < 16; ++r) {
        SCOPED_TRACE("attribute " + std::to_string(r));
        const WexorPicaVulkanVertexAttribute& a = pipeline.vertexAttributes[r];
        const WexorPicaVulkanVertexAttribute& b = full.vertexAttributes[r];
        EXPECT_EQ(a.location, b.location);
        EXPECT_EQ(a.binding, b.binding);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.componentCount, b.componentCount);
        EXPECT_EQ(a.offset, b.offset);
    }
}

// What a pipeline plan never carries: vertex, index and texture data, and the geometry contract. The
// constant binding is the one binding with data, equal to the full plan's.
void ExpectNoData(const WexorPicaVulkanDrawPlan& pipeline, const WexorPicaVulkanDrawPlan& full) {
    EXPECT_TRUE(pipeline.textures.empty());
    EXPECT_TRUE(pipeline.indexBytes.empty());
    EXPECT_EQ(pipeline.sharedIndexBytes, nullptr);
    EXPECT_EQ(pipeline.indexPhysicalAddress, 0u);
    EXPECT_EQ(pipeline.indexContentIdentity, 0u);
    EXPECT_FALSE(pipeline.indexContentIdentityValid);
    EXPECT_EQ(pipeline.geometryIdentity, 0u);
    EXPECT_EQ(pipeline.geometryContentVersion, 0u);
    EXPECT_FALSE(pipeline.geometryIdentityAvailable);
    // The calls to back() below need at least one binding, and the constant binding is expected to
    // be the last.
    ASSERT_FALSE(pipeline.vertexBindings.empty());
    // Stops before the last binding, which may carry data. Writing i + 1 < size() avoids an
    // unsigned subtraction; with a single binding the body never runs.
    for (std::size_t i = 0; i + 1 < pipeline.vertexBindings.size(); ++i) {
        const WexorPicaVulkanVertexBinding& binding = pipeline.vertexBindings[i];
        // A binding can hold its bytes itself or through a shared pointer, so both have to be
        // empty.
        EXPECT_TRUE(binding.bytes.empty());
        EXPECT_EQ(binding.sharedBytes, nullptr);
        EXPECT_EQ(binding.physicalAddress, 0u);
        EXPECT_EQ(binding.contentIdentity, 0u);
        EXPECT_FALSE(binding.contentIdentityValid);
    }
    const WexorPicaVulkanVertexBinding& constant = pipeline.vertexBindings.back();
    // Compared through Bytes() rather than a storage member, so the check does not depend on which
    // form either plan uses.
    EXPECT_EQ(constant.Bytes(), full.vertexBindings.back().Bytes());
    EXPECT_EQ(constant.contentIdentity, full.vertexBindings.back().contentIdentity);
    EXPECT_TRUE(constant.contentIdentityValid);
}

// One change to the builder's default draw; the name labels failures in the trace.
struct Variant {
    const char* name;
    std::function<void(SyntheticSubmissionBuilder&)> edit;
};

// Built on the first call and then shared. Each edit runs twice, uncached and cached, on a fresh
// builder, so edits must keep no state of their own.
const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"the scene draw", [](SyntheticSubmissionBuilder&) {}},
        {"a base vertex", [](SyntheticSubmissionBuilder& b) { b.MinimumVertexIndex(5); }},
        {"non-indexed", [](SyntheticSubmissionBuilder& b) { b.NonIndexed(); }},
        {"a fixed attribute",
         [](SyntheticSubmissionBuilder& b) {
             // With a count of 4, index 3 is the last attribute. It is marked fixed, and its value
             // comes from the default attribute set below instead of a loader.
             b.Registers().SetAttributeCount(4).SetAttribute(3, 3, 4, true).Set(0x2BB, 0x00005210);
             b.DefaultAttribute(3, {0.25f, 0.5f, 0.75f, 1.0f});
         }},
        {"an all-padding loader",
         [](SyntheticSubmissionBuilder& b) {
             // The list names only entries 12 and 13, so this loader feeds no attribute.
             b.Registers().SetLoader(1, 0x800, 16, {12, 13});
         }},
        {"twelve loaders",
         [](SyntheticSubmissionBuilder& b) {
             // One attribute per loader: loader k lists only attribute k, at offset 0x100 + k *
             // 0x1000, so loader 0 is at 0x100 and loader 11 at 0xB100.
             b.Registers().SetAttributeCount(12);
             for (unsigned k = 0; k < 12; ++k) {
                 b.Registers()
                     .SetAttribute(k, 3, 1, false)
                     .SetLoader(k, 0x100 + k * 0x1000, 4, {static_cast<std::uint8_t>(k)});
             }
         }},
        {"two texture units",
         [](SyntheticSubmissionBuilder& b) {
             // Adds unit 1 to the texture the default draw already binds.
             b.Registers().SetTexture(1, 64, 64, 0x18800000, 0).SetTextureEnabled(1, true);
         }},
    };
    return variants;
}

// Seven variants, each without and with a cache, give 14 pairs of plans.
TEST(WexorPicaVulkanPipelinePlan, AgreesWithTheDrawPlanInEveryPipelineMemberAndCarriesNoData) {
    for (const bool cached : {false, true}) {
        for (const Variant& variant : Variants()) {
            SCOPED_TRACE(std::string(variant.name) + (cached ? " (cached)" : ""));
            SyntheticSubmissionBuilder builder;
            variant.edit(builder);
            // Both planners read this same submission, so a difference between the plans comes
            // from the planners and not from the input.
            const WexorPicaDrawSubmission submission = builder.Build(9);
            // One cache per planner, both starting empty. With a shared one, the second planner
            // would find the first one's entries and the miss counts could not be compared.
            WexorPicaVulkanShaderSourceCache fullCache;
            WexorPicaVulkanShaderSourceCache pipelineCache;
            for (WexorPicaVulkanShaderSourceCache* cache : {&fullCache, &pipelineCache}) {
                cache->tevMode = 1;
                cache->parametricUber = true;
            }
            WexorPicaVulkanDrawPlan full;
            WexorPicaVulkanDrawPlan pipeline;
            std::string error;
            ASSERT_TRUE(BuildWexorPicaVulkanDrawPlan(submission, full, &error, cached ? &fullCache : nullptr)) << error;
            ASSERT_TRUE(
                BuildWexorPicaVulkanPipelinePlan(submission, pipeline, &error, cached ? &pipelineCache : nullptr))
                << error;
            ExpectSamePipeline(pipeline, full);
            ExpectNoData(pipeline, full);
            // Shows that the draw does bind textures, so the empty list in the pipeline plan is
            // not simply a result of the input.
            EXPECT_FALSE(full.textures.empty());
            if (cached) {
                // The pipeline plan fills the cache as the draw plan does.
                EXPECT_EQ(pipelineCache.vertexMisses, fullCache.vertexMisses);
                EXPECT_EQ(pipelineCache.fragmentMisses, fullCache.fragmentMisses);
                EXPECT_EQ(pipelineCache.uberFragments.size(), fullCache.uberFragments.size());
                // The earlier comparison also passes when both pointers are null; with a cache and
                // parametricUber set, the shared source has to exist.
                EXPECT_NE(pipeline.sharedUberFragmentSource, nullptr);
            }
        }
    }
}

TEST(WexorPicaVulkanPipelinePlan, NeedsNoSnapshotWhereTheDrawPlanRefuses) {
    SyntheticSubmissionBuilder complete;
    complete.Registers().SetTexture(1, 64, 64, 0x18800000, 0).SetTextureEnabled(1, true);
    // Copied after the second unit is enabled, so both builders have the same registers and differ
    // only in the snapshots removed next.
    SyntheticSubmissionBuilder bare = complete;
    bare.Without(Kind::IndexBuffer, 0)
        .Without(Kind::VertexLoader, 0)
        .Without(Kind::Texture, 0)
        .Without(Kind::Texture, 1);
    const WexorPicaDrawSubmission submission = bare.Build(4);
    // Confirms that the four removals leave no resource at all, without which the success below
    // would prove less.
    ASSERT_TRUE(submission.resources.empty());
    WexorPicaVulkanDrawPlan refused;
    std::string error;
    EXPECT_FALSE(BuildWexorPicaVulkanDrawPlan(submission, refused, &error, nullptr));
    EXPECT_EQ(error, "native PICA Vulkan draw has no index snapshot");

    WexorPicaVulkanDrawPlan full;
    WexorPicaVulkanDrawPlan pipeline;
    // The reference comes from the complete builder. Both builds pass 4, as ExpectSamePipeline
    // also compares submissionId and canonicalIdentity.
    ASSERT_TRUE(BuildWexorPicaVulkanDrawPlan(complete.Build(4), full, &error, nullptr)) << error;
    ASSERT_TRUE(BuildWexorPicaVulkanPipelinePlan(submission, pipeline, &error, nullptr)) << error;
    EXPECT_EQ(full.textures.size(), 2u);
    ExpectSamePipeline(pipeline, full);
    ExpectNoData(pipeline, full);
}

TEST(WexorPicaVulkanPipelinePlan, RefusesWhatTheDrawPlanRefusesWithItsMessage) {
    // Each message is matched in full, so rewording one in the planner means changing it here. The
    // base vertex case uses 0x80000000, one more than the largest signed 32-bit value, 2147483647.
    const std::vector<std::pair<const char*, std::function<void(SyntheticSubmissionBuilder&)>>> cases = {
        {"native PICA Vulkan draw uses a geometry shader", [](auto& b) { b.Registers().SetGeometryStage(2); }},
        {"native PICA framebuffer dimensions are zero",
         [](auto& b) { b.Registers().SetFramebufferSize(0, 240, true); }},
        {"native PICA Vulkan base vertex exceeds signed range",
         [](auto& b) { b.NonIndexed().MinimumVertexIndex(0x80000000u); }},
        {"native PICA vertex loader exceeds its stride",
         [](auto& b) {
             // The three attributes listed are expected to take more room than the stride of 20.
             b.Registers().SetLoader(0, 0x100, 20, {0, 1, 2});
         }},
    };
    for (const auto& [message, edit] : cases) {
        SCOPED_TRACE(message);
        SyntheticSubmissionBuilder builder;
        edit(builder);
        // With the loader's snapshot gone, the refusal has to come from the registers and draw
        // parameters, not from reading vertex data.
        builder.Without(Kind::VertexLoader, 0);
        WexorPicaVulkanDrawPlan plan;
        std::string error;
        EXPECT_FALSE(BuildWexorPicaVulkanPipelinePlan(builder.Build(3), plan, &error, nullptr));
        EXPECT_EQ(error, message);
        // The error pointer is optional: a null one must still give a plain false.
        EXPECT_FALSE(BuildWexorPicaVulkanPipelinePlan(builder.Build(3), plan, nullptr, nullptr));
    }
}

}  // namespace
}  // namespace wexor::test

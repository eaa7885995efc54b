// Draw plans built from synthetic captured draws: the refusals, the two payload policies, the shader
// source cache, the geometry contract and the vertex layout's edge rows.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Kind = WexorPicaResourceKind;

// Builds a submission with the given id and turns it into a plan through the form that leaves the
// submission as it was. The submission is gone when this returns, so whatever the plan needs later
// must be held by the plan itself. A test that wants a refusal must call the builder directly,
// because this helper counts one as a failure.
WexorPicaVulkanDrawPlan BuiltPlan(const SyntheticSubmissionBuilder& builder, WexorPicaVulkanShaderSourceCache* cache,
                                  std::uint64_t id = 1) {
    // The id ends up as the plan's submissionId, which lets a test tell a fresh plan from an
    // earlier one.
    const WexorPicaDrawSubmission submission = builder.Build(id);
    WexorPicaVulkanDrawPlan plan;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns a plan. After a failure the caller still gets the plan and goes on.
    EXPECT_TRUE(BuildWexorPicaVulkanDrawPlan(submission, plan, &error, cache)) << error;
    return plan;
}

// Each case spoils one property of an otherwise buildable draw, so the expected message can only
// come from that property. The plan passed in already holds a finished draw, which shows whether a
// refusal clears it.
TEST(WexorPicaVulkanDrawPlanBuilder, EachRefusalHasItsMessageAndLeavesNothingOfAnEarlierPlan) {
    struct Case {
        const char* message;
        std::function<void(SyntheticSubmissionBuilder&)> edit;
    };
    // The two base vertex rows cover the indexed and the non-indexed draw. 0x80000000 is
    // 2147483648, one past the largest signed 32-bit value, and it is refused although its
    // negation would still fit. The texture rows separate three states: no snapshot at all, a
    // snapshot with zero bytes, and 64 bytes where the base level needs more.
    const std::vector<Case> cases = {
        {"native PICA Vulkan draw uses a geometry shader", [](auto& b) { b.Registers().SetGeometryStage(2); }},
        {"native PICA framebuffer dimensions are zero",
         [](auto& b) { b.Registers().SetFramebufferSize(0, 240, true); }},
        {"PICA fog mode is invalid", [](auto& b) { b.Registers().Set(0xE0, 0x1); }},
        {"native PICA Vulkan base vertex exceeds signed range", [](auto& b) { b.MinimumVertexIndex(0x80000000u); }},
        {"native PICA Vulkan base vertex exceeds signed range",
         [](auto& b) { b.NonIndexed().MinimumVertexIndex(0xFFFFFFF0u); }},
        {"native PICA Vulkan draw has no index snapshot", [](auto& b) { b.Without(Kind::IndexBuffer, 0); }},
        {"native PICA Vulkan draw has no vertex snapshot", [](auto& b) { b.Without(Kind::VertexLoader, 0); }},
        {"native PICA vertex loader exceeds its stride",
         [](auto& b) {
             // The three attributes take 12 bytes (float3), 8 bytes (float2) and 4 bytes (ubyte4).
             // That makes 24, four more than the stride of 20 set here.
             b.Registers().SetLoader(0, 0x100, 20, {0, 1, 2});
         }},
        {"native PICA Vulkan draw has no texture snapshot", [](auto& b) { b.Without(Kind::Texture, 0); }},
        {"native PICA texture identity has no payload", [](auto& b) { b.TextureBytes(0, {}); }},
        {"native PICA texture base mip is truncated", [](auto& b) { b.TextureBytes(0, SyntheticBytes(64, 1)); }},
    };
    // The whole table runs once for each form, since both must refuse with the same text and the
    // same clearing.
    for (const bool consume : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.message) + (consume ? " (consuming)" : ""));
            // The plan starts as a complete draw with id 7. A refusal that merely returned early
            // would leave that id, its texture and its vertex buffer in place.
            WexorPicaVulkanDrawPlan plan = BuiltPlan(SyntheticSubmissionBuilder{}, nullptr, 7);
            // Without a texture in the earlier plan, the check below for an empty list would prove
            // nothing.
            ASSERT_EQ(plan.textures.size(), 1u);
            // Holding the earlier buffer here keeps it alive through the refused build. Its
            // address therefore cannot be handed out again, and a matching pointer afterwards can
            // only mean a leftover.
            const auto earlierVertices = plan.vertexBindings.at(0).sharedBytes;
            // A new builder for each case keeps one edit from leaking into the next.
            SyntheticSubmissionBuilder builder;
            c.edit(builder);
            // Not const, because the consuming form may empty the submission it is given.
            WexorPicaDrawSubmission submission = builder.Build(8);
            std::string error;
            const bool built = consume
                                   ? BuildWexorPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, nullptr)
                                   : BuildWexorPicaVulkanDrawPlan(submission, plan, &error, nullptr);
            EXPECT_FALSE(built);
            EXPECT_EQ(error, c.message);
            // This only rules out the earlier id. Which id a refused plan carries instead is left
            // open, so the test does not depend on how far the builder got.
            EXPECT_NE(plan.submissionId, 7u);
            EXPECT_TRUE(plan.textures.empty());
            // The bindings may be partly filled after a late refusal such as a missing texture, so
            // the list is not required to be empty. What must not remain is the earlier draw's
            // buffer.
            for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
                EXPECT_NE(binding.sharedBytes, earlierVertices);
            }
            // A null error pointer refuses the same way.
            EXPECT_FALSE(BuildWexorPicaVulkanDrawPlan(builder.Build(8), plan, nullptr, nullptr));
        }
    }
}

// Every member both forms must agree on, payloads by content.
void ExpectSamePlans(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    // The checks go through EXPECT, so one run reports each differing member and not just the
    // first.
    EXPECT_EQ(a.submissionId, b.submissionId);
    EXPECT_EQ(a.canonicalIdentity, b.canonicalIdentity);
    EXPECT_EQ(a.vertexShader.key, b.vertexShader.key);
    EXPECT_EQ(a.fragmentShader.state_key, b.fragmentShader.state_key);
    // The texts are read through the accessors because a plan can hold them as a shared string or
    // inside the shader itself. Comparing the raw members would tell apart plans that draw the
    // same thing.
    EXPECT_EQ(a.VertexSource(), b.VertexSource());
    EXPECT_EQ(a.FragmentSource(), b.FragmentSource());
    EXPECT_EQ(a.drawState, b.drawState);
    EXPECT_EQ(a.lightBinding, b.lightBinding);
    // As with the texts, the accessor hides whether the indices sit in a shared buffer or in the
    // plan's own vector.
    EXPECT_EQ(a.IndexBytes(), b.IndexBytes());
    EXPECT_EQ(a.indexContentIdentity, b.indexContentIdentity);
    EXPECT_EQ(a.baseVertex, b.baseVertex);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    // The loop indexes both lists by the first one's size, so unequal sizes must stop here. ASSERT
    // leaves only this helper; the calling test continues.
    ASSERT_EQ(a.vertexBindings.size(), b.vertexBindings.size());
    for (std::size_t i = 0; i < a.vertexBindings.size(); ++i) {
        // Compared by content, since one plan may share the captured buffer while the other took
        // it over.
        EXPECT_EQ(a.vertexBindings[i].Bytes(), b.vertexBindings[i].Bytes());
        EXPECT_EQ(a.vertexBindings[i].stride, b.vertexBindings[i].stride);
        EXPECT_EQ(a.vertexBindings[i].contentIdentity, b.vertexBindings[i].contentIdentity);
    }
    ASSERT_EQ(a.vertexAttributes.size(), b.vertexAttributes.size());
    for (std::size_t i = 0; i < a.vertexAttributes.size(); ++i) {
        EXPECT_EQ(a.vertexAttributes[i].offset, b.vertexAttributes[i].offset);
        EXPECT_EQ(a.vertexAttributes[i].binding, b.vertexAttributes[i].binding);
    }
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        EXPECT_EQ(a.textures[i].Bytes(), b.textures[i].Bytes());
        EXPECT_EQ(a.textures[i].contentIdentity, b.textures[i].contentIdentity);
        EXPECT_EQ(a.textures[i].baseLevelIdentity, b.textures[i].baseLevelIdentity);
        // The references travel beside the bytes, so equal payloads alone would not show that they
        // were carried over.
        EXPECT_EQ(a.textures[i].copyReferences, b.textures[i].copyReferences);
    }
    EXPECT_EQ(a.geometryIdentity, b.geometryIdentity);
    EXPECT_EQ(a.geometryContentVersion, b.geometryContentVersion);
    EXPECT_EQ(a.geometryIdentityAvailable, b.geometryIdentityAvailable);
}

// The same draw is built three times: one submission for the sharing form, one for the consuming
// form, and one that no builder sees and that serves as the reference.
TEST(WexorPicaVulkanDrawPlanBuilder, BothFormsGiveEqualPlansAndOnlyTheConsumingOneEmptiesTheSnapshots) {
    // Snapshots can hold their bytes in their own vector or behind a shared pointer. The two forms
    // handle these differently, so both kinds are run.
    for (const SyntheticPayload payload : {SyntheticPayload::Owned, SyntheticPayload::Shared}) {
        SCOPED_TRACE(payload == SyntheticPayload::Owned ? "owned" : "shared");
        SyntheticSubmissionBuilder builder;
        // The copy reference gives the consuming form something besides bytes to take out of a
        // snapshot. The minimum index of 3 gives the base vertex a value other than zero.
        builder.Payloads(payload).TextureCopies(0, {{5, 4, 0x20200000, 0x800}}).MinimumVertexIndex(3);
        WexorPicaDrawSubmission kept = builder.Build(5);
        const WexorPicaDrawSubmission original = builder.Build(5);
        WexorPicaDrawSubmission consumed = builder.Build(5);
        WexorPicaVulkanDrawPlan shared;
        WexorPicaVulkanDrawPlan moved;
        ASSERT_TRUE(BuildWexorPicaVulkanDrawPlan(kept, shared, nullptr, nullptr));
        ASSERT_TRUE(BuildWexorPicaVulkanDrawPlanAndConsumeResources(consumed, moved, nullptr, nullptr));
        ExpectSamePlans(shared, moved);
        // The base vertex is the negated minimum index. With a minimum of 3, index 3 plus -3
        // fetches vertex 0 of the bindings.
        EXPECT_EQ(moved.baseVertex, -3);
        ASSERT_EQ(kept.resources.size(), original.resources.size());
        // Copies whatever Bytes() exposes into a vector, so owned and shared snapshots compare by
        // content in the same way.
        const auto bytesOf = [](const WexorPicaResourceSnapshot& snapshot) {
            return std::vector<std::uint8_t>(snapshot.Bytes().begin(), snapshot.Bytes().end());
        };
        // The same index is used on the consumed list. This relies on the consuming form emptying
        // its entries in place and not removing them.
        for (std::size_t i = 0; i < kept.resources.size(); ++i) {
            EXPECT_EQ(bytesOf(kept.resources[i]), bytesOf(original.resources[i]));
            EXPECT_EQ(kept.resources[i].copy_references, original.resources[i].copy_references);
            EXPECT_TRUE(consumed.resources[i].bytes.empty());
            EXPECT_EQ(consumed.resources[i].shared_bytes, nullptr);
            EXPECT_TRUE(consumed.resources[i].copy_references.empty());
        }
        // The reference that vanished from the consumed snapshot must have arrived in the plan and
        // not simply been dropped.
        EXPECT_EQ(moved.textures.at(0).copyReferences.size(), 1u);
        if (payload == SyntheticPayload::Shared) {
            // Sharing never copies a captured buffer.
            EXPECT_EQ(shared.sharedIndexBytes, kept.resources[0].shared_bytes);
            // A plan holds its indices in one place only: with the shared pointer set, its own
            // vector stays empty.
            EXPECT_TRUE(shared.indexBytes.empty());
        } else {
            // An owned snapshot offers no shared buffer to hold on to, and this form may not take
            // the bytes away, so the plan has no shared pointer for them.
            EXPECT_EQ(shared.sharedIndexBytes, nullptr);
        }
    }
}

// Plans are copied cheaply by sharing payloads, so a writer has to go through MutableBytes, which
// gives the copy its own bytes first. Writing to the shared buffer would change each plan that
// holds it.
TEST(WexorPicaVulkanDrawPlanBuilder, ACopySharesPayloadsAndMutableBytesDetachesOnlyTheCopy) {
    const WexorPicaVulkanDrawPlan plan = BuiltPlan(SyntheticSubmissionBuilder{}, nullptr);
    // Two null pointers would also compare equal below, so the sharing checks need a real buffer
    // here.
    ASSERT_NE(plan.vertexBindings[0].sharedBytes, nullptr);
    WexorPicaVulkanDrawPlan copy = plan;
    EXPECT_EQ(copy.vertexBindings[0].sharedBytes, plan.vertexBindings[0].sharedBytes);
    EXPECT_EQ(copy.textures[0].sharedBytes, plan.textures[0].sharedBytes);
    EXPECT_EQ(copy.sharedIndexBytes, plan.sharedIndexBytes);
    // Taken by value before the write, so it still shows the old bytes if the write should reach
    // the original plan.
    const std::vector<std::uint8_t> before = plan.vertexBindings[0].Bytes();

    // The call moves the binding from shared to owned storage: the same bytes, now in its own
    // vector, and no shared pointer.
    std::vector<std::uint8_t>& bytes = copy.vertexBindings[0].MutableBytes();
    EXPECT_EQ(bytes, before);
    // Flipping all eight bits changes the byte whatever its value, so a write that leaked into the
    // original could not go unnoticed.
    bytes[0] ^= 0xFF;
    EXPECT_EQ(copy.vertexBindings[0].sharedBytes, nullptr);
    // The identity described the bytes before the edit. If it stayed valid, anything keyed on it
    // could take the changed bytes for the old ones.
    EXPECT_FALSE(copy.vertexBindings[0].contentIdentityValid);
    EXPECT_EQ(copy.vertexBindings[0].contentIdentity, 0u);
    EXPECT_EQ(plan.vertexBindings[0].Bytes(), before);
    EXPECT_TRUE(plan.vertexBindings[0].contentIdentityValid);

    // An owned binding keeps its bytes and still forgets its identity.
    WexorPicaVulkanVertexBinding& constant = copy.vertexBindings.back();
    // The last binding holds the constants the builder made, which live in the binding's own
    // vector. Nothing has to be detached, but the caller may still write, so the identity goes all
    // the same.
    const std::vector<std::uint8_t> owned = constant.bytes;
    EXPECT_EQ(constant.MutableBytes(), owned);
    EXPECT_FALSE(constant.contentIdentityValid);
    EXPECT_EQ(constant.contentIdentity, 0u);
}

// Geometry is described by two numbers: one for the layout, which stays the same while contents
// change, and one for the contents. A consumer can then recognise the same mesh with new data.
TEST(WexorPicaVulkanDrawPlanBuilder, OtherBytesInTheSameLayoutKeepTheGeometryIdentityAndChangeItsVersion) {
    const WexorPicaVulkanDrawPlan a = BuiltPlan(SyntheticSubmissionBuilder{}, nullptr);
    SyntheticSubmissionBuilder other;
    // The length is that of the loader's span, 36 bytes for each vertex, and only the seed of the
    // bytes differs. The layout is therefore untouched.
    other.LoaderBytes(0, SyntheticBytes(36 * kSyntheticVertexSpan, 99));
    const WexorPicaVulkanDrawPlan b = BuiltPlan(other, nullptr);
    EXPECT_TRUE(a.geometryIdentityAvailable);
    EXPECT_EQ(a.geometryIdentity, b.geometryIdentity);
    EXPECT_NE(a.geometryContentVersion, b.geometryContentVersion);
    // Zero is what an unset identity would hold, and two unset ones would pass the equality check
    // above.
    EXPECT_NE(a.geometryIdentity, 0u);
    EXPECT_NE(a.geometryContentVersion, 0u);

    // Another address is another layout.
    SyntheticSubmissionBuilder moved;
    moved.Registers().SetLoader(0, 0x900, 36, {0, 1, 2});
    EXPECT_NE(BuiltPlan(moved, nullptr).geometryIdentity, a.geometryIdentity);

    // A snapshot without a content identity makes the contract unavailable.
    WexorPicaDrawSubmission unversioned = SyntheticSubmissionBuilder{}.Build();
    // Taking the version from a single snapshot is enough. The draw still builds, and only the
    // identity flag tells the consumer not to rely on the pair.
    unversioned.resources[1].content_version.reset();
    WexorPicaVulkanDrawPlan plan;
    ASSERT_TRUE(BuildWexorPicaVulkanDrawPlan(unversioned, plan, nullptr, nullptr));
    EXPECT_FALSE(plan.geometryIdentityAvailable);
    EXPECT_NE(plan.geometryContentVersion, a.geometryContentVersion);
}

// The counters show whether text was generated, and the pointer comparisons show that the second
// plan uses the very same strings.
TEST(WexorPicaVulkanDrawPlanBuilder, ACachedSecondBuildGeneratesNothingAndGivesTheSameShaders) {
    for (const std::uint32_t tevMode : {0u, 1u}) {
        SCOPED_TRACE(tevMode);
        // Each mode gets its own cache, so the counters start at zero and no text of the other
        // mode can be found.
        WexorPicaVulkanShaderSourceCache cache;
        cache.tevMode = tevMode;
        // The uber fragment is built only on request through the cache; the build without a cache
        // at the end has none.
        cache.parametricUber = true;
        const WexorPicaVulkanDrawPlan first = BuiltPlan(SyntheticSubmissionBuilder{}, &cache, 1);
        EXPECT_EQ(cache.vertexMisses, 1u);
        EXPECT_EQ(cache.fragmentMisses, 1u);
        EXPECT_EQ(cache.vertexHits + cache.fragmentHits, 0u);
        // The next draw's program arrives in a new capture of the same words.
        const WexorPicaVulkanDrawPlan second = BuiltPlan(SyntheticSubmissionBuilder{}, &cache, 2);
        // The misses stay at 1 while the hits go from 0 to 1. The lookup must therefore go by the
        // content of the program and not by the address of its capture, which is new for each
        // submission.
        EXPECT_EQ(cache.vertexMisses, 1u);
        EXPECT_EQ(cache.fragmentMisses, 1u);
        EXPECT_EQ(cache.vertexHits, 1u);
        EXPECT_EQ(cache.fragmentHits, 1u);
        EXPECT_EQ(first.vertexShader.key, second.vertexShader.key);
        EXPECT_EQ(first.fragmentShader.state_key, second.fragmentShader.state_key);
        // This compares pointers and not text: both plans must refer to one string in the cache.
        EXPECT_EQ(first.sharedVertexSource, second.sharedVertexSource);
        EXPECT_EQ(first.sharedFragmentSource, second.sharedFragmentSource);
        EXPECT_EQ(first.vertexShader.source_identity, second.vertexShader.source_identity);
        EXPECT_EQ(first.fragmentShader.source_identity, second.fragmentShader.source_identity);
        EXPECT_EQ(first.fragmentShader.main_body_offset, second.fragmentShader.main_body_offset);
        EXPECT_EQ(first.vertexShader.temporal_program, second.vertexShader.temporal_program);
        // The two submissions have the ids 1 and 2, so the canonical identity does not depend on
        // the submission id.
        EXPECT_EQ(first.canonicalIdentity, second.canonicalIdentity);
        EXPECT_EQ(first.vertexShader.uniforms.Get(), second.vertexShader.uniforms.Get());
        // Checked before the comparison, which two null pointers would pass as well.
        EXPECT_NE(second.sharedUberFragmentSource, nullptr);
        EXPECT_EQ(first.sharedUberFragmentSource, second.sharedUberFragmentSource);
        EXPECT_NE(first.uberFragmentShader.state_key, 0u);
        // The plan's texts live in the cache: the shaders' own strings are empty.
        EXPECT_TRUE(second.vertexShader.source.empty());
        EXPECT_TRUE(second.fragmentShader.source.empty());

        // The cache does not change what a build without one gives.
        const WexorPicaVulkanDrawPlan uncached = BuiltPlan(SyntheticSubmissionBuilder{}, nullptr, 2);
        EXPECT_EQ(uncached.canonicalIdentity, second.canonicalIdentity);
        EXPECT_EQ(uncached.vertexShader.key, second.vertexShader.key);
        EXPECT_EQ(uncached.VertexSource(), second.VertexSource());
        // A build without a cache has no tevMode to read, and its fragment text is that of mode 0.
        // For mode 1 the texts are not compared, while the keys and identities above must agree
        // for both modes.
        if (tevMode == 0) {
            EXPECT_EQ(uncached.FragmentSource(), second.FragmentSource());
        }
        EXPECT_EQ(uncached.sharedUberFragmentSource, nullptr);
    }
}

// The plan puts the loaders that feed vertex data first and one constant binding last. Loaders
// that contribute nothing get no binding, so the numbering has to close up over them.
TEST(WexorPicaVulkanDrawPlanBuilder, VertexLayoutEdgeRows) {
    struct Case {
        const char* name;
        std::function<void(SyntheticSubmissionBuilder&)> edit;
        // The expected count includes the constant binding, so a draw with no usable loader still
        // has 1.
        std::size_t bindings;
    };
    const std::vector<Case> cases = {
        {"zero-stride loader",
         [](auto& b) {
             b.Registers().SetLoader(0, 0x100, 0, {0, 1, 2});
         },
         1},
        {"all-padding loader",
         [](auto& b) {
             // Components 12 and 13 only skip bytes, so loader 1 has no attribute to offer. The
             // count of 2 is loader 0 plus the constant binding.
             b.Registers().SetLoader(1, 0x800, 16, {12, 13});
         },
         2},
        {"twelve loaders",
         [](auto& b) {
             b.Registers().SetAttributeCount(12);
             // Each attribute gets a loader of its own with a stride of 4, at addresses 0x1000
             // apart: 0x100 for the first and 0xB100 for the last. Twelve loaders and the constant
             // binding make 13.
             for (unsigned k = 0; k < 12; ++k) {
                 b.Registers()
                     .SetAttribute(k, 3, 1, false)
                     .SetLoader(k, 0x100 + k * 0x1000, 4, {static_cast<std::uint8_t>(k)});
             }
         },
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticSubmissionBuilder builder;
        c.edit(builder);
        const WexorPicaVulkanDrawPlan plan = BuiltPlan(builder, nullptr);
        ASSERT_EQ(plan.vertexBindings.size(), c.bindings);
        // There is one entry for each of the sixteen shader inputs, whether or not the draw
        // supplies it, so no input is left without a source.
        ASSERT_EQ(plan.vertexAttributes.size(), 16u);
        for (std::size_t i = 0; i < plan.vertexBindings.size(); ++i) {
            EXPECT_EQ(plan.vertexBindings[i].binding, i);
            // Only the last binding advances by instance (rate 1). Its one element is then read by
            // each vertex of the draw.
            EXPECT_EQ(plan.vertexBindings[i].inputRate, i + 1 == c.bindings ? 1 : 0);
        }
        const WexorPicaVulkanVertexBinding& constant = plan.vertexBindings.back();
        EXPECT_TRUE(constant.contentIdentityValid);
        // The constants do not come from a captured address, so the binding has none.
        EXPECT_EQ(constant.physicalAddress, 0u);
        for (std::size_t r = 0; r < 16; ++r) {
            const WexorPicaVulkanVertexAttribute& attribute = plan.vertexAttributes[r];
            EXPECT_EQ(attribute.location, r);
            // Inputs that no array feeds must point at the constant binding and not past the end
            // of the list.
            EXPECT_LT(attribute.binding, plan.vertexBindings.size());
        }
    }

    // Zero strides everywhere: one constant binding holding (0, 0, 0, 1), read by all sixteen inputs.
    SyntheticSubmissionBuilder zero;
    zero.Registers().SetLoader(0, 0x100, 0, {0, 1, 2});
    const WexorPicaVulkanDrawPlan plan = BuiltPlan(zero, nullptr);
    // The expected bytes are the floats' own representation, so the comparison is exact to the
    // bit.
    const std::vector<std::uint8_t> expected = [] {
        const float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const auto* raw = reinterpret_cast<const std::uint8_t*>(values);
        return std::vector<std::uint8_t>(raw, raw + sizeof(values));
    }();
    EXPECT_EQ(plan.vertexBindings[0].bytes, expected);
    EXPECT_EQ(plan.vertexBindings[0].stride, 16u);
    // The inputs share the single default vector at offset 0; sixteen separate copies would need a
    // stride of 256 and not 16.
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        EXPECT_EQ(attribute.binding, 0u);
        EXPECT_EQ(attribute.offset, 0u);
        EXPECT_EQ(attribute.format, 3u);
        EXPECT_EQ(attribute.componentCount, 4u);
    }
}

// A fixed attribute has one value for the whole draw and so belongs in the constant binding.
// Inputs that have an array keep reading the array.
TEST(WexorPicaVulkanDrawPlanBuilder, FixedAttributesFeedTheConstantBindingAndArraysWin) {
    SyntheticSubmissionBuilder builder;
    // The map word 0x5210 is read one hex digit per attribute from the low end: attributes 0, 1
    // and 2 go to inputs 0, 1 and 2, and attribute 3 goes to input 5.
    builder.Registers().SetAttributeCount(4).SetAttribute(3, 3, 4, true).Set(0x2BB, 0x00005210);
    builder.DefaultAttribute(3, {0.25f, 0.5f, 0.75f, 1.0f});
    const WexorPicaVulkanDrawPlan plan = BuiltPlan(builder, nullptr);
    ASSERT_EQ(plan.vertexBindings.size(), 2u);
    const WexorPicaVulkanVertexBinding& constant = plan.vertexBindings[1];
    // Two vectors of 16 bytes: the default for unfed inputs and the fixed value, which input 5
    // finds at offset 16.
    EXPECT_EQ(constant.stride, 32u);
    EXPECT_EQ(plan.vertexAttributes[5].binding, 1u);
    EXPECT_EQ(plan.vertexAttributes[5].offset, 16u);
    float value[4];
    // Copied out because the byte vector does not hold float objects that could be read directly.
    std::memcpy(value, constant.bytes.data() + 16, sizeof(value));
    // The second component also shows the order: stored in reverse, the vector would give 0.75
    // here.
    EXPECT_EQ(value[1], 0.5f);
    // The arrays of loader 0: float3 at 0, float2 at 12, ubyte4 at 20.
    EXPECT_EQ(plan.vertexAttributes[0].offset, 0u);
    EXPECT_EQ(plan.vertexAttributes[1].offset, 12u);
    EXPECT_EQ(plan.vertexAttributes[2].offset, 20u);
    EXPECT_EQ(plan.vertexAttributes[2].format, 1u);
    EXPECT_EQ(plan.vertexAttributes[2].binding, 0u);
}

// The three rows differ only in what is known about the bytes of texture 0: copies pending, the
// base level alone, or the full chain.
TEST(WexorPicaVulkanDrawPlanBuilder, TextureIdentityRows) {
    // GPU copies: zero identities, yet the build succeeds.
    SyntheticSubmissionBuilder copied;
    copied.TextureCopies(0, {{5, 4, 0x20200000, 0x800}});
    const WexorPicaVulkanDrawPlan a = BuiltPlan(copied, nullptr);
    ASSERT_EQ(a.textures.size(), 1u);
    // With a copy reference the captured bytes alone no longer define the texture. An identity
    // made from them could match a texture with other contents, so both are marked invalid and
    // left at zero.
    EXPECT_FALSE(a.textures[0].contentIdentityValid);
    EXPECT_FALSE(a.textures[0].baseLevelIdentityValid);
    EXPECT_EQ(a.textures[0].contentIdentity, 0u);
    EXPECT_EQ(a.textures[0].copyReferences.size(), 1u);

    // A payload of exactly the base level: both identities equal.
    const WexorPicaDrawSubmission probe = SyntheticSubmissionBuilder{}.Build();
    // The base level's size follows from the decoded texture state, so the test asks for it and
    // does not repeat the format arithmetic.
    const std::uint64_t base = *WexorPicaTextureMipLevelByteSize(probe.decoded_state.textures[0], 0);
    SyntheticSubmissionBuilder exact;
    exact.TextureBytes(0, SyntheticBytes(base, 3));
    const WexorPicaVulkanDrawPlan b = BuiltPlan(exact, nullptr);
    EXPECT_TRUE(b.textures[0].baseLevelIdentityValid);
    EXPECT_EQ(b.textures[0].baseLevelIdentity, b.textures[0].contentIdentity);
    // The whole chain: the base level is hashed on its own.
    const WexorPicaVulkanDrawPlan c = BuiltPlan(SyntheticSubmissionBuilder{}, nullptr);
    // The full payload also holds the smaller levels, so its identity must differ from that of the
    // base level alone.
    EXPECT_NE(c.textures[0].baseLevelIdentity, c.textures[0].contentIdentity);
    EXPECT_EQ(c.textures[0].state.width, 256u);
}

// One refusal record and one message string serve all four draws, as they would across a run, so
// the test sees both what accumulates and what each draw resets.
TEST(WexorPicaVulkanDrawPlanBuilder, TheDrainedStepCountsRefusalsByMessageAndFlagsTheFirstOfEach) {
    WexorPicaVulkanShaderSourceCache cache;
    WexorPicaDrawPlanRefusals refusals;
    std::string message;
    SyntheticSubmissionBuilder bad;
    bad.Registers().SetGeometryStage(2);
    std::vector<WexorPicaDrainedPlanOutcome> outcomes;
    // The ids run from 1 to 3 while the reason stays the same, so what counts as new is decided by
    // the message and not by the draw.
    for (int i = 0; i < 3; ++i) {
        WexorPicaDrawSubmission submission = bad.Build(static_cast<std::uint64_t>(i + 1));
        WexorPicaVulkanDrawPlan plan;
        outcomes.push_back(BuildWexorPicaDrainedDrawPlan(submission, plan, &cache, refusals, message));
        EXPECT_EQ(message, "native PICA Vulkan draw uses a geometry shader");
    }
    // Only the first refusal is flagged, which lets a caller report a reason once while the later
    // ones are merely counted.
    EXPECT_EQ(outcomes, (std::vector<WexorPicaDrainedPlanOutcome>{WexorPicaDrainedPlanOutcome::RefusedNewMessage,
                                                                  WexorPicaDrainedPlanOutcome::Refused,
                                                                  WexorPicaDrainedPlanOutcome::Refused}));
    WexorPicaDrawSubmission good = SyntheticSubmissionBuilder{}.Build(4);
    WexorPicaVulkanDrawPlan plan;
    // The message still holds the last refusal at this point. A build that succeeds has to clear
    // it, or the caller would read a stale reason.
    EXPECT_EQ(BuildWexorPicaDrainedDrawPlan(good, plan, &cache, refusals, message), WexorPicaDrainedPlanOutcome::Built);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(plan.submissionId, 4u);
    // The built draw adds nothing: three refusals in total, all under one message.
    EXPECT_EQ(refusals.total, 3u);
    EXPECT_EQ(refusals.byMessage.at("native PICA Vulkan draw uses a geometry shader"), 3u);
}

}  // namespace
}  // namespace wexor::test

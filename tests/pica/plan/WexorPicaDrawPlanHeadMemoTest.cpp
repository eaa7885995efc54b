// The kept plan head against the plain build: sequences of drained submissions built through one kept head
// and, beside them, without any, must give the same outcomes, messages, cache counts and plans, member by
// member, whatever changes between the submissions (each compared input, what only the header copies, the
// shader source cache's contents, refusals).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/plan/WexorPicaDrawPlanHeadMemo.h"
#include "runtime/pica/plan/WexorPicaDrawPlanRefusals.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlanBuilder.h"
#include "tests/pica/support/PicaFragmentShaderExpectations.h"
#include "tests/pica/support/PicaSharedBlockEdits.h"
#include "tests/pica/support/PicaSyntheticSubmission.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;
using Kind = WexorPicaResourceKind;

void ExpectSameFeatures(const WexorPicaFragmentFeatureSet& a, const WexorPicaFragmentFeatureSet& b) {
    EXPECT_EQ(a.surface_color_response, b.surface_color_response);
    EXPECT_EQ(a.fragment_lighting, b.fragment_lighting);
    EXPECT_EQ(a.procedural_texture_enabled, b.procedural_texture_enabled);
    EXPECT_EQ(a.procedural_texture_referenced, b.procedural_texture_referenced);
    EXPECT_EQ(a.fog, b.fog);
    EXPECT_EQ(a.fog_flip, b.fog_flip);
    EXPECT_EQ(a.gas, b.gas);
    EXPECT_EQ(a.fog_mode, b.fog_mode);
    EXPECT_EQ(a.texture0_type, b.texture0_type);
    EXPECT_EQ(a.enabled_texture_mask, b.enabled_texture_mask);
    EXPECT_EQ(a.referenced_texture_mask, b.referenced_texture_mask);
    EXPECT_EQ(a.unsupported_feature_mask, b.unsupported_feature_mask);
    EXPECT_EQ(a.fragment_lighting_layout, b.fragment_lighting_layout);
}

// Every member of two plans; texts and payloads by value, since the two builds have caches of their own.
void ExpectIdenticalPlans(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    EXPECT_EQ(a.submissionId, b.submissionId);
    EXPECT_EQ(a.commandListAddress, b.commandListAddress);
    EXPECT_EQ(a.commandListOffsetWords, b.commandListOffsetWords);
    EXPECT_EQ(a.domain, b.domain);
    EXPECT_EQ(a.layer, b.layer);
    EXPECT_EQ(a.provenance, b.provenance);
    EXPECT_EQ(a.sourcePc, b.sourcePc);
    EXPECT_EQ(a.nativeValue, b.nativeValue);
    EXPECT_EQ(a.nativeProjectedShadow, b.nativeProjectedShadow);
    EXPECT_EQ(a.nativeActorGeometry, b.nativeActorGeometry);
    EXPECT_EQ(a.nativeActorIdentity, b.nativeActorIdentity);
    EXPECT_EQ(a.isolatedLighting, b.isolatedLighting);
    EXPECT_EQ(a.temporalIdentity, b.temporalIdentity);
    EXPECT_EQ(a.headerWord, b.headerWord);
    EXPECT_EQ(a.lightBinding, b.lightBinding);
    EXPECT_EQ(a.canonicalIdentity, b.canonicalIdentity);
    ExpectSameFeatures(a.fragmentFeatures, b.fragmentFeatures);
    EXPECT_EQ(a.vertexShader.key, b.vertexShader.key);
    EXPECT_EQ(a.vertexShader.source, b.vertexShader.source);
    EXPECT_EQ(a.vertexShader.source_identity, b.vertexShader.source_identity);
    EXPECT_EQ(a.vertexShader.temporal_program == nullptr, b.vertexShader.temporal_program == nullptr);
    EXPECT_EQ(a.vertexShader.uniforms.Get(), b.vertexShader.uniforms.Get());
    ExpectSameFragmentShader(a.fragmentShader, b.fragmentShader);
    EXPECT_EQ(a.VertexSource(), b.VertexSource());
    EXPECT_EQ(a.FragmentSource(), b.FragmentSource());
    ExpectSameFragmentShader(a.uberFragmentShader, b.uberFragmentShader);
    ASSERT_EQ(a.sharedUberFragmentSource == nullptr, b.sharedUberFragmentSource == nullptr);
    if (a.sharedUberFragmentSource) {
        EXPECT_EQ(*a.sharedUberFragmentSource, *b.sharedUberFragmentSource);
    }
    EXPECT_EQ(a.drawState, b.drawState);
    ASSERT_EQ(a.vertexBindings.size(), b.vertexBindings.size());
    for (std::size_t i = 0; i < a.vertexBindings.size(); ++i) {
        const WexorPicaVulkanVertexBinding& x = a.vertexBindings[i];
        const WexorPicaVulkanVertexBinding& y = b.vertexBindings[i];
        EXPECT_EQ(x.binding, y.binding);
        EXPECT_EQ(x.stride, y.stride);
        EXPECT_EQ(x.inputRate, y.inputRate);
        EXPECT_EQ(x.Bytes(), y.Bytes());
        EXPECT_EQ(x.physicalAddress, y.physicalAddress);
        EXPECT_EQ(x.contentIdentity, y.contentIdentity);
        EXPECT_EQ(x.contentIdentityValid, y.contentIdentityValid);
    }
    ASSERT_EQ(a.vertexAttributes.size(), b.vertexAttributes.size());
    for (std::size_t i = 0; i < a.vertexAttributes.size(); ++i) {
        const WexorPicaVulkanVertexAttribute& x = a.vertexAttributes[i];
        const WexorPicaVulkanVertexAttribute& y = b.vertexAttributes[i];
        EXPECT_EQ(x.location, y.location);
        EXPECT_EQ(x.binding, y.binding);
        EXPECT_EQ(x.format, y.format);
        EXPECT_EQ(x.componentCount, y.componentCount);
        EXPECT_EQ(x.offset, y.offset);
    }
    EXPECT_EQ(a.IndexBytes(), b.IndexBytes());
    EXPECT_EQ(a.indexPhysicalAddress, b.indexPhysicalAddress);
    EXPECT_EQ(a.indexContentIdentity, b.indexContentIdentity);
    EXPECT_EQ(a.indexContentIdentityValid, b.indexContentIdentityValid);
    EXPECT_EQ(a.indexed, b.indexed);
    EXPECT_EQ(a.indicesAre16Bit, b.indicesAre16Bit);
    EXPECT_EQ(a.baseVertex, b.baseVertex);
    EXPECT_EQ(a.vertexCount, b.vertexCount);
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        const WexorPicaVulkanTextureBinding& x = a.textures[i];
        const WexorPicaVulkanTextureBinding& y = b.textures[i];
        EXPECT_EQ(x.unit, y.unit);
        EXPECT_EQ(x.state, y.state);
        EXPECT_EQ(x.Bytes(), y.Bytes());
        EXPECT_EQ(x.contentIdentity, y.contentIdentity);
        EXPECT_EQ(x.contentIdentityValid, y.contentIdentityValid);
        EXPECT_EQ(x.baseLevelIdentity, y.baseLevelIdentity);
        EXPECT_EQ(x.baseLevelIdentityValid, y.baseLevelIdentityValid);
        EXPECT_EQ(x.copyReferences, y.copyReferences);
    }
    ASSERT_EQ(a.lightingLuts == nullptr, b.lightingLuts == nullptr);
    if (a.lightingLuts) {
        EXPECT_EQ(a.lightingLuts->lut_words, b.lightingLuts->lut_words);
        EXPECT_EQ(a.lightingLuts->content_hash, b.lightingLuts->content_hash);
    }
    EXPECT_EQ(a.geometryIdentity, b.geometryIdentity);
    EXPECT_EQ(a.geometryContentVersion, b.geometryContentVersion);
    EXPECT_EQ(a.geometryIdentityAvailable, b.geometryIdentityAvailable);
}

std::shared_ptr<const WexorPicaLightingLutState> Luts(std::uint32_t changedWord) {
    auto luts = std::make_shared<WexorPicaLightingLutState>();
    for (std::size_t i = 0; i < luts->lut_words.size(); ++i) {
        luts->lut_words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    }
    luts->lut_words[changedWord] ^= 1u;
    luts->content_hash = ComputeWexorPicaLightingLutContentHash(*luts);
    luts->content_hash_valid = true;
    return luts;
}

// One drained submission of a sequence: what is changed in it and in the shader source caches before it.
struct Step {
    std::function<void(SyntheticSubmissionBuilder&)> build = [](SyntheticSubmissionBuilder&) {};
    std::function<void(WexorPicaDrawSubmission&)> edit = [](WexorPicaDrawSubmission&) {};
    std::function<void(WexorPicaVulkanShaderSourceCache&)> cache = [](WexorPicaVulkanShaderSourceCache&) {};
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

Step Equal() {
    return {};
}

Step Edited(std::function<void(WexorPicaDrawSubmission&)> edit) {
    Step step;
    step.edit = std::move(edit);
    return step;
}

// A register edit after the build, decoded again as intake decodes every accepted packet.
Step Redecoded(std::function<void(WexorPicaDrawSubmission&)> edit) {
    Step step;
    step.edit = [edit = std::move(edit)](WexorPicaDrawSubmission& s) {
        edit(s);
        ASSERT_TRUE(DecodeWexorPicaDrawState(s.packet, s.decoded_state, nullptr));
    };
    return step;
}

Step Built(std::function<void(SyntheticSubmissionBuilder&)> build) {
    Step step;
    step.build = std::move(build);
    return step;
}

Step Refused(std::function<void(SyntheticSubmissionBuilder&)> build) {
    return Built(std::move(build));
}

Step CacheChanged(std::function<void(WexorPicaVulkanShaderSourceCache&)> change) {
    Step step;
    step.cache = std::move(change);
    return step;
}

void ClearCache(WexorPicaVulkanShaderSourceCache& cache) {
    WexorPicaVulkanShaderSourceCache cleared;
    cleared.tevMode = cache.tevMode;
    cleared.parametricUber = cache.parametricUber;
    cache = std::move(cleared);
}

// Every source text the cache holds, replaced by an equal text of its own.
void ReplaceTexts(WexorPicaVulkanShaderSourceCache& cache) {
    for (auto* sources : {&cache.vertexSources, &cache.fragmentSources}) {
        for (auto& [key, entry] : *sources) {
            entry.source = std::make_shared<const std::string>(*entry.source);
        }
    }
    for (auto& [key, entry] : cache.uberFragments) {
        if (entry.source) {
            entry.source = std::make_shared<const std::string>(*entry.source);
        }
    }
}

// A draw whose input 3 reads a fixed value, so the constant binding holds more than its first vector; the
// edit changes that value after the build.
Step FixedInUse(std::function<void(WexorPicaDrawSubmission&)> edit = [](WexorPicaDrawSubmission&) {}) {
    Step step;
    step.build = [](SyntheticSubmissionBuilder& b) {
        b.Registers().SetAttributeCount(4).SetAttribute(3, 3, 4, true).Set(0x2BB, 0x00005210);
        b.DefaultAttribute(3, {0.25f, 0.5f, 0.75f, 1.0f});
    };
    step.edit = std::move(edit);
    return step;
}

// Vertex layouts beside the scene draw's one loader: a second loader that feeds input 3, the same loader with
// only padding (it needs its snapshot but records nothing), a loader that feeds input 3 after one of padding
// (loader 2 gets binding 1), and fixed values of which the loaders feed one.
void SecondLoader(SyntheticSubmissionBuilder& b) {
    b.Registers().SetAttributeCount(4).SetAttribute(3, 3, 2, false).SetLoader(1, 0x400, 8, {3});
}

void PaddingLoader(SyntheticSubmissionBuilder& b) {
    b.Registers().SetAttributeCount(4).SetAttribute(3, 3, 2, false).SetLoader(1, 0x400, 8, {12});
}

void LoaderAfterPadding(SyntheticSubmissionBuilder& b) {
    PaddingLoader(b);
    b.Registers().SetLoader(2, 0x800, 8, {3});
}

// The scene draw's attributes 1 and 2 read into each other's inputs: other attribute records, the same bindings.
void SwappedInputs(SyntheticSubmissionBuilder& b) {
    b.Registers().Set(0x2BB, 0x00003120);
}

void FixedBesideArrays(SyntheticSubmissionBuilder& b) {
    b.Registers()
        .SetAttributeCount(6)
        .SetAttribute(3, 3, 4, true)
        .SetAttribute(4, 3, 4, true)
        .SetAttribute(5, 3, 4, true)
        .Set(0x2BB, 0x00506210);
    b.DefaultAttribute(3, {0.25f, 0.5f, 0.75f, 1.0f});
    b.DefaultAttribute(4, {2.0f, 3.0f, 4.0f, 5.0f});
    b.DefaultAttribute(5, {-1.0f, 0.0f, 1.0f, 0.5f});
}

// The first snapshot of the kind and slot, edited after the build (as another capture of the same draw
// would give it: at another place, with another content identity or none).
std::function<void(WexorPicaDrawSubmission&)> Snapshot(Kind kind, std::uint8_t slot,
                                                       std::function<void(WexorPicaResourceSnapshot&)> edit) {
    return [kind, slot, edit = std::move(edit)](WexorPicaDrawSubmission& s) {
        for (WexorPicaResourceSnapshot& snapshot : s.resources) {
            if (snapshot.kind == kind && snapshot.slot == slot) {
                edit(snapshot);
                return;
            }
        }
        FAIL() << "no snapshot to edit";
    };
}

std::vector<Sequence> Sequences() {
    const auto shared = std::make_shared<WexorPicaSharedWordArray>();
    const auto fixedValue = [](float value) {
        return [value](WexorPicaDrawSubmission& s) { s.packet.default_attributes[3][1] = value; };
    };
    // The fixed-value layout with one of its values changed (input 0 is fed by a loader, so value 4 is unused).
    const auto fixedBeside = [](unsigned index, float value) {
        return Built([index, value](SyntheticSubmissionBuilder& b) {
            FixedBesideArrays(b);
            b.DefaultAttribute(index, {value, value, value, value});
        });
    };
    return {
        {"a fixed attribute in use",
         {FixedInUse(), FixedInUse(), FixedInUse(fixedValue(0.0f)), FixedInUse(fixedValue(-0.0f)),
          FixedInUse(fixedValue(-0.0f)), FixedInUse(), Equal()}},
        {"equal", {Equal(), Equal(), Equal()}},
        {"a second loader, then only padding in it",
         {Built(SecondLoader), Built(SecondLoader), Built(SecondLoader), Built(PaddingLoader), Built(PaddingLoader),
          Built(PaddingLoader), Built(SecondLoader), Built(SecondLoader), Equal(), Equal()}},
        {"a loader after a loader of padding only",
         {Built(LoaderAfterPadding), Built(LoaderAfterPadding), Built(LoaderAfterPadding), Built(SecondLoader),
          Built(SecondLoader), Built(SecondLoader)}},
        {"the snapshot of a loader of padding only",
         {Built(PaddingLoader), Built(PaddingLoader), Built(PaddingLoader), Refused([](auto& b) {
              PaddingLoader(b);
              b.Without(Kind::VertexLoader, 1);
          }),
          Built(PaddingLoader), Built(PaddingLoader)}},
        {"new vertex data under an equal head",
         {Built([](auto& b) { b.LoaderBytes(0, SyntheticBytes(36 * 8, 1)); }),
          Built([](auto& b) { b.LoaderBytes(0, SyntheticBytes(36 * 8, 2)); }),
          Built([](auto& b) { b.LoaderBytes(0, SyntheticBytes(36 * 3, 2)); }),
          Refused([](auto& b) { b.Without(Kind::VertexLoader, 0); }), Equal()}},
        {"the snapshots' places and identities under an equal head",
         {Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.physical_address += 0x40; })),
          Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.physical_address += 0x40; })), Equal(),
          Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.content_version = 77; })),
          Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.content_version = 78; })),
          Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.content_version.reset(); })),
          Edited(Snapshot(Kind::VertexLoader, 0, [](auto& v) { v.content_version = 0; })), Equal(),
          Edited(Snapshot(Kind::IndexBuffer, 0, [](auto& v) { v.physical_address += 2; })),
          Edited(Snapshot(Kind::IndexBuffer, 0, [](auto& v) { v.content_version = 5; })),
          Edited(Snapshot(Kind::IndexBuffer, 0, [](auto& v) { v.content_version.reset(); })), Equal(),
          Built([](auto& b) { b.MinimumVertexIndex(3); }), Built([](auto& b) { b.MinimumVertexIndex(3); }), Equal(),
          Built([](auto& b) { b.NonIndexed(); }), Built([](auto& b) { b.NonIndexed(); }), Equal(), Equal()}},
        {"other attribute records over equal snapshots",
         {Built(SwappedInputs), Built(SwappedInputs), Built(SwappedInputs), Equal(), Equal(), Built(SwappedInputs),
          Equal()}},
        {"fixed values beside the arrays",
         {Built(FixedBesideArrays), Built(FixedBesideArrays), Built(FixedBesideArrays), fixedBeside(4, 7.0f),
          fixedBeside(4, 7.0f), fixedBeside(5, 9.0f), fixedBeside(5, 9.0f), Built(SecondLoader), Built(SecondLoader),
          FixedInUse(), FixedInUse()}},
        {"one register byte", {Edited([](auto& s) { s.packet.registers[0x0C0] ^= 0x100u; }), Equal()}},
        {"a fixed attribute value", {Edited([](auto& s) { s.packet.default_attributes[5][2] = 0.5f; }), Equal()}},
        {"a negative zero fixed value", {Edited([](auto& s) { s.packet.default_attributes[3][0] = -0.0f; })}},
        {"the fog table", {Edited([](auto& s) { s.packet.fog_lut[17] ^= 1u; })}},
        {"a procedural table", {Edited([](auto& s) { s.packet.proctex_luts.Mutable().color_difference[255] ^= 1u; })}},
        {"a procedural table with the unit on",
         {Edited([](auto& s) { s.packet.registers[0x080] |= 1u << 10; }), Edited([](auto& s) {
              s.packet.registers[0x080] |= 1u << 10;
              s.packet.proctex_luts.Mutable().noise[3] ^= 1u;
          }),
          Edited([](auto& s) { s.packet.registers[0x080] |= 1u << 10; })}},
        {"the procedural unit switched off and on",
         {Edited([](auto& s) { s.packet.registers[0x080] |= 1u << 10; }),
          Edited([](auto& s) { s.packet.proctex_luts.Mutable().alpha_map[1] ^= 1u; }), Edited([](auto& s) {
              s.packet.registers[0x080] |= 1u << 10;
              s.packet.proctex_luts.Mutable().alpha_map[1] ^= 1u;
          }),
          Edited([](auto& s) {
              s.packet.registers[0x080] |= 1u << 10;
              s.packet.proctex_luts.Mutable().alpha_map[1] ^= 1u;
          })}},
        {"a vertex float uniform", {Edited([](auto& s) { s.packet.vertex_shader.float_uniforms[7][1] = 3.0f; })}},
        {"a vertex integer uniform", {Edited([](auto& s) { s.packet.vertex_shader.integer_uniforms[2] ^= 1u; })}},
        {"a vertex boolean uniform", {Edited([](auto& s) { s.packet.vertex_shader.boolean_uniforms[9] ^= true; })}},
        {"the vertex program's length", {Edited([](auto& s) { --s.packet.vertex_shader.program_word_count; })}},
        {"a vertex program word", {Edited([](auto& s) { s.packet.vertex_shader.program[4000] ^= 1u; })}},
        {"an operand descriptor", {Edited([](auto& s) { s.packet.vertex_shader.swizzles[100] ^= 1u; })}},
        {"a geometry uniform", {Edited([](auto& s) { s.packet.geometry_shader.float_uniforms[0][0] = 1.0f; })}},
        {"a geometry program word", {Edited([](auto& s) { s.packet.geometry_shader.program[1] ^= 1u; })}},
        {"lighting tables of equal content",
         {Edited([](auto& s) { s.packet.lighting_luts = Luts(0); }),
          Edited([](auto& s) { s.packet.lighting_luts = Luts(0); })}},
        {"a lighting table word",
         {Edited([](auto& s) { s.packet.lighting_luts = Luts(0); }),
          Edited([](auto& s) { s.packet.lighting_luts = Luts(6000); }),
          Edited([](auto& s) { s.packet.lighting_luts.reset(); })}},
        {"the same program storage",
         {Edited([shared](auto& s) { s.packet.geometry_shader.program = *shared; }),
          Edited([shared](auto& s) { s.packet.geometry_shader.program = *shared; })}},
        {"a program of equal content in new storage", {Edited([](auto& s) {
             std::array<std::uint32_t, 4096> words{};
             const auto values = s.packet.vertex_shader.program.Values();
             std::copy(values.begin(), values.end(), words.begin());
             s.packet.vertex_shader.program = WexorPicaSharedWordArray(words);
         })}},
        {"the blend constant, decoded",
         {Redecoded([](auto& s) { s.packet.registers[WexorPicaRegister::kBlendConstant] ^= 0x40000000u; }), Equal()}},
        {"the vertex count, decoded",
         {Redecoded([](auto& s) { s.packet.registers[WexorPicaRegister::kVertexCount] = 30; })}},
        {"what only the header copies",
         {Edited([](auto& s) {
              s.packet.command_list_address = 0x30001000;
              s.packet.command_list_offset_words = 9;
              s.packet.composition.source_pc = 0x00100004;
              s.packet.composition.temporal_instance.owner = 3;
              s.packet.light_binding.hasWorldToView = true;
          }),
          Equal()}},
        {"the minimum vertex index", {Edited([](auto& s) { s.minimum_vertex_index = 2; })}},
        {"a refusal of the data between kept heads",
         {Refused([](auto& b) { b.Without(Kind::Texture, 0); }), Equal(), Equal()}},
        {"a refusal of the head between kept heads",
         {Refused([](auto& b) { b.Registers().SetFramebufferSize(0, 240, true); }), Equal()}},
        {"a refused base vertex between kept heads", {Refused([](auto& b) { b.MinimumVertexIndex(0x80000000u); })}},
        {"a cleared cache", {CacheChanged(ClearCache), Equal(), CacheChanged(ClearCache), Equal()}},
        {"replaced texts", {CacheChanged(ReplaceTexts), Equal()}},
        {"the fragment mode", {CacheChanged([](auto& c) { c.tevMode ^= 1u; }), Equal()}},
        {"the uber fragment switched", {CacheChanged([](auto& c) { c.parametricUber = !c.parametricUber; }), Equal()}},
    };
}

struct DrainRun {
    WexorPicaVulkanShaderSourceCache cache;
    WexorPicaDrawPlanRefusals refusals;
    WexorPicaVulkanDrawPlan plan;
    WexorPicaDrainedPlanOutcome outcome = WexorPicaDrainedPlanOutcome::Built;
    std::string message;
};

// A used plan is built over; a new one is made for the build, as the drain's capture makes it: member by
// member, in room whose old bytes are not zeros (as a reused block's are not), so that a build reading
// anything but the members' defaults shows.
void Drain(const Step& step, std::uint64_t id, DrainRun& run, WexorPicaKeptPlanHead* kept,
           WexorPicaPlanStart start = WexorPicaPlanStart::Used) {
    SyntheticSubmissionBuilder builder;
    step.build(builder);
    WexorPicaDrawSubmission submission = builder.Build(id);
    step.edit(submission);
    if (start == WexorPicaPlanStart::New) {
        std::destroy_at(&run.plan);
        std::memset(static_cast<void*>(&run.plan), 0xA5, sizeof(run.plan));
        std::construct_at(&run.plan, WexorPicaVulkanDrawPlan::MembersOnly{});
    }
    run.outcome =
        BuildWexorPicaDrainedDrawPlan(submission, run.plan, &run.cache, run.refusals, run.message, kept, start);
}

TEST(WexorPicaDrawPlanHeadMemo, AKeptHeadGivesWhatAPlainBuildGives) {
    for (const std::uint32_t tevMode : {0u, 1u}) {
        for (const Sequence& sequence : Sequences()) {
            SCOPED_TRACE(std::string(sequence.name) + (tevMode == 1 ? " (parametric)" : ""));
            DrainRun memo;
            DrainRun plain;
            DrainRun fresh;  // as the memo's, each build into a new plan
            for (DrainRun* run : {&memo, &plain, &fresh}) {
                run->cache.tevMode = tevMode;
                run->cache.parametricUber = tevMode == 0;
            }
            WexorPicaKeptPlanHead kept;
            WexorPicaKeptPlanHead freshKept;
            // The first build generates both shaders and keeps nothing, the second finds them and keeps its head.
            std::vector<Step> steps = {Equal(), Equal()};
            steps.insert(steps.end(), sequence.steps.begin(), sequence.steps.end());
            for (std::size_t i = 0; i < steps.size(); ++i) {
                SCOPED_TRACE(i);
                const bool keptBefore = kept.valid;
                steps[i].cache(memo.cache);
                steps[i].cache(plain.cache);
                steps[i].cache(fresh.cache);
                const std::uint64_t missesBefore = plain.cache.vertexMisses + plain.cache.fragmentMisses;
                Drain(steps[i], 10 + i, memo, &kept);
                Drain(steps[i], 10 + i, plain, nullptr);
                Drain(steps[i], 10 + i, fresh, &freshKept, WexorPicaPlanStart::New);
                EXPECT_EQ(fresh.outcome, plain.outcome);
                EXPECT_EQ(fresh.message, plain.message);
                EXPECT_EQ(freshKept.valid, kept.valid);
                if (fresh.outcome == WexorPicaDrainedPlanOutcome::Built) {
                    ExpectIdenticalPlans(fresh.plan, plain.plan);
                }
                EXPECT_EQ(memo.outcome, plain.outcome);
                EXPECT_EQ(memo.message, plain.message);
                EXPECT_EQ(memo.refusals, plain.refusals);
                EXPECT_EQ(memo.cache.vertexHits, plain.cache.vertexHits);
                EXPECT_EQ(memo.cache.vertexMisses, plain.cache.vertexMisses);
                EXPECT_EQ(memo.cache.fragmentHits, plain.cache.fragmentHits);
                EXPECT_EQ(memo.cache.fragmentMisses, plain.cache.fragmentMisses);
                EXPECT_EQ(memo.cache.fragmentSources.size(), plain.cache.fragmentSources.size());
                EXPECT_EQ(memo.cache.uberFragments.size(), plain.cache.uberFragments.size());
                // Only a built plan whose shaders both came from the cache leaves a head to keep.
                EXPECT_EQ(kept.valid, plain.outcome == WexorPicaDrainedPlanOutcome::Built &&
                                          plain.cache.vertexMisses + plain.cache.fragmentMisses == missesBefore);
                if (memo.outcome == WexorPicaDrainedPlanOutcome::Built) {
                    ExpectIdenticalPlans(memo.plan, plain.plan);
                    // The texts are the cache's current ones, never ones a kept head held on to.
                    EXPECT_EQ(memo.plan.sharedVertexSource,
                              memo.cache.vertexSources.at(memo.plan.vertexShader.key).source);
                    EXPECT_EQ(memo.plan.sharedFragmentSource,
                              memo.cache.fragmentSources.at(memo.plan.fragmentShader.state_key).source);
                }
                if (keptBefore && kept.valid && i + 1 < steps.size()) {
                    // A head taken over shares the kept uniform records.
                    EXPECT_TRUE(memo.plan.fragmentShader.uniforms.SharesWith(kept.fragmentUniforms));
                }
                // A plan's consumers may change its bindings' bytes (interpolation does): the next plans,
                // built from the same kept head, must not see it.
                if (memo.outcome == WexorPicaDrainedPlanOutcome::Built) {
                    for (WexorPicaVulkanVertexBinding& binding : memo.plan.vertexBindings) {
                        if (std::vector<std::uint8_t>& bytes = binding.MutableBytes(); !bytes.empty()) {
                            bytes.front() ^= 0xFFu;
                        }
                    }
                }
            }
        }
    }
}

// The kept results are really taken over for an equal submission, and never for one that differs in a
// compared input: a kept feature record marked by hand shows which happened. The geometry stage of a draw
// without one is read by none of the kept steps, so a change there keeps the head.
TEST(WexorPicaDrawPlanHeadMemo, OnlyAnEqualSubmissionTakesTheKeptHeadOver) {
    struct Case {
        const char* name;
        bool takenOver;
        std::function<void(WexorPicaDrawSubmission&)> edit;
        std::function<void(WexorPicaDrawSubmission&)> base = [](WexorPicaDrawSubmission&) {};
    };
    const auto procTexOn = [](WexorPicaDrawSubmission& s) { s.packet.registers[0x080] |= 1u << 10; };
    const auto sameProgram = [](WexorPicaDrawSubmission& s) {
        std::array<std::uint32_t, 4096> words{};
        const auto values = s.packet.vertex_shader.program.Values();
        std::copy(values.begin(), values.end(), words.begin());
        s.packet.vertex_shader.program = WexorPicaSharedWordArray(words);
    };
    const std::vector<Case> cases = {
        {"equal", true, [](WexorPicaDrawSubmission&) {}},
        {"program of equal words", true, sameProgram},
        {"geometry uniform", true, [](auto& s) { s.packet.geometry_shader.integer_uniforms[0] ^= 1u; }},
        {"header only", true, [](auto& s) { s.packet.composition.native_value = 77; }},
        {"register", false, [](auto& s) { s.packet.registers[0x2C0] ^= 1u; }},
        {"fixed value", false, [](auto& s) { s.packet.default_attributes[15][3] = -0.0f; }},
        {"fog", false, [](auto& s) { s.packet.fog_lut[0] ^= 1u; }},
        {"procedural, unit off", true, [](auto& s) { s.packet.proctex_luts.Mutable().noise[0] ^= 1u; }},
        {"procedural, unit on", false, [](auto& s) { s.packet.proctex_luts.Mutable().noise[0] ^= 1u; }, procTexOn},
        {"vertex uniform", false, [](auto& s) { s.packet.vertex_shader.float_uniforms[95][3] = 7.0f; }},
        {"program", false, [](auto& s) { s.packet.vertex_shader.program[0] ^= 1u; }},
        {"operand descriptors", false, [](auto& s) { s.packet.vertex_shader.swizzles[2] ^= 1u; }},
        {"lighting", false, [](auto& s) { s.packet.lighting_luts = Luts(1); }},
        {"decoded", false,
         [](auto& s) {
             s.packet.registers[WexorPicaRegister::kStencilTest] ^= 1u << 16;
             ASSERT_TRUE(DecodeWexorPicaDrawState(s.packet, s.decoded_state, nullptr));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVulkanShaderSourceCache cache;
        WexorPicaDrawPlanRefusals refusals;
        WexorPicaDrawPlanHeadMemo memo;
        WexorPicaVulkanDrawPlan plan;
        std::string message;
        // Three drains of one draw: the first generates, the second keeps, the third is the one under test;
        // each draw's program arrives in storage of its own, and a later one twice proves the pair table.
        for (std::uint64_t id = 1; id <= 4; ++id) {
            memo.BeginDrain();
            WexorPicaKeptPlanHead& kept = memo.Next();
            if (id >= 3) {
                ASSERT_TRUE(kept.valid);
                kept.fragmentFeatures.fog_mode = 99;
            }
            WexorPicaDrawSubmission submission = SyntheticSubmissionBuilder{}.Build(id);
            submission.packet.lighting_luts = Luts(0);
            c.base(submission);
            if (id >= 3) {
                c.edit(submission);
            }
            ASSERT_EQ(BuildWexorPicaDrainedDrawPlan(submission, plan, &cache, refusals, message, &kept),
                      WexorPicaDrainedPlanOutcome::Built);
            if (id >= 3) {
                EXPECT_EQ(plan.fragmentFeatures.fog_mode == 99, c.takenOver);
                EXPECT_EQ(plan.submissionId, id);
                if (!c.takenOver) {
                    break;
                }
            }
        }
    }
}

// Every register is read by a kept step (the identity's full register state hashes the whole file), so
// a change to any one of them must rebuild the head and give what the plain build gives; a comparison
// that left a register out would take the kept head over (its features, marked by hand, would show) and
// keep the old identity.
TEST(WexorPicaDrawPlanHeadMemo, AChangeToAnyRegisterRebuildsTheHead) {
    DrainRun memo;
    DrainRun plain;
    WexorPicaKeptPlanHead kept;
    const Step base = Equal();
    std::uint64_t id = 1;
    for (int i = 0; i < 2; ++i) {
        Drain(base, id, memo, &kept);
        Drain(base, id++, plain, nullptr);
    }
    for (std::size_t index = 0; index < kWexorPicaRegisterCount; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(kept.valid);
        kept.fragmentFeatures.fog_mode = 99;
        const Step changed = Edited([index](auto& s) { s.packet.registers[index] ^= 1u << (index % 32); });
        Drain(changed, id, memo, &kept);
        Drain(changed, id++, plain, nullptr);
        ASSERT_EQ(memo.outcome, plain.outcome);
        EXPECT_EQ(memo.message, plain.message);
        if (memo.outcome == WexorPicaDrainedPlanOutcome::Built) {
            EXPECT_NE(memo.plan.fragmentFeatures.fog_mode, 99);
            ExpectIdenticalPlans(memo.plan, plain.plan);
        }
        // The unchanged draw again: taken over from a head kept just now, or kept anew.
        Drain(base, id, memo, &kept);
        Drain(base, id++, plain, nullptr);
        ASSERT_EQ(memo.outcome, WexorPicaDrainedPlanOutcome::Built);
        ExpectIdenticalPlans(memo.plan, plain.plan);
    }
}

// The procedural tables are kept only while the unit is on, the only time a kept step reads them.
TEST(WexorPicaDrawPlanHeadMemo, KeepsTheProceduralTablesOnlyWhileTheUnitIsOn) {
    DrainRun run;
    WexorPicaKeptPlanHead kept;
    std::uint64_t id = 1;
    for (const bool on : {false, false, true, true, false, false, true}) {
        SCOPED_TRACE(id);
        const Step step = Edited([on](auto& s) {
            if (on) {
                s.packet.registers[0x080] |= 1u << 10;
            }
            s.packet.proctex_luts.Mutable().color[7] = 5;
        });
        Drain(step, id++, run, &kept);
        ASSERT_EQ(run.outcome, WexorPicaDrainedPlanOutcome::Built);
        if (kept.valid) {
            ASSERT_EQ(kept.proctexLuts != nullptr, on);
            if (on) {
                EXPECT_EQ(kept.proctexLuts->color[7], 5u);
            }
        }
    }
}

// The word of the packet at a position of the kept value block: the registers, the vertex float, integer
// and boolean uniforms, the fog table and the fixed attribute values, in that order.
std::uint8_t* ValueWord(WexorPicaDrawPacket& packet, std::size_t word) {
    WexorPicaShaderState& shader = packet.vertex_shader;
    const std::array<std::pair<std::uint8_t*, std::size_t>, 6> segments = {{
        {reinterpret_cast<std::uint8_t*>(packet.registers.data()), sizeof(packet.registers)},
        {reinterpret_cast<std::uint8_t*>(shader.float_uniforms.Mutable().data()), sizeof(WexorPicaFloatUniforms)},
        {reinterpret_cast<std::uint8_t*>(shader.integer_uniforms.data()), sizeof(shader.integer_uniforms)},
        {reinterpret_cast<std::uint8_t*>(shader.boolean_uniforms.data()), sizeof(shader.boolean_uniforms)},
        {reinterpret_cast<std::uint8_t*>(packet.fog_lut.Mutable().data()), sizeof(WexorPicaFogLut)},
        {reinterpret_cast<std::uint8_t*>(packet.default_attributes.Mutable().data()),
         sizeof(WexorPicaDefaultAttributes)},
    }};
    std::size_t offset = word * 4;
    for (const auto& [bytes, size] : segments) {
        if (offset < size) {
            return bytes + offset;
        }
        offset -= size;
    }
    ADD_FAILURE() << "no value word " << word;
    return nullptr;
}

bool IsBooleanWord(std::size_t word) {
    constexpr std::size_t kFirst = (kWexorPicaRegisterCount * 4 + kWexorPicaFloatUniformCount * 16 + 16) / 4;
    return word >= kFirst && word < kFirst + 4;
}

// Changes a value word (a boolean word stays made of booleans).
void ChangeWord(WexorPicaDrawPacket& packet, std::size_t word, std::uint32_t seed) {
    std::uint8_t* bytes = ValueWord(packet, word);
    if (IsBooleanWord(word)) {
        bytes[seed % 4] ^= 1u;
        return;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    value ^= seed | 1u;
    std::memcpy(bytes, &value, 4);
}

bool SameValueBytes(WexorPicaDrawPacket& a, WexorPicaDrawPacket& b) {
    for (std::size_t word = 0; word < kWexorPicaKeptValueWords; ++word) {
        if (std::memcmp(ValueWord(a, word), ValueWord(b, word), 4) != 0) {
            return false;
        }
    }
    return true;
}

// The kept values (a reference block shared by entries plus the words that differ) against the plain
// comparison of the packet's bytes: packets kept as their own references, as a few or the most differences
// allowed, differing in the first and last words of every piece, and past the references the table holds;
// then each word changed alone, the differing words set to the reference's values, and random changes.
TEST(WexorPicaDrawPlanHeadMemo, KeptValuesCompareAsTheirBytes) {
    WexorPicaKeptWordsTable table;
    const WexorPicaDrawSubmission base = SyntheticSubmissionBuilder{}.Build(1);
    std::vector<std::vector<std::size_t>> changes = {
        {}, {700}, {0, 767, 768, 1151, 1152, 1155, 1156, 1159, 1160, 1287, 1288, kWexorPicaKeptValueWords - 1}};
    for (const std::size_t count :
         {WexorPicaKeptWordsTable::kMaxDifferences, WexorPicaKeptWordsTable::kMaxDifferences + 1}) {
        std::vector<std::size_t>& words = changes.emplace_back();
        for (std::size_t i = 0; i < count; ++i) {
            words.push_back(i * 13 % kWexorPicaKeptValueWords);
        }
    }
    // As many differences as an entry holds inline, and one more.
    const std::size_t inlineAt = changes.size();
    changes.push_back({5, 770, 1153, kWexorPicaKeptValueWords - 2});
    changes.push_back({5, 770, 1153, 1289, kWexorPicaKeptValueWords - 2});
    // Differing from every other in all their words: more references than the table holds.
    for (std::uint32_t all = 0; all < 10; ++all) {
        changes.emplace_back(kWexorPicaKeptValueWords, all);
    }
    struct Entry {
        WexorPicaDrawSubmission submission;
        std::unique_ptr<WexorPicaKeptPlanHead> kept = std::make_unique<WexorPicaKeptPlanHead>();
    };
    std::vector<Entry> entries;
    for (std::size_t c = 0; c < changes.size(); ++c) {
        Entry& entry = entries.emplace_back(Entry{base});
        if (changes[c].size() == kWexorPicaKeptValueWords) {
            for (std::size_t word = 0; word < kWexorPicaKeptValueWords; ++word) {
                ChangeWord(entry.submission.packet, word, 0x100u << (changes[c][0] % 20));
            }
        } else {
            for (const std::size_t word : changes[c]) {
                ChangeWord(entry.submission.packet, word, static_cast<std::uint32_t>(c * 0x01000193u));
            }
        }
        entry.kept->words = &table;
        KeepWexorPicaPlanHeadInputs(*entry.kept, entry.submission, 0);
    }
    // The near packets share the first reference; the one past the limit is a reference of its own.
    EXPECT_TRUE(entries[0].kept->values.differences.empty());
    EXPECT_EQ(entries[1].kept->values.differences.size(), 1u);
    EXPECT_EQ(entries[1].kept->values.reference, entries[0].kept->values.reference);
    EXPECT_EQ(entries[3].kept->values.differences.size(), WexorPicaKeptWordsTable::kMaxDifferences);
    EXPECT_NE(entries[4].kept->values.reference, entries[0].kept->values.reference);
    EXPECT_EQ(entries[inlineAt].kept->values.differences.size(), WexorPicaKeptValueWords::kInline);
    EXPECT_EQ(entries[inlineAt + 1].kept->values.differences.size(), WexorPicaKeptValueWords::kInline + 1);
    EXPECT_EQ(entries[inlineAt + 1].kept->values.reference, entries[0].kept->values.reference);
    // An entry kept again with fewer or more differences holds only the new ones.
    {
        WexorPicaKeptWordsTable fresh;
        WexorPicaKeptPlanHead rekept;
        rekept.words = &fresh;
        KeepWexorPicaPlanHeadInputs(rekept, entries[0].submission, 0);
        for (const std::size_t e : {inlineAt + 1, std::size_t{1}, inlineAt, inlineAt + 1, std::size_t{2}}) {
            KeepWexorPicaPlanHeadInputs(rekept, entries[e].submission, 0);
            EXPECT_EQ(rekept.values.differences.size(), changes[e].size()) << e;
            for (const std::size_t other : {std::size_t{1}, inlineAt, inlineAt + 1}) {
                EXPECT_EQ(MatchWexorPicaKeptPlanHeadInputs(rekept, entries[other].submission, 0), other == e) << e;
            }
        }
    }

    std::uint32_t random = 0x2545F491u;
    const auto next = [&random] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    for (std::size_t e = 0; e < entries.size(); ++e) {
        SCOPED_TRACE(e);
        Entry& entry = entries[e];
        WexorPicaKeptPlanHead& kept = *entry.kept;
        WexorPicaDrawSubmission probe = entry.submission;
        ASSERT_TRUE(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0));
        for (std::size_t word = 0; word < kWexorPicaKeptValueWords; ++word) {
            ChangeWord(probe.packet, word, 1u << (word % 32));
            ASSERT_FALSE(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0)) << "word " << word;
            std::memcpy(ValueWord(probe.packet, word), ValueWord(entry.submission.packet, word), 4);
        }
        for (const WexorPicaKeptValueWord& different : kept.values.differences) {
            std::memcpy(ValueWord(probe.packet, different.position),
                        kept.values.reference->data() + different.position * 4u, 4);
            EXPECT_FALSE(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0)) << "word " << different.position;
            std::memcpy(ValueWord(probe.packet, different.position), different.bytes.data(), 4);
        }
        ASSERT_TRUE(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0));
        for (int trial = 0; trial < 200; ++trial) {
            WexorPicaDrawSubmission changed = entry.submission;
            for (std::uint32_t n = next() % 4; n > 0; --n) {
                const std::size_t word = next() % kWexorPicaKeptValueWords;
                if (next() % 3 == 0) {
                    std::memcpy(ValueWord(changed.packet, word), kept.values.reference->data() + word * 4, 4);
                } else if (next() % 2 == 0) {
                    ChangeWord(changed.packet, word, next());
                }
            }
            EXPECT_EQ(MatchWexorPicaKeptPlanHeadInputs(kept, changed, 0),
                      SameValueBytes(changed.packet, entry.submission.packet));
        }
    }
}

// The bytes a kept head compares in the packet's shared blocks and beside them, read without writing.
std::vector<std::uint8_t> ComparedBytes(const WexorPicaDrawPacket& packet, bool proctex) {
    std::vector<std::uint8_t> out;
    const auto add = [&out](const auto& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(value));
    };
    add(packet.registers);
    add(packet.vertex_shader.float_uniforms.Get());
    add(packet.vertex_shader.integer_uniforms);
    add(packet.vertex_shader.boolean_uniforms);
    add(packet.fog_lut.Get());
    add(packet.default_attributes.Get());
    if (proctex) {
        add(packet.proctex_luts.Get());
    }
    return out;
}

// A shared block's identity stands for its bytes: the kept head matches a packet exactly when the plain
// comparison of their bytes does, however the packet came to hold its blocks, and a block found equal by
// its bytes leaves its identity, by which the next comparison matches.
TEST(WexorPicaDrawPlanHeadMemo, SharedBlocksCompareByIdentityAsByTheirBytes) {
    for (const bool filled : {true, false}) {
        for (const bool proctex : {false, true}) {
            for (const PicaSharedBlockEdit& edit : PicaSharedBlockEdits()) {
                SCOPED_TRACE(edit.name + (proctex ? ", unit on" : ", unit off") + (filled ? "" : ", empty blocks"));
                WexorPicaDrawSubmission original = SyntheticSubmissionBuilder{}.Build(1);
                if (filled) {
                    FillPicaSharedBlocks(original.packet);
                }
                if (proctex) {
                    original.packet.registers[WexorPicaRegister::kTextureUnitConfig] |= 1u << 10;
                }
                const std::vector<std::uint8_t> before = ComparedBytes(original.packet, proctex);
                WexorPicaKeptPlanHead kept;
                KeepWexorPicaPlanHeadInputs(kept, original, 0);
                WexorPicaDrawSubmission probe = edit.sole ? std::move(original) : original;
                edit.edit(probe.packet);
                const bool same = ComparedBytes(probe.packet, proctex) == before;
                ASSERT_EQ(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0), same);
                if (!same) {
                    if (!edit.sole) {
                        // Matched to the original, then kept again from the changed packet, the head holds the
                        // changed packet's identities, not the original's.
                        ASSERT_TRUE(MatchWexorPicaKeptPlanHeadInputs(kept, original, 0));
                        KeepWexorPicaPlanHeadInputs(kept, probe, 0);
                        EXPECT_FALSE(MatchWexorPicaKeptPlanHeadInputs(kept, original, 0));
                    }
                    continue;
                }
                const WexorPicaDrawPacket& p = probe.packet;
                EXPECT_EQ(kept.values.blockIdentities,
                          (std::array<std::uint64_t, 3>{p.vertex_shader.float_uniforms.MutationIdentity(),
                                                        p.fog_lut.MutationIdentity(),
                                                        p.default_attributes.MutationIdentity()}));
                if (proctex) {
                    EXPECT_EQ(kept.proctexIdentity, p.proctex_luts.MutationIdentity());
                }
                EXPECT_TRUE(MatchWexorPicaKeptPlanHeadInputs(kept, probe, 0));
            }
        }
    }
}

TEST(WexorPicaDrawPlanHeadMemo, HoldsTheLastDrainsDrawsByPosition) {
    WexorPicaDrawPlanHeadMemo memo;
    memo.BeginDrain();
    std::vector<WexorPicaKeptPlanHead*> first;
    for (int i = 0; i < 5; ++i) {
        first.push_back(&memo.Next());
    }
    EXPECT_EQ(memo.Size(), 5u);
    memo.BeginDrain();
    // The same positions give the same entries.
    EXPECT_EQ(&memo.Next(), first[0]);
    EXPECT_EQ(&memo.Next(), first[1]);
    EXPECT_EQ(memo.Size(), 5u);
    memo.BeginDrain();
    EXPECT_EQ(memo.Size(), 2u);
    // A drain without draws keeps what the last one with draws left.
    memo.BeginDrain();
    EXPECT_EQ(memo.Size(), 2u);
    EXPECT_EQ(&memo.Next(), first[0]);
}

// The table's pairs against a plain list of every pair added: a pair is known while it is among the last
// kPairs added (an equal pair added again counts again), in its own order only, from the first addition
// through the wrap of the table's ring several times over.
TEST(WexorPicaDrawPlanHeadMemo, KeptWordsTableKnowsTheLastPairsAdded) {
    WexorPicaKeptWordsTable table;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> added;
    std::uint64_t random = 0x9E3779B97F4A7C15u;
    const auto next = [&random] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return random;
    };
    const auto known = [&](std::uint64_t kept, std::uint64_t current) {
        const std::size_t from =
            added.size() > WexorPicaKeptWordsTable::kPairs ? added.size() - WexorPicaKeptWordsTable::kPairs : 0;
        return std::find(added.begin() + static_cast<std::ptrdiff_t>(from), added.end(), std::pair{kept, current}) !=
               added.end();
    };
    for (std::size_t round = 0; round < 3 * WexorPicaKeptWordsTable::kPairs + 5; ++round) {
        SCOPED_TRACE(round);
        // Mostly new pairs, now and then one added before, and identities shared between pairs.
        std::pair<std::uint64_t, std::uint64_t> pair{next() % 64 + 1, next() % 64 + 1};
        if (!added.empty() && next() % 5 == 0) {
            pair = added[next() % added.size()];
        }
        table.AddEqual(pair.first, pair.second);
        added.push_back(pair);
        for (const auto& [kept, current] : added) {
            EXPECT_EQ(table.Equal(kept, current), known(kept, current)) << kept << " " << current;
            EXPECT_EQ(table.Equal(current, kept), known(current, kept)) << current << " " << kept;
        }
        EXPECT_FALSE(table.Equal(1000, 1001));
    }
}

}  // namespace
}  // namespace wexor::test

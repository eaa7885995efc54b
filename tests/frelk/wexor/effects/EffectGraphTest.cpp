// The effect graph builder and compiler: the declaration rules with their exact messages, the ordering by
// stage and dependencies, the portable graph's results translated back, and a seeded property test over
// random graphs against lifetimes and barriers scanned from the compiled uses.
#include "frelk/wexor/effects/EffectGraph.h"

#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using namespace Frelk::Wexor;
using Access = EffectResourceAccess;
using Kind = EffectPassKind;
using R = EffectResource;

// The parameters from dependencies on have defaults; because enabled comes last, a disabled pass
// must spell out its fallback stage as well.
EffectPass Pass(std::string name, std::uint8_t stage, Kind kind, std::vector<EffectResourceUse> uses,
                std::vector<std::string> dependencies = {}, std::optional<std::uint8_t> fallback = std::nullopt,
                bool enabled = true) {
    return {std::move(name), std::move(dependencies), enabled, stage, kind, std::move(uses), fallback};
}

EffectResourceUse Read(R resource) {
    return {resource, Access::Read};
}
EffectResourceUse Write(R resource) {
    return {resource, Access::Write};
}

// An empty error means that the graph must compile.
struct RuleRow {
    const char* error;
    std::function<void(EffectGraph&)> build;
};

TEST(EffectGraphTest, DeclarationRulesReportTheirExactMessages) {
    const std::optional<std::uint8_t> none;
    const RuleRow rows[] = {
        // Fallback stage bounds.
        {"invalid auxiliary export fallback stage: A",
         [&](auto& g) { g.Add(Pass("A", 5, Kind::Composer, {Write(R::HiZPyramid)}, {}, 9)); }},
        {"invalid auxiliary export fallback stage: A",
         [&](auto& g) { g.Add(Pass("A", 2, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}, {}, 9)); }},
        {"invalid auxiliary export fallback stage: A",
         [&](auto& g) { g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}, {}, 3)); }},
        {"invalid auxiliary export fallback stage: A",
         [&](auto& g) { g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}, {}, 10)); }},
        {"",
         [&](auto& g) {
             // The accepted counterpart of the four rows above, which fail for a composer kind,
             // stage 2, a fallback at the pass's own stage 3 and a fallback of 10. The export is
             // needed too, as the fallback rows further down show.
             g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}, {}, 9));
             g.Export(R::HiZPyramid);
         }},
        // The use walk.
        {"duplicate resource declaration in effect pass A",
         [&](auto& g) {
             g.Add(Pass("A", 5, Kind::Composer, {Read(R::SceneDepth), Write(R::SceneDepth)}));
         }},
        {"PICA guide output must be written at NativeLighting: A",
         [&](auto& g) { g.Add(Pass("A", 5, Kind::AuxiliaryOutput, {Write(R::FogGuide)})); }},
        {"auxiliary-output pass writes a native, semantic or presentation resource: A",
         [&](auto& g) {
             // The guide write is legal at stage 4, so the walk has to go on to the second use to
             // find the fault.
             g.Add(Pass("A", 4, Kind::AuxiliaryOutput, {Write(R::NormalGuide), Write(R::SceneDepth)}));
         }},
        {"auxiliary-output pass writes a native, semantic or presentation resource: A",
         [&](auto& g) {
             g.Add(Pass("A", 4, Kind::AuxiliaryOutput, {{R::PresentationTarget, Access::ReadWrite}}));
         }},
        {"observer effect pass writes a resource: A",
         [&](auto& g) {
             g.Add(Pass("A", 5, Kind::Observer, {Read(R::SceneView), {R::HiZPyramid, Access::ReadWrite}}));
         }},
        // Kind rules.
        {"auxiliary-output pass must write an extension resource: A",
         [&](auto& g) { g.Add(Pass("A", 4, Kind::AuxiliaryOutput, {Read(R::SceneView)})); }},
        {"geometry provider has an invalid stage: A",
         [&](auto& g) { g.Add(Pass("A", 2, Kind::GeometryProvider, {Write(R::ExtensionGeometry)})); }},
        {"geometry provider must write extension geometry: A",
         [&](auto& g) { g.Add(Pass("A", 6, Kind::GeometryProvider, {Read(R::ExtensionGeometry)})); }},
        {"geometry provider writes a non-geometry resource: A",
         [&](auto& g) {
             // Extension geometry is written as required, which leaves the extra write as the only
             // fault.
             g.Add(Pass("A", 3, Kind::GeometryProvider, {Write(R::ExtensionGeometry), Write(R::HiZPyramid)}));
         }},
        {"lighting contributor must run at NativeLighting: A",
         [&](auto& g) { g.Add(Pass("A", 5, Kind::LightingContributor, {Read(R::SceneView)})); }},
        {"lighting contributor must not write a graph resource: A",
         [&](auto& g) { g.Add(Pass("A", 4, Kind::LightingContributor, {Write(R::HiZPyramid)})); }},
        {"world replacement has an invalid stage: A",
         [&](auto& g) { g.Add(Pass("A", 0, Kind::WorldReplacement, {})); }},
        {"world replacement has an invalid stage: A",
         [&](auto& g) { g.Add(Pass("A", 8, Kind::WorldReplacement, {})); }},
        {"",
         [&](auto& g) {
             // Stages 1 and 7 are the ends of the accepted range; the two rows before try 0 and 8.
             g.Add(Pass("A", 1, Kind::WorldReplacement, {}));
             g.Add(Pass("B", 7, Kind::WorldReplacement, {}));
         }},
        {"composer pass runs before the compositing domain: A",
         [&](auto& g) { g.Add(Pass("A", 4, Kind::Composer, {Read(R::SceneView)})); }},
        // Fallback passes.
        {"fallback pass requires imported inputs and auxiliary exports: A",
         [&](auto& g) {
             // HiZPyramid is not an imported resource, so the read is at fault; the output is
             // exported. The next row keeps the output and drops both the read and the export.
             g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Read(R::HiZPyramid), Write(R::PointShadowMap)}, {}, 9));
             g.Export(R::PointShadowMap);
         }},
        {"fallback pass requires imported inputs and auxiliary exports: A",
         [&](auto& g) { g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Write(R::PointShadowMap)}, {}, 9)); }},
        {"fallback pass requires imported inputs and auxiliary exports: A",
         [&](auto& g) {
             // The export is made and nothing is read, so the written resource itself is what does
             // not qualify as an auxiliary export.
             g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Write(R::AmbientOcclusion)}, {}, 9));
             g.Export(R::AmbientOcclusion);
         }},
        {"fallback export has a same-frame consumer: A",
         [&](auto& g) {
             // B runs at stage 9, the fallback stage itself, and still counts as a same-frame
             // consumer. It also names no dependency on A, so this rule must be checked before the
             // portable compiler's producer rule.
             g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Read(R::ShadowCasters), Write(R::PointShadowMap)}, {}, 9));
             g.Add(Pass("B", 9, Kind::Composer, {Read(R::PointShadowMap)}));
             g.Export(R::PointShadowMap);
         }},
        {"",  // a disabled consumer reads nothing this frame
         [&](auto& g) {
             g.Add(Pass("A", 3, Kind::AuxiliaryOutput, {Read(R::ShadowCasters), Write(R::PointShadowMap)}, {}, 9));
             g.Add(Pass("B", 9, Kind::Composer, {Read(R::PointShadowMap)}, {}, none, false));
             g.Export(R::PointShadowMap);
         }},
        // Dependencies.
        {"missing effect dependency Ghost", [&](auto& g) { g.Add(Pass("A", 5, Kind::Observer, {}, {"Ghost"})); }},
        {"", [&](auto& g) { g.Add(Pass("A", 5, Kind::Observer, {}, {"Ghost"}, none, false)); }},
        {"",
         [&](auto& g) {
             // A dependency on a disabled pass is dropped, even at a later stage; only a name that
             // was never added is missing.
             g.Add(Pass("A", 5, Kind::Observer, {}, {"Off"}));
             g.Add(Pass("Off", 7, Kind::Observer, {}, {}, none, false));
         }},
        {"effect dependency crosses stages Late -> Early",
         [&](auto& g) {
             // The message names the dependency first and the pass that needs it second.
             g.Add(Pass("Early", 5, Kind::Observer, {}, {"Late"}));
             g.Add(Pass("Late", 7, Kind::Observer, {}));
         }},
        {"effect dependency crosses stages Map -> Reader",
         [&](auto& g) {
             // A pass with a fallback is ordered against its dependents by the fallback stage. Map
             // at 3 counts as 9, so Reader at 8 would come too early; in the next row After at 9
             // is accepted.
             g.Add(Pass("Map", 3, Kind::AuxiliaryOutput, {Write(R::PointShadowMap)}, {}, 9));
             g.Add(Pass("Reader", 8, Kind::Observer, {}, {"Map"}));
             g.Export(R::PointShadowMap);
         }},
        {"",
         [&](auto& g) {
             g.Add(Pass("Map", 3, Kind::AuxiliaryOutput, {Write(R::PointShadowMap)}, {}, 9));
             g.Add(Pass("After", 9, Kind::Observer, {}, {"Map"}));
             g.Export(R::PointShadowMap);
         }},
        {"effect dependency cycle at A",
         [&](auto& g) {
             // Both passes share stage 5, so the stage rule cannot catch this first. Swapping the
             // insertion order in the next row moves the report from A to B: the walk starts with
             // the pass added first.
             g.Add(Pass("A", 5, Kind::Observer, {}, {"B"}));
             g.Add(Pass("B", 5, Kind::Observer, {}, {"A"}));
         }},
        {"effect dependency cycle at B",
         [&](auto& g) {
             g.Add(Pass("B", 5, Kind::Observer, {}, {"A"}));
             g.Add(Pass("A", 5, Kind::Observer, {}, {"B"}));
         }},
        // The portable compiler's messages pass through unchanged.
        {"extension pass reads a graph resource without a producer dependency: A",
         [&](auto& g) {
             // Running W a stage earlier is not enough; the reader must also name it as a
             // dependency.
             g.Add(Pass("W", 5, Kind::Composer, {Write(R::HiZPyramid)}));
             g.Add(Pass("A", 6, Kind::Composer, {Read(R::HiZPyramid)}));
         }},
        {"extension graph exports a resource without a producer", [&](auto& g) { g.Export(R::TaaColor); }},
        // The first failing pass in insertion order decides.
        {"observer effect pass writes a resource: Second",
         [&](auto& g) {
             // Second has the later stage but was added first, so its fault is reported and the
             // duplicate read in First is not.
             g.Add(Pass("Second", 9, Kind::Observer, {Write(R::HiZPyramid)}));
             g.Add(Pass("First", 5, Kind::Composer, {Read(R::SceneDepth), Read(R::SceneDepth)}));
         }},
    };
    for (const RuleRow& row : rows) {
        SCOPED_TRACE(row.error);
        EffectGraph graph;
        row.build(graph);
        const CompiledEffectGraph compiled = graph.Compile();
        EXPECT_EQ(compiled.error, row.error);
        if (compiled.error.empty()) {
            EXPECT_TRUE(compiled.portable.error.empty());
        } else {
            // The order is not checked here because it may already be filled when a fault is
            // found, as the test of repeated names and exports below shows.
            EXPECT_TRUE(compiled.lifetimes.empty() && compiled.barriers.empty() && compiled.exports.empty());
        }
    }
}

std::vector<std::string> OrderOf(const EffectGraph& graph) {
    return graph.Compile().order;
}

TEST(EffectGraphTest, OrdersByStageThenInsertionWithDependenciesFirst) {
    EffectGraph empty;
    const CompiledEffectGraph nothing = empty.Compile();
    EXPECT_EQ(nothing.error, "");
    EXPECT_TRUE(nothing.order.empty() && nothing.passes.empty());
    EXPECT_EQ(nothing.portable.passCount, 0u);
    // Every effect resource is declared even without passes: an export of the last one is refused for its
    // missing producer, not as an unknown identity.
    empty.Export(R::DirectionalShadowAuxiliary);
    EXPECT_EQ(empty.Compile().error, "extension graph exports a resource without a producer");

    // Six is added first yet comes last, while the two passes of stage 5 keep the order in which
    // they were added.
    EffectGraph stages;
    stages.Add(Pass("Six", 6, Kind::Observer, {}));
    stages.Add(Pass("Five", 5, Kind::Observer, {}));
    stages.Add(Pass("AlsoFive", 5, Kind::Observer, {}));
    EXPECT_EQ(OrderOf(stages), (std::vector<std::string>{"Five", "AlsoFive", "Six"}));

    // Needs is reached first and pulls Later in just ahead of itself; Middle keeps its turn after
    // them. Off takes no part in the order.
    EffectGraph pulled;
    pulled.Add(Pass("Needs", 5, Kind::Observer, {}, {"Later"}));
    pulled.Add(Pass("Middle", 5, Kind::Observer, {}));
    pulled.Add(Pass("Later", 5, Kind::Observer, {}));
    pulled.Add(Pass("Off", 5, Kind::Observer, {}, {}, std::nullopt, false));
    const CompiledEffectGraph compiled = pulled.Compile();
    EXPECT_EQ(compiled.order, (std::vector<std::string>{"Later", "Needs", "Middle"}));
    ASSERT_EQ(compiled.passes.size(), 3u);
    EXPECT_EQ(compiled.passes[0].name, "Later");
    EXPECT_EQ(compiled.FindPass("Off"), nullptr);
}

TEST(EffectGraphTest, BuilderRefusesEmptyAndRepeatedNamesAndExports) {
    EffectGraph graph;
    EXPECT_FALSE(graph.Add(Pass("", 5, Kind::Observer, {})));
    EXPECT_TRUE(graph.Add(Pass("A", 5, Kind::Observer, {Read(R::SceneView)})));
    // The repeated name differs in stage and use, so the checks below can tell which of the two
    // passes was kept.
    EXPECT_FALSE(graph.Add(Pass("A", 6, Kind::Observer, {Read(R::SceneDepth)})));
    EXPECT_FALSE(graph.Export(R::None));
    EXPECT_TRUE(graph.Export(R::SceneView));
    EXPECT_FALSE(graph.Export(R::SceneView));
    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_EQ(compiled.passes.size(), 1u);
    EXPECT_EQ(compiled.passes[0].stage, 5) << "the first pass of a name stays";
    EXPECT_EQ(compiled.passes[0].uses, std::vector<EffectResourceUse>{Read(R::SceneView)});
    // Exporting an imported resource that no pass writes: the single export reached the portable graph.
    EXPECT_EQ(compiled.error, "extension graph exports a resource without a producer");
    EXPECT_EQ(compiled.order, std::vector<std::string>{"A"}) << "members filled before the fault stay";
    // Clear must forget names as well as exports, or both calls below would be refused as repeats.
    graph.Clear();
    EXPECT_TRUE(graph.Add(Pass("A", 6, Kind::Observer, {})));
    EXPECT_TRUE(graph.Export(R::SceneView));
}

TEST(EffectGraphTest, TranslatesLifetimesBarriersExportsAndGuideBits) {
    EffectGraph graph;
    graph.Add(Pass("Guides", 4, Kind::AuxiliaryOutput,
                   {Write(R::NormalGuide), Write(R::MaterialGuide), Write(R::RigidMotionGuide), Write(R::AmbientGuide),
                    Write(R::FogGuide), Write(R::OutlineGeometryGuide)}));
    // Depending on Guides covers only what Guides writes. NormalGuide is in its list and
    // DiffuseAlbedoGuide is not, so the compile fails for Compose.
    graph.Add(Pass("Compose", 5, Kind::Composer,
                   {Read(R::SceneDepth), Read(R::NormalGuide), {R::DiffuseAlbedoGuide, Access::Read}}, {"Guides"}));
    EXPECT_EQ(graph.Compile().error, "extension pass reads a graph resource without a producer dependency: Compose");
    graph.Clear();
    graph.Add(Pass("Guides", 4, Kind::AuxiliaryOutput, {Write(R::NormalGuide), Write(R::DiffuseAlbedoGuide)}));
    // Guides becomes pass 0 and Compose pass 1; all the indices expected below follow from that.
    graph.Add(Pass("Compose", 5, Kind::Composer,
                   {Read(R::SceneDepth), Read(R::NormalGuide), Write(R::AmbientOcclusion)}, {"Guides"}));
    // No pass reads AmbientOcclusion, so its expected read count of 1 and its end at 2, the pass
    // count, come from this export alone.
    graph.Export(R::AmbientOcclusion);
    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.guideOutputs, kNormalGuideBit | kDiffuseAlbedoGuideBit);
    EXPECT_EQ(compiled.DeclaredBindingCount(), 5u);
    // In order of first use; the exported occlusion lives past the last pass and its export counts as a read.
    EXPECT_EQ(compiled.lifetimes, (std::vector<EffectResourceLifetime>{{R::NormalGuide, 0, 1, 1, 1},
                                                                       {R::DiffuseAlbedoGuide, 0, 0, 0, 1},
                                                                       {R::SceneDepth, 1, 1, 1, 0},
                                                                       {R::AmbientOcclusion, 1, 2, 1, 1}}));
    // SceneDepth is imported and has no earlier pass, so its first use gets an initial barrier
    // that assumes a write before it. NormalGuide goes from the write in pass 0 to the read in
    // pass 1. The other two are used once and need no initial barrier, so they get none.
    EXPECT_EQ(compiled.barriers, (std::vector<EffectResourceBarrier>{
                                     {R::SceneDepth, 0, false, 1, Access::Write, Access::Read},
                                     {R::NormalGuide, 0, true, 1, Access::Write, Access::Read},
                                 }));
    EXPECT_EQ(compiled.exports, std::vector<R>{R::AmbientOcclusion});
    EXPECT_TRUE(compiled.ExportsResource(R::AmbientOcclusion));
    EXPECT_FALSE(compiled.ExportsResource(R::NormalGuide));
    EXPECT_EQ(compiled.FindLifetime(R::NormalGuide), (EffectResourceLifetime{R::NormalGuide, 0, 1, 1, 1}));
    EXPECT_EQ(compiled.FindLifetime(R::HiZPyramid), std::nullopt);
    EXPECT_EQ(compiled.portable.passCount, 2u);
    EXPECT_TRUE(compiled.FindPass("Compose")->ReadsResource(R::NormalGuide));
    EXPECT_FALSE(compiled.FindPass("Compose")->ReadsResource(R::AmbientOcclusion));
}

TEST(EffectGraphTest, ResourceIdentitiesRoundTripAndRefuseForeignValues) {
    using Frelk::Renderer::ExtensionResourceIdentity;
    EXPECT_EQ(BuildWexorEffectResourceIdentity(R::None), ExtensionResourceIdentity{});
    // "WEXORRES", most significant byte first.
    std::uint64_t tag = 0;
    // Packs the letters by shifting eight bits for each; the cast to unsigned char keeps a signed
    // char from spreading its sign bit over the tag.
    for (const char c : std::string("WEXORRES")) {
        tag = (tag << 8) | static_cast<unsigned char>(c);
    }
    // Identity values start at 1, one above the resource's own number, so that 0 is left for no
    // resource.
    for (std::uint8_t value = 0; value < kEffectResourceCount; ++value) {
        const auto resource = static_cast<R>(value);
        const ExtensionResourceIdentity identity = BuildWexorEffectResourceIdentity(resource);
        EXPECT_EQ(identity, (ExtensionResourceIdentity{tag, value + 1u, 1}));
        EXPECT_EQ(ResolveWexorEffectResourceIdentity(identity), resource);
    }
    // Each of the first four changes one part: a value of 0, a value one past the last, another
    // version, another tag. The last is the empty identity, which is what None maps to but which
    // does not resolve back.
    for (const ExtensionResourceIdentity& foreign :
         {ExtensionResourceIdentity{tag, 0, 1}, ExtensionResourceIdentity{tag, 40, 1},
          ExtensionResourceIdentity{tag, 3, 2}, ExtensionResourceIdentity{tag + 1, 3, 1},
          ExtensionResourceIdentity{}}) {
        EXPECT_EQ(ResolveWexorEffectResourceIdentity(foreign), std::nullopt);
    }
}

// Random graphs of a few passes. The generator mostly declares what the rules accept (reads of imported
// resources or of a dependency's output, one writer per produced resource, dependencies on passes of no
// later stage), with some noise; every graph that compiles must obey the ordering rules and carry the
// lifetimes and barriers that a scan of its compiled uses gives.
EffectGraph RandomGraph(std::mt19937& random, std::vector<EffectPass>& declared) {
    // Both ends are inclusive. The standard fixes the numbers of mt19937 but not how this
    // distribution maps them, so another standard library can give other graphs from the same
    // seed.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Eleven entries, matched by the fixed range 0 to 10 where one is picked; the twelve produced
    // resources below go with 0 to 11. Both ranges must follow a change of these lists.
    const std::vector<R> imported = {R::SceneFrame,
                                     R::SceneView,
                                     R::DisplaySource,
                                     R::SceneDepth,
                                     R::AuxiliaryDepth,
                                     R::DirectionalShadowMapHistory,
                                     R::DirectionalShadowDepthHistory,
                                     R::UpscalerSource,
                                     R::ShadowCasters,
                                     R::PointShadowMapHistory,
                                     R::DirectionalShadowAuxiliaryHistory};
    const std::vector<R> produced = {R::HiZPyramid,       R::AmbientOcclusion, R::Reflections,  R::MotionVectors,
                                     R::LinearSceneColor, R::CompositeColor,   R::TaaColor,     R::SmaaColor,
                                     R::ComposedScene,    R::UpscaledColor,    R::ReactiveMask, R::ReservedImage};
    EffectGraph graph;
    std::vector<R> written;
    const int count = pick(1, 7);
    for (int index = 0; index < count; ++index) {
        EffectPass pass;
        pass.name = "p" + std::to_string(index);
        pass.enabled = pick(0, 9) != 0;
        const int shape = pick(0, 3);
        // Two of the four shapes fall through to Composer, so about half of the passes are
        // composers.
        pass.kind = shape == 0 ? Kind::Observer : shape == 1 ? Kind::WorldReplacement : Kind::Composer;
        pass.stage = static_cast<std::uint8_t>(pass.kind == Kind::Composer           ? pick(5, 10)
                                               : pass.kind == Kind::WorldReplacement ? pick(1, 7)
                                                                                     : pick(0, 10));
        std::vector<R> available;  // what the chosen dependencies wrote
        for (int d = 0; d < index; ++d) {
            const EffectPass& earlier = declared[static_cast<std::size_t>(d)];
            // Each earlier pass is chosen half of the time; one from a later stage must also win a
            // draw of 1 in 11, which keeps a few stage-crossing graphs in the mix.
            if (pick(0, 1) == 0 && (earlier.stage <= pass.stage || pick(0, 10) == 0)) {
                pass.dependencies.push_back(earlier.name);
                // All uses of the dependency go in, its reads included, so a later pick may be
                // something the dependency only read.
                for (const EffectResourceUse& use : earlier.uses) {
                    available.push_back(use.resource);
                }
            }
        }
        // With 3 passes and index 1, the draw from 1 to 4 can name p1 itself, the later p2, or p3
        // and p4, which do not exist.
        if (pick(0, 30) == 0) {
            pass.dependencies.push_back("p" + std::to_string(pick(index, count + 1)));  // later, itself or missing
        }
        std::set<R> used;
        // A skipped draw still uses up its turn, so a pass can end with fewer uses than the number
        // drawn here.
        for (int u = pick(0, 4); u > 0; --u) {
            // Out of ten, 0 to 3 read an imported resource, 4 to 6 use a dependency's resource if
            // there is one, 7 and 8 write a produced one and 9 takes any resource and access.
            // Without available resources, 4 to 6 become writes as well.
            const int choice = pick(0, 9);
            EffectResourceUse use;
            if (choice < 4) {
                use = {imported[static_cast<std::size_t>(pick(0, 10))], Access::Read};
            } else if (choice < 7 && !available.empty()) {
                use = {available[static_cast<std::size_t>(pick(0, static_cast<int>(available.size()) - 1))],
                       pick(0, 3) == 0 ? Access::ReadWrite : Access::Read};
            } else if (choice < 9) {
                use = {produced[static_cast<std::size_t>(pick(0, 11))], Access::Write};
                // A second writer is dropped five times out of six, and kept otherwise so that
                // such graphs are tried too.
                if (std::find(written.begin(), written.end(), use.resource) != written.end() && pick(0, 5) != 0) {
                    continue;
                }
            } else {
                use = {static_cast<R>(pick(0, 38)), static_cast<Access>(pick(0, 2))};
            }
            // Turned into a read before writes are recorded below, so an observer breaks no write
            // rule and never adds its resource to the written list.
            if (pass.kind == Kind::Observer && use.access != Access::Read) {
                use.access = Access::Read;
            }
            if (!used.insert(use.resource).second && pick(0, 5) != 0) {
                continue;
            }
            if (use.access != Access::Read) {
                written.push_back(use.resource);
            }
            pass.uses.push_back(use);
        }
        // The copy is taken before the move below, and covers disabled passes as well, since the
        // test later counts passes and looks them up there.
        declared.push_back(pass);
        graph.Add(std::move(pass));
    }
    // The draws may repeat a resource, in which case Export refuses the second, or name one whose
    // only writer is disabled.
    for (int e = pick(0, 2); e > 0 && !written.empty(); --e) {
        graph.Export(written[static_cast<std::size_t>(pick(0, static_cast<int>(written.size()) - 1))]);
    }
    return graph;
}

bool Writes(Access access) {
    return access != Access::Read;
}

TEST(EffectGraphTest, RandomGraphsKeepOrderLifetimesAndBarriersConsistent) {
    // One generator runs through all rounds, so a failing round depends on the draws of those
    // before it and cannot be replayed by itself.
    std::mt19937 random(0x5eed1234u);
    int compiledCount = 0;
    int withBarriers = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<EffectPass> declared;
        const CompiledEffectGraph graph = RandomGraph(random, declared).Compile();
        if (!graph.error.empty()) {
            continue;
        }
        ++compiledCount;
        // A name that is absent gives the size of the order, which is past any index and makes the
        // comparison below fail.
        const auto position = [&graph](const std::string& name) {
            return std::find(graph.order.begin(), graph.order.end(), name) - graph.order.begin();
        };
        std::size_t enabled = 0;
        for (const EffectPass& pass : declared) {
            enabled += pass.enabled ? 1 : 0;
        }
        ASSERT_EQ(graph.order.size(), enabled);
        ASSERT_EQ(graph.passes.size(), enabled);
        for (std::size_t index = 0; index < graph.passes.size(); ++index) {
            const CompiledEffectPass& pass = graph.passes[index];
            ASSERT_EQ(pass.name, graph.order[index]);
            if (index > 0) {
                // Generated passes have no fallback stage, so their declared stage alone sets the
                // order.
                EXPECT_LE(graph.passes[index - 1].stage, pass.stage);
            }
            const auto source = std::find_if(declared.begin(), declared.end(),
                                             [&pass](const EffectPass& p) { return p.name == pass.name; });
            for (const std::string& dependency : source->dependencies) {
                const auto named = std::find_if(declared.begin(), declared.end(),
                                                [&dependency](const EffectPass& p) { return p.name == dependency; });
                // A disabled dependency has no place in the order, so there is nothing to compare.
                if (named != declared.end() && named->enabled) {
                    EXPECT_LT(position(dependency), static_cast<std::ptrdiff_t>(index)) << dependency;
                }
            }
        }
        // Lifetimes and barriers from their definition: first and last using pass and the use counts, and a
        // barrier wherever the previous or the current access writes, or an initial one for the first use of
        // an imported resource that asks for it.
        const std::set<int> initialBarrier = {2, 3, 4, 10, 32, 33, 35, 37};
        std::vector<std::optional<EffectResourceLifetime>> byResource(kEffectResourceCount);
        std::vector<EffectResourceBarrier> barriers;
        std::vector<std::optional<std::pair<std::size_t, Access>>> last(kEffectResourceCount);
        for (std::uint8_t value = 0; value < kEffectResourceCount; ++value) {
            std::optional<EffectResourceLifetime> lifetime;
            // Passes are walked in compiled order, so the first match fixes the first pass and
            // each further one moves only the end and the counts.
            for (std::size_t index = 0; index < graph.passes.size(); ++index) {
                for (const EffectResourceUse& use : graph.passes[index].uses) {
                    if (static_cast<std::uint8_t>(use.resource) != value) {
                        continue;
                    }
                    if (!lifetime) {
                        lifetime = EffectResourceLifetime{use.resource, index, index, 0, 0};
                    }
                    lifetime->lastPass = index;
                    lifetime->readCount += use.access != Access::Write ? 1 : 0;
                    lifetime->writeCount += Writes(use.access) ? 1 : 0;
                }
            }
            // A compiled graph accepted every export: it lives past the last pass, and the export is a read.
            if (lifetime && graph.ExportsResource(static_cast<R>(value))) {
                lifetime->lastPass = graph.passes.size();
                ++lifetime->readCount;
            }
            byResource[value] = lifetime;
            EXPECT_EQ(graph.FindLifetime(static_cast<R>(value)), lifetime);
        }
        // Listed in order of first use.
        std::vector<EffectResourceLifetime> lifetimes;
        for (const CompiledEffectPass& pass : graph.passes) {
            for (const EffectResourceUse& use : pass.uses) {
                std::optional<EffectResourceLifetime>& lifetime = byResource[static_cast<std::size_t>(use.resource)];
                if (lifetime) {
                    lifetimes.push_back(*lifetime);
                    // Emptied after the first listing, so later uses of the same resource add
                    // nothing; the scan above has already compared it by then.
                    lifetime.reset();
                }
            }
        }
        for (std::size_t index = 0; index < graph.passes.size(); ++index) {
            for (const EffectResourceUse& use : graph.passes[index].uses) {
                auto& previous = last[static_cast<std::size_t>(use.resource)];
                if (previous && (Writes(previous->second) || Writes(use.access))) {
                    barriers.push_back({use.resource, previous->first, true, index, previous->second, use.access});
                } else if (!previous && initialBarrier.count(static_cast<int>(use.resource)) != 0) {
                    // Pass 0 is only a filler here, since the flag says that no earlier pass
                    // exists.
                    barriers.push_back({use.resource, 0, false, index, Access::Write, use.access});
                }
                // Updated even when no barrier was added. For write, read, read, write in passes 0
                // to 3, the barriers come at pass 1 (write to read) and at pass 3 (from the read
                // in pass 2), with none at pass 2.
                previous = std::pair(index, use.access);
            }
        }
        EXPECT_EQ(graph.lifetimes, lifetimes);
        // The order counts as well: by pass, then by the order of uses within it.
        EXPECT_EQ(graph.barriers, barriers);
        for (const EffectResourceBarrier& barrier : graph.barriers) {
            if (barrier.hasPreviousPass) {
                // Strictly earlier, because a compiled graph does not declare a resource twice in
                // one pass.
                EXPECT_LT(barrier.previousPass, barrier.pass);
            }
        }
        withBarriers += graph.barriers.empty() ? 0 : 1;
    }
    // The generator must keep producing graphs that compile, or the checks above check nothing.
    EXPECT_GT(compiledCount, 800);
    // Barriers need their own limit, as a graph that compiles may have none and would leave the
    // barrier checks idle.
    EXPECT_GT(withBarriers, 500);
}

}  // namespace
}  // namespace wexor::test

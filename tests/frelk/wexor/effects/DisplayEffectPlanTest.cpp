// The display effect plan over its 25 input bytes: a fixed-seed sample of about 10^5 inputs plus every
// combination of the enumerated bytes with the booleans all on and all off, checked for what every plan
// must hold (it compiles, one final pass, producers before readers, a sound projection, an output someone
// writes, compatibility bytes that agree with the graph, barrier plans whose outputs are the pass's
// writes); then the edge cases one by one, the execution ledger with its summary, and the memo of the last
// plans against building every plan.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectPlanMemo.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace {

using Frelk::Wexor::BuildDisplayEffectPlan;
using Frelk::Wexor::CompiledEffectGraph;
using Frelk::Wexor::CompiledEffectPass;
using Frelk::Wexor::DisplayEffectDomain;
using Frelk::Wexor::DisplayEffectExecutionLedger;
using Frelk::Wexor::DisplayEffectExecutionOutcome;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::DisplayEffectPlan;
using Frelk::Wexor::DisplayEffectPlanInput;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;
using Frelk::Wexor::EffectResourceUse;
using R = EffectResource;
using P = DisplayEffectPass;

// Inputs are handled as raw bytes: built from an array, printed and compared with memcmp. Moving a
// field of the input struct therefore shifts the offsets that kRanges lists, and a byte added to
// it is sampled as a boolean until it gets a range there.
constexpr std::size_t kInputBytes = sizeof(DisplayEffectPlanInput);
// Byte positions that are not booleans, with their ranges.
struct Range {
    std::size_t byte;
    // Number of valid values, not the highest one: a count of 4 allows 0 to 3.
    std::uint8_t count;
};
// Offsets into the input struct with their value counts. The exhaustive loop in the sample test
// multiplies the same counts by hand, 4 * 3 * 6 * 4 * 3, so a new entry or another count here has
// to be carried over there, or combinations are left out or repeated.
constexpr Range kRanges[] = {{7, 4}, {10, 3}, {16, 6}, {17, 4}, {24, 3}};

std::uint8_t RangeOf(std::size_t byte) {
    for (const Range& range : kRanges) {
        if (range.byte == byte) {
            return range.count;
        }
    }
    // A byte without an entry is a boolean, so only 0 and 1 may be generated. Copying any other
    // value into a bool and reading it back would be undefined behaviour.
    return 2;
}

// The caller must keep each byte inside its range, because nothing is checked here. The copy goes
// through memcpy rather than a pointer cast, which avoids aliasing trouble and needs the struct to
// be trivially copyable.
DisplayEffectPlanInput FromBytes(const std::array<std::uint8_t, kInputBytes>& bytes) {
    DisplayEffectPlanInput input;
    std::memcpy(&input, bytes.data(), kInputBytes);
    return input;
}

// Gives one digit per byte in struct order, so a failing input can be read off a message and
// rebuilt byte by byte. Adding to '0' works because the largest value the ranges allow is 5; a
// value of 10 or more would print as some other character.
std::string Describe(const DisplayEffectPlanInput& input) {
    std::array<std::uint8_t, kInputBytes> bytes{};
    std::memcpy(bytes.data(), &input, kInputBytes);
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += static_cast<char>('0' + byte);
    }
    return text;
}

// ReadWrite counts as a read here. Callers that want the writers have to test for it separately,
// since a pass with that access is on both sides.
bool Reads(EffectResourceAccess access) {
    return access != EffectResourceAccess::Write;
}

// Resources the display graph imports: bound by the renderer before any pass runs.
bool Imported(R resource) {
    // These need no writer in the graph. A resource missing from this list is reported by
    // PlanFaults as read before any writer unless an earlier pass writes it.
    return resource == R::SceneFrame || resource == R::SceneView || resource == R::DisplaySource ||
           resource == R::SceneDepth || resource == R::UpscalerSource;
}

// Collects every broken rule as text instead of stopping at the first, so one input can report
// several. The input passed in must be the one the plan was really made from, plan.plannedInput:
// after a pass was dropped, the flags follow that input and not the one the caller asked for.
std::vector<std::string> PlanFaults(const DisplayEffectPlan& plan, const DisplayEffectPlanInput& in) {
    std::vector<std::string> faults;
    const CompiledEffectGraph& graph = plan.graph;
    const auto fault = [&](const std::string& text) { faults.push_back(text); };
    // Equality catches both wrong cases at once: neither final pass planned, and both planned.
    if (plan.Enabled(P::Scanout) == plan.Enabled(P::SceneComposition)) {
        fault("not exactly one of Scanout and SceneComposition");
    }
    // Walks the passes in compiled order and keeps what has been written so far. All reads of a
    // pass are checked before its own writes are added, so a pass cannot count as the producer of
    // something it reads itself, and a ReadWrite use still needs an earlier writer.
    std::set<R> written;
    for (const CompiledEffectPass& pass : graph.passes) {
        for (const EffectResourceUse& use : pass.uses) {
            if (Reads(use.access) && !Imported(use.resource) && written.count(use.resource) == 0) {
                fault(pass.name + " reads resource " + std::to_string(static_cast<int>(use.resource)) +
                      " before any writer");
            }
        }
        for (const EffectResourceUse& use : pass.uses) {
            // True for Write and ReadWrite, the two kinds of access after which the resource has
            // contents for later passes.
            if (!Reads(use.access) || use.access == EffectResourceAccess::ReadWrite) {
                written.insert(use.resource);
            }
        }
    }
    // The display source is exempt because it is imported and holds an image without any pass. Any
    // other output has to come from a pass in this graph.
    if (plan.outputResource != R::DisplaySource && written.count(plan.outputResource) == 0) {
        fault("output resource " + std::to_string(static_cast<int>(plan.outputResource)) + " has no writer");
    }
    // The compatibility bytes, from the graph and the input.
    const bool reflections = plan.Enabled(P::Reflections);
    const bool gi = plan.Enabled(P::GlobalIllumination);
    const bool temporal = plan.Enabled(P::TemporalUpscaler);
    // At most one upscaler matters for the source flag, and the temporal one goes first. The
    // pointer is null when neither is planned, which is why the expected entry below tests it
    // before asking what the pass reads.
    const CompiledEffectPass* upscaler = temporal ? plan.FindPass(P::TemporalUpscaler) : plan.FindPass(P::NIS);
    const bool expected[] = {
        plan.Enabled(P::AmbientOcclusion),
        plan.Enabled(P::Outline),
        reflections,
        gi,
        reflections && in.reflectionMode == 0,
        gi && in.reflectionMode == 1 && reflections && in.globalIlluminationSpecular &&
            !in.screenSpaceGlobalIllumination,
        reflections && in.reflectionMode == 2,
        in.nativeScene && in.sceneDepth && in.sceneGuides && in.compositionPurpose == 0,
        plan.Enabled(P::TAA),
        plan.Enabled(P::SMAA),
        plan.Enabled(P::NIS),
        temporal && in.upscalerProvider == 1,
        temporal && in.upscalerProvider == 3,
        temporal,
        upscaler != nullptr && upscaler->ReadsResource(R::UpscalerSource),
        plan.Enabled(P::Motion),
        graph.guideOutputs != 0,
    };
    // Has to list the flags in exactly the order of the expected array, since the two are compared
    // by index. A new flag goes into both at the same place.
    const bool actual[] = {plan.ambientOcclusion,
                           plan.outline,
                           plan.reflections,
                           plan.globalIllumination,
                           plan.globalIlluminationReflections,
                           plan.hiZReflectionsWithGlobalIllumination,
                           plan.fidelityFxReflections,
                           plan.sceneGuidesUsable,
                           plan.taa,
                           plan.smaa,
                           plan.nis,
                           plan.fsrUpscaler,
                           plan.dlssUpscaler,
                           plan.temporalUpscaler,
                           plan.upscalerReadsSource,
                           plan.motion,
                           plan.usesGuideOutputs};
    // The reported number is the index plus 3: index 0, ambientOcclusion, is reported as byte 3,
    // and the last of the 17 entries as byte 19.
    for (std::size_t byte = 0; byte < std::size(expected); ++byte) {
        if (expected[byte] != actual[byte]) {
            fault("compatibility byte " + std::to_string(byte + 3) + " disagrees");
        }
    }
    // These two are modes rather than flags, and have to pass from the planned input to the plan
    // unchanged, even where no reflection pass or upscaler was planned.
    if (plan.reflectionMode != in.reflectionMode || plan.upscalerProvider != in.upscalerProvider) {
        fault("copied bytes differ");
    }
    // Every planned display pass gets a valid barrier plan whose outputs are exactly its writes.
    for (std::uint32_t value = 0; value < Frelk::Wexor::kDisplayEffectPassCount; ++value) {
        // Goes over all pass values and skips those the plan does not contain, so the check needs
        // no list of its own and follows a newly added pass.
        const CompiledEffectPass* pass = plan.FindPass(static_cast<P>(value));
        if (pass == nullptr) {
            continue;
        }
        // The barrier plan is looked up by the pass's name in the compiled graph, so the name must
        // be the one the graph holds.
        const auto barriers = Frelk::Wexor::BuildEffectPassBarrierPlan(graph, pass->name);
        std::vector<R> writes;
        for (const EffectResourceUse& use : pass->uses) {
            if (use.access != EffectResourceAccess::Read) {
                writes.push_back(use.resource);
            }
        }
        // Kept as a vector, not a set: the comparison below then also demands that the outputs
        // come in the order in which the pass declares its writes, and that none is repeated.
        std::vector<R> outputs;
        for (std::uint64_t i = 0; i < barriers.OutputCount(); ++i) {
            outputs.push_back(barriers.OutputAt(i).resource);
        }
        if (!barriers.Valid() || outputs != writes) {
            fault("barrier plan of " + pass->name + " does not list its writes");
        }
    }
    return faults;
}

// The projection over a graph that was not projected: dependencies name survivors only, and no survivor
// reads a suppressed resource.
std::vector<std::string> ProjectionFaults(const CompiledEffectGraph& graph) {
    // Runs both domains with the same suppressed list and lets the display source stand in for
    // each suppressed resource. A survivor that still reads one of the five has kept a read that
    // should have been replaced.
    std::vector<std::string> faults;
    const std::vector<R> suppressed = {R::AmbientOcclusion, R::CompositeColor, R::TaaColor, R::SmaaColor,
                                       R::Reflections};
    for (const DisplayEffectDomain domain : {DisplayEffectDomain::Scene, DisplayEffectDomain::Presentation}) {
        const auto passes = Frelk::Wexor::ProjectDisplayEffectPasses(graph, domain, suppressed, R::DisplaySource);
        std::set<std::string> names;
        for (const auto& pass : passes) {
            // The names are those of the survivors met so far, and a pass's own name is added only
            // after its checks. A dependency on a dropped pass, on a later one or on the pass
            // itself is thus reported alike, so this checks the order as well.
            for (const std::string& dependency : pass.dependencies) {
                if (names.count(dependency) == 0) {
                    faults.push_back(pass.name + " depends on missing " + dependency);
                }
            }
            for (const EffectResourceUse& use : pass.uses) {
                if (Reads(use.access) &&
                    std::find(suppressed.begin(), suppressed.end(), use.resource) != suppressed.end()) {
                    faults.push_back(pass.name + " reads a suppressed resource");
                }
            }
            names.insert(pass.name);
        }
    }
    return faults;
}

// The inputs for which the pass table itself yields a graph that does not compile, by the pass the
// compiler names, with the setting that asked for it; empty for every other input. The planner drops
// that pass and plans the input without the setting:
//   - "Reflections": FidelityFX reflections need motion vectors, but motion needs the guides: a scene with
//     depth and without guides plans Reflections reading MotionVectors that nothing writes;
//   - "SMAA" and "NIS": forced TAA without anything to composite makes the colour the linear working colour,
//     which SMAA and NIS read without depending on WorkingColor.
struct KnownFailure {
    // Spelled as the compiler spells it, because Check appends it to the expected error text and
    // also derives the pass value from it.
    std::string pass;
    // The setting the planner is expected to name in its list of dropped passes for this case.
    std::string setting;
};

// Predicts the drop from the input alone, without asking the planner, so Check can compare two
// independent answers. The three cases exclude one another: the first needs a scene without guides
// while the others need guides, and those two differ in the anti-aliasing mode, 2 against 5. The
// order of the tests therefore does not matter.
std::optional<KnownFailure> KnownCompileFailure(const DisplayEffectPlanInput& in) {
    const bool scene = !in.passThrough && in.nativeScene && in.compositionPurpose == 0;
    const bool guided = scene && in.sceneDepth && in.sceneGuides;
    // None of the four sources may ask for anything. The outline counts only with both toon and
    // toonOutline set, so toonOutline alone still leaves nothing to composite.
    const bool nothingToComposite = in.ambientOcclusionMode == 0 && !(in.toon && in.toonOutline) &&
                                    !in.globalIlluminationAvailable && in.reflectionMode == 0;
    const bool forcedTaaAlone = guided && in.forceTaa && nothingToComposite;
    // For example, a native scene with depth, no guides and reflection mode 2 lands here; with
    // mode 1 it does not, and with guides present it does not either.
    if (scene && in.sceneDepth && !in.sceneGuides && in.reflectionMode == 2) {
        return KnownFailure{"Reflections", "Graphics.Effects.Reflections.Mode"};
    }
    // A scene composition meets the SMAA case only with compositionEffects set, while the NIS case
    // below needs an input that is no scene composition at all.
    if (forcedTaaAlone && (!in.sceneComposition || in.compositionEffects) && in.antiAliasingMode == 2 &&
        in.smaaAvailable) {
        return KnownFailure{"SMAA", "Graphics.AA.Mode"};
    }
    if (forcedTaaAlone && !in.sceneComposition && in.antiAliasingMode == 5 && in.upscalerAvailable &&
        in.upscalerProvider == 0) {
        return KnownFailure{"NIS", "Graphics.AA.Mode"};
    }
    return std::nullopt;
}

// Collects results over all inputs so that the test asserts once at the end. Identical compile
// errors are grouped under their text, which turns thousands of failing inputs into one line with
// a count and a first example.
struct SampleReport {
    std::size_t plans = 0;
    std::map<std::string, std::vector<std::string>> compileFailures;  // error -> inputs
    std::map<std::string, std::size_t> knownFailures;                 // dropped pass -> inputs
    std::vector<std::string> faults;
};

// Judges one input: it has to compile, to drop just what KnownCompileFailure predicts, and to give
// a plan without faults. Findings go into the report and nothing is asserted here, so the sample
// runs to its end whatever a single input does.
void Check(const DisplayEffectPlanInput& input, SampleReport& report) {
    ++report.plans;
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
    // The remaining checks read the compiled graph, so they would only add follow-up noise after a
    // compile error.
    if (!plan.graph.error.empty()) {
        report.compileFailures[plan.graph.error].push_back(Describe(input));
        return;
    }
    const std::optional<KnownFailure> known = KnownCompileFailure(input);
    std::vector<Frelk::Wexor::DroppedDisplayEffectPass> expected;
    if (known.has_value()) {
        ++report.knownFailures[known->pass];
        const std::string_view name = known->pass;
        // NIS is the fallback of this chain. A fourth known failure needs its own branch here, or
        // it would be expected as a dropped NIS.
        const P pass = name == "Reflections" ? P::Reflections : name == "SMAA" ? P::SMAA : P::NIS;
        // The whole reason is compared, so the compiler's wording is part of what this test fixes:
        // rewording the message makes each known case fail.
        expected.push_back({pass, known->setting,
                            "extension pass reads a graph resource without a producer dependency: " + known->pass});
        // The plan is the one of the input without the setting: it compiles without the dropped pass.
        const DisplayEffectPlan without = BuildDisplayEffectPlan(plan.plannedInput);
        // Planning the reduced input afresh must drop nothing more and give the same pass order.
        // This shows that the planner settled on an input that compiles by itself and did not
        // merely cut the pass out of a finished graph.
        if (plan.Enabled(pass) || !without.dropped.empty() || without.graph.order != plan.graph.order) {
            report.faults.push_back(Describe(input) + ": the plan after dropping " + known->pass +
                                    " is not the plan without its setting");
        }
    } else if (std::memcmp(&plan.plannedInput, &input, kInputBytes) != 0) {
        // Without a predicted drop the planner has no reason to alter the input, so even a single
        // changed byte is reported.
        report.faults.push_back(Describe(input) + ": planned another input, " + Describe(plan.plannedInput));
    }
    // Compares pass, setting and reason, in order. It also covers the case without a known
    // failure, where the expected list is empty and any drop is an error.
    if (plan.dropped != expected) {
        report.faults.push_back(Describe(input) + ": dropped " + std::to_string(plan.dropped.size()) +
                                " passes, expected " + std::to_string(expected.size()) +
                                (plan.dropped.empty() ? "" : ", first " + plan.dropped.front().reason));
    }
    for (const std::string& fault : PlanFaults(plan, plan.plannedInput)) {
        report.faults.push_back(Describe(input) + ": " + fault);
    }
    // Plans for a scene composition, or for a native scene already composed into the display, are
    // left out because their graphs have been projected already. ProjectionFaults wants the full
    // graph as its starting point.
    if (!input.sceneComposition && !(input.displayComposed && input.nativeScene)) {
        for (const std::string& fault : ProjectionFaults(plan.graph)) {
            report.faults.push_back(Describe(input) + ": projection: " + fault);
        }
    }
}

TEST(DisplayEffectPlanSampleTest, EveryPlanOfASampleOfInputsIsSound) {
    SampleReport report;
    // The generator is used directly with a modulo rather than through a distribution: the
    // standard fixes the output of mt19937, but not that of its distributions, so the same seed
    // gives the same inputs with every library.
    std::mt19937 random(0x5EED149u);
    std::array<std::uint8_t, kInputBytes> bytes{};
    for (int sample = 0; sample < 100000; ++sample) {
        for (std::size_t byte = 0; byte < kInputBytes; ++byte) {
            bytes[byte] = static_cast<std::uint8_t>(random() % RangeOf(byte));
        }
        Check(FromBytes(bytes), report);
    }
    // Every combination of the enumerated bytes, with the booleans all off and all on.
    for (const std::uint8_t booleans : {0, 1}) {
        // Treats the combination as a number with mixed bases, one digit per entry of kRanges, 864
        // values in all. Combination 100 gives 100 % 4 = 0, then 25 % 3 = 1, 8 % 6 = 2, 1 % 4 = 1
        // and 0 % 3 = 0, so bytes 7, 10, 16, 17 and 24 become 0, 1, 2, 1 and 0.
        for (std::uint32_t combination = 0; combination < 4u * 3u * 6u * 4u * 3u; ++combination) {
            // Fills everything first, the enumerated bytes included; the loop below then
            // overwrites those. Doing it the other way round would wipe the digits out.
            bytes.fill(booleans);
            std::uint32_t rest = combination;
            for (const Range& range : kRanges) {
                bytes[range.byte] = static_cast<std::uint8_t>(rest % range.count);
                rest /= range.count;
            }
            Check(FromBytes(bytes), report);
        }
    }
    std::ostringstream failures;
    for (const auto& [error, inputs] : report.compileFailures) {
        failures << inputs.size() << " x " << error << " (first " << inputs.front() << ")\n";
    }
    EXPECT_TRUE(report.compileFailures.empty()) << failures.str();
    // Prints at most 20 faults, since one planner mistake can hit thousands of inputs. The count
    // is checked separately below, so the cap hides text but never a failure.
    for (std::size_t i = 0; i < std::min<std::size_t>(report.faults.size(), 20); ++i) {
        ADD_FAILURE() << report.faults[i];
    }
    EXPECT_EQ(report.faults.size(), 0u);
    // The random part alone reaches 100000, so a larger count shows that the second loop ran too.
    // With 2 * 864 combinations added, the total is 101728.
    EXPECT_GT(report.plans, 100000u);
    // The sample meets each known case (the seed is fixed, so these are exact), and each now compiles.
    EXPECT_GT(report.knownFailures["Reflections"], 0u);
    // SMAA and NIS are checked as a sum because each needs many bytes to agree at once; meeting
    // either is enough. Indexing the map with a name that was not met adds a zero, which then
    // fails the comparison.
    EXPECT_GT(report.knownFailures["SMAA"] + report.knownFailures["NIS"], 0u);
}

// The base of most cases: a native scene with depth and guides, everything else at its default. On
// its own it plans just the scanout, so each pass in a test's plan comes from what that test sets
// on top.
DisplayEffectPlanInput GuidedScene() {
    DisplayEffectPlanInput input;
    input.nativeScene = true;
    input.sceneDepth = true;
    input.sceneGuides = true;
    return input;
}

// Keeps the order in which the pass declares its uses, so the lists expected by the tests depend
// on order. ReadWrite uses are included.
std::vector<EffectResource> ReadsOf(const DisplayEffectPlan& plan, P pass) {
    std::vector<EffectResource> reads;
    for (const EffectResourceUse& use : plan.Bindings(pass)) {
        if (use.access != EffectResourceAccess::Write) {
            reads.push_back(use.resource);
        }
    }
    return reads;
}

std::vector<std::string> Order(const DisplayEffectPlan& plan) {
    return plan.graph.order;
}

TEST(DisplayEffectPlanTest, EdgeCases) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        DisplayEffectPlanInput input;
        Names order;
    };
    // The checks after the loop pick cases by index: 0, 2, 4, 5 and 7. New cases belong at the
    // end, as inserting one earlier would make those checks look at another input.
    std::vector<Case> cases;
    {
        DisplayEffectPlanInput input = GuidedScene();
        input.passThrough = true;
        input.ambientOcclusionMode = 1;
        input.antiAliasingMode = 4;
        input.sceneComposition = true;
        cases.push_back({"pass-through ignores everything else", input, {"Scanout"}});
    }
    {
        // What the renderer hands over for a composed native scene with the default settings.
        DisplayEffectPlanInput input = GuidedScene();
        input.displayComposed = true;
        input.smaaAvailable = true;
        input.upscalerAvailable = true;
        cases.push_back({"the default settings plan the scanout alone", input, {"Scanout"}});
        // The case pushed above holds its own copy of the input, so editing the same variable for
        // the next case leaves the earlier one as it was. The blocks below build their pairs of
        // cases the same way.
        input.sceneComposition = true;
        cases.push_back({"... and the copy composition alone", input, {"SceneComposition"}});
    }
    {
        DisplayEffectPlanInput input = GuidedScene();
        input.ambientOcclusionMode = 1;
        input.antiAliasingMode = 4;
        input.reflectionMode = 2;
        input.compositionPurpose = 1;
        cases.push_back({"a composition purpose turns scene effects off", input, {"Scanout"}});
        input.sceneComposition = true;
        input.compositionEffects = true;
        cases.push_back({"... also for the composition", input, {"SceneComposition"}});
    }
    {
        DisplayEffectPlanInput input = GuidedScene();
        input.antiAliasingMode = 4;
        // SMAA is made available on purpose: the plan must follow the mode, 4 for TAA, and not
        // take SMAA merely because it could run.
        input.smaaAvailable = true;
        cases.push_back({"TAA over SMAA", input, {"Guides", "WorkingColor", "Motion", "TAA", "Scanout"}});
        input.antiAliasingMode = 5;
        input.upscalerAvailable = true;
        // Mode 5 asks for an upscaler and one is available, yet provider 2 yields neither NIS nor
        // a temporal pass. The plan falls back to the bare scanout and does not pick another
        // provider.
        input.upscalerProvider = 2;
        cases.push_back({"XeSS plans no upscaler", input, {"Scanout"}});
    }
    {
        DisplayEffectPlanInput input;
        input.nativeScene = true;
        input.antiAliasingMode = 5;
        input.upscalerAvailable = true;
        cases.push_back({"NIS needs neither depth nor guides", input, {"NIS", "Scanout"}});
        // Depth is now present and the guides are still missing, so the two cases below show that
        // depth alone does not satisfy providers 1 and 3.
        input.sceneDepth = true;
        for (const std::uint8_t provider : {1, 3}) {
            input.upscalerProvider = provider;
            cases.push_back({"FSR and DLSS need guides", input, {"Scanout"}});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayEffectPlan plan = BuildDisplayEffectPlan(c.input);
        // Fatal, unlike the comparison after it: the order of a graph that did not compile says
        // nothing about the planner's choice.
        ASSERT_TRUE(plan.graph.error.empty()) << plan.graph.error;
        EXPECT_EQ(Order(plan), c.order);
    }
    // The pass-through scanout reads the display source and writes the presentation target.
    const DisplayEffectPlan passThrough = BuildDisplayEffectPlan(cases[0].input);
    EXPECT_EQ(std::vector<EffectResourceUse>(passThrough.Bindings(P::Scanout).begin(),
                                             passThrough.Bindings(P::Scanout).end()),
              (std::vector<EffectResourceUse>{{R::DisplaySource, EffectResourceAccess::Read},
                                              {R::PresentationTarget, EffectResourceAccess::Write}}));
    EXPECT_EQ(passThrough.outputResource, R::DisplaySource);
    // Case 4 is the composition whose effects were turned off by its purpose, although ambient
    // occlusion, TAA and reflections were all asked for. Reading the display source alone shows
    // that none of them leaks in through a binding.
    EXPECT_EQ(ReadsOf(BuildDisplayEffectPlan(cases[4].input), P::SceneComposition), std::vector<R>{R::DisplaySource});
    EXPECT_EQ(BuildDisplayEffectPlan(cases[2].input).outputResource, R::DisplaySource) << "the display holds the scene";
    const DisplayEffectPlan taa = BuildDisplayEffectPlan(cases[5].input);
    EXPECT_TRUE(taa.taa && !taa.smaa && taa.motion);
    EXPECT_EQ(ReadsOf(taa, P::Scanout), std::vector<R>{R::TaaColor});
    // The output resource is not simply what the scanout reads: here the scanout takes TAA's
    // colour while the plan names the linear colour as its output.
    EXPECT_EQ(taa.outputResource, R::LinearSceneColor);
    const DisplayEffectPlan nis = BuildDisplayEffectPlan(cases[7].input);
    // NIS is planned even though the guides cannot be used, which matches an input with neither
    // depth nor guides.
    EXPECT_TRUE(nis.nis && !nis.sceneGuidesUsable);
    EXPECT_EQ(ReadsOf(nis, P::NIS), std::vector<R>{R::DisplaySource});
}

// A pass the renderer cannot run goes with the setting that asked for it (and every pass that read what
// it alone wrote): the plan is the plan of the input without that setting, which the case gives by hand.
TEST(DisplayEffectPlanTest, ARefusedPassIsPlannedAsTheInputWithoutTheSettingThatAskedForIt) {
    using Dropped = Frelk::Wexor::DroppedDisplayEffectPass;
    struct Case {
        const char* name;
        DisplayEffectPlanInput input;
        // Passes the renderer is said to be unable to run. They may include passes the plan would
        // not contain, or ones that cannot be refused; both must leave the plan alone.
        std::vector<P> refused;
        // Written out by hand rather than taken from the planner, so the test also fixes which
        // field gets reset. Only the responsible setting goes: a refused SMAA clears
        // antiAliasingMode but leaves smaaAvailable set.
        DisplayEffectPlanInput without;
        std::vector<Dropped> dropped;  // the reason is the refused pass's name
    };
    // Lets each case state only its difference from GuidedScene, as a small edit inside the table.
    const auto guided = [](auto edit) {
        DisplayEffectPlanInput input = GuidedScene();
        edit(input);
        return input;
    };
    const char* aa = "Graphics.AA.Mode";
    // The setting that goes is the one that needed the refused pass, not always the one named
    // after it. Refusing Motion clears the anti-aliasing mode when TAA wanted it, but only the
    // temporal option when MXAO did, so mode 3 stays. With forced TAA and forced motion both go,
    // TAA first, whatever the order of refusal.
    const std::vector<Case> cases = {
        {"TAA without its pass",
         guided([](auto& in) { in.antiAliasingMode = 4; }),
         {P::TAA},
         GuidedScene(),
         {{P::TAA, aa, "TAA"}}},
        {"TAA without motion vectors",
         guided([](auto& in) { in.antiAliasingMode = 4; }),
         {P::Motion},
         GuidedScene(),
         {{P::Motion, aa, "Motion"}}},
        {"forced TAA and forced motion without motion vectors",
         guided([](auto& in) { in.forceTaa = in.forceMotion = true; }),
         {P::Motion, P::TAA},
         GuidedScene(),
         {{P::TAA, "WEXOR_GRAPHICS_TAA", "TAA"}, {P::Motion, "WEXOR_GRAPHICS_MOTION", "Motion"}}},
        {"MXAO without its pass",
         guided([](auto& in) { in.ambientOcclusionMode = 3; }),
         {P::AmbientOcclusion},
         GuidedScene(),
         {{P::AmbientOcclusion, "Graphics.Effects.AO.Mode", "AmbientOcclusion"}}},
        {"temporal MXAO without motion vectors keeps MXAO",
         guided([](auto& in) { in.ambientOcclusionMode = 3, in.ambientOcclusionUsesMotion = true; }),
         {P::Motion},
         guided([](auto& in) { in.ambientOcclusionMode = 3; }),
         {{P::Motion, "Graphics.Effects.AO.Mxao.Temporal", "Motion"}}},
        {"Hi-Z reflections without their pass",
         guided([](auto& in) { in.reflectionMode = 1; }),
         {P::Reflections},
         GuidedScene(),
         {{P::Reflections, "Graphics.Effects.Reflections.Mode", "Reflections"}}},
        {"traced reflections without the working colour",
         guided([](auto& in) { in.reflectionMode = 2; }),
         {P::WorkingColor},
         GuidedScene(),
         {{P::WorkingColor, "Graphics.Effects.Reflections.Mode", "WorkingColor"}}},
        {"ambient occlusion upscaled by NIS without the composite: AO alone, composed by the scanout",
         guided([](auto& in) { in.ambientOcclusionMode = 1, in.antiAliasingMode = 5, in.upscalerAvailable = true; }),
         {P::Composite},
         guided([](auto& in) { in.ambientOcclusionMode = 1, in.upscalerAvailable = true; }),
         {{P::Composite, aa, "Composite"}}},
        {"global illumination without the composite",
         guided([](auto& in) { in.globalIlluminationAvailable = in.screenSpaceGlobalIllumination = true; }),
         {P::Composite},
         guided([](auto& in) { in.screenSpaceGlobalIllumination = true; }),
         {{P::Composite, "Graphics.Effects.GlobalIllumination.Mode", "Composite"}}},
        {"SMAA over ambient occlusion without SMAA",
         guided([](auto& in) { in.ambientOcclusionMode = 1, in.antiAliasingMode = 2, in.smaaAvailable = true; }),
         {P::SMAA},
         guided([](auto& in) { in.ambientOcclusionMode = 1, in.smaaAvailable = true; }),
         {{P::SMAA, aa, "SMAA"}}},
        {"a copy composition of ambient occlusion without the composite",
         guided([](auto& in) { in.ambientOcclusionMode = 1, in.sceneComposition = true; }),
         {P::Composite},
         guided([](auto& in) { in.sceneComposition = true; }),
         {{P::Composite, "Graphics.Effects.AO.Mode", "Composite"}}},
        {"the guides, the scanout and the composition cannot be refused",
         guided([](auto& in) { in.toon = in.toonOutline = true; }),
         {P::Guides, P::Scanout, P::SceneComposition},
         guided([](auto& in) { in.toon = in.toonOutline = true; }),
         {}},
        {"a refused pass the plan lacks changes nothing", GuidedScene(), {P::TAA, P::Composite}, GuidedScene(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::Wexor::DisplayEffectPassAvailability availability;
        for (const P pass : c.refused) {
            // Uses the pass's own name as the reason, so the expected lists can show that the text
            // given with a refusal comes back in the dropped entry.
            availability.Refuse(pass, std::string(Frelk::Wexor::DisplayEffectPassName(pass)));
        }
        const DisplayEffectPlan plan = BuildDisplayEffectPlan(c.input, availability);
        // Built with nothing refused: once the setting is gone, the refused pass is no longer
        // wanted, so the refusal may not influence the rest of the plan.
        const DisplayEffectPlan without = BuildDisplayEffectPlan(c.without);
        ASSERT_TRUE(plan.graph.error.empty()) << plan.graph.error;
        EXPECT_EQ(plan.dropped, c.dropped);
        EXPECT_EQ(Order(plan), Order(without));
        // Compares all pass values, not just the planned ones. Equal order alone would miss a pass
        // that still reads a resource whose writer has been dropped.
        for (std::uint32_t value = 0; value < Frelk::Wexor::kDisplayEffectPassCount; ++value) {
            const auto pass = static_cast<P>(value);
            EXPECT_TRUE(std::ranges::equal(plan.Bindings(pass), without.Bindings(pass)))
                << Frelk::Wexor::DisplayEffectPassName(pass);
        }
        // A bytewise comparison catches settings that were reset but have no visible effect on
        // this particular graph.
        EXPECT_EQ(std::memcmp(&plan.plannedInput, &c.without, kInputBytes), 0)
            << Describe(plan.plannedInput) << " planned, " << Describe(c.without) << " expected";
        EXPECT_TRUE(PlanFaults(plan, plan.plannedInput).empty());
    }
}

TEST(DisplayEffectPlanTest, GlobalIlluminationSpecularFeedsHiZReflectionsOnly) {
    DisplayEffectPlanInput input = GuidedScene();
    input.globalIlluminationAvailable = true;
    input.globalIlluminationSpecular = true;
    input.reflectionMode = 1;
    const DisplayEffectPlan hiz = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(hiz.graph.error.empty()) << hiz.graph.error;
    const auto order = Order(hiz);
    // Gives the position in the order, or the length of the order for a missing name. A missing
    // GlobalIllumination therefore compares as later than any planned pass and fails the check
    // below.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("GlobalIllumination"), at("Reflections"));
    EXPECT_EQ(ReadsOf(hiz, P::Reflections).back(), R::GlobalIlluminationSpecular);
    // Needs global illumination with its specular part, reflection mode 1 and no screen-space
    // variant, the same condition that PlanFaults works out for every sampled plan.
    EXPECT_TRUE(hiz.hiZReflectionsWithGlobalIllumination);
    EXPECT_TRUE(hiz.Enabled(P::Composite)) << "global illumination is always composed";

    input.reflectionMode = 2;
    const DisplayEffectPlan sssr = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(sssr.graph.error.empty()) << sssr.graph.error;
    // Checks every use and not only the writes, so the specular resource may not appear on this
    // pass at all in mode 2, even though globalIlluminationSpecular is still set.
    for (const EffectResourceUse& use : sssr.Bindings(P::GlobalIllumination)) {
        EXPECT_NE(use.resource, R::GlobalIlluminationSpecular) << "not produced beside FidelityFX reflections";
    }
    EXPECT_TRUE(sssr.fidelityFxReflections && !sssr.hiZReflectionsWithGlobalIllumination);

    input.reflectionMode = 0;  // reflections from global illumination alone
    const DisplayEffectPlan gi = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(gi.graph.error.empty()) << gi.graph.error;
    // Mode 0 does not mean that no reflection pass runs: with specular global illumination at hand
    // the pass is still planned. It then reads no Hi-Z resource, and so the HiZ pass is absent as
    // well.
    EXPECT_EQ(ReadsOf(gi, P::Reflections),
              (std::vector<R>{R::SceneView, R::NormalGuide, R::MaterialGuide, R::GlobalIlluminationSpecular}));
    EXPECT_TRUE(gi.globalIlluminationReflections);
    EXPECT_FALSE(gi.Enabled(P::HiZ));
}

TEST(DisplayEffectPlanTest, WithoutACompositeTheScanoutReadsWhatTheSceneStagesLeft) {
    DisplayEffectPlanInput input = GuidedScene();
    input.ambientOcclusionMode = 1;
    const DisplayEffectPlan ao = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(ao.graph.error.empty()) << ao.graph.error;
    // Ambient occlusion alone does not need a separate composite. The scanout applies it itself,
    // which is why it reads the occlusion and the ambient guide next to the display source.
    EXPECT_FALSE(ao.Enabled(P::Composite));
    EXPECT_EQ(ReadsOf(ao, P::Scanout), (std::vector<R>{R::DisplaySource, R::AmbientOcclusion, R::AmbientGuide}));
    // Adds depth and the normal guide after the existing reads without replacing any. The flag
    // stays set for the SMAA part below, where the scanout nevertheless reads nothing but SMAA's
    // colour.
    input.guideDiagnosticView = true;
    EXPECT_EQ(ReadsOf(BuildDisplayEffectPlan(input), P::Scanout),
              (std::vector<R>{R::DisplaySource, R::AmbientOcclusion, R::AmbientGuide, R::SceneDepth, R::NormalGuide}));
    // With SMAA the composite takes them and the scanout reads SMAA's colour alone.
    input.antiAliasingMode = 2;
    input.smaaAvailable = true;
    const DisplayEffectPlan smaa = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(smaa.graph.error.empty()) << smaa.graph.error;
    EXPECT_EQ(ReadsOf(smaa, P::Scanout), std::vector<R>{R::SmaaColor});
    // The composite reads the occlusion but not the ambient guide, unlike the scanout when it
    // composes by itself.
    EXPECT_EQ(ReadsOf(smaa, P::Composite), (std::vector<R>{R::DisplaySource, R::AmbientOcclusion}));
}

TEST(DisplayEffectPlanTest, AComposedDisplayKeepsOnlyThePresentationPassesAndWhatTheyNeed) {
    DisplayEffectPlanInput input = GuidedScene();
    input.ambientOcclusionMode = 1;
    input.antiAliasingMode = 5;
    input.upscalerProvider = 1;
    input.upscalerAvailable = true;
    // The scene's effects are already in the display at this point, so planning ambient occlusion
    // or the composite again would apply them twice. The input still asks for ambient occlusion,
    // which shows that this flag is what removes it.
    input.displayComposed = true;
    input.upscalerSourceBound = true;
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
    ASSERT_TRUE(plan.graph.error.empty()) << plan.graph.error;
    // The composite's colour is in the display already: the upscaler reads the display instead; motion,
    // Hi-Z and the guides they read stay because the upscaler needs them.
    EXPECT_EQ(Order(plan), (std::vector<std::string>{"Guides", "HiZ", "Motion", "TemporalUpscaler", "Scanout"}));
    // The display source comes last, in the place of the composite's colour. UpscalerSource is
    // among the reads because upscalerSourceBound is set, and this is also what makes
    // upscalerReadsSource true below.
    EXPECT_EQ(ReadsOf(plan, P::TemporalUpscaler),
              (std::vector<R>{R::SceneView, R::UpscalerSource, R::HiZPyramid, R::MotionVectors, R::ReactiveMask,
                              R::DisplaySource}));
    EXPECT_TRUE(plan.fsrUpscaler && plan.upscalerReadsSource && !plan.ambientOcclusion);
    EXPECT_EQ(plan.outputResource, R::DisplaySource);
}

TEST(DisplayEffectPlanTest, ProjectionDropsSuppressedWritersAndRebuildsDependencies) {
    Frelk::Wexor::EffectGraph graph;
    // Builds a pass from the members the projection works with; everything else keeps its default.
    // All passes share one kind, so only stage, dependencies and uses can decide what survives.
    const auto pass = [](const char* name, std::uint8_t stage, std::vector<std::string> dependencies,
                         std::vector<EffectResourceUse> uses) {
        Frelk::Wexor::EffectPass p;
        p.name = name;
        p.stage = stage;
        p.kind = Frelk::Wexor::EffectPassKind::Composer;
        p.dependencies = std::move(dependencies);
        p.uses = std::move(uses);
        return p;
    };
    constexpr auto Rd = EffectResourceAccess::Read;
    constexpr auto Wr = EffectResourceAccess::Write;
    ASSERT_TRUE(graph.Add(pass("A", 5, {}, {{R::DisplaySource, Rd}, {R::LinearSceneColor, Wr}})));
    ASSERT_TRUE(graph.Add(pass("B", 7, {"A"}, {{R::LinearSceneColor, Rd}, {R::CompositeColor, Wr}})));
    // Sits at the same stage as A but writes something nobody reads. It shows that a pass outside
    // the domain is kept only if a survivor needs it.
    ASSERT_TRUE(graph.Add(pass("Unused", 5, {}, {{R::DisplaySource, Rd}, {R::AmbientOcclusion, Wr}})));
    ASSERT_TRUE(
        graph.Add(pass("C", 9, {"B"}, {{R::CompositeColor, Rd}, {R::LinearSceneColor, Rd}, {R::UpscaledColor, Wr}})));
    ASSERT_TRUE(graph.Add(pass("D", 10, {"C"}, {{R::UpscaledColor, Rd}, {R::PresentationTarget, Wr}})));
    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_TRUE(compiled.error.empty()) << compiled.error;
    // B is the only writer of this resource, so suppressing it removes B. C read both the
    // composite and the linear colour, and is left with the linear colour once, now depending on
    // A, which writes it, instead of on B.
    const std::vector<R> suppressed = {R::CompositeColor};
    const auto projected = Frelk::Wexor::ProjectDisplayEffectPasses(compiled, DisplayEffectDomain::Presentation,
                                                                    suppressed, R::LinearSceneColor);
    // Fatal because the lines below index the three entries. The five passes shrink to A, C and D.
    ASSERT_EQ(projected.size(), 3u);
    EXPECT_EQ(projected[0].name, "A") << "outside the domain, kept for the linear colour C reads";
    EXPECT_TRUE(projected[0].dependencies.empty());
    EXPECT_EQ(projected[1].name, "C");
    // The suppressed read became the replacement, the repeated use went, and the dependency is the writer.
    EXPECT_EQ(projected[1].uses, (std::vector<EffectResourceUse>{{R::LinearSceneColor, Rd}, {R::UpscaledColor, Wr}}));
    EXPECT_EQ(projected[1].dependencies, std::vector<std::string>{"A"});
    EXPECT_EQ(projected[2].dependencies, std::vector<std::string>{"C"});
    EXPECT_TRUE(projected[2].enabled && !projected[2].fallbackStage.has_value());
    // The scene domain keeps A, B and Unused (inside it) and nothing after stage 7.
    const auto scene =
        Frelk::Wexor::ProjectDisplayEffectPasses(compiled, DisplayEffectDomain::Scene, {}, R::DisplaySource);
    // Nothing is suppressed here, so the domain alone decides. B is last because its stage, 7,
    // comes after the 5 of the other two, whose order between themselves is not checked.
    ASSERT_EQ(scene.size(), 3u);
    EXPECT_EQ(scene[2].name, "B");
    // The copy still holds all the compiled passes, so the empty result can come only from the
    // error text.
    CompiledEffectGraph broken = compiled;
    broken.error = "fault";
    EXPECT_TRUE(
        Frelk::Wexor::ProjectDisplayEffectPasses(broken, DisplayEffectDomain::Scene, {}, R::DisplaySource).empty());
}

TEST(DisplayEffectExecutionLedgerTest, KeepsTheFirstOutcomeAndCountsWhatItRejects) {
    DisplayEffectPlanInput input = GuidedScene();
    input.ambientOcclusionMode = 1;
    input.antiAliasingMode = 2;
    input.smaaAvailable = true;
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
    // The masks and counts below are written for exactly these five passes, so a different plan
    // ends the test here instead of failing in many places.
    ASSERT_EQ(Order(plan), (std::vector<std::string>{"Guides", "AmbientOcclusion", "Composite", "SMAA", "Scanout"}));
    DisplayEffectExecutionLedger ledger(plan);
    // The scanout is recorded first although it runs last in the plan: the ledger accepts outcomes
    // in any order.
    EXPECT_TRUE(ledger.Record(P::Scanout, DisplayEffectExecutionOutcome::Executed));
    EXPECT_FALSE(ledger.Record(P::Scanout, DisplayEffectExecutionOutcome::Skipped)) << "duplicate";
    EXPECT_EQ(ledger.Outcome(P::Scanout), DisplayEffectExecutionOutcome::Executed);
    EXPECT_FALSE(ledger.Record(P::TAA, DisplayEffectExecutionOutcome::Executed)) << "not in the plan";
    // Refused even though SMAA is in the plan, and counted with the undeclared records. It leaves
    // no trace on the pass, so the real outcome recorded below is still accepted as the first.
    EXPECT_FALSE(ledger.Record(P::SMAA, DisplayEffectExecutionOutcome::None)) << "no outcome";
    EXPECT_FALSE(ledger.Record(static_cast<P>(15), DisplayEffectExecutionOutcome::Executed));
    EXPECT_TRUE(ledger.Record(P::SMAA, DisplayEffectExecutionOutcome::Reused));
    EXPECT_TRUE(ledger.Record(P::Composite, DisplayEffectExecutionOutcome::Fused));
    EXPECT_TRUE(ledger.Record(P::AmbientOcclusion, DisplayEffectExecutionOutcome::Failed));
    const auto bit = [](P pass) { return 1u << static_cast<std::uint32_t>(pass); };
    // The number of uses comes from the plan, so the expected sum follows the bindings; the fixed
    // numbers after the comparison then pin the actual values.
    const auto uses = [&](P pass) { return static_cast<std::uint32_t>(plan.Bindings(pass).size()); };
    Frelk::Wexor::DisplayEffectExecutionSummary expected;
    expected.declaredPassMask =
        bit(P::Guides) | bit(P::AmbientOcclusion) | bit(P::Composite) | bit(P::SMAA) | bit(P::Scanout);
    expected.executedPassMask = bit(P::Scanout);
    expected.reusedPassMask = bit(P::SMAA);
    expected.fusedPassMask = bit(P::Composite);
    expected.failedPassMask = bit(P::AmbientOcclusion);
    // Guides is planned but never recorded, which makes it unresolved. Each of the five planned
    // passes lands in exactly one of the masks, so the five counts below add up to the declared
    // count.
    expected.unresolvedPassMask = bit(P::Guides);
    expected.declaredPassCount = 5;
    expected.executedPassCount = 1;
    expected.reusedPassCount = 1;
    expected.fusedPassCount = 1;
    expected.failedPassCount = 1;
    expected.unresolvedPassCount = 1;
    // Counts the bindings of passes that were executed, reused or fused: 2 for the scanout, 2 for
    // SMAA and 3 for the composite, 7 in all. The failed and the unresolved pass add nothing.
    expected.activeBindingCount = uses(P::Scanout) + uses(P::SMAA) + uses(P::Composite);
    // TAA, the record without an outcome, and the pass value 15. The second scanout record is
    // counted as a duplicate instead.
    expected.undeclaredRecordCount = 3;
    expected.duplicateRecordCount = 1;
    EXPECT_EQ(ledger.Summary(), expected);
    EXPECT_EQ(expected.activeBindingCount, 2u + 2u + 3u);

    // Without a plan every record is undeclared and the summary holds only the counters.
    DisplayEffectExecutionLedger empty;
    EXPECT_FALSE(empty.Record(P::Scanout, DisplayEffectExecutionOutcome::Executed));
    Frelk::Wexor::DisplayEffectExecutionSummary counters;
    counters.undeclaredRecordCount = 1;
    EXPECT_EQ(empty.Summary(), counters);
}

TEST(DisplayEffectPlanTest, TheTestHookScriptsPassesBeforeTheScanout) {
    Frelk::Wexor::SetDisplayEffectPlanTestHook([](DisplayEffectPlan& plan, const auto&) {
        Frelk::Wexor::PlanDisplayEffectPass(
            plan, P::SMAA, {{R::FogGuide, EffectResourceAccess::Read}, {R::SmaaColor, EffectResourceAccess::Write}});
    });
    const auto plan = BuildDisplayEffectPlan({});
    // The hook is shared by all plans, so it is cleared before the first expectation. Left set, it
    // would add SMAA to the plans of every later test in the same process.
    Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
    // The guide the scripted pass reads comes from a Guides pass first, and the scripted graph compiles.
    EXPECT_EQ(Order(plan), (std::vector<std::string>{"Guides", "SMAA", "Scanout"}));
    EXPECT_EQ(plan.graph.error, "");
    // Two of the five bindings are the ones scripted for SMAA; the other three belong to Guides
    // and Scanout.
    EXPECT_EQ(plan.DeclaredBindingCount(), 5u);
    EXPECT_EQ(Order(BuildDisplayEffectPlan({})), std::vector<std::string>{"Scanout"});
}

// Everything a reader takes of a plan: the flag bytes, the compiled graph and what it was planned from.
bool SamePlan(const DisplayEffectPlan& a, const DisplayEffectPlan& b) {
    // Turns the plain values into one list so that a single comparison covers them all. A new flag
    // in the plan has to be added here, or the memo tests would not notice when it is stale.
    const auto flags = [](const DisplayEffectPlan& p) {
        return std::vector<int>{p.reflectionMode,
                                p.upscalerProvider,
                                static_cast<int>(p.outputResource),
                                p.ambientOcclusion,
                                p.outline,
                                p.reflections,
                                p.globalIllumination,
                                p.globalIlluminationReflections,
                                p.hiZReflectionsWithGlobalIllumination,
                                p.fidelityFxReflections,
                                p.sceneGuidesUsable,
                                p.taa,
                                p.smaa,
                                p.nis,
                                p.fsrUpscaler,
                                p.dlssUpscaler,
                                p.temporalUpscaler,
                                p.upscalerReadsSource,
                                p.motion,
                                p.usesGuideOutputs,
                                p.graph.guideOutputs};
    };
    // The form of std::equal with both ends is needed: lists of different length then count as
    // different, instead of reading past the shorter one.
    const auto samePasses = [](const std::vector<CompiledEffectPass>& x, const std::vector<CompiledEffectPass>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
            return p.name == q.name && p.stage == q.stage && p.kind == q.kind && p.uses == q.uses &&
                   p.fallbackStage == q.fallbackStage;
        });
    };
    // The portable form is compared in its own right, because it repeats lifetimes, barriers,
    // exports and the error separately from the main graph and could differ on its own.
    const auto& pa = a.graph.portable;
    const auto& pb = b.graph.portable;
    return flags(a) == flags(b) && a.graph.order == b.graph.order && samePasses(a.graph.passes, b.graph.passes) &&
           a.graph.lifetimes == b.graph.lifetimes && a.graph.barriers == b.graph.barriers &&
           a.graph.exports == b.graph.exports && a.graph.error == b.graph.error && pa.passCount == pb.passCount &&
           pa.lifetimes == pb.lifetimes && pa.barriers == pb.barriers && pa.exports == pb.exports &&
           pa.error == pb.error && a.plannedInput == b.plannedInput && a.dropped == b.dropped;
}

TEST(DisplayEffectPlanMemoTest, AnswersEveryCallAsBuildingItWould) {
    // Asks for ambient occlusion, reflections and SMAA together, so that each of the refusals
    // below really changes this plan. With a plainer input a memo that ignored availability would
    // go unnoticed.
    DisplayEffectPlanInput guided = GuidedScene();
    guided.ambientOcclusionMode = 1;
    guided.reflectionMode = 1;
    guided.antiAliasingMode = 2;
    guided.smaaAvailable = true;
    DisplayEffectPlanInput secondary;
    secondary.passThrough = true;
    DisplayEffectPlanInput toon = GuidedScene();
    toon.toon = true;
    toon.toonOutline = true;
    Frelk::Wexor::DisplayEffectPassAvailability open;
    Frelk::Wexor::DisplayEffectPassAvailability noSmaa;
    noSmaa.Refuse(P::SMAA, "no SMAA in this build");
    // Differs from noSmaa only in its text. The reason ends up in the plan's dropped list, so a
    // memo that compared only which passes are refused would hand back the wrong reason.
    Frelk::Wexor::DisplayEffectPassAvailability noSmaaOtherReason;
    noSmaaOtherReason.Refuse(P::SMAA, "SMAA failed to compile");
    Frelk::Wexor::DisplayEffectPassAvailability noReflections;
    noReflections.Refuse(P::Reflections, "no Hi-Z pass");
    const DisplayEffectPlanInput inputs[] = {guided, secondary, toon, {}};
    const Frelk::Wexor::DisplayEffectPassAvailability* availabilities[] = {&open, &noSmaa, &noSmaaOtherReason,
                                                                           &noReflections};
    struct Call {
        std::size_t input;
        std::size_t availability;
    };
    // Repeats, two screens alternating, a third evicting the one used longest ago, a refusal (and only its
    // reason) changing under an equal input; then a fixed-seed mix of all of them.
    std::vector<Call> calls = {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 0}, {1, 0},
                               {0, 1}, {0, 2}, {0, 1}, {0, 3}, {0, 0}, {3, 0}, {3, 3}, {0, 0}};
    std::mt19937 random(0xD15EA5Eu);
    for (int i = 0; i < 200; ++i) {
        // Both indices come from one generator inside braces, where evaluation runs from left to
        // right. As arguments of an ordinary function call their order would be unspecified, and
        // the mix could differ between compilers.
        calls.push_back({random() % std::size(inputs), random() % std::size(availabilities)});
    }
    Frelk::Wexor::DisplayEffectPlanMemo memo;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const DisplayEffectPlanInput& input = inputs[calls[i].input];
        const auto& availability = *availabilities[calls[i].availability];
        // A reference into the memo, used only until the next call, which may replace the plan
        // behind it. The comparison therefore happens within the same turn of the loop.
        const DisplayEffectPlan& kept = memo.Plan(input, availability);
        EXPECT_TRUE(SamePlan(kept, BuildDisplayEffectPlan(input, availability)))
            << "call " << i << ": input " << Describe(input) << ", availability " << calls[i].availability;
    }
    // A call like the last one is answered from what was kept, not built again.
    const DisplayEffectPlan& first = memo.Plan(guided, noSmaa);
    // Compares addresses, not contents: two equal plans would also pass SamePlan, while this
    // demands that the second call hands out the very same object.
    EXPECT_EQ(&memo.Plan(guided, noSmaa), &first);
    EXPECT_EQ(first.dropped.size(), 1u);
}

TEST(DisplayEffectPlanMemoTest, BuildsEveryPlanWhileATestHookIsSet) {
    // Static so that the hook can reach it without a capture. It is set to zero again on the next
    // line because a static keeps its value if the test runs more than once in a process.
    static int hookCalls = 0;
    hookCalls = 0;
    Frelk::Wexor::DisplayEffectPlanMemo memo;
    const DisplayEffectPlanInput input = GuidedScene();
    // Also leaves a plan for this input in the memo before the hook is set. The calls below use
    // the same input, so they show that an existing entry is not handed out while a hook is
    // active.
    EXPECT_EQ(Order(memo.Plan(input, {})), Order(BuildDisplayEffectPlan(input)));
    // A hook that scripts a pass every other call: the memo may keep nothing while it is set.
    Frelk::Wexor::SetDisplayEffectPlanTestHook([](DisplayEffectPlan& plan, const auto&) {
        // Counts every build: the first call scripts SMAA, the second does not. A memo that kept
        // the first plan would return SMAA twice.
        if (hookCalls++ % 2 == 0) {
            Frelk::Wexor::PlanDisplayEffectPass(plan, P::SMAA, {{R::SmaaColor, EffectResourceAccess::Write}});
        }
    });
    // Stored as copies of the order, because the plan behind the returned reference may change
    // with the next call.
    const std::vector<std::string> scripted = Order(memo.Plan(input, {}));
    const std::vector<std::string> plain = Order(memo.Plan(input, {}));
    Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
    // Exactly two, one for each memo call under the hook: neither was answered from a kept plan
    // and neither was built twice. The hook is already cleared, so the builds below cannot disturb
    // the count.
    EXPECT_EQ(hookCalls, 2);
    EXPECT_NE(std::find(scripted.begin(), scripted.end(), "SMAA"), scripted.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "SMAA"), plain.end());
    // Cleared, the memo plans without the hook again, nothing scripted left over.
    EXPECT_EQ(Order(memo.Plan(input, {})), Order(BuildDisplayEffectPlan(input)));
}

}  // namespace

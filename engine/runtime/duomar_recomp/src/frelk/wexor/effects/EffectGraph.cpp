/*
 * Turns a set of named effect passes, each with a stage, dependencies and declared resource uses,
 * into an ordered graph with lifetimes, barriers and exports. Compiling validates the enabled
 * passes against the role table, sorts them by stage and emits them depth first, so that
 * dependencies precede their users. The result is restated as portable identities and numbered
 * passes, handed to the renderer's graph compiler, and translated back. These steps fill one
 * CompiledEffectGraph and must keep this order, since each builds on the one before. Failure
 * travels as text: an empty string means success, and callers must test the graph's error first.
 */
#include "frelk/wexor/effects/EffectGraph.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Frelk::Wexor {

namespace {

using Renderer::ExtensionStage;

// What the compiler needs to know of each resource, one row per value 0..39 (None last). Every resource set
// the rules name comes from here.
struct ResourceRole {
    // The portable declaration receives this negated, and CheckFallback accepts reads of imported
    // resources only.
    bool imported = false;
    bool initialBarrier = false;     // imported, and its first use follows an external write
    std::uint8_t guideBit = 0;       // non-zero for a PICA guide output
    bool protectedResource = false;  // native, semantic or presentation: no auxiliary output writes it
    bool fallbackWritable = false;   // a fallback pass may write it
};

// The values are positional and follow the member order of ResourceRole, so inserting a member in
// the middle would silently change the meaning of each row.
constexpr ResourceRole kImportedBarrier{true, true, 0, true, false};
// Role indexes this by enum value, so the rows must stay in enum order. An empty row describes a
// resource that auxiliary-output passes may write at a stage of their choice, but that a fallback
// pass may not write.
constexpr std::array<ResourceRole, kEffectResourceCount + 1> kRoles = {{
    {true, false, 0, true, true},                           // 0 SceneFrame
    {true, false, 0, true, true},                           // 1 SceneView
    kImportedBarrier,                                       // 2 DisplaySource
    {true, true, 0, true, true},                            // 3 SceneDepth
    {true, true, 0, true, true},                            // 4 AuxiliaryDepth
    {false, false, kNormalGuideBit, false, true},           // 5 NormalGuide
    {false, false, kMaterialGuideBit, false, true},         // 6 MaterialGuide
    {false, false, kRigidMotionGuideBit, false, true},      // 7 RigidMotionGuide
    {false, false, kAmbientGuideBit, false, true},          // 8 AmbientGuide
    {false, false, 0, true, true},                          // 9 ExtensionGeometry
    {true, true, 0, true, true},                            // 10 DirectionalShadowMapHistory
    {false, false, 0, false, true},                         // 11 DirectionalShadowMap
    {false, false, 0, false, true},                         // 12 HiZPyramid
    {},                                                     // 13 AmbientOcclusion
    {},                                                     // 14 Reflections
    {},                                                     // 15 ReservedImage
    {false, false, 0, false, true},                         // 16 MotionVectors
    {false, false, 0, false, true},                         // 17 ReactiveMask
    {},                                                     // 18 LinearSceneColor
    {},                                                     // 19 CompositeColor
    {},                                                     // 20 TaaColor
    {},                                                     // 21 UpscaledColor
    {},                                                     // 22 SmaaColor
    {false, false, 0, true, false},                         // 23 PresentationTarget
    {false, false, kFogGuideBit, false, true},              // 24 FogGuide
    {false, false, kOutlineGeometryGuideBit, false, true},  // 25 OutlineGeometryGuide
    {},                                                     // 26 ComposedScene
    {false, false, 0, true, false},                         // 27 ReservedSemantic
    {false, false, kDiffuseAlbedoGuideBit, false, true},    // 28 DiffuseAlbedoGuide
    {},                                                     // 29 GlobalIlluminationDiffuse
    {},                                                     // 30 GlobalIlluminationSpecular
    {false, false, 0, false, true},                         // 31 DirectionalShadowDepth
    {true, true, 0, true, true},                            // 32 DirectionalShadowDepthHistory
    kImportedBarrier,                                       // 33 UpscalerSource
    {true, false, 0, true, true},                           // 34 ShadowCasters
    {true, true, 0, true, true},                            // 35 PointShadowMapHistory
    {false, false, 0, false, true},                         // 36 PointShadowMap
    {true, true, 0, true, true},                            // 37 DirectionalShadowAuxiliaryHistory
    {false, false, 0, false, true},                         // 38 DirectionalShadowAuxiliary
    {false, false, 0, true, true},                          // 39 None
}};

// Clamps values past the end to the None row: a stray 57 becomes min(57, 39) = 39, which is
// protected and not imported, instead of reading outside the table.
const ResourceRole& Role(EffectResource resource) {
    const auto index = static_cast<std::size_t>(resource);
    return kRoles[std::min(index, kEffectResourceCount)];
}

// ReadWrite satisfies both this test and Writes, so such a use has to pass the read rules and the
// write rules alike.
bool Reads(EffectResourceAccess access) {
    return access == EffectResourceAccess::Read || access == EffectResourceAccess::ReadWrite;
}
bool Writes(EffectResourceAccess access) {
    return access == EffectResourceAccess::Write || access == EffectResourceAccess::ReadWrite;
}
bool WritesResource(const EffectPass& pass, EffectResource resource) {
    return std::any_of(pass.uses.begin(), pass.uses.end(), [resource](const EffectResourceUse& use) {
        return use.resource == resource && Writes(use.access);
    });
}

using PassMap = std::unordered_map<std::string, EffectPass>;

// The duplicate check and the write rules of one pass's kind, use by use.
std::string CheckUses(const EffectPass& pass) {
    for (auto use = pass.uses.begin(); use != pass.uses.end(); ++use) {
        const EffectResource resource = use->resource;
        // The search stops just before the current use, so a use is not compared with itself.
        // Access plays no part: a Read and a Write of the same resource count as duplicates, and a
        // pass needing both must declare one ReadWrite.
        if (std::any_of(pass.uses.begin(), use,
                        [resource](const EffectResourceUse& e) { return e.resource == resource; })) {
            return "duplicate resource declaration in effect pass " + pass.name;
        }
        // Reads are skipped only after the duplicate check, which has to see them too.
        if (!Writes(use->access)) {
            continue;
        }
        if (pass.kind == EffectPassKind::AuxiliaryOutput) {
            // Guide rows in the table are not protected, so this stage test is what restricts
            // them: an auxiliary-output pass may write NormalGuide, but only at the native
            // lighting stage.
            if (Role(resource).guideBit != 0 && pass.stage != Renderer::kNativeLightingStage) {
                return "PICA guide output must be written at NativeLighting: " + pass.name;
            }
            if (Role(resource).protectedResource) {
                return "auxiliary-output pass writes a native, semantic or presentation resource: " + pass.name;
            }
        } else if (pass.kind == EffectPassKind::Observer) {
            // The remaining kinds pass through here without a write rule; those that have one meet
            // it in CheckKind.
            return "observer effect pass writes a resource: " + pass.name;
        }
    }
    return {};
}

// Applies the rules that concern the pass as a whole: its stage, and which resources it must or
// must not write. Returns an empty string when the kind's rules hold.
std::string CheckKind(const EffectPass& pass) {
    // True when at least one written resource satisfies the predicate; reads are ignored, and a
    // pass with no uses gives false.
    const auto writes = [&pass](auto predicate) {
        return std::any_of(pass.uses.begin(), pass.uses.end(),
                           [&](const EffectResourceUse& use) { return Writes(use.access) && predicate(use.resource); });
    };
    const auto any = [](EffectResource) { return true; };
    const ExtensionStage stage = pass.stage;
    switch (pass.kind) {
        case EffectPassKind::AuxiliaryOutput:
            return writes(any) ? "" : "auxiliary-output pass must write an extension resource: " + pass.name;
        case EffectPassKind::GeometryProvider:
            if (stage != 1 && stage != 3 && stage != 6) {
                return "geometry provider has an invalid stage: " + pass.name;
            }
            // Tested before the rule below so that a provider writing nothing is told what it
            // lacks. A ReadWrite of the geometry also satisfies it.
            if (!WritesResource(pass, EffectResource::ExtensionGeometry)) {
                return "geometry provider must write extension geometry: " + pass.name;
            }
            // Reading other resources remains allowed; only a write beyond the extension geometry
            // is refused.
            if (writes([](EffectResource r) { return r != EffectResource::ExtensionGeometry; })) {
                return "geometry provider writes a non-geometry resource: " + pass.name;
            }
            return {};
        case EffectPassKind::LightingContributor:
            if (stage != Renderer::kNativeLightingStage) {
                return "lighting contributor must run at NativeLighting: " + pass.name;
            }
            return writes(any) ? "lighting contributor must not write a graph resource: " + pass.name : "";
        case EffectPassKind::WorldReplacement:
            // Both ends are included, so stages 1 and 7 are accepted while 0 and 8 are refused.
            return stage >= 1 && stage <= 7 ? "" : "world replacement has an invalid stage: " + pass.name;
        case EffectPassKind::Composer:
            return stage >= 5 ? "" : "composer pass runs before the compositing domain: " + pass.name;
        case EffectPassKind::Observer:
            // Nothing is left to test for observers, because CheckUses has already refused their
            // writes.
            break;
    }
    return {};
}

// A fallback pass may run after the frame: it reads only imported resources and its writes serve later
// frames alone, so they must be exported and no enabled pass of this frame may read them.
std::string CheckFallback(const EffectPass& pass, const PassMap& passes, const std::vector<std::string>& names,
                          const std::vector<EffectResource>& exports) {
    // A ReadWrite use must meet both conditions. SceneDepth can, being imported and
    // fallback-writable, once it is exported; MotionVectors cannot, because it is not imported,
    // although a plain Write of it is fine when exported.
    for (const EffectResourceUse& use : pass.uses) {
        const bool readOk = !Reads(use.access) || Role(use.resource).imported;
        const bool writeOk =
            !Writes(use.access) || (Role(use.resource).fallbackWritable &&
                                    std::find(exports.begin(), exports.end(), use.resource) != exports.end());
        if (!readOk || !writeOk) {
            return "fallback pass requires imported inputs and auxiliary exports: " + pass.name;
        }
    }
    for (const std::string& name : names) {
        const EffectPass& other = passes.at(name);
        // The pass's own reads are exempt, otherwise a ReadWrite of an imported history would be
        // rejected as its own consumer.
        if (name == pass.name || !other.enabled) {
            continue;
        }
        for (const EffectResourceUse& use : other.uses) {
            // Stages are not compared: an enabled reader counts as a consumer even if it runs
            // earlier than the fallback pass.
            if (Reads(use.access) && WritesResource(pass, use.resource)) {
                return "fallback export has a same-frame consumer: " + pass.name;
            }
        }
    }
    return {};
}

// Checks passes in the order of names and stops at the first fault, so the reported error does not
// depend on the hash order of the map. Disabled passes may break any of these rules without
// effect. Each name must have an entry in passes, as at() throws otherwise.
std::string Validate(const PassMap& passes, const std::vector<std::string>& names,
                     const std::vector<EffectResource>& exports) {
    for (const std::string& name : names) {
        const EffectPass& pass = passes.at(name);
        if (!pass.enabled) {
            continue;
        }
        // The fallback has to lie strictly after the normal stage and no later than 9. With stage
        // 3, fallbacks 4 to 9 are valid; 3 is refused as not later, and 10 as too late.
        if (pass.fallbackStage.has_value() && (pass.kind != EffectPassKind::AuxiliaryOutput || pass.stage < 3 ||
                                               *pass.fallbackStage <= pass.stage || *pass.fallbackStage > 9)) {
            return "invalid auxiliary export fallback stage: " + name;
        }
        // The checks run from single uses to the whole pass to its relation with other passes, and
        // a later one runs only if the earlier ones found nothing.
        std::string fault = CheckUses(pass);
        if (fault.empty()) {
            fault = CheckKind(pass);
        }
        if (fault.empty() && pass.fallbackStage.has_value()) {
            fault = CheckFallback(pass, passes, names, exports);
        }
        if (!fault.empty()) {
            return fault;
        }
    }
    return {};
}

// The depth-first visit that emits every pass after its enabled dependencies; the visit state is shared by
// the whole compilation, so a pass reached as a dependency is emitted once, before the pass naming it.
class Orderer {
public:
    // Both arguments are held by reference, so they must outlive the orderer, and the map must not
    // change between visits.
    Orderer(const PassMap& passes, CompiledEffectGraph& graph) : passes_(passes), graph_(graph) {}

    std::string Visit(const std::string& name) {
        const auto found = passes_.find(name);
        // A disabled pass counts as a satisfied dependency: it is not emitted, and its own
        // dependencies are not followed on its behalf.
        if (found == passes_.end() || !found->second.enabled) {
            return {};
        }
        const EffectPass& pass = found->second;
        const auto state = state_.find(name);
        // Meeting a finished pass is normal, for instance when two passes share a dependency.
        // Meeting one still in progress means the recursion has come back to it: if A and B of one
        // stage name each other, Visit(A) enters B, which finds A in progress and reports the
        // cycle at A.
        if (state != state_.end()) {
            return state->second == kDone ? "" : "effect dependency cycle at " + name;
        }
        // Must be set before the recursion below; without it a cycle would recurse until the stack
        // ran out.
        state_[name] = kInProgress;
        for (const std::string& dependency : pass.dependencies) {
            const auto named = passes_.find(dependency);
            // An unregistered name is an error, unlike a disabled pass, so a misspelt dependency
            // does not go unnoticed.
            if (named == passes_.end()) {
                return "missing effect dependency " + dependency;
            }
            const EffectPass& other = named->second;
            // A dependency with a fallback is judged by that later stage, since it may not have
            // run before then. One at stage 3 with fallback 7 cannot serve a pass at stage 5,
            // because 7 > 5; without the fallback it could. Equal stages are allowed.
            if (other.enabled && other.fallbackStage.value_or(other.stage) > pass.stage) {
                return "effect dependency crosses stages " + dependency + " -> " + name;
            }
            if (std::string fault = Visit(dependency); !fault.empty()) {
                return fault;
            }
        }
        // Reached only after the dependencies have been emitted, which puts them ahead of this
        // pass in both lists. The two lists grow together, so one index names the same pass in
        // each.
        state_[name] = kDone;
        graph_.order.push_back(name);
        graph_.passes.push_back({pass.name, pass.stage, pass.kind, pass.uses, pass.fallbackStage});
        return {};
    }

private:
    static constexpr std::uint8_t kInProgress = 1;
    static constexpr std::uint8_t kDone = 2;
    const PassMap& passes_;
    CompiledEffectGraph& graph_;
    std::unordered_map<std::string, std::uint8_t> state_;
};

// Restates the ordered graph in the portable compiler's terms, and gathers the guide bits into
// graph.guideOutputs on the way. The orderer must have filled graph.passes already, because
// positions there become pass ids.
Renderer::ExtensionResourceGraphInput PortableInput(const PassMap& passes, const std::vector<EffectResource>& exports,
                                                    CompiledEffectGraph& graph) {
    Renderer::ExtensionResourceGraphInput input;
    // Declares each resource, used or not. The loop ends before None, which has no identity of its
    // own.
    for (std::size_t value = 0; value < kEffectResourceCount; ++value) {
        const auto resource = static_cast<EffectResource>(value);
        input.declarations.push_back({BuildWexorEffectResourceIdentity(resource), !Role(resource).imported,
                                      static_cast<std::uint8_t>(Role(resource).initialBarrier ? 1 : 0)});
    }
    // The keys view names stored in graph.passes, so that vector must not grow or move while this
    // map is in use.
    std::unordered_map<std::string_view, std::uint64_t> ids;
    for (std::size_t position = 0; position < graph.passes.size(); ++position) {
        const CompiledEffectPass& compiled = graph.passes[position];
        // Ids start at 1, so position 0 becomes pass 1 and zero stays free to stand for no pass.
        Renderer::ExtensionResourcePassDeclaration declaration{position + 1, compiled.name, {}, {}};
        for (const std::string& dependency : passes.at(compiled.name).dependencies) {
            // Enabled dependencies were emitted earlier and so already have an id. The ones not
            // found are disabled passes, and their edges are dropped.
            if (const auto id = ids.find(dependency); id != ids.end()) {
                declaration.dependencies.push_back(id->second);
            }
        }
        for (const EffectResourceUse& use : compiled.uses) {
            // The access is cast by number, here and again on the way back in ConvertPortable, so
            // the two access enums must keep matching values.
            declaration.uses.push_back({BuildWexorEffectResourceIdentity(use.resource),
                                        static_cast<Renderer::ExtensionResourceAccess>(use.access)});
            graph.guideOutputs |= Role(use.resource).guideBit;
        }
        input.passes.push_back(std::move(declaration));
        ids.emplace(compiled.name, position + 1);
    }
    for (const EffectResource resource : exports) {
        input.exports.push_back(BuildWexorEffectResourceIdentity(resource));
    }
    return input;
}

// Translates the portable results back; false with the error set when an identity is not an effect resource.
bool ConvertPortable(Renderer::CompiledExtensionResourceGraph& portable, CompiledEffectGraph& graph) {
    for (const Renderer::ExtensionResourceLifetime& lifetime : portable.lifetimes) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(lifetime.resource);
        if (!resource.has_value()) {
            graph.error = "portable resource graph returned an unknown WEXOR resource";
            return false;
        }
        graph.lifetimes.push_back(
            {*resource, lifetime.firstPass, lifetime.lastPass, lifetime.readCount, lifetime.writeCount});
    }
    for (const Renderer::ExtensionResourceBarrier& barrier : portable.barriers) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(barrier.resource);
        if (!resource.has_value()) {
            graph.error = "portable resource graph returned an unknown WEXOR barrier";
            return false;
        }
        // With no previous pass the id is stored as 0 and the flag beside it as false; real ids
        // begin at 1.
        graph.barriers.push_back({*resource, barrier.previousPass.value_or(0), barrier.previousPass.has_value(),
                                  barrier.pass, static_cast<EffectResourceAccess>(barrier.previousAccess),
                                  static_cast<EffectResourceAccess>(barrier.access)});
    }
    for (const Renderer::ExtensionResourceIdentity& identity : portable.exports) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(identity);
        if (!resource.has_value()) {
            graph.error = "portable resource graph returned an unknown WEXOR export";
            return false;
        }
        graph.exports.push_back(*resource);
    }
    // Moved last, because the loops above still read the lists. The caller's object must not be
    // used for its contents afterwards.
    graph.portable = std::move(portable);
    return true;
}

}  // namespace

bool CompiledEffectPass::ReadsResource(EffectResource resource) const {
    return std::any_of(uses.begin(), uses.end(), [resource](const EffectResourceUse& use) {
        return use.resource == resource && Reads(use.access);
    });
}

// Returns a pointer into passes, or null when the name is not there, as for a disabled pass. It
// stops being valid when the vector changes or the graph is destroyed.
const CompiledEffectPass* CompiledEffectGraph::FindPass(std::string_view name) const {
    const auto found = std::find_if(passes.begin(), passes.end(),
                                    [name](const CompiledEffectPass& pass) { return pass.name == name; });
    return found != passes.end() ? &*found : nullptr;
}

// Returns a copy, so unlike FindPass the result does not depend on the graph staying alive.
std::optional<EffectResourceLifetime> CompiledEffectGraph::FindLifetime(EffectResource resource) const {
    const auto found =
        std::find_if(lifetimes.begin(), lifetimes.end(),
                     [resource](const EffectResourceLifetime& lifetime) { return lifetime.resource == resource; });
    return found != lifetimes.end() ? std::optional(*found) : std::nullopt;
}

bool CompiledEffectGraph::ExportsResource(EffectResource resource) const {
    return std::find(exports.begin(), exports.end(), resource) != exports.end();
}

// Counts uses, not distinct resources: two passes that both read SceneDepth add 2.
std::size_t CompiledEffectGraph::DeclaredBindingCount() const {
    std::size_t count = 0;
    for (const CompiledEffectPass& pass : passes) {
        count += pass.uses.size();
    }
    return count;
}

// Refuses an empty or already registered name and leaves the graph untouched. Dependencies are not
// checked here, so passes can be added before the ones they name.
bool EffectGraph::Add(EffectPass pass) {
    if (pass.name.empty() || passes_.count(pass.name) != 0) {
        return false;
    }
    // The map has no order of its own; this list keeps the registration order that validation and
    // sorting rely on. It must be filled before the pass is moved away.
    names_.push_back(pass.name);
    // The key gets its own copy, so it does not depend on the name inside the pass being moved.
    std::string name = pass.name;
    passes_.emplace(std::move(name), std::move(pass));
    return true;
}

// Refuses None and repeats, so each exported resource is listed once, in the order of the calls.
bool EffectGraph::Export(EffectResource resource) {
    if (resource == EffectResource::None || std::find(exports_.begin(), exports_.end(), resource) != exports_.end()) {
        return false;
    }
    exports_.push_back(resource);
    return true;
}

// The containers are emptied together because a name left without its map entry would make the
// at() calls during compilation throw.
void EffectGraph::Clear() {
    passes_.clear();
    names_.clear();
    exports_.clear();
}

// Leaves the registered passes unchanged, so it can be called again after more are added. A
// failure while ordering or later returns a graph that may already hold passes along with its
// error.
CompiledEffectGraph EffectGraph::Compile() const {
    CompiledEffectGraph graph;
    graph.error = Validate(passes_, names_, exports_);
    if (!graph.error.empty()) {
        return graph;
    }
    std::vector<std::string> sorted;
    for (const std::string& name : names_) {
        if (passes_.at(name).enabled) {
            sorted.push_back(name);
        }
    }
    // Stability keeps registration order within a stage: A at 5, B at 3 and C at 5 become B, A, C.
    // Since no dependency may have a later stage than its user, the depth-first visits reorder
    // passes only inside a stage, and the emitted list stays sorted by stage.
    std::stable_sort(sorted.begin(), sorted.end(), [this](const std::string& a, const std::string& b) {
        return passes_.at(a).stage < passes_.at(b).stage;
    });
    Orderer orderer(passes_, graph);
    for (const std::string& name : sorted) {
        // A pass already emitted as somebody's dependency returns at once with no error.
        graph.error = orderer.Visit(name);
        if (!graph.error.empty()) {
            return graph;
        }
    }
    Renderer::CompiledExtensionResourceGraph portable =
        Renderer::CompileExtensionResourceGraph(PortableInput(passes_, exports_, graph));
    if (!portable.error.empty()) {
        graph.error = portable.error;
        return graph;
    }
    // The returned flag is not needed here, because a failure has already been written to
    // graph.error.
    ConvertPortable(portable, graph);
    return graph;
}

// Shifts the enum value by one so that 0 is not used for a real resource: SceneDepth, value 3,
// becomes 4. None yields a default identity.
Renderer::ExtensionResourceIdentity BuildWexorEffectResourceIdentity(EffectResource resource) {
    if (resource == EffectResource::None) {
        return {};
    }
    return {kWexorEffectResourceTag, static_cast<std::uint64_t>(resource) + 1, 1};
}

// Reverses the shift, so 4 gives SceneDepth again, and accepts values 1 to 39 only. Testing the
// lower bound first matters, as subtracting 1 from an unsigned 0 would wrap. None is not returned;
// an empty optional takes its place.
std::optional<EffectResource> ResolveWexorEffectResourceIdentity(const Renderer::ExtensionResourceIdentity& identity) {
    if (identity.namespaceTag != kWexorEffectResourceTag || identity.version != 1 || identity.value < 1 ||
        identity.value > kEffectResourceCount) {
        return std::nullopt;
    }
    return static_cast<EffectResource>(identity.value - 1);
}

}  // namespace Frelk::Wexor

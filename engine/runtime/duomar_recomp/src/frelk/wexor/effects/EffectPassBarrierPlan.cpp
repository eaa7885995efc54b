/*
 * Works out, for one named pass of a compiled graph, the image states its outputs are written in,
 * pass through and end in. Fixed per-resource rules give the write and intermediate states, while
 * the final state also depends on whether a later pass reads the result or the graph exports it.
 * The plan describes transitions and counts them; it does not issue them.
 */
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

#include <algorithm>

#include "frelk/wexor/effects/EffectGraph.h"

namespace Frelk::Wexor {

namespace {

// The image states of the plan (the renderer's ResourceAccess values).
constexpr ResourceAccess kUndefined{0};
constexpr ResourceAccess kColorAttachment{1};
constexpr ResourceAccess kDepthStencilAttachment{2};
constexpr ResourceAccess kShaderRead{3};
constexpr ResourceAccess kStorageWrite{4};
constexpr ResourceAccess kCopySource{5};
constexpr ResourceAccess kCopyDestination{6};
constexpr ResourceAccess kPresent{9};

// Filters out access values other than the three listed, so ReadLater does not let such a use
// decide the outcome.
bool Known(EffectResourceAccess access) {
    return access == EffectResourceAccess::Read || access == EffectResourceAccess::Write ||
           access == EffectResourceAccess::ReadWrite;
}

// The state a pass writes the resource in; Undefined for semantic and geometry resources, which the graph
// does not transition.
ResourceAccess WriteAccess(EffectResource resource) {
    // Resources without a case of their own are treated as storage images, so a newly added one
    // that is an attachment or has no image needs a case here.
    switch (resource) {
        case EffectResource::SceneFrame:
        case EffectResource::SceneView:
        case EffectResource::ExtensionGeometry:
        case EffectResource::ReservedSemantic:
        case EffectResource::ShadowCasters:
        case EffectResource::None:
            return kUndefined;
        case EffectResource::SceneDepth:
        case EffectResource::AuxiliaryDepth:
        case EffectResource::DirectionalShadowDepth:
        case EffectResource::PointShadowMap:
            return kDepthStencilAttachment;
        case EffectResource::NormalGuide:
        case EffectResource::MaterialGuide:
        case EffectResource::RigidMotionGuide:
        case EffectResource::AmbientGuide:
        case EffectResource::FogGuide:
        case EffectResource::OutlineGeometryGuide:
        case EffectResource::DiffuseAlbedoGuide:
        case EffectResource::PresentationTarget:
        case EffectResource::ComposedScene:
            return kColorAttachment;
        case EffectResource::DirectionalShadowMap:
            return kCopyDestination;
        default:
            return kStorageWrite;
    }
}

// Whether a pass after `position` reads the resource before anybody overwrites it, or else the graph
// exports it.
bool ReadLater(const CompiledEffectGraph& graph, std::size_t position, EffectResource resource) {
    // Starts behind the pass itself, so its own ReadWrite does not count as a later read.
    for (std::size_t later = position + 1; later < graph.passes.size(); ++later) {
        for (const EffectResourceUse& use : graph.passes[later].uses) {
            if (use.resource == resource && Known(use.access)) {
                // The first later use decides. If passes 2 and 3 both write an image and pass 4
                // reads it, the answer is false for 2 and true for 3. ReadWrite counts as a read
                // because it needs the old contents.
                return use.access != EffectResourceAccess::Write;
            }
        }
    }
    // Reached only when no later pass touches the resource, so an export keeps the last writer's
    // result readable, not an overwritten one.
    return graph.ExportsResource(resource);
}

// The named cases ignore readLater and always end in the same state. Otherwise an output nobody
// reads stays in the state it was written in.
ResourceAccess FinalAccess(EffectResource resource, bool readLater, ResourceAccess write) {
    switch (resource) {
        case EffectResource::PresentationTarget:
            return kPresent;
        case EffectResource::ComposedScene:
        case EffectResource::DirectionalShadowDepth:
            return kShaderRead;
        default:
            return readLater ? kShaderRead : write;
    }
}

// Undefined means there is no middle step, and the transition count below depends on that.
ResourceAccess IntermediateAccess(EffectResource resource) {
    switch (resource) {
        case EffectResource::DirectionalShadowDepth:
            return kCopySource;  // copied out after rendering
        case EffectResource::DirectionalShadowMap:
            return kDepthStencilAttachment;  // copied into, then rendered on
        default:
            return kUndefined;
    }
}

}  // namespace

// An errored graph or an unknown pass name returns a plan with valid false. A pass that writes
// nothing still gets a valid plan, with no outputs.
EffectPassBarrierPlan BuildEffectPassBarrierPlan(const CompiledEffectGraph& graph, std::string_view passName) {
    EffectPassBarrierPlan plan;
    if (!graph.error.empty()) {
        return plan;
    }
    const auto found = std::find_if(graph.passes.begin(), graph.passes.end(),
                                    [passName](const CompiledEffectPass& pass) { return pass.name == passName; });
    if (found == graph.passes.end()) {
        return plan;
    }
    // The index in compiled order is what lets ReadLater tell later passes from earlier ones.
    const auto position = static_cast<std::size_t>(found - graph.passes.begin());
    for (const EffectResourceUse& use : found->uses) {
        if (use.access != EffectResourceAccess::Write && use.access != EffectResourceAccess::ReadWrite) {
            continue;
        }
        if (plan.outputCount == plan.outputs.size()) {
            break;
        }
        EffectPassOutputBarrier& output = plan.outputs[plan.outputCount++];
        output.resource = use.resource;
        output.writeAccess = WriteAccess(use.resource);
        output.readLater = ReadLater(graph, position, use.resource) ? 1 : 0;
        output.finalAccess = FinalAccess(use.resource, output.readLater != 0, output.writeAccess);
        output.intermediateAccess = IntermediateAccess(use.resource);
        // Test writeAccess, not finalAccess, to recognise these: a semantic resource that is read
        // later still gets ShaderRead as its final state.
        if (output.writeAccess == kUndefined) {
            continue;  // unmanaged: listed, counted nowhere
        }
        ++plan.managedOutputCount;
        // Two transitions lead into the write state and on to the final one; a middle state adds a
        // third. DirectionalShadowDepth goes to depth attachment, copy source and then shader
        // read, making 3, while HiZPyramid needs 2.
        plan.graphTransitionsPerExecution += output.intermediateAccess != kUndefined ? 3 : 2;
        // The two counts need not add up to managedOutputCount: PresentationTarget is written as a
        // colour attachment and ends in the present state, so it falls in neither.
        if (output.finalAccess == kShaderRead) {
            ++plan.shaderReadableOutputCount;
        } else if (output.finalAccess == output.writeAccess) {
            ++plan.writeOnlyOutputCount;
        }
    }
    plan.valid = true;
    return plan;
}

}  // namespace Frelk::Wexor

#pragma once
// The fixed table of the diffuse GI pass's 27 GPU buffers and two output images for one extent and settings:
// element types, sizes, lifetimes and producer-to-consumer roles. Sizes are 64-bit, so no extent that
// ValidatePassExtent accepts can overflow them. Nothing here validates its arguments or creates anything.
#include <array>
#include <cstdint>

#include "frelk/wexor/gi/plan/PassExtent.h"
#include "frelk/wexor/gi/plan/PassSettings.h"

namespace Frelk::Renderer::DiffuseGi {

// The optional inputs the adapter provides. The screen-space provider passes neither, and the pass binds the
// placeholder for their bindings.
struct PassInputLayout {
    bool previousPositions = false;
    bool surfaceIds = false;
};

enum class PassResourceId : std::uint8_t {
    Depth = 0,
    Class = 1,
    Radiance = 2,
    Normal = 3,
    Motion = 4,
    PreviousPosition = 5,
    SurfaceId = 6,
    OutputGuide = 7,
    ShadingNormal = 8,
    OutputShadingGuide = 9,
    HierarchyCells = 10,
    RawJA = 11,
    GatherAux = 12,
    ReceiverGeometry = 13,
    AccumulatedJA = 14,
    Variance = 15,
    TemporalDiagnostics = 16,
    TemporalDiagnostics2 = 17,
    FilterPing = 18,
    FilterPong = 19,
    FilterPingVariance = 20,
    FilterPongVariance = 21,
    ReceiverShadingNormals = 22,
    HistoryA = 23,
    HistoryB = 24,
    Parameters = 25,
    Placeholder = 26,
    None = 27,
};

inline constexpr std::uint32_t kPassResourceCount = 27;

enum class PassLifetime : std::uint8_t {
    Input = 0,    // written by the adapter before every frame
    Frame = 1,    // produced and consumed within one frame
    History = 2,  // carried to the next frame by the temporal kernel
    Support = 3,  // the parameter blocks and the placeholder
};

struct PassResource {
    PassResourceId id = PassResourceId::None;
    const char* name = "";
    const char* element = "";
    std::uint32_t elementBytes = 0;
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;  // 0 when the resource is not needed
    PassLifetime lifetime = PassLifetime::Frame;
    const char* flow = "";  // producer, then after an arrow the consumers
    bool used = false;      // the buffer is created
};

struct PassOutputResource {
    const char* name = "";
    const char* format = "";
    std::uint32_t texelBytes = 0;
    std::uint64_t bytes = 0;
};

struct PassResourcePlan {
    PassExtent extent;
    std::array<PassResource, kPassResourceCount> resources{};  // indexed by PassResourceId
    std::array<PassOutputResource, 2> outputs{};               // J, then A
    std::uint32_t hierarchyCells = 0;                          // 0 without the hierarchy

    const PassResource& operator[](PassResourceId id) const { return resources[static_cast<std::size_t>(id)]; }
    // Bytes of the used buffers of one lifetime, of all used buffers, and of the two output images.
    std::uint64_t Bytes(PassLifetime lifetime) const;
    std::uint64_t PassBytes() const;
    std::uint64_t OutputBytes() const;
};

// `alignment` is the uniform offset alignment the parameters buffer is laid out with.
PassResourcePlan PlanPassResources(const PassExtent& extent, const PassSettings& settings,
                                   const PassInputLayout& layout, std::uint32_t alignment);

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// The effect graph: the passes of one frame's enhancement work, each with its name, dependencies, stage of
// the render extension schedule, kind and the resources it reads and writes, and their compilation into a
// deterministic order with resource lifetimes, barriers and exports. Compile checks the declarations
// against the kinds' rules, orders the enabled passes (stable by stage, then insertion order, dependencies
// first) and hands them to the portable extension resource graph, whose results it translates back.
// Declaration faults are reported in the compiled graph's error, never thrown. Pure values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Wexor {

enum class EffectResourceAccess : std::uint8_t {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

struct EffectResourceUse {
    EffectResource resource = EffectResource::None;
    EffectResourceAccess access = EffectResourceAccess::Read;

    friend bool operator==(const EffectResourceUse&, const EffectResourceUse&) = default;
};
static_assert(sizeof(EffectResourceUse) == 2);

// What a pass contributes; the values are stored in compiled graphs.
enum class EffectPassKind : std::uint8_t {
    Observer = 0,             // reads only
    AuxiliaryOutput = 1,      // writes extension resources beside the PICA draws
    GeometryProvider = 2,     // produces extension geometry
    LightingContributor = 3,  // contributes to native lighting, writes no graph resource
    WorldReplacement = 4,     // runs at stages 1 to 7
    Composer = 5,             // composes images in the compositing domain
};

struct EffectPass {
    std::string name;
    std::vector<std::string> dependencies;
    bool enabled = true;
    Renderer::ExtensionStage stage = 0;
    EffectPassKind kind = EffectPassKind::Observer;
    std::vector<EffectResourceUse> uses;
    // A later stage at which an auxiliary-output pass may run instead; its exports then serve later frames.
    std::optional<Renderer::ExtensionStage> fallbackStage;
};

struct CompiledEffectPass {
    std::string name;
    Renderer::ExtensionStage stage = 0;
    EffectPassKind kind = EffectPassKind::Observer;
    std::vector<EffectResourceUse> uses;
    std::optional<Renderer::ExtensionStage> fallbackStage;

    // True when a use of the resource reads it (Read or ReadWrite).
    bool ReadsResource(EffectResource resource) const;
};

// Pass positions below are 0-based positions in the compiled pass list.
struct EffectResourceLifetime {
    EffectResource resource = EffectResource::None;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t readCount = 0;
    std::uint32_t writeCount = 0;

    friend bool operator==(const EffectResourceLifetime&, const EffectResourceLifetime&) = default;
};

// hasPreviousPass is false for the initial barrier of an imported resource, whose previous access is Write.
struct EffectResourceBarrier {
    EffectResource resource = EffectResource::None;
    std::uint64_t previousPass = 0;
    bool hasPreviousPass = false;
    std::uint64_t pass = 0;
    EffectResourceAccess previousAccess = EffectResourceAccess::Read;
    EffectResourceAccess access = EffectResourceAccess::Read;

    friend bool operator==(const EffectResourceBarrier&, const EffectResourceBarrier&) = default;
};

// Bits of guideOutputs, one per PICA guide output.
inline constexpr std::uint8_t kNormalGuideBit = 1;
inline constexpr std::uint8_t kMaterialGuideBit = 2;
inline constexpr std::uint8_t kRigidMotionGuideBit = 4;
inline constexpr std::uint8_t kAmbientGuideBit = 8;
inline constexpr std::uint8_t kFogGuideBit = 16;
inline constexpr std::uint8_t kOutlineGeometryGuideBit = 32;
inline constexpr std::uint8_t kDiffuseAlbedoGuideBit = 64;

// A compiled graph; a non-empty error marks it invalid, and what was filled before the fault stays.
struct CompiledEffectGraph {
    std::vector<std::string> order;
    std::vector<CompiledEffectPass> passes;  // in the same order
    std::vector<EffectResourceLifetime> lifetimes;
    std::vector<EffectResourceBarrier> barriers;
    std::vector<EffectResource> exports;
    Renderer::CompiledExtensionResourceGraph portable;
    std::uint8_t guideOutputs = 0;  // the PICA guide outputs any compiled pass uses
    std::string error;

    // The first compiled pass whose name equals the given one byte for byte, or null.
    const CompiledEffectPass* FindPass(std::string_view name) const;
    std::optional<EffectResourceLifetime> FindLifetime(EffectResource resource) const;
    bool ExportsResource(EffectResource resource) const;
    // Resource uses summed over the compiled passes.
    std::size_t DeclaredBindingCount() const;
};

class EffectGraph {
public:
    // False for an empty name or one already added (the existing pass stays).
    bool Add(EffectPass pass);
    // False for None or a resource already exported.
    bool Export(EffectResource resource);
    void Clear();
    CompiledEffectGraph Compile() const;

private:
    std::unordered_map<std::string, EffectPass> passes_;
    std::vector<std::string> names_;  // in the order they were added
    std::vector<EffectResource> exports_;
};

// Effect resources in the portable graph: tag "WEXORRES", value resource + 1, validity 1; None names nothing.
inline constexpr std::uint64_t kWexorEffectResourceTag = 0x5745584F52524553ull;
Renderer::ExtensionResourceIdentity BuildWexorEffectResourceIdentity(EffectResource resource);
std::optional<EffectResource> ResolveWexorEffectResourceIdentity(const Renderer::ExtensionResourceIdentity& identity);

}  // namespace Frelk::Wexor

namespace Frelk::Renderer {
// The contract kind the extension schedule compares is the effect pass's kind.
using ExtensionContractKind = Wexor::EffectPassKind;
}  // namespace Frelk::Renderer

#pragma once
// An opt-in diagnostic of how stable each object's shadow casters are from frame to frame: per shadow
// target, the frame's casters are grouped by owner, each group is compared with the one it had in the
// previous observation (by order-independent signature sums), every difference is classified (membership,
// geometry, pose, material) and one summary line per owner is produced every 120 observations and when the
// trace is flushed. It changes nothing in the rendering. Render thread only.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Frelk::Wexor {

// "KESTROWE_SHADOW_CASTER_TRACE": set, not empty and not starting with "0". Read once per process.
bool CasterTraceRequested();
// "KESTROWE_SHADOW_CASTER_TRACE_WORLD", the same rule: draws without an owner are sampled too.
bool CasterTraceWorldRequested();
// "KESTROWE_SHADOW_CASTER_TRACE_WARMUP" as an unsigned decimal number (no number gives 0, a value beyond
// 32 bits saturates); 120 when unset.
std::uint32_t CasterTraceWarmup(const char* value);

inline constexpr std::uint32_t kShadowCasterTraceInterval = 120;
inline constexpr std::uint32_t kShadowCasterTraceDefaultWarmup = 120;

struct ShadowCasterTraceSample {
    std::uint64_t owner = 0;  // bits 32..47 print as the actor id
    std::uint64_t lifetime = 0;
    std::uint64_t drawIdentity = 0;
    std::uint64_t contentIdentity = 0;
    std::uint64_t geometryVersion = 0;
    std::uint64_t poseKey = 0;
    std::uint8_t buildKind = 0;  // 0..4
    std::uint8_t dynamic = 0;
    std::uint8_t promoted = 0;
};
static_assert(sizeof(ShadowCasterTraceSample) == 56);

// The SplitMix64 finaliser the signatures sum.
std::uint64_t ShadowCasterTraceMix(std::uint64_t value);

class ShadowCasterStabilityTrace {
public:
    struct Record {
        std::uint64_t firstObservation = 0;
        std::uint64_t lastObservation = 0;
        std::uint64_t frameFirst = 0;
        std::uint64_t frameLast = 0;
        std::uint64_t tFirst = 0;
        std::uint64_t tLast = 0;
        std::uint64_t observed = 0;
        std::uint64_t pairs = 0;
        std::uint64_t unchanged = 0;
        std::uint64_t membershipChanges = 0;
        std::uint64_t versionChanges = 0;
        std::uint64_t firstChangeFrame = 0;
        std::uint64_t firstChangeT = 0;
        std::uint32_t partsMin = 0;
        std::uint32_t partsMax = 0;
        std::uint64_t unavailable = 0;
        std::uint64_t rigid = 0;
        std::uint64_t uncacheable = 0;
        std::uint64_t skinned = 0;
        std::uint64_t nonhomogeneous = 0;
        std::uint64_t dynamic = 0;
        std::uint64_t promoted = 0;
        std::uint64_t membershipSignature = 0;
        std::uint64_t versionSignature = 0;
        std::uint64_t geometrySignature = 0;
        std::uint64_t poseSignature = 0;
        std::uint64_t geometryChanges = 0;
        std::uint64_t poseChanges = 0;
        std::uint64_t materialChanges = 0;
        bool pending = false;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;  // (owner, lifetime)

    explicit ShadowCasterStabilityTrace(std::uint32_t warmup) : warmup_(warmup) {}

    // Updates the target's records with one observation and appends the lines it produces.
    void Observe(std::uint64_t target, std::uint64_t frameId, std::uint64_t timeMs,
                 std::span<const ShadowCasterTraceSample> samples, std::vector<std::string>& lines);
    // Appends the line of every pending record (targets and records in key order) and clears the flags.
    void Flush(std::vector<std::string>& lines);
    // One output line, at most 1,023 characters.
    static std::string Format(std::uint64_t target, const Key& key, const Record& record);

    // The records of a target (null for an unknown one), for tests and diagnostics.
    const std::map<Key, Record>* Records(std::uint64_t target) const;

private:
    struct TargetState {
        std::uint64_t observations = 0;
        std::map<Key, Record> records;
    };

    std::uint32_t warmup_ = kShadowCasterTraceDefaultWarmup;
    std::uint32_t interval_ = kShadowCasterTraceInterval;
    bool headerWritten_ = false;
    std::map<std::uint64_t, TargetState> targets_;
    std::vector<ShadowCasterTraceSample> scratch_;
};

}  // namespace Frelk::Wexor

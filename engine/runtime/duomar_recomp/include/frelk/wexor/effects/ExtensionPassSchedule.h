#pragma once
// Where an extension pass runs in the render extension schedule: the stage numbers (0 to 10; 4 is the
// native lighting at which the PICA draws write their guides, 5 and above the compositing domain), the
// stable 64-bit id of a pass name, and a pass's schedule plan (its id, its
// stage and an optional later fallback stage). Pure values; nothing here fails.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Frelk::Renderer {

using ExtensionStage = std::uint8_t;

inline constexpr ExtensionStage kMaxExtensionStage = 10;
inline constexpr ExtensionStage kNativeLightingStage = 4;

// One render surface: three words chosen by the schedule that builds it, the third a hash that is never 0 for
// a real surface. A hash of 0 is the empty surface.
struct ExtensionSurfaceIdentity {
    std::array<std::uint64_t, 3> words{};

    std::uint64_t Hash() const { return words[2]; }
    bool Empty() const { return words[2] == 0; }
    friend bool operator==(const ExtensionSurfaceIdentity&, const ExtensionSurfaceIdentity&) = default;
};

// A point in a surface's draw sequence where an extension pass may run: the compiled sequence, the surface,
// the stage, whether it lies after the surface's last draw (1), the draw it precedes (0 exactly at the
// target's end) and whether every draw before it was consumed.
struct ExtensionScheduleBoundary {
    std::uint64_t sequenceId = 0;
    ExtensionSurfaceIdentity surface;
    ExtensionStage stage = 0;
    std::uint8_t atTargetEnd = 0;
    std::uint64_t drawIdentity = 0;
    bool reached = false;

    // sequenceId and the surface hash non-zero, stage at most 10, and atTargetEnd 1 exactly when
    // drawIdentity is 0.
    bool StructurallyValid() const {
        return sequenceId != 0 && !surface.Empty() && stage <= kMaxExtensionStage &&
               (atTargetEnd == 1) == (drawIdentity == 0);
    }
    bool operator==(const ExtensionScheduleBoundary&) const = default;
};

// Permission for one pass at one boundary.
struct ExtensionPassAuthorization {
    std::uint64_t passId = 0;
    std::uint64_t sequenceId = 0;
    ExtensionSurfaceIdentity surface;
    ExtensionStage stage = 0;
    std::uint8_t atTargetEnd = 0;
    std::uint64_t drawIdentity = 0;

    // passId, sequenceId and the surface hash non-zero, stage at most 10, atTargetEnd 1 exactly when
    // drawIdentity is 0.
    bool Valid() const {
        return passId != 0 && sequenceId != 0 && !surface.Empty() && stage <= kMaxExtensionStage &&
               (atTargetEnd == 1) == (drawIdentity == 0);
    }
    // Valid, for this pass and stage, and on exactly this surface (all three words).
    bool Matches(std::uint64_t pass, ExtensionStage atStage, const ExtensionSurfaceIdentity& on) const {
        return Valid() && passId == pass && stage == atStage && surface == on;
    }
    bool operator==(const ExtensionPassAuthorization&) const = default;
};

// What Resolve found; the authorization is all zero unless the status is Authorized.
enum class ExtensionPassScheduleStatus : std::uint8_t {
    Authorized = 0,
    InvalidPlan = 1,
    MalformedBoundary = 2,
    StageNotScheduled = 3,  // neither the plan's stage nor its fallback
    NotReached = 4,         // the boundary lies ahead of the consumed draws
};

struct ExtensionPassScheduleResolution {
    ExtensionPassScheduleStatus status = ExtensionPassScheduleStatus::InvalidPlan;
    ExtensionPassAuthorization authorization;

    bool operator==(const ExtensionPassScheduleResolution&) const = default;
};

class ExtensionPassSchedulePlan {
public:
    ExtensionPassSchedulePlan() = default;
    ExtensionPassSchedulePlan(std::uint64_t passId, ExtensionStage stage, std::optional<ExtensionStage> fallbackStage)
        : passId_(passId), stage_(stage), fallbackStage_(fallbackStage), valid_(true) {}

    bool Valid() const { return valid_; }
    std::uint64_t PassId() const { return passId_; }
    ExtensionStage Stage() const { return stage_; }
    std::optional<ExtensionStage> FallbackStage() const { return fallbackStage_; }
    // Checks in order: the plan, the boundary's structure, its stage against the stage and fallback, whether
    // it was reached. An authorization carries the boundary's stage, so a fallback resolution names the fallback.
    ExtensionPassScheduleResolution Resolve(const ExtensionScheduleBoundary& boundary) const;

    friend bool operator==(const ExtensionPassSchedulePlan&, const ExtensionPassSchedulePlan&) = default;

private:
    std::uint64_t passId_ = 0;
    ExtensionStage stage_ = 0;
    std::optional<ExtensionStage> fallbackStage_;
    bool valid_ = false;
};

// Empty (invalid, all zero) when the id is 0, the stage is above 10, or a fallback is given that is above
// 10 or not strictly later than the stage.
ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t passId, ExtensionStage stage,
                                                         std::optional<ExtensionStage> fallbackStage);

// FNV-1a 64 over the name's bytes with the offset basis 0x14650fb0739d0383 and the prime 0x100000001b3;
// 0 for an empty name.
std::uint64_t StableExtensionPassId(std::string_view name);

}  // namespace Frelk::Renderer

#pragma once
// Where an extension pass runs in the render extension schedule: the stage numbers (0 to 10; 4 is the
// native lighting at which the PICA draws write their guides, 5 and above the compositing domain), the
// contract kinds of the passes, the stable 64-bit id of a pass name, and a pass's schedule plan (its id, its
// stage and an optional later fallback stage). Pure values; nothing here fails.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Frelk::Renderer {

using ExtensionStage = std::uint8_t;

inline constexpr ExtensionStage kMaxExtensionStage = 10;
inline constexpr ExtensionStage kNativeLightingStage = 4;

// What a pass contributes; the values are stored in compiled graphs.
enum class ExtensionContractKind : std::uint8_t {
    Observer = 0,             // reads only
    AuxiliaryOutput = 1,      // writes extension resources beside the PICA draws
    GeometryProvider = 2,     // produces extension geometry
    LightingContributor = 3,  // contributes to native lighting, writes no graph resource
    WorldReplacement = 4,     // runs at stages 1 to 7
    Composer = 5,             // composes images in the compositing domain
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

#pragma once
// Twin textures: a texture showing the same ground as one a source rule names (another resolution, a
// recoloured copy, other contrast) grows that rule's grass through an inherited rule, whose thresholds
// are remapped to the twin's brightness. Building inherited rules and turning one back into an own rule
// are pure functions; the registry compares every texture no rule names with the textures rules do name,
// by their signatures, and remembers its decisions per texture and size.
//
// The registry's operations take its mutex, and hold it while the signature source computes signatures:
// the lock order is registry, then texture cache. Callable from any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTextureSignature.h"
#include "frelk/wexor/grass/textures/GrassTextureSignatureSource.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// Twins must score at least this much.
inline constexpr float kGrassTwinMinimumScore = 0.6f;

// A copy of `source` for the twin texture (hash, width, height): empty name, the twin's target, the
// mapping of the twin's values onto the source's (value × scale + offset), inheriting from the source's
// id, under an id derived from the source's id and the twin hash with bit 31 set.
GrassPlacementRule InheritGrassRule(const GrassPlacementRule& source, std::uint64_t hash, std::uint16_t width,
                                    std::uint16_t height, float scale, float offset);

struct GrassTwinBrightness {
    float scale = 1.0f;
    float offset = 0.0f;
};

// The mapping that moves the twin's 20–80 % range of the rule's channel onto the rule texture's; scale 1
// when either range is narrower than 2/255.
GrassTwinBrightness GrassTwinBrightnessMapping(GrassSampleChannel channel, const GrassTextureSignature& ruleTexture,
                                               const GrassTextureSignature& twin);

// The rule inherited by the twin texture `twinHash`, with the brightness mapping of the two signatures.
GrassPlacementRule DeriveGrassTwinRule(const GrassPlacementRule& rule, const GrassTextureSignature& ruleTexture,
                                       const GrassTextureSignature& twin, std::uint64_t twinHash);

// An inherited rule as an own rule with id `ruleId`: the input levels act directly on the twin's values,
// the twin mapping is reset and the rule inherits from nothing. Target and name stay.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId);

// What twin decisions depend on, reduced to 64 bits: the rules' ids, targets, channels and origins in
// order, not their thresholds. A change of one such field of one rule always changes it.
std::uint64_t GrassTwinRulesHash(const std::vector<GrassPlacementRule>& rules);

class GrassTwinRules {
public:
    // One resolved texture: the own rule it inherits (0: none) and the brightness mapping.
    struct Entry {
        std::uint64_t hash = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint32_t twinRuleId = 0;
        float score = 0.0f;
        float scale = 1.0f;
        float offset = 0.0f;
        bool complete = true;  // every signature the decision needed was available
    };

    static GrassTwinRules& Instance();

    // The map key of a texture.
    static std::uint64_t Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height);

    // Takes signatures from `source` (null: the texture source cache) and forgets every decision.
    void SetSource(GrassTextureSignatureSource* source);
    // Forgets every decision.
    void Clear();

    // The inherited rule of the entry: none when it has no twin or no rule of `rules` has its twin id.
    static std::optional<GrassPlacementRule> RuleOf(const std::vector<GrassPlacementRule>& rules, const Entry& entry);
    // The inherited rule of a texture; none for a texture with a rule of its own or without a twin.
    std::optional<GrassPlacementRule> Inherited(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash,
                                                std::uint16_t width, std::uint16_t height) const;
    // True when a rule of the texture, or the rule it inherits from its twin, has texture unit `variant`
    // (0..7) in its slot mask.
    bool Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                    std::uint16_t height, std::uint32_t variant) const;
    // Every inherited rule decided so far whose source rule still exists, by id (unsigned) ascending.
    std::vector<GrassPlacementRule> AllInherited(const std::vector<GrassPlacementRule>& rules) const;

private:
    GrassTextureSignatureSource& Source() const;
    // Both with mutex_ held; `rulesHash` is GrassTwinRulesHash of `rules`. Sync drops decisions the rules
    // or new images may have changed.
    void Sync(std::uint64_t rulesHash) const;
    const Entry& Resolve(const std::vector<GrassPlacementRule>& rules, std::uint64_t rulesHash, std::uint64_t hash,
                         std::uint16_t width, std::uint16_t height) const;

    mutable std::mutex mutex_;
    GrassTextureSignatureSource* source_ = nullptr;
    // Mutable: the registry memoises decisions under its const queries.
    mutable bool rulesKnown_ = false;
    mutable std::uint64_t rulesHash_ = 0;
    mutable std::uint64_t sourceGeneration_ = 0;
    mutable bool incomplete_ = false;
    mutable std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace Frelk::Wexor

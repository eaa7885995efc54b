#pragma once
// Twin textures: a texture showing the same ground as one a source rule names (another resolution, a
// recoloured copy) grows that rule's grass through an inherited rule, whose thresholds are remapped to
// the twin's brightness. Building inherited rules and turning one back into an own rule are pure
// functions. The registry of resolved twins is kept in its least form: nothing measures texture
// similarity yet, so it knows only the twins registered with it, and answers for those.
//
// The registry's operations take its mutex; callable from any thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// A copy of `source` for the twin texture (hash, width, height): empty name, the twin's target, the
// mapping of the twin's values onto the source's (value × scale + offset), inheriting from the source's
// id, under an id derived from the source's id and the twin hash with bit 31 set.
GrassPlacementRule InheritGrassRule(const GrassPlacementRule& source, std::uint64_t hash, std::uint16_t width,
                                    std::uint16_t height, float scale, float offset);

// An inherited rule as an own rule with id `ruleId`: the input levels act directly on the twin's values,
// the twin mapping is reset and the rule inherits from nothing. Target and name stay.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId);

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
        bool complete = true;
    };

    static GrassTwinRules& Instance();

    // The map key of a texture.
    static std::uint64_t Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height);

    // Records the twin decision for a texture, replacing an earlier one.
    void Register(const Entry& entry);
    // Forgets every decision.
    void Clear();

    // The inherited rule of the entry: none when it has no twin or no rule of `rules` has its twin id.
    static std::optional<GrassPlacementRule> RuleOf(const std::vector<GrassPlacementRule>& rules, const Entry& entry);
    // The inherited rule of a texture; none for a texture with a rule of its own or without a twin.
    std::optional<GrassPlacementRule> Inherited(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash,
                                                std::uint16_t width, std::uint16_t height) const;
    // True when a rule of the texture, or the rule it inherits from its twin, has mapper slot `variant`
    // (0..7) in its slot mask.
    bool Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                    std::uint16_t height, std::uint32_t variant) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace Frelk::Wexor

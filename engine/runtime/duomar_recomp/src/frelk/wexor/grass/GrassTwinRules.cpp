// Twin rules: inherited rules, own rules made from them, and the registry of twin decisions.

#include "frelk/wexor/grass/GrassTwinRules.h"

#include <algorithm>

namespace Frelk::Wexor {

namespace {

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Set in the id of each inherited rule, so such an id is never 0 even if the folded hash is.
constexpr std::uint32_t kInheritedRuleIdBit = 0x80000000u;

// One FNV-1a-64 step over the eight little-endian bytes of `value`.
std::uint64_t FnvWord(std::uint64_t hash, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (value >> (8 * byte)) & 0xffu;
        hash *= kFnvPrime;
    }
    return hash;
}

// A rule naming the texture itself, where a size of 0 matches any size.
bool TargetsTexture(const GrassPlacementRule& rule, std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return rule.Target.Rgba8Hash == hash && (rule.Target.Width == 0 || rule.Target.Width == width) &&
           (rule.Target.Height == 0 || rule.Target.Height == height);
}

}  // namespace

// Copies the source rule and retargets it at one texture by hash and size; the asset name is
// cleared so that the target no longer names the source's texture. The new id depends on the
// source id and the hash alone, so the same pair gets the same id on every call, while size, scale
// and offset do not change it.
GrassPlacementRule InheritGrassRule(const GrassPlacementRule& source, std::uint64_t hash, std::uint16_t width,
                                    std::uint16_t height, float scale, float offset) {
    GrassPlacementRule rule = source;
    rule.Target.AssetName.clear();
    rule.Target.Rgba8Hash = hash;
    rule.Target.Width = width;
    rule.Target.Height = height;
    rule.TwinSampleScale = scale;
    rule.TwinSampleOffset = offset;
    rule.TwinSourceRuleId = source.RuleId;
    const std::uint64_t h = FnvWord(FnvWord(kFnvOffsetBasis, source.RuleId), hash);
    // Folds both halves of the hash into 32 bits before the marker bit is set, which leaves 31
    // bits to tell inherited rules apart.
    rule.RuleId = static_cast<std::uint32_t>((h >> 32) ^ (h & 0xffffffffu)) | kInheritedRuleIdBit;
    return rule;
}

// Moves the twin's scale and offset into the black and white inputs, so the new rule needs no
// sample mapping. With scale 0.5, offset 0.125, inputs 0.5 and 0.75 and Invert set, b is 0.375 and
// the inputs become 0.25 and 0.75.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId) {
    GrassPlacementRule rule = inherited;
    // The floor keeps the divisions below away from zero; a negative scale is raised to it as
    // well.
    const float a = std::max(inherited.TwinSampleScale, 0.001f);
    // Inverting a mapped sample gives 1 - (a*x + offset), which equals a*(1 - x) + (1 - a -
    // offset), so the offset changes under Invert while the scale stays.
    const float b = inherited.Invert ? 1.0f - a - inherited.TwinSampleOffset : inherited.TwinSampleOffset;
    rule.InputBlack = std::clamp((inherited.InputBlack - b) / a, 0.0f, 0.999f);
    // White stays at least 0.001 above black. The 0.999 cap on black keeps this lower bound within
    // the upper one, as std::clamp requires.
    rule.InputWhite = std::clamp((inherited.InputWhite - b) / a, rule.InputBlack + 0.001f, 1.0f);
    rule.TwinSampleScale = 1.0f;
    rule.TwinSampleOffset = 0.0f;
    rule.TwinSourceRuleId = 0;
    rule.RuleId = ruleId;
    return rule;
}

GrassTwinRules& GrassTwinRules::Instance() {
    static GrassTwinRules registry;
    return registry;
}

// Different textures can share a key, so Inherited compares the stored hash and size after the
// lookup.
std::uint64_t GrassTwinRules::Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return FnvWord(FnvWord(hash, width), height);
}

void GrassTwinRules::Register(const Entry& entry) {
    std::lock_guard lock(mutex_);
    // A later registration under the same key replaces the earlier one.
    entries_[Key(entry.hash, entry.width, entry.height)] = entry;
}

void GrassTwinRules::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// A twinRuleId of 0 records that the texture has no twin. The source is looked up in the caller's
// current rules, so a decision whose source rule is gone yields nothing.
std::optional<GrassPlacementRule> GrassTwinRules::RuleOf(const std::vector<GrassPlacementRule>& rules,
                                                         const Entry& entry) {
    if (entry.twinRuleId == 0) {
        return std::nullopt;
    }
    const auto source = std::find_if(rules.begin(), rules.end(),
                                     [&](const GrassPlacementRule& rule) { return rule.RuleId == entry.twinRuleId; });
    if (source == rules.end()) {
        return std::nullopt;
    }
    return InheritGrassRule(*source, entry.hash, entry.width, entry.height, entry.scale, entry.offset);
}

std::optional<GrassPlacementRule> GrassTwinRules::Inherited(const std::vector<GrassPlacementRule>& rules,
                                                            std::uint64_t hash, std::uint16_t width,
                                                            std::uint16_t height) const {
    // A texture with its own rule never inherits, whatever was registered for it.
    if (std::any_of(rules.begin(), rules.end(),
                    [&](const GrassPlacementRule& rule) { return TargetsTexture(rule, hash, width, height); })) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(Key(hash, width, height));
    if (found == entries_.end() || found->second.hash != hash || found->second.width != width ||
        found->second.height != height) {
        return std::nullopt;
    }
    // Still under the lock, because RuleOf reads the entry by reference.
    return RuleOf(rules, found->second);
}

bool GrassTwinRules::Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                                std::uint16_t height, std::uint32_t variant) const {
    // Has to come before the shift in the lambda; variant 3, for example, tests mask bit 0x08.
    if (variant >= 8) {
        return false;
    }
    const auto enables = [variant](const GrassPlacementRule& rule) {
        return (rule.Target.MapperSlotMask & (1u << variant)) != 0;
    };
    bool own = false;
    for (const GrassPlacementRule& rule : rules) {
        if (TargetsTexture(rule, hash, width, height)) {
            own = true;
            if (enables(rule)) {
                return true;
            }
        }
    }
    // Own rules that all leave the variant off settle the answer, so no inherited rule can turn it
    // on.
    if (own) {
        return false;
    }
    const std::optional<GrassPlacementRule> inherited = Inherited(rules, hash, width, height);
    return inherited && enables(*inherited);
}

}  // namespace Frelk::Wexor

// Twin rules: inherited rules, own rules made from them, and the registry of twin decisions.

#include "frelk/wexor/grass/textures/GrassTwinRules.h"

#include <algorithm>
#include <iterator>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint32_t kInheritedRuleIdBit = 0x80000000u;

// A rule naming the texture itself, where a size of 0 matches any size.
bool TargetsTexture(const GrassPlacementRule& rule, std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return rule.Target.Rgba8Hash == hash && (rule.Target.Width == 0 || rule.Target.Width == width) &&
           (rule.Target.Height == 0 || rule.Target.Height == height);
}

bool HasDirectRule(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                   std::uint16_t height) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const GrassPlacementRule& rule) { return TargetsTexture(rule, hash, width, height); });
}

}  // namespace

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
    const std::uint64_t h = GrassFnvWord(GrassFnvWord(kGrassFnvOffsetBasis, source.RuleId), hash);
    rule.RuleId = static_cast<std::uint32_t>((h >> 32) ^ (h & 0xffffffffu)) | kInheritedRuleIdBit;
    return rule;
}

GrassTwinBrightness GrassTwinBrightnessMapping(GrassSampleChannel channel, const GrassTextureSignature& ruleTexture,
                                               const GrassTextureSignature& twin) {
    const std::size_t index = GrassTextureSignaturePercentileIndex(static_cast<std::uint32_t>(channel));
    const float loS = ruleTexture.percentiles[index] / 255.0f;
    const float hiS = ruleTexture.percentiles[index + 1] / 255.0f;
    const float loT = twin.percentiles[index] / 255.0f;
    const float hiT = twin.percentiles[index + 1] / 255.0f;
    constexpr float kNarrowest = 2.0f / 255.0f;
    GrassTwinBrightness mapping;
    if (hiS - loS >= kNarrowest && hiT - loT >= kNarrowest) {
        mapping.scale = (hiS - loS) / (hiT - loT);
    }
    mapping.offset = loS - loT * mapping.scale;
    return mapping;
}

GrassPlacementRule DeriveGrassTwinRule(const GrassPlacementRule& rule, const GrassTextureSignature& ruleTexture,
                                       const GrassTextureSignature& twin, std::uint64_t twinHash) {
    const GrassTwinBrightness mapping = GrassTwinBrightnessMapping(rule.Channel, ruleTexture, twin);
    return InheritGrassRule(rule, twinHash, twin.width, twin.height, mapping.scale, mapping.offset);
}

GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId) {
    GrassPlacementRule rule = inherited;
    const float a = std::max(inherited.TwinSampleScale, 0.001f);
    const float b = inherited.Invert ? 1.0f - a - inherited.TwinSampleOffset : inherited.TwinSampleOffset;
    rule.InputBlack = std::clamp((inherited.InputBlack - b) / a, 0.0f, 0.999f);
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

std::uint64_t GrassTwinRules::Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return GrassFnvWord(GrassFnvWord(hash, width), height);
}

void GrassTwinRules::SetSource(GrassTextureSignatureSource* source) {
    std::lock_guard lock(mutex_);
    source_ = source;
    entries_.clear();
    rulesKnown_ = false;
    incomplete_ = false;
}

void GrassTwinRules::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    rulesKnown_ = false;
    incomplete_ = false;
}

GrassTextureSignatureSource& GrassTwinRules::Source() const {
    return source_ != nullptr ? *source_ : GrassTextureSourceCache::Instance();
}

GrassTwinRules::RuleKey GrassTwinRules::KeyOf(const GrassPlacementRule& rule) {
    return {rule.RuleId,        rule.Target.Rgba8Hash, rule.Target.Width,
            rule.Target.Height, rule.Channel,          rule.TwinSourceRuleId};
}

void GrassTwinRules::Sync(const std::vector<GrassPlacementRule>& rules) const {
    const bool same = rulesKnown_ && rules.size() == rules_.size() &&
                      std::equal(rules.begin(), rules.end(), rules_.begin(),
                                 [](const GrassPlacementRule& rule, const RuleKey& key) { return KeyOf(rule) == key; });
    if (!same) {
        rulesKnown_ = true;
        rules_.clear();
        std::transform(rules.begin(), rules.end(), std::back_inserter(rules_), KeyOf);
        entries_.clear();
        incomplete_ = false;
        sourceGeneration_ = Source().Generation();
        return;
    }
    if (incomplete_) {
        const std::uint64_t generation = Source().Generation();
        if (generation != sourceGeneration_) {
            sourceGeneration_ = generation;
            std::erase_if(entries_, [](const auto& entry) { return !entry.second.complete; });
            incomplete_ = false;
        }
    }
}

const GrassTwinRules::Entry& GrassTwinRules::Resolve(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash,
                                                     std::uint16_t width, std::uint16_t height) const {
    Sync(rules);
    const std::uint64_t key = Key(hash, width, height);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        return found->second;
    }
    Entry entry{hash, width, height};
    // A texture with its own rule never inherits.
    if (!HasDirectRule(rules, hash, width, height)) {
        GrassTextureSignatureSource& source = Source();
        const std::shared_ptr<const GrassTextureSignature> twin = source.Find(hash, false);
        if (!twin) {
            entry.complete = false;
        } else {
            for (const GrassPlacementRule& rule : rules) {
                if (rule.TwinSourceRuleId != 0) {
                    continue;
                }
                const std::shared_ptr<const GrassTextureSignature> own = source.Find(rule.Target.Rgba8Hash, true);
                if (!own) {
                    entry.complete = false;
                    continue;
                }
                const float score = GrassTextureTwinScore(*own, *twin);
                if (score >= kGrassTwinMinimumScore && score > entry.score) {
                    const GrassTwinBrightness mapping = GrassTwinBrightnessMapping(rule.Channel, *own, *twin);
                    entry.twinRuleId = rule.RuleId;
                    entry.score = score;
                    entry.scale = mapping.scale;
                    entry.offset = mapping.offset;
                }
            }
        }
    }
    if (!entry.complete) {
        incomplete_ = true;
    }
    return entries_.insert_or_assign(key, entry).first->second;
}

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
    std::lock_guard lock(mutex_);
    return RuleOf(rules, Resolve(rules, hash, width, height));
}

bool GrassTwinRules::Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                                std::uint16_t height, std::uint32_t variant) const {
    if (variant >= 8) {
        return false;
    }
    const auto enables = [variant](const GrassPlacementRule& rule) {
        return (rule.Target.MapperSlotMask & (1u << variant)) != 0;
    };
    // The direct rules are the caller's own vector: no lock needed to scan them.
    for (const GrassPlacementRule& rule : rules) {
        if (TargetsTexture(rule, hash, width, height) && enables(rule)) {
            return true;
        }
    }
    std::lock_guard lock(mutex_);
    const Entry& entry = Resolve(rules, hash, width, height);
    if (entry.twinRuleId == 0) {
        return false;
    }
    // The inherited rule keeps its source's slot mask: no need to build it.
    const auto source = std::find_if(rules.begin(), rules.end(),
                                     [&](const GrassPlacementRule& rule) { return rule.RuleId == entry.twinRuleId; });
    return source != rules.end() && enables(*source);
}

std::vector<GrassPlacementRule> GrassTwinRules::AllInherited(const std::vector<GrassPlacementRule>& rules) const {
    std::lock_guard lock(mutex_);
    Sync(rules);
    std::vector<GrassPlacementRule> inherited;
    for (const auto& [key, entry] : entries_) {
        if (std::optional<GrassPlacementRule> rule = RuleOf(rules, entry)) {
            inherited.push_back(std::move(*rule));
        }
    }
    std::sort(inherited.begin(), inherited.end(),
              [](const GrassPlacementRule& a, const GrassPlacementRule& b) { return a.RuleId < b.RuleId; });
    return inherited;
}

}  // namespace Frelk::Wexor

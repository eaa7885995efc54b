// Twin rules: inherited rules, own rules made from them, and the registry of twin decisions.

#include "frelk/wexor/grass/textures/GrassTwinRules.h"

#include <algorithm>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

namespace Frelk::Wexor {

namespace {

// Set on the id of each inherited rule, which also keeps such an id from being 0, the value that
// means no twin in an entry.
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

// One rule's share of the rules hash: its fields, each shifted into the word without losing bits, xored
// together with its position and multiplied by an odd number. With the other fields fixed each step is
// one-to-one, so changing one field always changes the share; the shares are summed, with no chain from
// rule to rule, so that the pass over a full list costs little more than reading it: the grass surface
// resolver pays it on every draw.
std::uint64_t RuleShare(const GrassPlacementRule& rule, std::uint64_t position) {
    // Only fields that decide a match or its brightness mapping are hashed. An edit to the slot
    // mask or the input levels keeps the cached entries, which is fine because RuleOf and
    // Configured read those from the current list.
    return (rule.Target.Rgba8Hash ^ rule.RuleId ^ (std::uint64_t{rule.TwinSourceRuleId} << 32) ^
            (std::uint64_t{rule.Target.Width} << 16) ^ (std::uint64_t{rule.Target.Height} << 40) ^
            (static_cast<std::uint64_t>(rule.Channel) << 56) ^ position) *
           0x9E3779B97F4A7C15ull;
}

// Added to the position before each rule. A plain sum ignores order, so without it two rules
// trading places would leave the hash unchanged, although order settles ties in Resolve.
constexpr std::uint64_t kPositionStep = 0xD6E8FEB86659FD93ull;

// The count goes in first. Both places that sum the shares must start from this seed, or their
// hashes for the same list would differ.
std::uint64_t RulesHashSeed(std::size_t count) {
    return GrassFnvWord(kGrassFnvOffsetBasis, count);
}

}  // namespace

// Copies the source rule, slot mask and levels included, and points it at another texture. The id
// depends only on the source id and the texture hash, so the same pair gets the same id each time
// it is rebuilt; width and height play no part in it.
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
    // Folds the 64-bit hash to 32 bits, then sets the inherited bit: halves 0x00000001 and
    // 0x00000003 give 2, stored as 0x80000002.
    rule.RuleId = static_cast<std::uint32_t>((h >> 32) ^ (h & 0xffffffffu)) | kInheritedRuleIdBit;
    return rule;
}

// Finds the line that carries the twin's percentile pair onto the rule texture's pair, as twin *
// scale + offset. With 51 and 204 in the rule texture (0.2, 0.8) and 102 and 153 in the twin (0.4,
// 0.6), the scale is 3 and the offset -1, so 0.4 maps to 0.2 and 0.6 to 0.8.
GrassTwinBrightness GrassTwinBrightnessMapping(GrassSampleChannel channel, const GrassTextureSignature& ruleTexture,
                                               const GrassTextureSignature& twin) {
    const std::size_t index = GrassTextureSignaturePercentileIndex(static_cast<std::uint32_t>(channel));
    const float loS = ruleTexture.percentiles[index] / 255.0f;
    const float hiS = ruleTexture.percentiles[index + 1] / 255.0f;
    const float loT = twin.percentiles[index] / 255.0f;
    const float hiT = twin.percentiles[index + 1] / 255.0f;
    constexpr float kNarrowest = 2.0f / 255.0f;
    GrassTwinBrightness mapping;
    // A nearly flat range on either side gives no usable slope and could divide by zero, so the
    // scale keeps its default. The offset below still lines up the two low points.
    if (hiS - loS >= kNarrowest && hiT - loT >= kNarrowest) {
        mapping.scale = (hiS - loS) / (hiT - loT);
    }
    mapping.offset = loS - loT * mapping.scale;
    return mapping;
}

// Takes the size from the twin's signature, while entries made by Resolve use the size the caller
// asked for.
GrassPlacementRule DeriveGrassTwinRule(const GrassPlacementRule& rule, const GrassTextureSignature& ruleTexture,
                                       const GrassTextureSignature& twin, std::uint64_t twinHash) {
    const GrassTwinBrightness mapping = GrassTwinBrightnessMapping(rule.Channel, ruleTexture, twin);
    return InheritGrassRule(rule, twinHash, twin.width, twin.height, mapping.scale, mapping.offset);
}

// Moves the twin mapping into the input levels, so the result stands alone. A level L on the
// mapped value a * x + b equals (L - b) / a on the raw sample: with scale 2, offset -0.5 and
// levels 0.1 and 0.9, the new levels are 0.3 and 0.7.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId) {
    GrassPlacementRule rule = inherited;
    // The floor keeps the divisions below finite for a zero or negative scale.
    const float a = std::max(inherited.TwinSampleScale, 0.001f);
    // For an inverted rule the line is rewritten in terms of the inverted sample v = 1 - x: 1 - (a
    // * (1 - v) + offset) equals a * v + (1 - a - offset).
    const float b = inherited.Invert ? 1.0f - a - inherited.TwinSampleOffset : inherited.TwinSampleOffset;
    rule.InputBlack = std::clamp((inherited.InputBlack - b) / a, 0.0f, 0.999f);
    // White stays at least 0.001 above black. Black is capped at 0.999 to leave room for that gap,
    // since std::clamp needs a low bound that is not above its high one.
    rule.InputWhite = std::clamp((inherited.InputWhite - b) / a, rule.InputBlack + 0.001f, 1.0f);
    // The levels now hold the mapping, so it goes back to identity or it would be applied twice. A
    // source id of 0 marks the rule as an own rule, which Resolve accepts as a source for other
    // twins.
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

// The size is part of the key because a rule may target one size only, so the same hash at two
// sizes can have two different decisions.
std::uint64_t GrassTwinRules::Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return GrassFnvWord(GrassFnvWord(hash, width), height);
}

// Keeps the pointer without owning it, so the source must outlive its use here; null selects the
// shared texture cache. Old decisions were scored on the previous source's signatures, so they are
// dropped, and rulesKnown_ = false makes the next Sync read the new source's generation.
void GrassTwinRules::SetSource(GrassTextureSignatureSource* source) {
    std::lock_guard lock(mutex_);
    source_ = source;
    entries_.clear();
    rulesKnown_ = false;
    rulesHash_ = 0;
    incomplete_ = false;
}

// Forgets every decision but keeps the source.
void GrassTwinRules::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    rulesKnown_ = false;
    rulesHash_ = 0;
    incomplete_ = false;
}

// Reads source_ without locking, so the caller must hold mutex_.
GrassTextureSignatureSource& GrassTwinRules::Source() const {
    return source_ != nullptr ? *source_ : GrassTextureSourceCache::Instance();
}

// Must step through the list exactly as the loop in Configured does. If the two hashes differed
// for one list, alternating calls would clear the entries each time.
std::uint64_t GrassTwinRulesHash(const std::vector<GrassPlacementRule>& rules) {
    std::uint64_t hash = RulesHashSeed(rules.size());
    std::uint64_t position = 0;
    for (const GrassPlacementRule& rule : rules) {
        hash += RuleShare(rule, position += kPositionStep);
    }
    return hash;
}

// Drops stale decisions before they are read; the caller holds mutex_. A new rules hash clears
// everything, while a new source generation removes only the entries that lacked a signature.
void GrassTwinRules::Sync(std::uint64_t rulesHash) const {
    if (!rulesKnown_ || rulesHash != rulesHash_) {
        rulesKnown_ = true;
        rulesHash_ = rulesHash;
        entries_.clear();
        incomplete_ = false;
        // Read before any lookup, so a signature that arrives during a search leaves this number
        // behind and triggers a retry. An outdated number costs only an extra retry.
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

// Returns the cached decision or makes one, including the decision that there is no twin. The
// caller must hold mutex_ for as long as it uses the reference, since a later Sync may erase the
// entry.
const GrassTwinRules::Entry& GrassTwinRules::Resolve(const std::vector<GrassPlacementRule>& rules,
                                                     std::uint64_t rulesHash, std::uint64_t hash, std::uint16_t width,
                                                     std::uint16_t height) const {
    Sync(rulesHash);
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
            // Not a final no: the entry is tried again once the source reports a new generation.
            entry.complete = false;
        } else {
            for (const GrassPlacementRule& rule : rules) {
                // Inherited rules are not sources themselves, so brightness mappings never stack.
                if (rule.TwinSourceRuleId != 0) {
                    continue;
                }
                const std::shared_ptr<const GrassTextureSignature> own = source.Find(rule.Target.Rgba8Hash, true);
                if (!own) {
                    // The search goes on with the other rules, so the best twin found so far is
                    // usable now and is decided anew when more signatures arrive.
                    entry.complete = false;
                    continue;
                }
                const float score = GrassTextureTwinScore(*own, *twin);
                // The strict comparison lets the earlier rule win when two scores are equal.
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

// The entry holds only the source's id and the mapping, so the rule is rebuilt from the list
// passed in and picks up its current levels and slot mask.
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
    // Hashed before locking, as the list belongs to the caller and the pass need not hold up other
    // threads.
    const std::uint64_t rulesHash = GrassTwinRulesHash(rules);
    std::lock_guard lock(mutex_);
    return RuleOf(rules, Resolve(rules, rulesHash, hash, width, height));
}

// Answers whether the slot of this variant is enabled, first by a direct rule, then by the twin's
// source rule. Variant is a bit number from 0 to 7: variant 3 tests mask bit 0x08.
bool GrassTwinRules::Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                                std::uint16_t height, std::uint32_t variant) const {
    if (variant >= 8) {
        return false;
    }
    const auto enables = [variant](const GrassPlacementRule& rule) {
        return (rule.Target.MapperSlotMask & (1u << variant)) != 0;
    };
    // The direct rules are the caller's own vector: no lock needed to scan them. The same pass sums the
    // rules hash.
    std::uint64_t rulesHash = RulesHashSeed(rules.size());
    std::uint64_t position = 0;
    for (const GrassPlacementRule& rule : rules) {
        // Returning early leaves the hash half summed, which does no harm as it is needed only
        // below. A direct rule without the slot bit does not return, but it still makes Resolve
        // record that there is no twin, so the answer is false.
        if (TargetsTexture(rule, hash, width, height) && enables(rule)) {
            return true;
        }
        rulesHash += RuleShare(rule, position += kPositionStep);
    }
    std::lock_guard lock(mutex_);
    const Entry& entry = Resolve(rules, rulesHash, hash, width, height);
    if (entry.twinRuleId == 0) {
        return false;
    }
    // The inherited rule keeps its source's slot mask: no need to build it.
    const auto source = std::find_if(rules.begin(), rules.end(),
                                     [&](const GrassPlacementRule& rule) { return rule.RuleId == entry.twinRuleId; });
    return source != rules.end() && enables(*source);
}

// Lists only textures already looked up through Inherited or Configured; it resolves none itself.
// Right after a rules change Sync has emptied the entries, so the result is empty until textures
// are asked for again.
std::vector<GrassPlacementRule> GrassTwinRules::AllInherited(const std::vector<GrassPlacementRule>& rules) const {
    const std::uint64_t rulesHash = GrassTwinRulesHash(rules);
    std::lock_guard lock(mutex_);
    Sync(rulesHash);
    std::vector<GrassPlacementRule> inherited;
    for (const auto& [key, entry] : entries_) {
        if (std::optional<GrassPlacementRule> rule = RuleOf(rules, entry)) {
            inherited.push_back(std::move(*rule));
        }
    }
    // Sorting by id makes the result independent of the order in which the container holds its
    // entries.
    std::sort(inherited.begin(), inherited.end(),
              [](const GrassPlacementRule& a, const GrassPlacementRule& b) { return a.RuleId < b.RuleId; });
    return inherited;
}

}  // namespace Frelk::Wexor

// Seeded random settings records and capabilities.

#include "tests/frelk/wexor/settings/support/RandomGraphicsSettings.h"

#include <array>
#include <limits>
#include <span>
#include <string>

#include "tests/frelk/wexor/settings/support/SettingsFieldVisitor.h"

namespace Frelk::Wexor::Testing {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Handed to the field visitor to overwrite fields in place. All draws come from one engine, so
// each value depends on every draw before it: adding, removing or reordering a draw or a visited
// field changes what a given seed produces from there on.
class RandomFiller {
public:
    explicit RandomFiller(std::mt19937& random) : mRandom(random) {}

    void Float(float& value) {
        static constexpr std::array<float, 12> kEdges{std::numeric_limits<float>::quiet_NaN(),
                                                      kInfinity,
                                                      -kInfinity,
                                                      0.0f,
                                                      -0.0f,
                                                      1.0f,
                                                      0.5f,
                                                      0.001f,
                                                      -1e30f,
                                                      1e30f,
                                                      100000.0f,
                                                      725.0f};
        // One draw in four takes an edge value, one in four falls between -2 and 2, and the
        // remaining half spread over the wide range.
        switch (Below(4)) {
            case 0:
                value = kEdges[Below(kEdges.size())];
                break;
            case 1:
                value = std::uniform_real_distribution<float>(-2.0f, 2.0f)(mRandom);
                break;
            default:
                value = std::uniform_real_distribution<float>(-100.0f, 120000.0f)(mRandom);
                break;
        }
    }

    // Left as validation finds it, so only finite values: a NaN would never compare equal to itself.
    void Unchecked(float& value) { value = std::uniform_real_distribution<float>(-100.0f, 100.0f)(mRandom); }

    template <typename E>
    void Enum(E& value, std::span<const SettingsNameEntry> table) {
        // One value in five is a byte from 0 to 255, which may still happen to be a named one. The
        // others come from the table, which must not be empty.
        const bool stray = Below(5) == 0;
        value = static_cast<E>(stray ? Below(256) : table[Below(table.size())].value);
    }

    template <typename I>
    void Integer(I& value) {
        // Small values collide (rule ids, mask targets) and sit on the snapping ties.
        static constexpr std::array<std::uint64_t, 18> kEdges{0,  1,  2,  3,  4,   5,   8,    12,   18,
                                                              22, 28, 48, 96, 200, 256, 1000, 2048, 4096};
        switch (Below(4)) {
            case 0:
                value = std::numeric_limits<I>::max();
                break;
            case 1:
                // The engine yields 32 bits: a narrower type keeps the low ones, while a 64-bit
                // field gets zeros in its upper half.
                value = static_cast<I>(mRandom());
                break;
            default:
                // Edges too large for the type wrap in the cast. In an 8-bit field 1000 becomes
                // 232, and 256, 2048 and 4096 become 0.
                value = static_cast<I>(kEdges[Below(kEdges.size())]);
                break;
        }
    }

    void Flag(bool& value) { value = Below(2) == 1; }

private:
    // The distribution includes both ends, hence count - 1. Count must be at least 1, since 0
    // would wrap to the largest size_t.
    std::size_t Below(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(mRandom); }

    std::mt19937& mRandom;
};

// Both ends are included, and minimum must not exceed maximum. Equal bounds give a fixed length.
std::size_t Length(std::mt19937& random, std::size_t minimum, std::size_t maximum) {
    return std::uniform_int_distribution<std::size_t>(minimum, maximum)(random);
}

void SizeRuleLists(GraphicsSettings& settings, const RuleListSizes& sizes, std::mt19937& random) {
    // Called once per rule, so each rule draws its own number of rectangles.
    const auto rects = [&] { return std::vector<GrassMaskRect>(Length(random, sizes.rectMinimum, sizes.rectMaximum)); };
    settings.Grass.Sources.resize(Length(random, sizes.minimum, sizes.maximum));
    for (GrassPlacementRule& rule : settings.Grass.Sources)
        rule.ActiveRects = rects();
    settings.Grass.Masks.resize(Length(random, sizes.minimum, sizes.maximum));
    for (GrassMaskRule& mask : settings.Grass.Masks)
        mask.Rule.ActiveRects = rects();
    settings.Effects.Reflections.Materials.resize(Length(random, sizes.minimum, sizes.maximum));
}

}  // namespace

GraphicsSettings RandomGraphicsSettings(std::uint32_t seed, const RuleListSizes& sizes) {
    std::mt19937 random(seed);
    GraphicsSettings settings;
    // The lists need their lengths before the visitor runs, because the filler only assigns values
    // and has no operation that adds elements.
    SizeRuleLists(settings, sizes, random);
    RandomFiller filler(random);
    VisitSettingsFields(settings, filler);
    return settings;
}

// Takes the caller's engine rather than a seed, so it advances that engine and successive calls
// give different sets.
GraphicsCapabilities RandomGraphicsCapabilities(std::mt19937& random) {
    GraphicsCapabilities capabilities;
    for (std::size_t value = 0; value < kGraphicsCapabilityCount; ++value) {
        const bool available = std::uniform_int_distribution<int>(0, 3)(random) != 0;
        // The condition groups as (available || value % 3 == 0). An unavailable capability 3 thus
        // gets an empty reason, and an unavailable 4 gets "missing 4".
        capabilities.Set(static_cast<GraphicsCapability>(value), available,
                         available || value % 3 == 0 ? std::string() : "missing " + std::to_string(value));
    }
    return capabilities;
}

}  // namespace Frelk::Wexor::Testing

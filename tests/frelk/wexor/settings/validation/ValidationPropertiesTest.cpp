// Properties of the whole validation pass: whatever a record holds, the result is in range, and
// validating it again changes nothing.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/RandomGraphicsSettings.h"
#include "tests/frelk/wexor/settings/support/SettingsFieldVisitor.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Every checked float NaN (the unchecked ones too when asked), every enumeration the stray value 200.
struct Poison {
    void Float(float& value) { value = std::numeric_limits<float>::quiet_NaN(); }
    void Unchecked(float& value) {
        if (unchecked) Float(value);
    }
    template <typename E>
    void Enum(E& value, std::span<const SettingsNameEntry>) {
        value = static_cast<E>(200);
    }
    template <typename I>
    void Integer(I&) {}
    void Flag(bool&) {}

    bool unchecked = false;
};

// Counts what is out of range: a float that is not finite, an enumeration outside its table.
struct RangeCheck {
    void Float(float& value) { notFinite += std::isfinite(value) ? 0 : 1; }
    void Unchecked(float&) {}
    template <typename E>
    void Enum(E& value, std::span<const SettingsNameEntry> table) {
        outsideTable += SettingsTableHolds(table, static_cast<std::uint64_t>(value)) ? 0 : 1;
    }
    template <typename I>
    void Integer(I&) {}
    void Flag(bool&) {}

    int notFinite = 0;
    int outsideTable = 0;
};

// Sets every enumeration to `value` (both values sit in every table).
struct EnumsTo {
    void Float(float&) {}
    void Unchecked(float&) {}
    template <typename E>
    void Enum(E& field, std::span<const SettingsNameEntry>) {
        field = static_cast<E>(value);
    }
    template <typename I>
    void Integer(I&) {}
    void Flag(bool&) {}

    std::uint8_t value;
};

// One element in every rule list, a full mask target, one rectangle: every kind of field exists once.
GraphicsSettings OneOfEach() {
    GraphicsSettings settings;
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.ActiveRects = {{0.0f, 0.0f, 1.0f, 1.0f}};
    settings.Grass.Sources = {rule};
    GrassMaskRule mask;
    mask.Rule = rule;
    mask.Rule.Target = {"", 0xAB, 8, 8, 7};
    settings.Grass.Masks = {mask};
    settings.Effects.Reflections.Materials = {{1, {1, 1, 1, 7}, ReflectionMaterialProfile::Water, 0.5f, 0.5f}};
    return settings;
}

// Calls `leaf` with the JSON pointer of every leaf below `value`.
template <typename Leaf>
void ForEachLeaf(const json& value, const std::string& pointer, Leaf&& leaf) {
    if (value.is_structured()) {
        for (const auto& item : value.items())
            ForEachLeaf(item.value(), pointer + "/" + item.key(), leaf);
        return;
    }
    leaf(pointer, value);
}

bool Skipped(const std::string& pointer) {
    return pointer.starts_with("/GrassSavedPreset") || pointer == "/SchemaVersion";
}

// The visitor must reach every float and enumeration the writer writes; otherwise the poisoning
// tests below would miss fields.
TEST(ValidationPropertiesTest, FieldVisitorReachesEveryFloatAndEnumerationTheWriterWrites) {
    GraphicsSettings poisoned = OneOfEach();
    Poison poison{.unchecked = true};
    Testing::VisitSettingsFields(poisoned, poison);
    ForEachLeaf(SerializeGraphicsSettings(poisoned), "", [](const std::string& pointer, const json& value) {
        if (value.is_number_float() && !Skipped(pointer)) {
            EXPECT_TRUE(std::isnan(value.get<double>())) << pointer;
        }
    });

    GraphicsSettings zeros = OneOfEach();
    GraphicsSettings ones = OneOfEach();
    EnumsTo toZero{0};
    EnumsTo toOne{1};
    Testing::VisitSettingsFields(zeros, toZero);
    Testing::VisitSettingsFields(ones, toOne);
    const json onesDocument = SerializeGraphicsSettings(ones);
    const std::set<std::string> notEnumerations = {"AssetName", "Rgba8Hash", "ContentHash", "LoadDirectory",
                                                   "DumpDirectory"};
    ForEachLeaf(SerializeGraphicsSettings(zeros), "", [&](const std::string& pointer, const json& value) {
        const std::string key = pointer.substr(pointer.rfind('/') + 1);
        if (!value.is_string() || Skipped(pointer) || notEnumerations.contains(key)) return;
        EXPECT_NE(onesDocument.at(json::json_pointer(pointer)), value) << pointer;
    });
}

TEST(ValidationPropertiesTest, StrayEnumerationsAndNaNsEndInRange) {
    for (const GraphicsCapabilities& capabilities : {AllAvailableGraphicsCapabilities(), GraphicsCapabilities{}}) {
        GraphicsSettings settings = OneOfEach();
        Poison poison;
        Testing::VisitSettingsFields(settings, poison);
        GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(settings, capabilities);
        EXPECT_EQ(validation.Settings.Preset, GraphicsPreset::Custom);
        ASSERT_EQ(validation.Settings.Grass.Sources.size(), 1u);
        ASSERT_EQ(validation.Settings.Grass.Masks.size(), 1u);
        ASSERT_EQ(validation.Settings.Effects.Reflections.Materials.size(), 1u);
        RangeCheck check;
        Testing::VisitSettingsFields(validation.Settings, check);
        EXPECT_EQ(check.notFinite, 0);
        EXPECT_EQ(check.outsideTable, 0);
        EXPECT_EQ(validation.Settings.Grass.Sources[0].Channel, GrassSampleChannel::Luminance);
        EXPECT_EQ(validation.Settings.Effects.Reflections.Materials[0].Profile, ReflectionMaterialProfile::Custom);
    }
}

// Validation is idempotent: a rule that depends on the order of the pass, or a repair that
// produces a value another rule would repair again, shows up as a change on the second pass.
TEST(ValidationPropertiesTest, ValidatingAValidatedRecordChangesNothing) {
    const Testing::RuleListSizes sizes{250, 300, 0, 20};
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed * 7919u);
        const GraphicsCapabilities capabilities = Testing::RandomGraphicsCapabilities(random);
        const GraphicsSettingsValidation first =
            GraphicsSettingsService::Validate(Testing::RandomGraphicsSettings(seed, sizes), capabilities);
        GraphicsSettings settled = first.Settings;
        RangeCheck check;
        Testing::VisitSettingsFields(settled, check);
        EXPECT_EQ(check.notFinite, 0);
        EXPECT_EQ(check.outsideTable, 0);

        const GraphicsSettingsValidation second = GraphicsSettingsService::Validate(settled, capabilities);
        EXPECT_TRUE(second.Issues.empty()) << second.Issues.front().Path << ": " << second.Issues.front().Message;
        EXPECT_EQ(SerializeGraphicsSettings(second.Settings), SerializeGraphicsSettings(first.Settings));
        EXPECT_EQ(second.Settings.Effects.MxaoDebugView, first.Settings.Effects.MxaoDebugView);
    }
}

}  // namespace
}  // namespace Frelk::Wexor

// Runs one value-rule case through validation with every capability available.

#include "tests/frelk/wexor/settings/support/ValueRuleCase.h"

#include <utility>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

namespace Frelk::Wexor::Testing {

GraphicsSettings CustomSettings() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    return settings;
}

// With every capability available, no setting is turned down for lack of support, so what changes
// comes from the value rules.
GraphicsSettingsValidation ValidateWithEverything(GraphicsSettings settings) {
    return GraphicsSettingsService::Validate(std::move(settings), AllAvailableGraphicsCapabilities());
}

void ExpectValueRule(const ValueRuleCase& rule) {
    // Names the case in each failure below, as all cases of a table fail at the same lines.
    SCOPED_TRACE(rule.name);
    GraphicsSettings settings = CustomSettings();
    rule.arrange(settings);
    const GraphicsSettingsValidation validation = ValidateWithEverything(std::move(settings));
    EXPECT_TRUE(validation.Issues.empty());
    const nlohmann::json document = SerializeGraphicsSettings(validation.Settings);
    // The comparison is exact: a float widens to double without loss, so 0.05f matches only that
    // same float. A pointer that leads nowhere throws.
    EXPECT_EQ(document.at(nlohmann::json::json_pointer(rule.pointer)), rule.expected);
}

}  // namespace Frelk::Wexor::Testing

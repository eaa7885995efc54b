#pragma once
// Tables of value rules: each case changes a default record whose preset is Custom (so that the
// Authentic override keeps what the case sets), validates it against every capability, and names a
// key path of the "Graphics" object with the value it must have afterwards.
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor::Testing {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

GraphicsSettings CustomSettings();
GraphicsSettingsValidation ValidateWithEverything(GraphicsSettings settings);

struct ValueRuleCase {
    const char* name;
    void (*arrange)(GraphicsSettings&);
    std::string pointer;  // JSON pointer into the "Graphics" object, e.g. "/Effects/AO/Radius"
    nlohmann::json expected;
};

// Validates the case's record and expects the value and no issue.
void ExpectValueRule(const ValueRuleCase& rule);

}  // namespace Frelk::Wexor::Testing

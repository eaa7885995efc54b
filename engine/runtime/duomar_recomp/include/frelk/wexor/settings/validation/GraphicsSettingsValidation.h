#pragma once
// The result of validating a graphics settings candidate: the repaired settings and one issue per
// correction the user should hear about, in the order the checks ran. Validation itself only ever
// records accepted issues; a rejecting issue comes from other producers of the same type (the
// decoder), which is why callers still ask `Accepted()`.
#include <string>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

struct GraphicsSettingsIssue {
    std::string Path;  // dotted key path from "Graphics.", e.g. "Graphics.AA.Mode"
    std::string Message;
    bool Accepted = true;  // false marks an issue that refuses the settings
};

struct GraphicsSettingsValidation {
    GraphicsSettings Settings;
    std::vector<GraphicsSettingsIssue> Issues;

    // True when no issue refuses the settings (also when there is no issue at all).
    bool Accepted() const;
};

namespace SettingsUi {

// "Applied" or "Rejected", then a line per issue: a line feed, the path, ": " and the message. No
// trailing line feed, so a result without issues reads exactly "Applied".
std::string DescribeApply(const GraphicsSettingsValidation& validation);

}  // namespace SettingsUi

}  // namespace Frelk::Wexor

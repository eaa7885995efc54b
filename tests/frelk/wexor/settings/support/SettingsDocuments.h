#pragma once
// The documents the fixture generator writes (tests/fixtures/settings) and small tools for editing
// them and reading decoder results in tests.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor::Testing {

// The text of a generated document, by its path below the fixture folder ("busy.json").
std::string ReadSettingsFixtureText(const std::string& name);
nlohmann::json ReadSettingsFixture(const std::string& name);

// schema/current.json: a Custom record as the writer writes it, which reads back without a correction.
nlohmann::json CurrentGraphicsDocument();

// `document` with the value at the JSON pointer replaced (created when absent).
nlohmann::json Edited(nlohmann::json document, std::string_view pointer, nlohmann::json value);
// `document` without the member at the JSON pointer.
nlohmann::json Without(nlohmann::json document, std::string_view pointer);

// "path: message", with " (refused)" after an issue that is not accepted; one line per issue, so
// that a comparison failure shows both lists.
std::vector<std::string> IssueLines(const std::vector<GraphicsSettingsIssue>& issues);

// Whether two records write the same document; a failure shows only the JSON patch between them.
testing::AssertionResult SameWrittenSettings(const GraphicsSettings& actual, const GraphicsSettings& expected);
// The same for a document as stored and the record it should hold.
testing::AssertionResult WritesAs(const nlohmann::json& stored, const GraphicsSettings& expected);

}  // namespace Frelk::Wexor::Testing

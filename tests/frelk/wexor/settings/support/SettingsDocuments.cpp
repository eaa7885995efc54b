// Reading the fixture generator's settings documents and editing them for decoder tests.

#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"

namespace Frelk::Wexor::Testing {

// A file that can't be opened fails the test but still returns, with an empty text: the gtest
// assertion that stops a function works only in one returning void.
std::string ReadSettingsFixtureText(const std::string& name) {
    const std::string path = std::string(WEXOR_SETTINGS_FIXTURE_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

nlohmann::json ReadSettingsFixture(const std::string& name) {
    // A missing fixture therefore shows twice, as the failed expectation and as the exception
    // parse throws on an empty text.
    return nlohmann::json::parse(ReadSettingsFixtureText(name));
}

nlohmann::json CurrentGraphicsDocument() {
    // Parsed once per test program. Callers get a copy, so an edit in one test can't reach the
    // next.
    static const nlohmann::json document = ReadSettingsFixture("schema/current.json");
    return document;
}

nlohmann::json Edited(nlohmann::json document, std::string_view pointer, nlohmann::json value) {
    // The non-const operator[] creates what the pointer lacks; at() would throw.
    document[nlohmann::json::json_pointer(std::string(pointer))] = std::move(value);
    return document;
}

nlohmann::json Without(nlohmann::json document, std::string_view pointer) {
    const nlohmann::json::json_pointer member{std::string(pointer)};
    // The parent must exist, or at() throws. Erasing a key that the object lacks does nothing.
    document.at(member.parent_pointer()).erase(member.back());
    return document;
}

std::vector<std::string> IssueLines(const std::vector<GraphicsSettingsIssue>& issues) {
    std::vector<std::string> lines;
    for (const GraphicsSettingsIssue& issue : issues) {
        lines.push_back(issue.Path + ": " + issue.Message + (issue.Accepted ? "" : " (refused)"));
    }
    return lines;
}

testing::AssertionResult SameWrittenSettings(const GraphicsSettings& actual, const GraphicsSettings& expected) {
    return WritesAs(SerializeGraphicsSettings(actual), expected);
}

testing::AssertionResult WritesAs(const nlohmann::json& stored, const GraphicsSettings& expected) {
    const nlohmann::json wanted = SerializeGraphicsSettings(expected);
    if (stored == wanted) {
        return testing::AssertionSuccess();
    }
    // The patch leads from the expected document to the stored one, so its values are the stored
    // ones.
    return testing::AssertionFailure() << "differs by " << nlohmann::json::diff(wanted, stored).dump();
}

}  // namespace Frelk::Wexor::Testing

/*
 * Checks how launch profiles, small JSON files holding an argument list and variables, turn into a
 * program's arguments. The table test writes each row's text to a temporary folder, loads it, and
 * compares either the expanded list or the exception message. In both, Substitute first fills in
 * the folder or file path that is only known at run time. The remaining tests cover unreadable
 * files, the default profile path, plain variable expansion, the size limits and the runtime
 * folder.
 */
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/launch/NativeGameLaunchProfile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::LoadNativeGameLaunchProfile;

// A null `error` makes a row a success case compared through `arguments`. A row with an `error` is
// expected to throw, and its `arguments` are never read.
struct ProfileCase {
    const char* name;
    std::string text;  // the profile file; "@" stands for the profile's folder in the expectations
    // Handed to the loader as its second argument. With nullopt, "${runtime_dir}" stays in the
    // output as written, as an unknown name does.
    std::optional<std::string> runtimeDir;
    std::vector<std::string> arguments;  // expected, when `error` is null
    const char* error = nullptr;         // the message; "@" stands for the profile's path
};

// Test names, not bytes, in the test list.
void PrintTo(const ProfileCase& row, std::ostream* out) {
    *out << row.name;
}

// Variables are expanded in key order, not file order, and each sees only those before it. In
// variables_in_key_order, b finds a and becomes "/data/x", while c comes before d and keeps
// "${d}/y". In inserted_values_not_searched_again, a keeps "${b}", then b turns "${a}" into
// "${b}", so the argument ends as "${b}|${b}". nested_profile shows that the launch-profile check
// sees expanded arguments, and the row before it that only the exact word is refused and that text
// after the closing brace is accepted.
const ProfileCase kCases[] = {
    {"profile_dir",
     R"({"format": "wexor_native_game_launch_profile_v1", "arguments": ["--resource-root", "${profile_dir}/romfs"]})",
     std::nullopt,
     {"--resource-root", "@/romfs"}},
    {"variables_in_key_order",
     R"({"format": "wexor_native_game_launch_profile_v1",
         "variables": {"b": "${a}/x", "a": "/data", "c": "${d}/y", "d": "late"},
         "arguments": ["${b}", "${c}", "${executable_dir}"]})",
     std::nullopt,
     {"/data/x", "${d}/y", "@"}},
    {"profile_dir_overridden",
     R"({"format": "wexor_native_game_launch_profile_v1", "variables": {"profile_dir": "/elsewhere", "q": "${profile_dir}"},
         "arguments": ["${profile_dir}", "${q}", "${executable_dir}"]})",
     std::nullopt,
     {"/elsewhere", "/elsewhere", "@"}},
    {"runtime_dir",
     R"({"format": "wexor_native_game_launch_profile_v1", "arguments": ["${runtime_dir}/code.bin"]})",
     std::string("/opt/runtime"),
     {"/opt/runtime/code.bin"}},
    {"runtime_dir_unknown",
     R"({"format": "wexor_native_game_launch_profile_v1", "arguments": ["${runtime_dir}/code.bin", "$x {y} ${"]})",
     std::nullopt,
     {"${runtime_dir}/code.bin", "$x {y} ${"}},
    {"inserted_values_not_searched_again",
     R"({"format": "wexor_native_game_launch_profile_v1", "variables": {"a": "${b}", "b": "${a}"},
         "arguments": ["${a}|${b}"]})",
     std::nullopt,
     {"${b}|${b}"}},
    {"prefix_of_launch_profile_passes",
     R"json({"format": "wexor_native_game_launch_profile_v1", "arguments": ["--launch-profile=other.json"]}  trailing)json",
     std::nullopt,
     {"--launch-profile=other.json"}},
    {"nested_profile",
     R"({"format": "wexor_native_game_launch_profile_v1", "variables": {"p": "--launch-profile"},
         "arguments": ["--frames", "1", "${p}"]})",
     std::nullopt,
     {},
     "native game launch profiles cannot include another launch profile"},
    {"number_argument",
     R"({"format": "wexor_native_game_launch_profile_v1", "arguments": ["--frames", 3]})",
     std::nullopt,
     {},
     "native game launch profile arguments must be strings"},
    {"array_root",
     R"([{"format": "wexor_native_game_launch_profile_v1"}])",
     std::nullopt,
     {},
     "native game launch profile has an unsupported format: @"},
    {"other_format",
     R"({"format": "wexor_native_game_launch_profile_v2", "arguments": ["x"]})",
     std::nullopt,
     {},
     "native game launch profile has an unsupported format: @"},
    {"no_arguments",
     R"({"format": "wexor_native_game_launch_profile_v1"})",
     std::nullopt,
     {},
     "native game launch profile requires an arguments array"},
    {"empty_arguments",
     R"({"format": "wexor_native_game_launch_profile_v1", "arguments": []})",
     std::nullopt,
     {},
     "native game launch profile contains no arguments"},
    {"variables_not_object",
     R"({"format": "wexor_native_game_launch_profile_v1", "variables": [], "arguments": ["x"]})",
     std::nullopt,
     {},
     "native game launch profile variables must be an object"},
    {"variable_not_string",
     R"({"format": "wexor_native_game_launch_profile_v1", "variables": {"n": 1}, "arguments": ["x"]})",
     std::nullopt,
     {},
     "native game launch profile variable is not a string: n"},
};

std::string Substitute(std::string text, const std::string& replacement) {
    // The search resumes after the inserted text, because a replacement may itself contain "@" and
    // would otherwise be matched forever. With "/tmp/a@b" put into "@/romfs", the next search
    // starts at index 8, past the inserted "@".
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + replacement.size())) {
        text.replace(at, 1, replacement);
    }
    return text;
}

class ProfileTableTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTableTest, ExpandsOrRefuses) {
    const ProfileCase& row = GetParam();
    vuri_test::TempDir folder;
    // Expectations are built from this plain spelling while the loader gets the one with "sub/..",
    // so a path passed through unchanged would show up in the arguments or the message.
    const fs::path profile = folder.Path() / "native-launch.json";
    vuri_test::WriteFile(profile, row.text);
    // A relative spelling of the path: the loader makes it absolute and normal itself.
    const fs::path spelled = folder.Path() / "sub" / ".." / "native-launch.json";

    if (row.error != nullptr) {
        // Only std::runtime_error is caught. An exception of another type leaves the test body and
        // googletest reports it as a failure.
        try {
            LoadNativeGameLaunchProfile(spelled, row.runtimeDir);
            FAIL() << "no error, expected: " << row.error;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), Substitute(row.error, profile.string()));
        }
        // Refused rows end here, otherwise the load below would throw again outside the try block.
        return;
    }
    std::vector<std::string> expected;
    for (const std::string& argument : row.arguments) {
        expected.push_back(Substitute(argument, folder.Path().string()));
    }
    // Whole vectors are compared, so the number and order of arguments count as well as their
    // text.
    EXPECT_EQ(LoadNativeGameLaunchProfile(spelled, row.runtimeDir), expected);
}

// The row name becomes the end of the test name, as in
// Cases/ProfileTableTest.ExpandsOrRefuses/profile_dir. Names must therefore be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(NativeGameLaunchProfile, FileErrorsNameTheFileOrTheReader) {
    vuri_test::TempDir folder;
    // Nothing is written under this name, so opening it fails.
    const fs::path missing = folder.Path() / "missing.json";
    try {
        LoadNativeGameLaunchProfile(missing, std::nullopt);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "could not open native game launch profile: " + missing.string());
    }

    const fs::path broken = folder.Path() / "broken.json";
    vuri_test::WriteFile(broken, R"({"format": // no comments
        "wexor_native_game_launch_profile_v1"})");
    try {
        LoadNativeGameLaunchProfile(broken, std::nullopt);
        FAIL();
    } catch (const std::runtime_error& error) {
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with this prefix. What follows is left open and printed on failure.
        EXPECT_EQ(std::string(error.what()).rfind("invalid native game launch profile JSON: ", 0), 0u) << error.what();
    }

    // A format of another type fails with the JSON library's type error, not the format message.
    const fs::path numbered = folder.Path() / "numbered.json";
    vuri_test::WriteFile(numbered, R"({"format": 1, "arguments": ["x"]})");
    EXPECT_THROW(LoadNativeGameLaunchProfile(numbered, std::nullopt), std::exception);
}

TEST(NativeGameLaunchProfile, DefaultPathSitsBesideTheProgram) {
    struct Row {
        fs::path program;
        fs::path expected;
    };
    // Relative and empty program paths are resolved against the current folder, so those
    // expectations are worked out at run time.
    const fs::path here = fs::current_path();
    const Row rows[] = {
        {"/opt/kit/launcher", "/opt/kit/launcher.launch.json"},
        {"/opt/kit/tool.bin", "/opt/kit/tool.launch.json"},
        {"/opt/kit/../bin/./tool", "/opt/bin/tool.launch.json"},
        {"bin/tool", here / "bin/tool.launch.json"},
        {"", here / "wexor_native_game.launch.json"},
    };
    // An existing extension is replaced, so "tool.bin" gives "tool.launch.json", and a name
    // without one just gains the suffix. An empty path falls back to a fixed file name.
    for (const Row& row : rows) {
        EXPECT_EQ(WexorNativeGame::DefaultNativeGameLaunchProfilePath(row.program), row.expected) << row.program;
    }
}

TEST(NativeGameLaunchProfile, ExpansionReplacesEveryOccurrence) {
    EXPECT_EQ(WexorNativeGame::ExpandVariables("${a}${a}-${a}", {{"a", "xy"}}), "xyxy-xy");
    // A value naming itself is inserted once and left alone, so expansion ends.
    EXPECT_EQ(WexorNativeGame::ExpandVariables("${a}", {{"a", "${a}"}}), "${a}");
    // The closing brace is part of the match, so "a" does not match inside "${ab}".
    EXPECT_EQ(WexorNativeGame::ExpandVariables("${ab}${a}", {{"a", "1"}, {"ab", "2"}}), "21");
    EXPECT_EQ(WexorNativeGame::ExpandVariables("", {{"a", "1"}}), "");
}

// Variables that name variables grow geometrically: ten that each name the one before ten times would be
// 10^10 bytes. Every bound is checked before the text is built, so the refusals come at once; this suite
// runs under a resident-memory limit, so a regression ends in a kill instead of swapping.
TEST(LaunchProfileBounds, ExpansionIsRefusedBeforeItIsBuilt) {
    std::string nested;
    // v0 is ten characters and each later variable is ten times longer: 100, 1000, 10000, then
    // 100000 for v4, the first above 65536. Single-digit names keep key order equal to numeric
    // order; a "v10" would sort before "v2".
    for (int index = 0; index < 10; ++index) {
        std::string value = index == 0 ? std::string(10, 'x') : std::string();
        for (int copy = 0; index > 0 && copy < 10; ++copy) {
            value += "${v" + std::to_string(index - 1) + "}";
        }
        // The parentheses make the right side a std::string first, since two character pointers
        // cannot be added.
        nested += (index == 0 ? "" : ", ") + ("\"v" + std::to_string(index) + "\": \"" + value + "\"");
    }
    const std::string format = R"("format": "wexor_native_game_launch_profile_v1")";
    // Below the limit for one variable, so only the total can fail: 26 copies make 1040000 bytes,
    // and the 27th passes 1048576.
    const std::string big(40000, 'a');
    struct Row {
        const char* name;
        std::string text;
        const char* error;  // start of the message, "@" for the path; null when the profile loads
    };
    // The limits are inclusive. Twice 32768 is exactly 65536 and loads, while the added "!" makes
    // 65537 and is refused. In the last row the padding alone is 1048576 bytes, so the text around
    // it takes the file over.
    const Row rows[] = {
        {"nested", "{" + format + R"(, "variables": {)" + nested + R"(}, "arguments": ["${v9}"]})",
         "native game launch profile variable v4 expands to more than 65536 bytes: @"},
        {"variable at its bound",
         "{" + format + R"(, "variables": {"a": ")" + std::string(32768, 'a') +
             R"(", "b": "${a}${a}"}, "arguments": ["${b}"]})",
         nullptr},
        {"variable one past",
         "{" + format + R"(, "variables": {"a": ")" + std::string(32768, 'a') +
             R"(", "b": "${a}${a}!"}, "arguments": ["${b}"]})",
         "native game launch profile variable b expands to more than 65536 bytes: @"},
        {"argument list",
         "{" + format + R"(, "variables": {"a": ")" + big + R"("}, "arguments": [)" +
             [] {
                 std::string list;
                 for (int index = 0; index < 30; ++index) {
                     list += index == 0 ? "\"${a}\"" : ", \"${a}\"";
                 }
                 return list;
             }() +
             "]}",
         "native game launch profile arguments expand to more than 1048576 bytes: @"},
        {"file size", "{" + format + R"(, "arguments": ["x"], "pad": ")" + std::string(1u << 20, 'p') + "\"}",
         "native game launch profile is larger than 1048576 bytes: @"},
    };
    for (const Row& row : rows) {
        // Adds the row name to failures raised in this pass of the loop, as all rows share one
        // test.
        SCOPED_TRACE(row.name);
        vuri_test::TempDir folder;
        const fs::path profile = folder.Path() / "native-launch.json";
        vuri_test::WriteFile(profile, row.text);
        if (row.error == nullptr) {
            EXPECT_EQ(LoadNativeGameLaunchProfile(profile, std::nullopt).at(0).size(), 65536u);
            continue;
        }
        try {
            LoadNativeGameLaunchProfile(profile, std::nullopt);
            // Unlike FAIL, this does not return, so the remaining rows still run.
            ADD_FAILURE() << "no error, expected: " << row.error;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), Substitute(row.error, profile.string()));
        }
    }
}

TEST(NativeGameLaunchProfile, RuntimeFolderHasNoTrailingSlash) {
    const std::optional<std::string> folder = WexorNativeGame::RuntimeBaseFolder();
    // Having no runtime folder is a valid result, and then there is nothing to check.
    if (folder.has_value()) {
        EXPECT_FALSE(folder->empty());
        // Profiles write "${runtime_dir}/code.bin", so a trailing slash here would be doubled.
        EXPECT_NE(folder->back(), '/');
        EXPECT_EQ(fs::path(*folder), fs::path(*folder).lexically_normal());
    }
}

}  // namespace

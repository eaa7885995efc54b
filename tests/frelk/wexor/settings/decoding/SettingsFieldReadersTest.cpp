// The shared field readers of the settings decoders, value by value.
#include "engine/runtime/duomar_recomp/src/frelk/wexor/settings/decoding/SettingsFieldReaders.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/json/SettingsNames.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::IssueLines;

// ExpectScalars reads under the fixed path Graphics.X, so its rows need only these two lines. An
// absent member gives the first; a member that is there but refused, null included, gives the
// second.
constexpr const char* kMissing = "Graphics.X: missing value restored from defaults";
constexpr const char* kInvalid = "Graphics.X: invalid value restored from defaults";

// Reads member "X" of {"X": value} (or of {} when the value is discarded) into a field holding `start`.
template <typename T>
struct ScalarCase {
    json value;
    T expected;  // `start` when the value is refused
    // nullptr means accepted: ReadScalar returns true, Changed stays false and no issue is added.
    // A text here reverses all three.
    const char* issue;
};

// T has to be written out at the call. A braced list takes no part in deduction, so T would come
// from the start value alone, and a 7 would test int instead of the unsigned width.
template <typename T>
void ExpectScalars(T start, const std::vector<ScalarCase<T>>& cases) {
    for (const ScalarCase<T>& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const json parent = c.value.is_discarded() ? json::object() : json{{"X", c.value}};
        GraphicsSettingsLoadResult result;
        T field = start;
        const bool stored = ReadScalar(parent, "X", field, "Graphics.X", result);
        EXPECT_EQ(field, c.expected);
        EXPECT_EQ(stored, c.issue == nullptr);
        EXPECT_EQ(result.Changed, c.issue != nullptr);
        EXPECT_EQ(IssueLines(result.Issues), c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
    }
}

// Distinct from null, so one row can ask for an empty parent while another stores a real null.
const json kAbsent = json::value_t::discarded;

TEST(SettingsFieldReadersTest, UnsignedIntegersTakeIntegersWithinTheirWidth) {
    // The first row is a signed json number and the second an unsigned one, so both integer kinds
    // are read. 4294967295 is 2^32 - 1, the largest that fits; 4294967296 must leave the field at
    // 7, where a plain cast would store 0.
    ExpectScalars<std::uint32_t>(7, {
                                        {1920, 1920, nullptr},
                                        {4294967295u, 4294967295u, nullptr},
                                        {0, 0, nullptr},
                                        {1920.0, 7, kInvalid},  // whole, but a floating-point number
                                        {-1, 7, kInvalid},
                                        {4294967296u, 7, kInvalid},
                                        {"1920", 7, kInvalid},
                                        {true, 7, kInvalid},
                                        {nullptr, 7, kInvalid},  // null is present, so invalid
                                        {kAbsent, 7, kMissing},
                                    });
    ExpectScalars<std::uint8_t>(7, {{255, 255, nullptr}, {256, 7, kInvalid}, {json(std::int64_t{-1}), 7, kInvalid}});
    ExpectScalars<std::uint16_t>(7, {{65535, 65535, nullptr}, {65536, 7, kInvalid}, {2.0, 7, kInvalid}});
}

TEST(SettingsFieldReadersTest, FloatsTakeAnyFiniteNumberWithinTheFloatRange) {
    // Unlike the unsigned readers, this one takes integers and floating-point numbers alike.
    // 3.4028234663852886e38 is the largest finite float, accepted with both signs, while 1e39 lies
    // beyond it and is refused. Lost precision is no reason to refuse: 0.1 and
    // 18446744073709551615 are stored as the nearest float, the latter as 2^64.
    ExpectScalars<float>(0.5f, {
                                   {2, 2.0f, nullptr},
                                   {-3.25, -3.25f, nullptr},
                                   {0.1, 0.1f, nullptr},
                                   {3.4028234663852886e38, 3.4028234663852886e38f, nullptr},
                                   {-3.4028234663852886e38, -3.4028234663852886e38f, nullptr},
                                   {18446744073709551615u, 18446744073709551615.0f, nullptr},
                                   {1e39, 0.5f, kInvalid},
                                   {-1e39, 0.5f, kInvalid},
                                   {"1", 0.5f, kInvalid},
                                   {false, 0.5f, kInvalid},
                                   {nullptr, 0.5f, kInvalid},
                                   {kAbsent, 0.5f, kMissing},
                               });
}

TEST(SettingsFieldReadersTest, BoolsAndTextsTakeOnlyTheirOwnType) {
    ExpectScalars<bool>(false, {
                                   {true, true, nullptr},
                                   {1, false, kInvalid},
                                   {"true", false, kInvalid},
                                   {kAbsent, false, kMissing},
                               });
    // An empty text is a stored value, not a missing one, and overwrites "old".
    ExpectScalars<std::string>("old", {
                                          {"packs", "packs", nullptr},
                                          {"", "", nullptr},
                                          {3, "old", kInvalid},
                                          {nullptr, "old", kInvalid},
                                          {kAbsent, "old", kMissing},
                                      });
}

TEST(SettingsFieldReadersTest, HashesTakeHexTextOrNonNegativeIntegers) {
    struct HashCase {
        json value;
        std::uint64_t expected;
        const char* issue;
        // Kept apart from the issue: a numeric hash such as 255 is stored without an issue and
        // still sets Changed, a pairing that ScalarCase cannot express.
        bool changed;
    };
    // Differs from every accepted value below, so a field that was never written cannot pass for
    // one that was read.
    constexpr std::uint64_t kStart = 0xabc;
    // Text takes one to sixteen hex digits in either case after an optional 0x or 0X; the 17
    // digits here are 2^64, one more than fits. Signs and leading blanks are refused, although
    // strtoull would take "-1", "+1" and " ff". The message tells bad text ("invalid hexadecimal
    // hash") from a wrong type ("invalid hash"), and 255.0 counts as a wrong type although it is
    // whole.
    const std::vector<HashCase> cases = {
        {"0x00ff", 255, nullptr, false},
        {"FF", 255, nullptr, false},
        {"0XfF", 255, nullptr, false},
        {"0", 0, nullptr, false},
        {"ffffffffffffffff", UINT64_MAX, nullptr, false},
        {"0x0000000000000001", 1, nullptr, false},  // 16 digits after the prefix
        {255, 255, nullptr, true},                  // numeric: stored, written back as text
        {json(std::int64_t{5}), 5, nullptr, true},
        {UINT64_MAX, UINT64_MAX, nullptr, true},
        {"0x", kStart, "invalid hexadecimal hash restored from defaults", true},
        {"", kStart, "invalid hexadecimal hash restored from defaults", true},
        {"10000000000000000", kStart, "invalid hexadecimal hash restored from defaults", true},  // 17 digits
        {"-1", kStart, "invalid hexadecimal hash restored from defaults", true},
        {"+1", kStart, "invalid hexadecimal hash restored from defaults", true},
        {" ff", kStart, "invalid hexadecimal hash restored from defaults", true},
        {"ffg", kStart, "invalid hexadecimal hash restored from defaults", true},
        {"x1", kStart, "invalid hexadecimal hash restored from defaults", true},
        {-1, kStart, "invalid hash restored from defaults", true},
        {255.0, kStart, "invalid hash restored from defaults", true},
        {true, kStart, "invalid hash restored from defaults", true},
        {nullptr, kStart, "invalid hash restored from defaults", true},
        {json::array(), kStart, "invalid hash restored from defaults", true},
        {kAbsent, kStart, "missing hash restored from defaults", true},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const json parent = c.value.is_discarded() ? json::object() : json{{"H", c.value}};
        GraphicsSettingsLoadResult result;
        std::uint64_t field = kStart;
        ReadHash(parent, "H", field, "Graphics.H", result);
        EXPECT_EQ(field, c.expected);
        EXPECT_EQ(result.Changed, c.changed);
        const std::vector<std::string> expected =
            c.issue ? std::vector<std::string>{std::string("Graphics.H: ") + c.issue} : std::vector<std::string>{};
        EXPECT_EQ(IssueLines(result.Issues), expected);
    }
}

TEST(SettingsFieldReadersTest, FloatArraysAreStoredWhole) {
    struct ArrayCase {
        json value;
        std::array<float, 3> expected;
        const char* issue;
    };
    // Three different values make a half-finished write visible: {1, "x", 0.5} must leave 0.25 in
    // the first slot, not 1.
    const std::array<float, 3> start{0.25f, 0.5f, 0.75f};
    const char* kArray = "Graphics.T: invalid color array restored from defaults";
    const char* kComponent = "Graphics.T: invalid color component restored from defaults";
    // A wrong length, a value that is no array and an absent member share one message; there is no
    // separate one for missing. The component message is for three elements of which one is no
    // number or exceeds the float range. In json's brace notation {{"R", 1}} is the object {"R":
    // 1}, not a nested array.
    const std::vector<ArrayCase> cases = {
        {{1, 0.5, 0}, {1.0f, 0.5f, 0.0f}, nullptr},
        {{1, 0.5}, start, kArray},
        {{1, 0.5, 0, 0}, start, kArray},
        {{{"R", 1}}, start, kArray},
        {nullptr, start, kArray},
        {kAbsent, start, kArray},
        {{1, "x", 0.5}, start, kComponent},
        {{1, 0.5, 1e39}, start, kComponent},
        {{true, 0.5, 0}, start, kComponent},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const json parent = c.value.is_discarded() ? json::object() : json{{"T", c.value}};
        GraphicsSettingsLoadResult result;
        std::array<float, 3> field = start;
        EXPECT_EQ(ReadFloatArray(parent, "T", field, "Graphics.T", result), c.issue == nullptr);
        EXPECT_EQ(field, c.expected);
        EXPECT_EQ(IssueLines(result.Issues), c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
    }
}

TEST(SettingsFieldReadersTest, EnumerationsAreReadByExactName) {
    struct EnumCase {
        json value;
        AntiAliasingMode expected;
        const char* issue;
    };
    // Case and trailing blanks count: "fxaa" must not become FXAA, nor "TAA " TAA. A text that
    // matches no name and a value that is no text have different messages, and 4 is not looked up
    // as an enumerator's number.
    const std::vector<EnumCase> cases = {
        {"TAA", AntiAliasingMode::TAA, nullptr},
        {"fxaa", AntiAliasingMode::SMAA1x, "Graphics.AA.Mode: unknown enum name restored from defaults"},
        {"TAA ", AntiAliasingMode::SMAA1x, "Graphics.AA.Mode: unknown enum name restored from defaults"},
        {4, AntiAliasingMode::SMAA1x, "Graphics.AA.Mode: invalid value restored from defaults"},
        {kAbsent, AntiAliasingMode::SMAA1x, "Graphics.AA.Mode: missing value restored from defaults"},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const json parent = c.value.is_discarded() ? json::object() : json{{"Mode", c.value}};
        GraphicsSettingsLoadResult result;
        AntiAliasingMode mode = AntiAliasingMode::SMAA1x;
        EXPECT_EQ(ReadEnum(parent, "Mode", mode, kAaNames, "Graphics.AA.Mode", result), c.issue == nullptr);
        EXPECT_EQ(mode, c.expected);
        EXPECT_EQ(IssueLines(result.Issues), c.issue ? std::vector<std::string>{c.issue} : std::vector<std::string>{});
    }

    // The older name of Interpolated2x is read, silently.
    GraphicsSettingsLoadResult result;
    FrameRateMode frameRate = FrameRateMode::Original30;
    EXPECT_TRUE(
        ReadEnum(json{{"Mode", "Fixed60"}}, "Mode", frameRate, kFrameRateNames, "Graphics.FrameRate.Mode", result));
    EXPECT_EQ(frameRate, FrameRateMode::Interpolated2x);
    EXPECT_TRUE(result.Issues.empty());
    // The alias leaves the result unmarked, in contrast to a numeric hash, which is accepted but
    // sets Changed.
    EXPECT_FALSE(result.Changed);
}

TEST(SettingsFieldReadersTest, ObjectsAndMembersAreFoundByExactKey) {
    const json parent = {{"Window", {{"Mode", "Windowed"}}}, {"Output", 3}, {"Null", nullptr}};
    EXPECT_NE(FindMember(parent, "Null"), nullptr);  // null counts as present
    EXPECT_EQ(FindMember(parent, "window"), nullptr);
    // An array holding the object is not searched; members are found only directly in an object.
    EXPECT_EQ(FindMember(json::array({parent}), "Window"), nullptr);

    // One record gathers the four calls below, so the list also fixes their order and shows that
    // finding "Window" adds nothing.
    GraphicsSettingsLoadResult result;
    EXPECT_NE(RequireObject(parent, "Window", "Graphics.Window", result), nullptr);
    EXPECT_EQ(RequireObject(parent, "Output", "Graphics.Output", result), nullptr);
    EXPECT_EQ(RequireObject(parent, "Null", "Graphics.Null", result), nullptr);
    EXPECT_EQ(RequireObject(parent, "AA", "Graphics.AA", result), nullptr);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(IssueLines(result.Issues), (std::vector<std::string>{
                                             "Graphics.Output: non-object value restored from defaults",
                                             "Graphics.Null: non-object value restored from defaults",
                                             "Graphics.AA: missing object restored from defaults",
                                         }));
    EXPECT_TRUE(result.Changed);
}

TEST(SettingsFieldReadersTest, OptionalKeysMarkTheResultOnlyWhenAskedTo) {
    const json object = {{"Present", 1}};
    GraphicsSettingsLoadResult result;
    const SettingsObjectReader reader(object, "Graphics.O", result);
    // The order of the three calls matters: nothing clears Changed between them, so the one that
    // sets it comes last.
    EXPECT_FALSE(reader.Present("Absent", WhenAbsent::Silent));
    EXPECT_FALSE(result.Changed);
    EXPECT_TRUE(reader.Present("Present", WhenAbsent::MarkChanged));
    EXPECT_FALSE(result.Changed);
    EXPECT_FALSE(reader.Present("Absent", WhenAbsent::MarkChanged));
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.Issues.empty());
    // PathOf appends the key after a dot and ElementPath adds the index in brackets. The member
    // need not exist: "Rules" is not in object.
    EXPECT_EQ(ElementPath(reader.PathOf("Rules"), 12), "Graphics.O.Rules[12]");
}

// The legacy reader: booleans and integers of either kind, found level by level, silently.
TEST(SettingsFieldReadersTest, LegacyBooleansTakeBooleansAndIntegers) {
    const std::array<std::string_view, 3> keys{"CVars", "gSettings", "X"};
    struct LegacyCase {
        json root;
        bool found;
        bool expected;  // the field starts true
    };
    // Builds {"CVars": {"gSettings": {"X": value}}}, so the rows that use it vary only the value
    // at the end of the path; the later rows break the path itself.
    const auto at = [](json value) { return json{{"CVars", {{"gSettings", {{"X", std::move(value)}}}}}}; };
    // Zero of either integer kind is false and the other integers are true, from -3 up to 2^64 -
    // 1. A floating-point, text, null or container value is refused, and so is a path that meets a
    // non-object on the way: "CVars" as an array, "gSettings" as 0, or a root that is itself a
    // number.
    const std::vector<LegacyCase> cases = {
        {at(false), true, false},
        {at(true), true, true},
        {at(0), true, false},
        {at(-3), true, true},
        {at(json(0u)), true, false},
        {at(json(18446744073709551615u)), true, true},
        {at(1.0), false, true},
        {at("0"), false, true},
        {at(nullptr), false, true},
        {at(json::object()), false, true},
        {at(json::array({0})), false, true},
        {json{{"CVars", {{"gSettings", 0}}}}, false, true},
        {json{{"CVars", json::array({json{{"gSettings", {{"X", 0}}}}})}}, false, true},
        {json::object(), false, true},
        {json(0), false, true},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(c.root.dump());
        // Since the field starts true, a false proves a write, whereas a true proves nothing by
        // itself; the rows that read a true value rely on the return value checked next.
        bool field = true;
        // The call takes no result record and no path, so a refusal shows only in the return
        // value.
        EXPECT_EQ(ReadLegacyValue(c.root, keys, field), c.found);
        EXPECT_EQ(field, c.expected);
    }
}

}  // namespace
}  // namespace Frelk::Wexor

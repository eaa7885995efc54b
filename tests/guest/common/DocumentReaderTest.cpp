// The one range check every document number passes before it is narrowed, and the state-document wording
// built on it.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"
#include "runtime/guest/common/ErrorText.h"

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;

// Parsed from text, as documents are: non-negative integers arrive unsigned, "-0" and negatives signed.
json Parsed(const char* text) {
    // Malformed text makes parse throw, so a mistyped literal ends the test and is never checked
    // as a value.
    return json::parse(text);
}

TEST(DocumentReader, UnsignedFieldsTakeOnlyIntegersWithinTheirRange) {
    struct Case {
        const char* text;
        DocumentNumberFault fault;
        std::uint16_t value;
    };
    // The type is judged before the size: 1.0 is whole but parsed as a float, so it is NotInteger.
    // A value below zero reports Negative, not OutOfRange. Plain narrowing would turn 65536 into 0
    // and 18446744073709551615 into 65535, both of which look valid.
    const Case cases[] = {
        {"0", DocumentNumberFault::None, 0},
        {"65535", DocumentNumberFault::None, 65535},
        {"-0", DocumentNumberFault::None, 0},
        {"65536", DocumentNumberFault::OutOfRange, 0},
        {"18446744073709551615", DocumentNumberFault::OutOfRange, 0},
        {"-1", DocumentNumberFault::Negative, 0},
        {"-9223372036854775808", DocumentNumberFault::Negative, 0},
        {"1.0", DocumentNumberFault::NotInteger, 0},
        {"\"7\"", DocumentNumberFault::NotInteger, 0},
        {"true", DocumentNumberFault::NotInteger, 0},
        {"null", DocumentNumberFault::NotInteger, 0},
    };
    for (const Case& c : cases) {
        // A marker that no case expects as its value; starting from 0 would hide a failed check
        // that still wrote 0.
        std::uint16_t out = 0x5A5A;
        EXPECT_EQ(CheckDocumentInteger<std::uint16_t>(Parsed(c.text), &out), c.fault) << c.text;
        // Nothing is narrowed unless the check passed.
        EXPECT_EQ(out, c.fault == DocumentNumberFault::None ? c.value : 0x5A5A) << c.text;
    }
}

TEST(DocumentReader, SignedFieldsAndNarrowerBoundsAreChecked) {
    std::int16_t value = 0;
    EXPECT_EQ(CheckDocumentInteger<std::int16_t>(Parsed("-32768"), &value), DocumentNumberFault::None);
    EXPECT_EQ(value, -32768);
    // For a signed field, a number below the minimum is OutOfRange; Negative is what the unsigned
    // fields above report.
    EXPECT_EQ(CheckDocumentInteger<std::int16_t>(Parsed("-32769"), &value), DocumentNumberFault::OutOfRange);
    EXPECT_EQ(CheckDocumentInteger<std::int16_t>(Parsed("32768"), &value), DocumentNumberFault::OutOfRange);
    // An unsigned number beyond every signed range.
    std::int64_t wide = 0;
    // This is 2^63, one more than the int64 maximum. The parser stores it as unsigned, and a plain
    // cast would turn it into a negative number.
    EXPECT_EQ(CheckDocumentInteger<std::int64_t>(Parsed("9223372036854775808"), &wide),
              DocumentNumberFault::OutOfRange);
    // Field-specific bounds inside the type's range.
    std::uint32_t bounded = 0;
    // The limits are 5 to 9 with the upper one included: 4 and 10 fit the type but fail, 9 passes.
    EXPECT_EQ(CheckDocumentInteger<std::uint32_t>(Parsed("4"), &bounded, 5u, 9u), DocumentNumberFault::OutOfRange);
    EXPECT_EQ(CheckDocumentInteger<std::uint32_t>(Parsed("10"), &bounded, 5u, 9u), DocumentNumberFault::OutOfRange);
    EXPECT_EQ(CheckDocumentInteger<std::uint32_t>(Parsed("9"), &bounded, 5u, 9u), DocumentNumberFault::None);
    EXPECT_EQ(bounded, 9u);
}

TEST(DocumentReader, StateDocumentReadersNameTheField) {
    const json object = Parsed(R"({"small": 300, "negative": -2, "text": "x", "ok": 7})");
    EXPECT_EQ(state_json::ReadU32(object, "ok"), 7u);
    // Runs a reader and returns its exception text. A reader that wrongly accepts its field gives
    // "no exception", so the comparison fails and shows what happened.
    const auto message = [&](auto read) {
        try {
            read();
        } catch (const std::exception& exception) {
            return std::string(exception.what());
        }
        return std::string("no exception");
    };
    // 300 is above the 255 that eight bits hold, though it is a valid unsigned integer.
    EXPECT_EQ(message([&] { state_json::ReadU8(object, "small"); }), "small is out of range");
    EXPECT_EQ(message([&] { state_json::ReadU64(object, "negative"); }), "negative is negative");
    EXPECT_EQ(message([&] { state_json::ReadU16(object, "text"); }), "text is not an unsigned integer");
    // SignedValue gets the value already looked up, so the name is passed only for the message,
    // and its limits come from the caller.
    EXPECT_EQ(message([&] { state_json::SignedValue(object.at("text"), "text", -1, 1); }), "text is not an integer");
    EXPECT_EQ(message([&] { state_json::SignedValue(object.at("small"), "small", -1, 1); }), "small is out of range");
}

TEST(ErrorText, WritesOnlyWhenAskedAndAlwaysFails) {
    std::string error = "old";
    // The false result is the same with or without a place for the text; a null pointer just means
    // the message is dropped.
    EXPECT_FALSE(Fail(&error, "new message"));
    EXPECT_EQ(error, "new message");
    EXPECT_FALSE(Fail(nullptr, "nobody reads this"));
}

}  // namespace

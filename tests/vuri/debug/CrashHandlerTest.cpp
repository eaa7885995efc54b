// The crash report buffer: bounded appends and the callback order.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vuri/debug/CrashHandler.h"

namespace {

// The most characters the buffer holds. The terminating NUL comes on top, so a full buffer takes
// 32768 bytes.
constexpr std::size_t kLimit = 32767;

// Writes at the current end and moves the length on itself. It copies no NUL, so the string
// comparisons below need the handler to supply the zero byte after the text.
void AddSignature(char* buffer, std::size_t* length) {
    const char* text = "[callback]";
    std::memcpy(buffer + *length, text, std::strlen(text));
    *length += std::strlen(text);
}

TEST(CrashHandlerTest, AppendsStopAtTheLimit) {
    struct Case {
        std::size_t inUse;
        std::string text;
        bool line;
        std::size_t expectedLength;
        std::string expectedTail;
    };
    const Case cases[] = {
        {32760, "0123456789", false, kLimit, "0123456"},      // 7 of 10 stored
        {32757, "0123456789", false, kLimit, "0123456789"},   // fits exactly
        {32756, "0123456789", true, kLimit, "0123456789\n"},  // newline fits exactly
        {32757, "0123456789", true, kLimit, "0123456789"},    // newline past the limit is dropped
        {kLimit, "abc", false, kLimit, "x"},                  // full: nothing more
        {0, "", true, 1, "\n"},
    };
    for (const Case& c : cases) {
        Vuri::CrashHandler handler;
        // Fills the buffer to the wanted level first; the ASSERT stops the case if that level was
        // not reached.
        handler.AppendStrTrunc(std::string(c.inUse, 'x').c_str());
        ASSERT_EQ(handler.GetLength(), c.inUse);
        // True only if the text fits together with its NUL: 32757 + 10 = 32767 passes, 32760 + 10
        // = 32770 does not.
        EXPECT_EQ(handler.CheckStrLen(c.text.c_str()), c.inUse + c.text.size() < 32768);
        const std::size_t returned = c.line ? handler.AppendLine(c.text.c_str()) : handler.AppendStr(c.text.c_str());
        // The result is the length of the text passed in, not of what was stored: 10 even when 7
        // characters fit, and a newline is not counted.
        EXPECT_EQ(returned, c.text.size());
        EXPECT_EQ(handler.GetLength(), c.expectedLength) << c.inUse << " " << c.text;
        const std::string stored(handler.GetBuffer());
        EXPECT_EQ(stored.size(), c.expectedLength);  // NUL-terminated right after the text
        EXPECT_EQ(stored.substr(stored.size() - c.expectedTail.size()), c.expectedTail);
    }
}

TEST(CrashHandlerTest, PrintCommonCallsTheCallbackFirst) {
    Vuri::CrashHandler handler(&AddSignature);
    handler.AppendLine("fault at 0x1234");
    handler.PrintCommon();
    EXPECT_STREQ(handler.GetBuffer(), "fault at 0x1234\n[callback]");
    EXPECT_EQ(handler.GetLength(), std::strlen("fault at 0x1234\n[callback]"));

    // Without a callback PrintCommon adds nothing here; one registered later is used from the next
    // call on.
    Vuri::CrashHandler plain;
    plain.AppendStr("unchanged");
    plain.PrintCommon();
    EXPECT_STREQ(plain.GetBuffer(), "unchanged");
    plain.RegisterCallback(&AddSignature);
    plain.PrintCommon();
    EXPECT_STREQ(plain.GetBuffer(), "unchanged[callback]");
}

}  // namespace

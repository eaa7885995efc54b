// The developer console: usage text, line splitting and duplicate registrations.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/debug/Console.h"

namespace {

using Words = std::vector<std::string>;

// An argument's third member picks its brackets: false gives <key>, true gives [cmd]. A space
// follows each argument, so the text ends in one, and an entry without arguments gives an empty
// string.
TEST(ConsoleTest, UsageText) {
    Vuri::Console console;
    Vuri::CommandEntry entry{nullptr, "bind a key", {{"key", 0, false}, {"cmd", 0, true}}};
    EXPECT_EQ(console.BuildUsage(entry), "<key> [cmd] ");
    EXPECT_EQ(console.BuildUsage(Vuri::CommandEntry{}), "");
    console.AddCommand("bind", entry);
    EXPECT_EQ(console.BuildUsage(std::string("bind")), "<key> [cmd] ");
    // The try block stands in for EXPECT_THROW because the message is checked too. FAIL() catches
    // the case where nothing is thrown.
    try {
        console.BuildUsage(std::string("nope"));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Command not found: nope");
    }
    EXPECT_THROW(console.GetCommand("nope"), std::out_of_range);
}

TEST(ConsoleTest, RunSplitsAtEverySpace) {
    auto console = std::make_shared<Vuri::Console>();
    Words seen;
    std::shared_ptr<Vuri::Console> seenConsole;
    // The handler returns its word count, which Run passes on as its own result. The null check is
    // needed because a later call passes nullptr for the output.
    console->AddCommand("set", {[&](std::shared_ptr<Vuri::Console> self, const Words& words, std::string* output) {
                                    seen = words;
                                    seenConsole = self;
                                    if (output != nullptr) {
                                        *output = "done";
                                    }
                                    return static_cast<int>(words.size());
                                },
                                "set a variable",
                                {}});
    std::string output;
    EXPECT_EQ(console->Run("set a 1", &output), 3);
    EXPECT_EQ(seen, (Words{"set", "a", "1"}));
    EXPECT_EQ(seenConsole, console);
    EXPECT_EQ(output, "done");

    // Two spaces in a row give an empty word between them and a trailing space gives one at the
    // end, so the handler sees four words.
    EXPECT_EQ(console->Run("set  a ", nullptr), 4);
    EXPECT_EQ(seen, (Words{"set", "", "a", ""}));

    // Emptied here so that the last check proves the handler did not run for any of the three
    // lines below.
    seen.clear();
    EXPECT_EQ(console->Run("", &output), 0);        // the empty word: no such command
    EXPECT_EQ(console->Run(" set a", &output), 0);  // a leading space gives an empty first word
    EXPECT_EQ(console->Run("unknown x", nullptr), 0);
    EXPECT_TRUE(seen.empty());
}

TEST(ConsoleTest, DuplicateRegistrationKeepsTheFirst) {
    auto console = std::make_shared<Vuri::Console>();
    // Each handler returns its own number, so the result of Run tells which registration answered.
    auto handler = [](int value) {
        return [value](std::shared_ptr<Vuri::Console>, const Words&, std::string*) { return value; };
    };
    console->AddCommand("help", {handler(1), "first", {}});
    console->AddCommand("help", {handler(2), "second", {{"x", 0, false}}});
    EXPECT_TRUE(console->HasCommand("help"));
    // Command names are case-sensitive.
    EXPECT_FALSE(console->HasCommand("Help"));
    EXPECT_EQ(console->Run("help", nullptr), 1);
    EXPECT_EQ(console->GetCommand("help").description, "first");
    EXPECT_EQ(console->GetCommands().size(), 1u);
}

}  // namespace

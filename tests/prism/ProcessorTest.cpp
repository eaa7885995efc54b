#include "prism/Processor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "prism/Errors.h"
#include "tests/prism/support/IncludeFiles.h"
#include "tests/prism/support/TemplateFuzzDriver.h"
#include "tests/prism/support/TemplateRows.h"

namespace {

using prism_fuzz::Outcome;
using namespace std::string_literals;

TEST(ProcessorTest, RendersEveryRow) {
    const prism_test::ScopedIncludeFiles includes(prism_rows::include_files());
    for (const prism_rows::RenderRow& row : prism_rows::render_rows()) {
        const prism_fuzz::TemplateResult result = prism_fuzz::run_template(prism_rows::with_header(row.body));
        EXPECT_EQ(result.outcome, Outcome::Tree) << row.body << ": " << result.message;
        EXPECT_EQ(result.text, row.expected) << row.body;
    }
}

TEST(ProcessorTest, FailsEveryFailureRowWithItsMessage) {
    const prism_test::ScopedIncludeFiles includes(prism_rows::include_files());
    for (const prism_rows::RenderFailureRow& row : prism_rows::render_failure_rows()) {
        const prism_fuzz::TemplateResult result = prism_fuzz::run_template(prism_rows::with_header(row.body));
        EXPECT_EQ(result.outcome, row.failure) << row.body << ": " << result.message;
        if (!row.message.empty()) {
            EXPECT_EQ(result.message, row.message) << row.body;
        }
    }
}

// The fuzz driver over the rows (its target runs only in the fuzz build): each template alone, and with
// every include file served for any path.
TEST(ProcessorTest, FuzzDriverAcceptsTheRows) {
    std::vector<std::string> inputs = prism_rows::all_templates();
    for (const auto& [path, text] : prism_rows::include_files()) {
        inputs.push_back(prism_rows::with_header("@include(\"any\")\n") + '\0' + text);
    }
    inputs.push_back("@prism(type=x)\n@include(path)\n\0@prism(type=x)\n@include(path)\n"s);
    inputs.push_back("");
    for (const std::string& input : inputs) {
        EXPECT_EQ(prism_fuzz::RunTemplateFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
                  "")
            << input;
    }
}

TEST(ProcessorTest, PopulateRefusesDirectiveNamesInOrderAndKeepsTheTable) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"@if"}, "Reserved keyword if"},
        {{"@else"}, "Reserved keyword else"},
        {{"@elseif"}, "Reserved keyword elseif"},
        {{"@for"}, "Reserved keyword for"},
        {{"@end"}, "Reserved keyword end"},
        {{"@prism"}, "Reserved keyword prism"},
        {{"@prism", "@for"}, "Reserved keyword for"},
        {{"@end", "@else", "x"}, "Reserved keyword else"},
    };
    for (const auto& [names, message] : rows) {
        prism::Processor processor;
        processor.populate({{"kept", 1}});
        prism::VariableTable table;
        for (const std::string& name : names) {
            table[name] = 0;
        }
        try {
            processor.populate(table);
            ADD_FAILURE() << message;
        } catch (const prism::SyntaxError& error) {
            EXPECT_EQ(error.message, message);
        }
        EXPECT_EQ(processor.variables.size(), 1u);
        EXPECT_EQ(processor.variables.count("kept"), 1u);
    }
    prism::Processor processor;
    processor.populate({{"old", 1}});
    processor.populate({{"if", 2}});  // only the directive spellings are reserved
    EXPECT_EQ(processor.variables.count("old"), 0u);
    EXPECT_EQ(processor.variables.count("if"), 1u);
}

TEST(ProcessorTest, ProcessAnswersEverythingRenderedSoFar) {
    prism::Processor processor;
    processor.populate({{"n", 1}});
    processor.load("@prism(type=x)\n  line @{n}\n\n@{n = n + 1}\n");
    EXPECT_EQ(processor.process(), "line 1\n");
    EXPECT_EQ(processor.process(), "line 1\nline 2\n");
    EXPECT_EQ(std::get<int>(processor.variables.at("n")), 3);
}

TEST(ProcessorTest, AFailedRenderingKeepsWhatWasWritten) {
    prism::Processor processor;
    processor.load("@prism(type=x)\nbefore\n@{missing}\n");
    EXPECT_THROW(processor.process(), prism::SyntaxError);
    EXPECT_EQ(processor.output.str(), "before\n");
}

TEST(ProcessorTest, IncludesNeedALoader) {
    prism::Processor processor;
    processor.load("@prism(type=x)\n@include(\"a\")\n");
    try {
        processor.process();
        ADD_FAILURE() << "no failure";
    } catch (const prism::RuntimeError& error) {
        EXPECT_STREQ(error.what(), "Include loader not set");
    }
}

// The include's path is evaluated with the table as it stands when the parse meets it: before anything of
// the template has rendered.
TEST(ProcessorTest, IncludePathsAreEvaluatedWithTheTableAtParseTime) {
    const prism_test::ScopedIncludeFiles includes(std::map<std::string, std::string>{
        {"one.inc", "@prism(type=x)\nfrom one\n"}, {"two.inc", "@prism(type=x)\nfrom two\n"}});
    prism::Processor processor;
    processor.populate({{"k", 1}});
    processor.include_loader = &prism_test::load_include;
    processor.load("@prism(type=x)\n@{k = 2}\n@include(if k == 1 then \"one\" + \".inc\" else \"two.inc\")\n@{k}\n");
    EXPECT_EQ(processor.process(), "from one\n2\n");
}

// What one template answers: its rendering, or the message of its failure.
std::string outcome(const std::string& body) {
    const prism_fuzz::TemplateResult result = prism_fuzz::run_template(prism_rows::with_header(body));
    return result.outcome == Outcome::Tree ? result.text : result.message;
}

// A chain of files f1, f2, ... each including the next, the last one saying "end".
std::map<std::string, std::string> include_chain(int files) {
    std::map<std::string, std::string> chain;
    for (int i = 1; i < files; ++i) {
        chain["f" + std::to_string(i)] = "@prism(type=x)\n@include(\"f" + std::to_string(i + 1) + "\")\n";
    }
    chain["f" + std::to_string(files)] = "@prism(type=x)\nend\n";
    return chain;
}

TEST(ProcessorTest, IncludesStopAtSixtyFourPerParseAndOneMebibyteOfText) {
    {
        const prism_test::ScopedIncludeFiles includes(include_chain(64));
        EXPECT_EQ(outcome("@include(\"f1\")\n"), "end\n");
    }
    {
        const prism_test::ScopedIncludeFiles includes(include_chain(65));
        EXPECT_EQ(outcome("@include(\"f1\")\n"), "Too many includes fromf65");
    }
    const std::string half = "@prism(type=x)\n" + std::string(512 * 1024, 'h') + "\n";
    const prism_test::ScopedIncludeFiles includes(std::map<std::string, std::string>{{"half", half}});
    EXPECT_EQ(outcome("@include(\"half\")\n").size(), 512u * 1024 + 1);
    EXPECT_EQ(outcome("@include(\"half\")@include(\"half\")\n"), "Too many includes fromhalf");
}

// Rendering and releasing recurse per block level, so nesting is bounded.
TEST(ProcessorTest, BlocksNestAtMostTwoHundredFiftySixDeep) {
    const auto nested = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i) {
            body += "@if(a)\n";
        }
        body += "deep\n";
        for (int i = 0; i < depth; ++i) {
            body += "@end\n";
        }
        return body;
    };
    EXPECT_EQ(outcome(nested(256)), "deep\n");
    EXPECT_EQ(outcome(nested(257)), "Blocks nested too deeply");
}

struct Received {
    prism::Processor* processor = nullptr;
    std::vector<int> arguments;  // the int arguments received
};

Received& received() {
    static Received instance;
    return instance;
}

prism::Value* record(prism::Processor* processor, prism::Value* first, prism::Value* second) {
    received().processor = processor;
    received().arguments.clear();
    for (prism::Value* argument : {first, second}) {
        if (argument != nullptr) {
            received().arguments.push_back(std::get<int>(*argument));
        }
    }
    return new prism::Value(std::string("done"));
}

TEST(ProcessorTest, NativeCallsReceiveTheProcessorAndCopiesOfTheirArguments) {
    prism::Processor processor;
    processor.populate({{"f", prism::Native<&record>()}, {"x", 2}});
    processor.load("@prism(type=x)\n@{f(1, x)}\n");
    EXPECT_EQ(processor.process(), "done\n");
    EXPECT_EQ(received().processor, &processor);
    EXPECT_EQ(received().arguments, (std::vector<int>{1, 2}));
}

TEST(ProcessorTest, MoreThanTwentyArgumentsGiveNothing) {
    prism::Processor processor;
    processor.populate({{"f", prism::Native<&record>()}});
    std::string twenty = "0";
    for (int i = 1; i < 20; ++i) {
        twenty += ", " + std::to_string(i);
    }
    processor.load("@prism(type=x)\n[@{f(" + twenty + ")}]\n[@{f(" + twenty + ", 20)}]\n");
    received() = {};
    EXPECT_EQ(processor.process(), "[done]\n[]\n");
    EXPECT_EQ(received().arguments, (std::vector<int>{0, 1}));  // the 20-argument call only
}

// Both operands of every operator are evaluated, whatever the first one was.
TEST(ProcessorTest, LogicalOperatorsEvaluateBothOperands) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"@{a || f(1)}\n", "1\n"},
        {"@{zero && f(1)}\n", "0\n"},
        {"@{f(1) || a}\n", "1\n"},
    };
    for (const auto& [body, expected] : rows) {
        prism_rows::f_calls() = 0;
        const prism_fuzz::TemplateResult result = prism_fuzz::run_template(prism_rows::with_header(body));
        EXPECT_EQ(result.text, expected) << body << ": " << result.message;
        EXPECT_EQ(prism_rows::f_calls(), 1) << body;
    }
}

}  // namespace

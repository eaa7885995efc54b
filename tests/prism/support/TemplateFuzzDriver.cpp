// The fuzz driver of TemplateFuzzDriver.h.

#include "tests/prism/support/TemplateFuzzDriver.h"

#include <exception>
#include <string_view>
#include <typeinfo>

#include "prism/Processor.h"
#include "tests/prism/support/IncludeFiles.h"
#include "tests/prism/support/TemplateRows.h"

namespace prism_fuzz {

TemplateResult run_template(const std::string& text) {
    TemplateResult result;
    try {
        prism::Processor processor;
        processor.populate(prism_rows::standard_table());
        processor.load(text);
        processor.include_loader = &prism_test::load_include;
        result.text = processor.process();
    } catch (const std::exception& error) {
        // An exception the classifier does not name is rethrown unchanged. For a named one, text
        // stays empty, because the assignment from process() was never completed.
        if (!classify_failure(error, &result.outcome)) {
            throw;
        }
        result.message = error.what();
    }
    return result;
}

std::string RunTemplateFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find('\0');
    const std::string text(input.substr(0, separator));
    // Without a NUL, find gives npos: the substr above then takes the whole input, but npos + 1
    // wraps to 0 and would serve that same input again as the body, so an empty view is chosen
    // instead. The bytes "ab", NUL, "cd" give the template "ab" and the body "cd".
    const std::string body(separator == std::string_view::npos ? std::string_view() : input.substr(separator + 1));
    try {
        // Named so that it lives until the run is over; a temporary would be gone before
        // run_template starts.
        const prism_test::ScopedIncludeFiles includes({}, body);
        const TemplateResult result = run_template(text);
        if (result.outcome != Outcome::Tree && result.message.empty()) {
            return "a failure without a message";
        }
    } catch (...) {
        return escaped_exception();
    }
    return "";
}

}  // namespace prism_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prism_fuzz::abort_on_fault("template", prism_fuzz::RunTemplateFuzzInput(data, size));
    return 0;
}
#endif

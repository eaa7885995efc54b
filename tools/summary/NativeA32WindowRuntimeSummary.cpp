#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace WexorA32Window {

bool WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs, std::string* error) {
    if (inputs.outputPath.empty()) {
        return true;
    }
    nlohmann::json summary = nlohmann::json::object();
    for (const auto& [key, value] : inputs.hdFontCounters) {
        summary[key] = value;
    }
    const std::string text = summary.dump(2) + "\n";
    std::filesystem::path temporary = inputs.outputPath;
    temporary += ".tmp";
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (error != nullptr) {
            *error = reason + ": " + inputs.outputPath.string();
        }
        return false;
    };
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            return fail("cannot write the run summary");
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, inputs.outputPath, renamed);
    if (renamed) {
        return fail("cannot replace the run summary");
    }
    return true;
}

}  // namespace WexorA32Window

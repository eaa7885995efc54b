// The engine's default logger swapped for one that writes into a string for the test to read.

#include "tests/frelk/vulkan/support/LogCapture.h"

#include <utility>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace wexor::test::vulkan {

// The initializer takes the current default logger into previous_ before the body installs the
// capturing one; the destructor depends on that handle.
LogCapture::LogCapture() : previous_(spdlog::default_logger()) {
    // The sink holds a reference to stream_, not a copy, so this logger must not write after the
    // capture is gone.
    auto logger =
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_));
    logger->set_pattern("%l %v");
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
}

LogCapture::~LogCapture() {
    spdlog::set_default_logger(previous_);
}

std::vector<std::string> LogCapture::Lines() const {
    // Splits a copy of the text, so messages logged later do not show up.
    std::istringstream text(stream_.str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LogCapture::LinesContaining(std::string_view text) const {
    std::vector<std::string> lines;
    // Lines() builds a fresh vector, so moving strings out of it leaves the capture unchanged.
    for (std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace wexor::test::vulkan

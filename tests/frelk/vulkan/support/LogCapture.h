#pragma once
// Everything logged through the engine's default logger while the capture lives, one line per message
// in the form "<level> <message>" (levels "info", "warning", ...); the previous logger comes back at
// the end.
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace wexor::test::vulkan {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> Lines() const;
    // The lines that contain the text, in order.
    std::vector<std::string> LinesContaining(std::string_view text) const;

private:
    std::ostringstream stream_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace wexor::test::vulkan

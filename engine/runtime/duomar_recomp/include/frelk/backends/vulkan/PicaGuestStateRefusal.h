#pragma once
// A guest state the native PICA path cannot draw (an unsupported register value, geometry that does not
// fit the frame's transient arena, a range outside what was captured). The console would only draw such
// a draw oddly, so it must not end the run: the backend's draw entry points catch this one exception
// type, skip the draw (answering true), count it by message and log each message once. Every other
// failure keeps its false.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Frelk {

class PicaGuestStateRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The draws skipped over a run, by refusal message, for the run summary.
struct NativePicaDrawSkips {
    std::map<std::string, std::uint64_t, std::less<>> byMessage;
    std::uint64_t total = 0;

    // Counts one skipped draw; true when it is the first with this message (the one to log).
    bool Count(std::string_view message);
};

}  // namespace Frelk

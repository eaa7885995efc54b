#pragma once

// A failure that ends the run once its own message is on standard error (a scripted save that could not
// be written, say): the process entry exits with status 1 without printing the message again.

#include <stdexcept>

namespace WexorA32Window {

class ReportedRunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace WexorA32Window

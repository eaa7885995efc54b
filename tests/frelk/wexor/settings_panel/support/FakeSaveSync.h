#pragma once
// The cloud-save functions the General page calls, answered from a state the test sets and recording
// the calls, in place of the application shell's bookkeeping.
#include <string>
#include <vector>

namespace Frelk::Wexor::Testing {

struct FakeSaveSync {
    bool enabled = false;
    bool conflict = false;
    std::string status = "iCloud sync is unavailable in this signing configuration.";
    std::vector<std::string> calls;  // "SetEnabled(1)", "Request", "Resolve(0)", ...
};

// The process's one fake, reset by the test.
FakeSaveSync& SaveSync();

}  // namespace Frelk::Wexor::Testing

#pragma once
// A settings runtime built from a map environment, a clock the test sets and a port of its choice.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/wexor/settings/support/EnvironmentMap.h"

namespace Frelk::Wexor::Testing {

struct RuntimeUnderTest {
    explicit RuntimeUnderTest(std::shared_ptr<GraphicsSettingsPersistencePort> port, EnvironmentMap variables = {})
        : environment(std::move(variables)),
          runtime(
              LookupIn(environment), [this] { return now.load(); }, std::move(port)) {}

    // As a renderer that can do everything: then validation leaves settings as the reader does.
    void ReportEveryCapability() {
        for (size_t capability = 0; capability < kGraphicsCapabilityCount; ++capability) {
            runtime.SetCapability(static_cast<GraphicsCapability>(capability), true, "");
        }
    }

    EnvironmentMap environment;
    std::atomic<uint64_t> now{1000};
    GraphicsSettingsRuntime runtime;
};

}  // namespace Frelk::Wexor::Testing

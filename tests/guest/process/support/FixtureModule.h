#pragma once

// Tests that run guest code through a fixture title module. The module loads once per process, so these
// tests run in CTest entries of their own that name the module (WEXOR_TITLE_MODULE) and set
// WEXOR_ISOLATED to an entry name beginning with the given prefix; elsewhere they skip themselves.

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/guest/module/TitleModuleLoader.h"

namespace runloop_test {

inline bool InFixtureModuleEntry(const char* prefix) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    return entry != nullptr && std::strncmp(entry, prefix, std::strlen(prefix)) == 0 &&
           std::getenv("WEXOR_TITLE_MODULE") != nullptr;
}

// Selects the module named by WEXOR_TITLE_MODULE (once per process).
inline bool ConfigureFixtureModule() {
    static const bool configured = [] {
        WexorNativeGame::ConfigureTitlePlugin(std::getenv("WEXOR_TITLE_MODULE"));
        return WexorNativeGame::WexorWholeAotAvailable();
    }();
    return configured;
}

}  // namespace runloop_test

#define WEXOR_REQUIRE_FIXTURE_MODULE(prefix)                                                        \
    do {                                                                                            \
        if (!runloop_test::InFixtureModuleEntry(prefix)) {                                          \
            GTEST_SKIP() << "runs in its own process with a fixture title module";                  \
        }                                                                                           \
        ASSERT_TRUE(runloop_test::ConfigureFixtureModule()) << "the fixture module offers no code"; \
    } while (0)

#pragma once
// A fresh engine context for a test, at home in a temporary folder (VURI_HOME and XDG_DATA_HOME point at
// it), with its configuration and console variables; an earlier context is destroyed first. The test
// destroys it with Vuri::Context::DestroyInstance.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"

namespace vuri_test {

inline Vuri::Context* CreateTestContext(const TempDir& home) {
    setenv("VURI_HOME", home.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
    Vuri::Context::DestroyInstance();
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    EXPECT_TRUE(context->InitConfiguration());
    EXPECT_TRUE(context->InitConsoleVariables());
    return context;
}

}  // namespace vuri_test

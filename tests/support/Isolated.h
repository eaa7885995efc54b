#pragma once
// Tests of once-per-process behaviour run as their own CTest entry (wexor_add_isolated_test), which
// sets WEXOR_ISOLATED to the entry's name; in the ordinary run of the binary they skip themselves.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#define WEXOR_REQUIRE_ISOLATED(entry_name)                                                   \
    do {                                                                                     \
        const char* wexor_isolated_ = std::getenv("WEXOR_ISOLATED");                         \
        if (wexor_isolated_ == nullptr || std::strcmp(wexor_isolated_, (entry_name)) != 0) { \
            GTEST_SKIP() << "runs in its own process as " << (entry_name);                   \
        }                                                                                    \
    } while (0)

// The pre-backend budget: nested guest time counted once, contradictory parts.

#include <limits>

#include <gtest/gtest.h>

#include "app/session/PreBackendBudget.h"

namespace {

using WexorNativeGame::PreBackendBudget;

// A consistent frame: 4 ms of guest work of which 1 ms ran inside a 3 ms drain that spent 1 ms planning.
PreBackendBudget ConsistentFrame() {
    // The drain has 1 ms to spare over its nested guest and planning parts (3 ms against 1 + 1),
    // so a test can change one field without upsetting an unrelated rule.
    PreBackendBudget budget;
    budget.guest_seconds = 0.004;
    budget.pica_submit_seconds = 0.003;
    budget.nested_guest_seconds = 0.001;
    budget.pica_plan_seconds = 0.001;
    budget.host_frame_start_seconds = 0.0005;
    budget.input_poll_seconds = 0.0002;
    budget.dsp_mix_seconds = 0.0003;
    budget.audio_output_seconds = 0.0001;
    return budget;
}

TEST(PreBackendBudget, TotalCountsNestedGuestTimeOnce) {
    // The sum is 7.1 ms. The nested 1 ms lies in both the guest and the drain time, so it is taken
    // off once; the planning time is already inside the drain and is not added.
    EXPECT_DOUBLE_EQ(ConsistentFrame().TotalSeconds(), 0.004 + 0.003 - 0.001 + 0.0005 + 0.0002 + 0.0003 + 0.0001);
    EXPECT_TRUE(ConsistentFrame().Valid());
}

TEST(PreBackendBudget, ContradictoryPartsMakeTheFrameInvalid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        // A pointer to member, so each row can name the one field it overwrites.
        double PreBackendBudget::*field;
        double value;
        bool valid;
    };
    // The drain must cover 1 ms nested plus 1 ms planning. The two rows just below 2 ms bracket
    // the rounding slack: 5e-10 short passes and 2e-9 short does not. Negative values get no such
    // slack, as even -1e-12 is refused. NaN needs its own row because every ordered comparison
    // with it is false, so a plain "less than" check would let it through.
    const Case cases[] = {
        {"nested guest above guest", &PreBackendBudget::nested_guest_seconds, 0.0041, false},
        {"nested guest equal to guest", &PreBackendBudget::guest_seconds, 0.001, true},
        {"drain short of its parts by 2e-9", &PreBackendBudget::pica_submit_seconds, 0.002 - 2e-9, false},
        {"drain short of its parts by 5e-10", &PreBackendBudget::pica_submit_seconds, 0.002 - 5e-10, true},
        {"negative guest", &PreBackendBudget::guest_seconds, -0.001, false},
        {"negative nested guest", &PreBackendBudget::nested_guest_seconds, -1e-12, false},
        {"negative plan", &PreBackendBudget::pica_plan_seconds, -1e-12, false},
        {"negative host frame start", &PreBackendBudget::host_frame_start_seconds, -1e-12, false},
        {"negative input poll", &PreBackendBudget::input_poll_seconds, -1e-12, false},
        {"negative DSP mix", &PreBackendBudget::dsp_mix_seconds, -1e-12, false},
        {"negative audio output", &PreBackendBudget::audio_output_seconds, -1e-12, false},
        {"zero host phases", &PreBackendBudget::host_frame_start_seconds, 0.0, true},
        {"NaN drain", &PreBackendBudget::pica_submit_seconds, nan, false},
        {"infinite audio output", &PreBackendBudget::audio_output_seconds, infinity, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts from the consistent frame each time, so the verdict depends on a single changed
        // field.
        PreBackendBudget budget = ConsistentFrame();
        budget.*test.field = test.value;
        EXPECT_EQ(budget.Valid(), test.valid);
    }
}

}  // namespace

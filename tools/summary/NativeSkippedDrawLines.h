#pragma once

// The draws a run skipped, one standard-error line per non-zero reason, printed when the run ends:
// "KESTROWE_SKIPPED_DRAWS source=<queue|plan> count=<n> reason=<text>". The run summary has no member for
// these tallies, so these lines are where a scripted run finds them.

#include <cstdio>

namespace WexorNativeGame {
struct WexorPicaDrawSkipCounts;
struct WexorPicaDrawPlanRefusals;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// The submission queue's reasons (named after their counters) first, then the plan refusals by message in
// byte order; a null source prints nothing.
void WriteNativeSkippedDrawLines(std::FILE* out, const WexorNativeGame::WexorPicaDrawSkipCounts* queue,
                                 const WexorNativeGame::WexorPicaDrawPlanRefusals* plan);

}  // namespace WexorA32Window

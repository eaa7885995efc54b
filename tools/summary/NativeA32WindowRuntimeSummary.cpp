#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs&) {}

}  // namespace WexorA32Window

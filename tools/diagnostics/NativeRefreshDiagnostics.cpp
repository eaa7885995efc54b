#include "tools/diagnostics/NativeRefreshDiagnostics.h"

namespace WexorNativeGame {

void NativePcmContinuityDiagnostics::ObserveFrame(std::uint64_t, std::span<const std::int16_t>) {}

void NativeA32InputDiagnostics::Observe(const NativeA32InputFrame&) {}

}  // namespace WexorNativeGame

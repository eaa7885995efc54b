#pragma once
// What the MXAO host hands the optional module, built from the renderer's own records, and how it reads the
// module's texts back. Pure; nothing here fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/ImmerseModuleAbi.h"

namespace Frelk::Wexor {

struct EffectsSettings;
struct PicaPerspectiveCameraState;
struct TemporalViewHistory;

// One execution's record: the camera's projection and planes, the flag widened, the orientation signs of
// the surface coordinates (s, -1, s, 1, -s, -1 with s = +1 when mirrored), the settings the module reads
// widened to 32 bits, and the temporal block (zero without a temporal history).
MxaoExecuteDesc MxaoExecuteDescFor(std::uint32_t frameSlot, std::uint64_t frameSerial,
                                   const PicaPerspectiveCameraState& camera, bool flag, const EffectsSettings& settings,
                                   PicaSurfaceCoordinates coordinates, const TemporalViewHistory* temporal);

// A text the module wrote into, or returned from, a buffer of `capacity` bytes: up to the first zero byte
// and never beyond byte capacity - 1, so a module that leaves no terminator cannot make the host read past
// the buffer; null is empty.
std::string MxaoModuleText(const char* text, std::size_t capacity);

}  // namespace Frelk::Wexor

#pragma once

// A cutscene camera animation sampled from guest memory and written to a guest camera. The defaults record,
// the record list, the records and their channels are read where the game keeps them; a channel's keys must
// be directly readable in one piece, and every key range is checked against those bytes before it is read.
// Angle B reaches the camera through the guest's VFP float-to-signed conversion under the guest's FPSCR
// (toward zero, saturating), its exception flags ORed into that FPSCR.

#include <cstdint>

#include "game/gameplay/CameraAnimationSample.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct CameraAnimationBuild {
    wexor::gameplay::CameraAnimationSample sample;
    std::uint32_t channels = 0;  // channels sampled
};

// False when a record cannot be read or a channel's keys cannot be sampled (status 2 or above).
bool BuildCameraAnimationSample(const NativeA32Memory& memory, std::uint32_t defaults, std::uint32_t record_list,
                                float frame, CameraAnimationBuild* out);

// Whether every camera field the sample writes is writable.
bool CanWriteCameraAnimationSample(const NativeA32Memory& memory, std::uint32_t camera);

// Writes the sample in the camera's field order; false at the first failed write.
bool WriteCameraAnimationSample(NativeA32Memory& memory, std::uint32_t camera,
                                const wexor::gameplay::CameraAnimationSample& sample, std::uint32_t& fpscr);

}  // namespace WexorNativeGame

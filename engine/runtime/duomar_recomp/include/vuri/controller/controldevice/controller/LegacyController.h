#pragma once
// The game's controller: each read samples the buttons, sticks and gyro into a pad record, keeps the
// last six samples, and merges the one ".SimulatedInputLag" reads old into the caller's record.
#include <cstdint>
#include <deque>
#include <vector>

#include "vuri/controller/controldeck/OSContPad.h"
#include "vuri/controller/controldevice/controller/Controller.h"

namespace DuomarRecomp::Legacy {

class Controller final : public Vuri::Controller {
public:
    static constexpr size_t kMaxPadHistory = 6;

    Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks);

    // `pad` is one record, or null to record the sample only.
    void ReadToPad(void* pad) override;
    // The merge adds the sample's buttons to the record's and fills only sticks and gyro axes still 0.
    void ReadToOSContPad(OSContPad* pad);

private:
    std::deque<OSContPad> mPadBuffer;  // newest first
};

}  // namespace DuomarRecomp::Legacy

#pragma once
// A key that deflects one stick direction fully while it is held ("P%d-S%d-D%d-KB%d").
#include <cstdint>
#include <string>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

namespace Vuri {

class KeyboardKeyToAxisDirectionMapping final : public KeyboardKeyToAnyMapping, public ControllerAxisDirectionMapping {
public:
    KeyboardKeyToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                      KbScancode scancode);

    // kMaxAxisRange while the key is held and the keyboard is not blocked for the game, else 0.
    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override { return MappingType::Keyboard; }
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vuri

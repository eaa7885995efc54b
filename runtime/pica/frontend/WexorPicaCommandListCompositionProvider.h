#pragma once

// Where the front end asks for the composition spans of a command list.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/frontend/WexorPicaComposition.h"

namespace WexorNativeGame {

// Source of the composition spans recorded for a command list; the host services hand them to the
// front end just before the list is submitted.
class WexorPicaCommandListCompositionProvider {
public:
    virtual ~WexorPicaCommandListCompositionProvider() = default;
    // Hands out and drops the spans recorded for the list at [address, address + size).
    virtual bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                                 std::vector<WexorPicaCommandListCompositionSpan>& spans,
                                                 std::string* error) = 0;
};

}  // namespace WexorNativeGame

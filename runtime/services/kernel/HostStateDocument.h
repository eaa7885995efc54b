#pragma once

// Private to the console-service state document (NativeA32DmrHostState*.cpp): how its parts refer to the
// kernel objects it lists once, and how a part refuses the document.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/process/StateDocumentJson.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame::detail {

using HostKernelObjects = std::vector<std::shared_ptr<NativeA32DmrHostServices::KernelObject>>;

// Ends the restore; the text becomes part of the decode-failure message.
[[noreturn]] inline void RefuseHostState(const char* message) {
    throw std::runtime_error(message);
}

// The object a document id names among `objects` (1-based); 0 names none, an id past the list is refused.
inline std::shared_ptr<NativeA32DmrHostServices::KernelObject> KernelObjectReference(const HostKernelObjects& objects,
                                                                                     const nlohmann::json& value,
                                                                                     const char* what) {
    const std::uint64_t id = state_json::UnsignedValue(value, what);
    if (id == 0) {
        return nullptr;
    }
    if (id > objects.size()) {
        RefuseHostState("kernel object reference is invalid");
    }
    return objects[id - 1];
}

}  // namespace WexorNativeGame::detail

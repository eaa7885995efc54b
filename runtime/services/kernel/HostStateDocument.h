#pragma once

// Private to the console-service state document (NativeA32DmrHostState*.cpp): how its parts refer to the
// kernel objects it lists once. A part refuses the document with RefuseDocument; the restore reports the
// text as a decode failure.

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace WexorNativeGame::detail {

using HostKernelObjects = std::vector<std::shared_ptr<NativeA32DmrHostServices::KernelObject>>;

// The object a document id names among `objects` (1-based); 0 names none, an id past the list is refused.
inline std::shared_ptr<NativeA32DmrHostServices::KernelObject> KernelObjectReference(const HostKernelObjects& objects,
                                                                                     const nlohmann::json& value,
                                                                                     const char* what) {
    const std::uint64_t id = state_json::UnsignedValue(value, what);
    if (id == 0) {
        return nullptr;
    }
    if (id > objects.size()) {
        RefuseDocument("kernel object reference is invalid");
    }
    return objects[id - 1];
}

}  // namespace WexorNativeGame::detail

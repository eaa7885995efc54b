#pragma once

// The member names of a JSON object in the order the library keeps (and writes) them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame::Testing {

inline std::vector<std::string> JsonMemberNames(const nlohmann::json& object) {
    std::vector<std::string> names;
    for (const auto& member : object.items()) {
        names.push_back(member.key());
    }
    return names;
}

}  // namespace WexorNativeGame::Testing

#pragma once
// The engine's event table. Nothing registers with it yet; the context creates it empty.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace Vuri {

class EventSystem {
public:
    EventSystem() = default;
    ~EventSystem();

    std::size_t ListenerCount() const { return mEventListeners.size(); }

private:
    std::unordered_map<std::uint32_t, std::vector<std::function<void()>>> mEventListeners;
};

}  // namespace Vuri

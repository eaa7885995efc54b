#pragma once
// Where display-list commands that name a resource (by path or by 64-bit hash) find its bytes: the
// engine context's resource manager, unless a lookup was installed (tests install their own). The size
// bounds every read, so a count that reaches past the resource loads nothing.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Frelk {

struct GfxResourceData {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct GfxResourceLookup {
    std::function<GfxResourceData(const char* path)> by_path;
    std::function<GfxResourceData(std::uint64_t hash)> by_hash;
};

// Replaces the lookup; an empty one (no functions) goes back to the resource manager.
void SetGfxResourceLookup(GfxResourceLookup lookup);

// The resource at the path (a leading resource prefix is removed first), or no data.
GfxResourceData GfxResourceByPath(const char* path);
GfxResourceData GfxResourceByHash(std::uint64_t hash);

}  // namespace Frelk

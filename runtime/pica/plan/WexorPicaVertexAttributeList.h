#pragma once

// A plan's vertex attribute records. Every built plan holds exactly one record per input register (16 of 6
// bytes), and every plan of a frame is new and dies with it, so a heap block per plan was a thousand small
// frees a frame that the allocator later had to consolidate. Up to 16 records live in the plan itself;
// more (only a malformed plan has them, and its consumers refuse it with their own limit messages) spill
// to the heap, so the list holds any count a std::vector would.

#include <cstdint>

#include "runtime/pica/plan/WexorPicaInlineList.h"

namespace WexorNativeGame {

struct WexorPicaVulkanVertexAttribute {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 3;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t componentCount = 4;
    std::uint16_t offset = 0;
};

using WexorPicaVertexAttributeList = WexorPicaInlineList<WexorPicaVulkanVertexAttribute, 16>;

}  // namespace WexorNativeGame

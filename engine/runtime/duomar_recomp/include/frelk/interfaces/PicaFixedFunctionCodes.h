#pragma once
// The console's own codes of a draw's fixed-function state, as a draw view carries them in single bytes.
// Codes outside these enums can arrive from the guest; whoever converts them checks the range.
#include <cstdint>

namespace Frelk::RendererDuomar {

enum class PicaCompareFunction : std::uint8_t {
    Never = 0,
    Always = 1,
    Equal = 2,
    NotEqual = 3,
    Less = 4,
    LessOrEqual = 5,
    Greater = 6,
    GreaterOrEqual = 7,
};

// In the same order as Vulkan's stencil operations.
enum class PicaStencilAction : std::uint8_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementAndClamp = 3,
    DecrementAndClamp = 4,
    Invert = 5,
    IncrementAndWrap = 6,
    DecrementAndWrap = 7,
};

enum class PicaLogicOperation : std::uint8_t {
    Clear = 0,
    And = 1,
    AndReverse = 2,
    Copy = 3,
    Set = 4,
    CopyInverted = 5,
    NoOp = 6,
    Invert = 7,
    Nand = 8,
    Or = 9,
    Nor = 10,
    Xor = 11,
    Equivalent = 12,
    AndInverted = 13,
    OrReverse = 14,
    OrInverted = 15,
};

// 3 is the geometry-shader primitive mode, which draws independent triangles like 0.
enum class PicaTopology : std::uint8_t { Triangles = 0, TriangleStrip = 1, TriangleFan = 2, GeometryPrimitives = 3 };

}  // namespace Frelk::RendererDuomar

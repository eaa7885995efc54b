// The code tables of the fixed-function conversions: every valid code and the first code past each table,
// with the message that names the kind of code; a triangle fan is refused with its own message.
#include "frelk/wexor/pica_pipeline/PicaNativeVkConversions.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using namespace Frelk::RendererDuomar;
using namespace Frelk::Wexor;

// The thrown message, or "" when the call returned.
std::string MessageOf(const std::function<void()>& call) {
    try {
        // Only std::runtime_error is caught; an exception of another type leaves the helper and
        // fails the test instead of being compared as text.
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// One row per conversion. The index into expected is the PICA code, so the length of the list is
// also the first code that must be refused. convert takes a raw byte so that values outside the
// enumerators can be passed in.
struct Table {
    const char* name;
    std::vector<std::uint32_t> expected;  // result of code 0, 1, ...
    std::function<std::uint32_t(std::uint8_t)> convert;
    const char* message;
};

TEST(PicaNativeVkConversions, EveryCodeOfEachTableAndTheFirstCodePastIt) {
    // The compare and logic rows are permutations: code 4 gives 1, VK_COMPARE_OP_LESS, in the
    // first and 15, VK_LOGIC_OP_SET, in the second. The other three rows map each code to the same
    // number.
    const std::vector<Table> tables = {
        {"compare",
         {0, 7, 2, 5, 1, 3, 4, 6},
         [](std::uint8_t code) { return ToNativeVkCompare(static_cast<PicaCompareFunction>(code)); },
         "invalid native PICA compare function"},
        {"stencil",
         {0, 1, 2, 3, 4, 5, 6, 7},
         [](std::uint8_t code) { return ToNativeVkStencil(static_cast<PicaStencilAction>(code)); },
         "invalid native PICA stencil action"},
        {"logic",
         {0, 1, 2, 3, 15, 12, 5, 10, 14, 7, 8, 6, 9, 4, 11, 13},
         [](std::uint8_t code) { return ToNativeVkLogic(static_cast<PicaLogicOperation>(code)); },
         "invalid native PICA logic operation"},
        {"blend equation",
         {0, 1, 2, 3, 4},
         [](std::uint8_t code) { return ToNativeVkBlendOperation(static_cast<NativeBlendEquation>(code)); },
         "invalid native PICA blend equation"},
        {"blend factor",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
         [](std::uint8_t code) { return ToNativeVkBlendFactor(static_cast<NativeBlendFactor>(code)); },
         "invalid native PICA blend factor"},
    };
    for (const Table& table : tables) {
        SCOPED_TRACE(table.name);
        for (std::size_t code = 0; code < table.expected.size(); ++code) {
            EXPECT_EQ(table.convert(static_cast<std::uint8_t>(code)), table.expected[code]) << "code " << code;
        }
        // The first code past the table is 8 for compare, 16 for logic, 5 for blend equations and
        // 15 for blend factors. 0xFF, the largest byte, is tried as well, so a check that stops
        // only the next code would fail.
        const auto past = static_cast<std::uint8_t>(table.expected.size());
        EXPECT_EQ(MessageOf([&] { table.convert(past); }), table.message);
        EXPECT_EQ(MessageOf([&] { table.convert(0xFF); }), table.message);
    }
    // Spot checks against Vulkan's own names, so the tables cannot drift together with the test.
    EXPECT_EQ(ToNativeVkCompare(PicaCompareFunction::GreaterOrEqual), VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(ToNativeVkLogic(PicaLogicOperation::Set), VK_LOGIC_OP_SET);
    EXPECT_EQ(ToNativeVkBlendFactor(NativeBlendFactor::SourceAlphaSaturate), VK_BLEND_FACTOR_SRC_ALPHA_SATURATE);
}

TEST(PicaNativeVkConversions, TopologiesListsStripsAndARefusedFan) {
    EXPECT_EQ(ToNativeVkTopology(PicaTopology::Triangles), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(ToNativeVkTopology(PicaTopology::TriangleStrip), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    // Geometry primitives share the triangle list with plain triangles, so the mapping cannot be
    // reversed.
    EXPECT_EQ(ToNativeVkTopology(PicaTopology::GeometryPrimitives), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(MessageOf([] { ToNativeVkTopology(PicaTopology::TriangleFan); }),
              "native PICA triangle fan requires index expansion");
    // An unknown code gets a different message from the fan, which is a known topology without a
    // direct mapping.
    EXPECT_EQ(MessageOf([] { ToNativeVkTopology(static_cast<PicaTopology>(4)); }), "invalid native PICA topology");
}

}  // namespace
}  // namespace wexor::test

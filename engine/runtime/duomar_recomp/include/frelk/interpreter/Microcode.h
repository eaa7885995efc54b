#pragma once
// The display-list command families: which table the interpreter consults for an opcode, the tables
// themselves (a name and a handler per opcode, empty entries have neither), and the per-family masks of
// the matrix parameters and culling bits. The raster table serves every family; the custom table holds
// the commands that reference resources or framebuffers, also in every family.

#include <array>
#include <cstdint>
#include <stack>
#include <string>

#include "frelk/interpreter/DisplayList.h"

namespace Frelk {

enum UcodeHandlers : std::int32_t {
    ucode_rlq = 0,
    ucode_rlq_alt = 1,
    ucode_rlqex = 2,
    ucode_rlqex_alt = 3,
    ucode_rlqex2 = 4,
    ucode_qbw = 5,
    ucode_max = 6,
};

// The active family (Init selects ucode_rlqex2); values above 5 select no family table.
extern std::int32_t ucode_handler_index;

struct UcodeHandlerEntry {
    const char* name = nullptr;
    GfxCommandHandler handler = nullptr;
};
using UcodeHandlerTable = std::array<UcodeHandlerEntry, 256>;

extern const UcodeHandlerTable rdpHandlers;  // raster commands
extern const UcodeHandlerTable vrsHandlers;  // custom commands
extern const UcodeHandlerTable rlqHandlers;
extern const UcodeHandlerTable rlqexHandlers;
extern const UcodeHandlerTable rlqex2Handlers;
extern const UcodeHandlerTable qbwHandlers;
// The family tables in family order.
extern const std::array<const UcodeHandlerTable*, ucode_max> ucode_handlers;

// Positions in a family's attribute masks.
enum class UcodeAttr : int {
    MtxProjection = 0,
    MtxLoad = 1,
    MtxPush = 2,
    Unused = 3,
    CullFront = 4,
    CullBack = 5,
    CullBoth = 6,
};
using UcodeAttrMasks = std::array<std::uint32_t, 7>;
extern const UcodeAttrMasks rlqexAttrHandler;   // families 0-3
extern const UcodeAttrMasks rlqex2AttrHandler;  // families 4 and 5
extern const std::array<const UcodeAttrMasks*, ucode_max> ucode_attr_handlers;

// The active family's mask; outside the families, the masks of the family Init selects, so that
// commands of every family (raster, custom) still have masks to work with.
std::uint32_t UcodeAttrMask(UcodeAttr attr);

void gfx_set_target_ucode(UcodeHandlers ucode);

// Directories pushed by "G_PUSHCD" during a frame; the interpreter empties the stack at every frame end.
extern std::stack<std::string> currentDir;

// The command's name from the custom table, else the raster table, else the active family's table;
// null, after the same critical line the interpreter logs for the opcode, when none has it.
const char* GfxGetOpcodeName(std::int8_t opcode);

}  // namespace Frelk

// The display-list loop: family switch, table dispatch, the debugger's break point, calls, branches and
// returns, and the frame around it.
#include <spdlog/spdlog.h>

#include "frelk/interpreter/GfxDebugger.h"
#include "frelk/interpreter/GfxExecStack.h"
#include "frelk/interpreter/Microcode.h"
#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

// Emptied at the end of each Run, so no directory carries over into the next one.
std::stack<std::string> currentDir;

namespace {

// Run tests this opcode before the handler tables, so a handler registered under it is not reached
// from there.
constexpr std::uint32_t kOpcodeSelectFamily = 0xDD;

// The custom commands whose w1 is a resource path text.
bool CarriesPathText(std::uint32_t opcode) {
    return opcode == 0x24 || opcode == 0x25 || opcode == 0x27 || opcode == 0x28 || opcode == 0x29;
}

// Below 0x10000 or at 2^48 and above no host text lives.
bool UsableTextPointer(std::uintptr_t word) {
    // Only the range is tested: 0xFFFF fails and 0x10000 passes. The 64-bit cast keeps the
    // comparison with 2^48 valid where pointers are narrower.
    return word >= 0x10000 && static_cast<std::uint64_t>(word) < (std::uint64_t{1} << 48);
}

// The index can come straight from 24 bits of a display-list command, so it is checked before use.
// Callers treat null as a family without handlers.
const UcodeHandlerTable* FamilyTable() {
    if (ucode_handler_index < 0 || ucode_handler_index >= ucode_max) {
        return nullptr;
    }
    return ucode_handlers[static_cast<std::size_t>(ucode_handler_index)];
}

void LogUnhandled(std::uint32_t opcode) {
    if (FamilyTable() == nullptr) {
        spdlog::critical("Unhandled OP code: 0x{:X}, invalid ucode: {}", opcode, ucode_handler_index);
    } else {
        spdlog::critical("Unhandled OP code: 0x{:X}, for loaded ucode: {}", opcode, ucode_handler_index);
    }
}

}  // namespace

// The choice persists: Run does not reset it, so a list starts with the family last set here or by
// a select command.
void gfx_set_target_ucode(UcodeHandlers ucode) {
    ucode_handler_index = ucode;
}

// An index out of range falls back to the rlqex2 masks, whereas FamilyTable gives null for it.
std::uint32_t UcodeAttrMask(UcodeAttr attr) {
    const UcodeAttrMasks* masks = ucode_handler_index >= 0 && ucode_handler_index < ucode_max
                                      ? ucode_attr_handlers[static_cast<std::size_t>(ucode_handler_index)]
                                      : &rlqex2AttrHandler;
    return (*masks)[static_cast<std::size_t>(attr)];
}

// Searches the tables in the order Run dispatches in. The opcode arrives signed and is widened
// through an unsigned byte, so -33 looks up entry 0xDF. An unknown opcode is logged and gives
// null.
const char* GfxGetOpcodeName(std::int8_t opcode) {
    const auto index = static_cast<std::uint8_t>(opcode);
    if (vrsHandlers[index].name != nullptr) {
        return vrsHandlers[index].name;
    }
    if (rdpHandlers[index].name != nullptr) {
        return rdpHandlers[index].name;
    }
    if (const UcodeHandlerTable* table = FamilyTable(); table != nullptr && (*table)[index].name != nullptr) {
        return (*table)[index].name;
    }
    LogUnhandled(index);
    return nullptr;
}

// Executes one frame's list from start to finish. Handlers receive the address of the current
// stack slot and return true if they have already placed it on the next command; otherwise the
// loop steps it. The replacement map is only borrowed, and its pointer is cleared before
// returning.
void Interpreter::Run(Gfx* commands, const std::unordered_map<MtxS*, MtxF>& mtx_replacements) {
    BeginFrameDrawing();
    mtx_replacements_ = &mtx_replacements;

    GfxDebugger* debugger = debugger_.get();
    GfxExecStack& stack = g_exec_stack;
    stack.start(commands);
    while (!stack.cmd_stack.empty()) {
        Gfx*& top = stack.currCmd();
        Gfx* cmd = top;
        if (debugger != nullptr && debugger->IsDebugging()) {
            // The path includes the current command while break points are tested. At a hit the
            // command stays on the path and is not executed; the break leaves only the loop, so
            // the closing steps still finish the frame.
            stack.gfx_path.push_back(cmd);
            if (debugger->HasBreakPoint(stack.gfx_path)) {
                if (fb_active_) {
                    fb_active_ = false;
                    rapi_->StartDrawToFramebuffer(rendering_to_game_framebuffer_ ? game_framebuffer_ : 0, 1.0f);
                }
                break;
            }
            stack.gfx_path.pop_back();
        }
        // Taken before the handler runs, to tell afterwards whether the command ended a list.
        const std::size_t depth = stack.cmd_stack.size();
        const std::uint32_t opcode = GfxOpcode(*cmd);
        bool moved = false;
        if (opcode == kOpcodeSelectFamily) {
            ucode_handler_index = static_cast<std::int32_t>(cmd->w0 & 0xFFFFFF);
            if (ucode_handler_index <= ucode_rlqex2) {
                geometry_->fog_mul = 0;
                geometry_->fog_offset = 0;
            }
        } else if (vrsHandlers[opcode].handler != nullptr) {
            // A path command whose w1 cannot be text is skipped without a call; moved stays false,
            // so the loop passes over it.
            if (!CarriesPathText(opcode) || UsableTextPointer(cmd->w1)) {
                moved = vrsHandlers[opcode].handler(*this, &top);
            }
        } else if (rdpHandlers[opcode].handler != nullptr) {
            moved = rdpHandlers[opcode].handler(*this, &top);
        } else if (const UcodeHandlerTable* table = FamilyTable();
                   table != nullptr && (*table)[opcode].handler != nullptr) {
            moved = (*table)[opcode].handler(*this, &top);
        } else {
            LogUnhandled(opcode);
        }
        // After a call the caller's slot advances (deque growth keeps it in place), so the caller resumes
        // after the call; the end of a list leaves a slot that was advanced when its call was made.
        if (!moved && stack.cmd_stack.size() >= depth) {
            ++top;
        }
    }

    // Must precede FinishFrameDrawing, which may switch to the window; the remaining triangles
    // belong to the target still bound.
    Flush();
    game_framebuffer_texture_ = nullptr;
    currentDir = {};
    mtx_replacements_ = nullptr;
    FinishFrameDrawing();
}

// A branch overwrites the current slot and returns true, or the loop would step over the target's
// first command. A call adds a slot and returns false, so the caller's slot moves past the call.
bool DisplayListExecution::SpDisplayList(Interpreter& gfx, Gfx** cmd, std::uintptr_t target_word, bool branch) {
    (void)gfx;
    auto* target = const_cast<Gfx*>(static_cast<const Gfx*>(DataPointer(gfx, target_word)));
    // A list at address 0 has no command to run or to continue at.
    if (target == nullptr) {
        return false;
    }
    // Read before the slot is overwritten, because the stack is told which command branched.
    Gfx* caller = *cmd;
    if (branch) {
        *cmd = target;
        g_exec_stack.branch(caller);
        return true;
    }
    g_exec_stack.call(caller, target);
    return false;
}

// When the outermost list ends, the stack is empty and Run's loop stops.
void DisplayListExecution::SpEndDisplayList(Interpreter& gfx) {
    gfx.marker_on_ = false;
    g_exec_stack.ret();
}

bool DisplayListExecution::EndDl(Interpreter& gfx, Gfx** cmd) {
    (void)cmd;
    SpEndDisplayList(gfx);
    // The loop advances the caller's slot, past its call.
    return false;
}

// Bit 16 of w0 chooses: set means branch, clear means call.
bool DisplayListExecution::RlqDl(Interpreter& gfx, Gfx** cmd) {
    const Gfx command = **cmd;
    return SpDisplayList(gfx, cmd, command.w1, ((command.w0 >> 16) & 1) != 0);
}

bool DisplayListExecution::Rlqex2Dl(Interpreter& gfx, Gfx** cmd) {
    return RlqDl(gfx, cmd);
}

// w1 holds a segment in its top byte and a command index, not a byte offset, in the low 24 bits.
// With a 16-byte Gfx, 0x06000002 means segment 6, offset 0x20. An unknown or unset segment skips
// the command.
bool DisplayListExecution::DlIndex(Interpreter& gfx, Gfx** cmd) {
    const Gfx command = **cmd;
    const std::size_t segment = (command.w1 >> 24) & 0xFF;
    if (segment >= gfx.segment_pointers_.size() || gfx.segment_pointers_[segment] == 0) {
        return false;
    }
    // The byte offset wraps at 24 bits: with 16-byte commands, index 0x100000 comes back to offset
    // 0.
    const std::uintptr_t offset = ((command.w1 & 0xFFFFFF) * sizeof(Gfx)) & 0xFFFFFF;
    return SpDisplayList(gfx, cmd, gfx.segment_pointers_[segment] + offset, ((command.w0 >> 16) & 1) != 0);
}

// Each caller passes its own bit, so a command repeated many times per frame is logged once and
// does not hide the warnings of the others.
void DisplayListExecution::SkipResourceList(Interpreter& gfx, int bit, const char* name) {
    const std::uint32_t flag = 1u << bit;
    if ((gfx.unexecuted_list_logged_ & flag) == 0) {
        gfx.unexecuted_list_logged_ |= flag;
        spdlog::warn("{}: display lists from resources are not executed; command skipped", name);
    }
}

bool DisplayListExecution::DlVrsFilepath(Interpreter& gfx, Gfx** cmd) {
    (void)cmd;
    SkipResourceList(gfx, 0, "G_DL_VRS_FILEPATH");
    return false;
}

// This command fills two slots of the list. When it does not branch, it steps once itself and the
// loop steps once more, so the second half is never run as a command.
bool DisplayListExecution::DlVrsHash(Interpreter& gfx, Gfx** cmd) {
    const Gfx command = **cmd;
    if (((command.w0 >> 16) & 1) != 0) {
        // The continuation is a list of the program's own, not of a resource: the current slot is replaced.
        auto* target = const_cast<Gfx*>(static_cast<const Gfx*>(DataPointer(gfx, command.w1)));
        if (target == nullptr) {
            ++*cmd;
            return false;
        }
        *cmd = target;
        return true;
    }
    SkipResourceList(gfx, 1, "G_DL_VRS_HASH");
    ++*cmd;
    return false;
}

// Also two slots long, hence the extra step before the loop's own.
bool DisplayListExecution::BranchZVrs(Interpreter& gfx, Gfx** cmd) {
    SkipResourceList(gfx, 2, "G_BRANCH_Z_VRS");
    ++*cmd;
    return false;
}

}  // namespace Frelk

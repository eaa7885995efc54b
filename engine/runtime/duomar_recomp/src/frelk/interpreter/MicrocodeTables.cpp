// The command tables: per opcode a name and a handler, one table per family plus the raster and custom
// tables every family shares; and the per-family attribute masks. The tables are the single source of
// the opcode numbering.
#include "frelk/interpreter/Microcode.h"
#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

namespace {

using X = DisplayListExecution;

// The texture side's handlers are members of the interpreter.
template <bool (Interpreter::*Handler)(Gfx**)>
bool Member(Interpreter& gfx, Gfx** cmd) {
    // The member handler is a template argument, so each instantiation is an ordinary function
    // whose address fits a table entry next to the static handlers. No state is captured, and the
    // handler's bool is passed back unchanged.
    return (gfx.*Handler)(cmd);
}

// Opcodes not assigned here, such as 0xF1, keep the value-initialised entry. Apart from 0x45 and
// 0x46, everything lies in 0xE4-0xFF, a range no family table uses, so a family cannot shadow a
// raster command.
UcodeHandlerTable MakeRdp() {
    UcodeHandlerTable t{};
    t[0xE4] = {"G_TEXRECT", X::TexRect};
    t[0xE5] = {"G_TEXRECTFLIP", X::TexRectFlip};
    // The sync opcodes still get entries, so that they count as known commands with a name rather
    // than as gaps in the table.
    t[0xE6] = {"mRdpLOADSYNC", X::Nothing};
    t[0xE7] = {"mRdpPIPESYNC", X::Nothing};
    t[0xE8] = {"mRdpTILESYNC", X::Nothing};
    t[0xE9] = {"mRdpFULLSYNC", X::Nothing};
    t[0xEA] = {"G_SETKEYGB", X::SetKeyGB};
    t[0xEB] = {"G_SETKEYR", X::SetKeyR};
    t[0xEC] = {"G_SETCONVERT", X::SetConvert};
    t[0xED] = {"G_SETSCISSOR", X::SetScissor};
    t[0xEE] = {"G_SETPRIMDEPTH", X::SetPrimDepth};
    t[0xEF] = {"mRdpSETOTHERMODE", X::RdpSetOtherMode};
    t[0xF0] = {"G_LOADTLUT", Member<&Interpreter::HandleLoadTlut>};
    t[0xF2] = {"G_SETTILESIZE", Member<&Interpreter::HandleSetTileSize>};
    t[0xF3] = {"G_LOADBLOCK", Member<&Interpreter::HandleLoadBlock>};
    t[0xF4] = {"G_LOADTILE", Member<&Interpreter::HandleLoadTile>};
    t[0xF5] = {"G_SETTILE", Member<&Interpreter::HandleSetTile>};
    t[0xF6] = {"G_FILLRECT", X::FillRect};
    t[0xF7] = {"G_SETFILLCOLOR", X::SetFillColor};
    t[0xF8] = {"G_SETFOGCOLOR", X::SetFogColor};
    t[0xF9] = {"G_SETBLENDCOLOR", X::SetBlendColor};
    t[0xFA] = {"G_SETPRIMCOLOR", X::SetPrimColor};
    t[0xFB] = {"G_SETENVCOLOR", X::SetEnvColor};
    t[0xFC] = {"G_SETCOMBINE", X::SetCombine};
    t[0xFD] = {"G_SETTIMG", Member<&Interpreter::HandleSetTextureImage>};
    t[0xFE] = {"G_SETZIMG", X::SetZImg};
    t[0xFF] = {"G_SETCIMG", X::SetCImg};
    t[0x45] = {"G_SETTILESIZE_INTERP", X::SetTileSizeInterp};
    t[0x46] = {"G_SETTARGETINTERPINDEX", X::SetTargetInterpIndex};
    return t;
}

// These opcodes must stay clear of the family tables and of the raster table, since they are
// shared by every family. That is why 0x45 and 0x46, taken in MakeRdp, are skipped here. Check all
// the tables before giving a free number to a new command.
UcodeHandlerTable MakeVrs() {
    UcodeHandlerTable t{};
    t[0x20] = {"G_SETTIMG_VRS_HASH", Member<&Interpreter::HandleSetTextureImageVrsHash>};
    t[0x21] = {"G_SETFB", X::SetFb};
    t[0x22] = {"G_RESETFB", X::ResetFb};
    t[0x23] = {"G_SETTIMG_FB", X::SetTimgFb};
    t[0x24] = {"G_VTX_VRS_FILEPATH", X::VtxVrsFilepath};
    t[0x25] = {"G_SETTIMG_VRS_FILEPATH", Member<&Interpreter::HandleSetTextureImageVrsFilepath>};
    t[0x26] = {"G_TRI1_VRS", X::Tri1Vrs};
    t[0x27] = {"G_DL_VRS_FILEPATH", X::DlVrsFilepath};
    t[0x28] = {"G_PUSHCD", X::PushCd};
    t[0x29] = {"G_MTX_VRS_FILEPATH", X::MtxVrsFilepath};
    t[0x31] = {"G_DL_VRS_HASH", X::DlVrsHash};
    t[0x32] = {"G_VTX_VRS_HASH", X::VtxVrsHash};
    t[0x33] = {"G_MARKER", X::SetMarker};
    t[0x34] = {"G_INVALTEXCACHE", Member<&Interpreter::HandleInvalidateTextureCache>};
    t[0x35] = {"G_BRANCH_Z_VRS", X::BranchZVrs};
    t[0x36] = {"G_MTX_VRS", X::MtxVrs};
    t[0x37] = {"G_TEXRECT_WIDE", X::TexRectWide};
    t[0x38] = {"G_FILLWIDERECT", X::FillWideRect};
    t[0x39] = {"G_SETGRAYSCALE", X::SetGrayscale};
    t[0x3A] = {"G_EXTRAGEOMETRYMODE", X::ExtraGeometryMode};
    t[0x3B] = {"G_COPYFB", X::CopyFb};
    t[0x3C] = {"G_IMAGERECT", X::ImageRect};
    t[0x3D] = {"G_DL_INDEX", X::DlIndex};
    t[0x3E] = {"G_READFB", X::ReadFb};
    t[0x3F] = {"G_REGBLENDEDTEX", Member<&Interpreter::HandleRegisterBlendedTexture>};
    t[0x40] = {"G_SETINTENSITY", X::SetIntensity};
    t[0x42] = {"VRS_G_MOVEMEM_HASH", X::MoveMemHash};
    t[0x43] = {"G_PUSH_SHADER", X::PushShader};
    t[0x44] = {"G_POP_SHADER", X::PopShader};
    t[0x47] = {"G_LOADBLOCK_WIDE", Member<&Interpreter::HandleLoadBlockWide>};
    // The wide vertex and triangle commands run the rlqex2 handlers whichever family is active, so
    // a change to those two handlers also reaches lists written for the other families.
    t[0x48] = {"G_VTX_WIDE", X::Rlqex2Vtx};
    t[0x49] = {"G_TRI1_WIDE", X::Rlqex2Tri1};
    return t;
}

// The first two families share all but their vertex, triangle and quad layouts.
UcodeHandlerTable MakeRlqCommon() {
    // Opcodes 0x04, 0xBF and 0xB5 are left empty on purpose: the callers fill in the ones whose
    // layout differs between the two families.
    UcodeHandlerTable t{};
    t[0x00] = {"G_SPNOOP", X::Nothing};
    t[0xC0] = {"G_NOOP", X::Marker};
    t[0x01] = {"G_MTX", X::RlqMtx};
    t[0xBD] = {"G_POPMTX", X::RlqPopMtx};
    t[0x03] = {"G_POPMEM", X::RlqMoveMem};
    t[0xBC] = {"G_MOVEWORD", X::RlqMoveWord};
    t[0xB2] = {"G_MODIFYVTX", X::RlqModifyVtx};
    t[0xB1] = {"G_TRI2", X::Tri2};
    t[0xBE] = {"G_CULLDL", X::Nothing};
    t[0xB7] = {"G_SETGEOMETRYMODE", X::RlqSetGeometryMode};
    t[0xB6] = {"G_CLEARGEOMETRYMODE", X::RlqClearGeometryMode};
    t[0xB9] = {"G_SETOTHERMODE_L", X::RlqSetOtherModeL};
    t[0xBA] = {"G_SETOTHERMODE_H", X::RlqSetOtherModeH};
    t[0xBB] = {"G_TEXTURE", X::Texture};
    t[0x06] = {"G_DL", X::RlqDl};
    t[0xB8] = {"G_ENDDL", X::EndDl};
    t[0xB4] = {"mRdpHALF_1", X::Nothing};
    return t;
}

// The common table comes back by value, so the entries added here do not leak into the other
// family. 0xB5 stays empty, because only MakeRlqex sets a quad command.
UcodeHandlerTable MakeRlq() {
    UcodeHandlerTable t = MakeRlqCommon();
    t[0x04] = {"G_VTX", X::RlqVtx};
    t[0xBF] = {"G_TRI1", X::RlqTri1};
    return t;
}

UcodeHandlerTable MakeRlqex() {
    UcodeHandlerTable t = MakeRlqCommon();
    t[0x04] = {"G_VTX", X::RlqexVtx};
    t[0xBF] = {"G_TRI1", X::RlqexTri1};
    t[0xB5] = {"G_QUAD", X::RlqexQuad};
    return t;
}

// Built from an empty table because the same numbers mean other commands here: 0x01 is G_MTX in
// the common table but G_VTX in this one, and 0x06 is G_DL there but G_TRI2 here.
UcodeHandlerTable MakeRlqex2() {
    UcodeHandlerTable t{};
    t[0xE0] = {"G_SPNOOP", X::Marker};
    t[0x00] = {"G_NOOP", X::Marker};
    t[0xDA] = {"G_MTX", X::Rlqex2Mtx};
    t[0xD8] = {"G_POPMTX", X::Rlqex2PopMtx};
    t[0xDC] = {"G_MOVEMEM", X::Rlqex2MoveMem};
    t[0xDB] = {"G_MOVEWORD", X::Rlqex2MoveWord};
    t[0x01] = {"G_VTX", X::Rlqex2Vtx};
    // Some handlers are shared with the older families: RlqModifyVtx, Tri2, Texture and EndDl.
    // They have to decode the same bit layout for both, whatever the opcode number.
    t[0x02] = {"G_MODIFYVTX", X::RlqModifyVtx};
    t[0x05] = {"G_TRI1", X::Rlqex2Tri1};
    t[0x06] = {"G_TRI2", X::Tri2};
    // A quad goes through the two-triangle handler, so its words are read exactly like those of
    // G_TRI2.
    t[0x07] = {"G_QUAD", X::Tri2};
    t[0x03] = {"G_CULLDL", X::Nothing};
    t[0xD9] = {"G_GEOMETRYMODE", X::Rlqex2GeometryMode};
    t[0xE2] = {"G_SETOTHERMODE_L", X::Rlqex2SetOtherModeL};
    t[0xE3] = {"G_SETOTHERMODE_H", X::Rlqex2SetOtherModeH};
    t[0xD7] = {"G_TEXTURE", X::Texture};
    t[0xDE] = {"G_DL", X::Rlqex2Dl};
    t[0xDF] = {"G_ENDDL", X::EndDl};
    return t;
}

// Only the list call and list end match rlqex2. 0x01 and 0xDA, vertex and matrix commands there,
// are object commands here, so the two tables cannot be merged.
UcodeHandlerTable MakeQbw() {
    UcodeHandlerTable t{};
    t[0xDE] = {"G_DL", X::Rlqex2Dl};
    t[0xDF] = {"G_ENDDL", X::EndDl};
    t[0x01] = {"G_OBJ_RECTANGLE", X::ObjRectangle};
    t[0x09] = {"G_BG_1CYC", X::Bg1Cyc};
    t[0x0A] = {"G_BG_COPY", X::BgCopy};
    t[0x0B] = {"G_OBJ_RENDERMODE", X::Nothing};
    t[0xDA] = {"G_OBJ_RECTANGLE_R", X::Nothing};
    return t;
}

}  // namespace

// The tables are filled by function calls at start-up. Static initialisers in other source files
// must not rely on them, because the order of initialisation between files is unspecified.
const UcodeHandlerTable rdpHandlers = MakeRdp();
const UcodeHandlerTable vrsHandlers = MakeVrs();
const UcodeHandlerTable rlqHandlers = MakeRlq();
const UcodeHandlerTable rlqexHandlers = MakeRlqex();
const UcodeHandlerTable rlqex2Handlers = MakeRlqex2();
const UcodeHandlerTable qbwHandlers = MakeQbw();
// The position is the microcode number: 0 and 1 use rlq, 2 and 3 rlqex, 4 rlqex2 and 5 qbw. If
// ucode_max grows without a new entry here, the extra slot is a null pointer and the code still
// compiles.
const std::array<const UcodeHandlerTable*, ucode_max> ucode_handlers = {
    &rlqHandlers, &rlqHandlers, &rlqexHandlers, &rlqexHandlers, &rlqex2Handlers, &qbwHandlers,
};

// The values are assigned by position, so they depend on the field order of UcodeAttrMasks. The
// last is the two before it combined: 0x1000 | 0x2000 = 0x3000, and 0x200 | 0x400 = 0x600 in the
// second set.
const UcodeAttrMasks rlqexAttrHandler = {1, 2, 4, 0, 0x1000, 0x2000, 0x3000};
const UcodeAttrMasks rlqex2AttrHandler = {4, 2, 1, 0, 0x200, 0x400, 0x600};
// Indexed by the same microcode number as ucode_handlers, so both arrays must change together. qbw
// has its own command table but shares the masks of rlqex2.
const std::array<const UcodeAttrMasks*, ucode_max> ucode_attr_handlers = {
    &rlqexAttrHandler, &rlqexAttrHandler, &rlqexAttrHandler, &rlqexAttrHandler, &rlqex2AttrHandler, &rlqex2AttrHandler,
};

}  // namespace Frelk

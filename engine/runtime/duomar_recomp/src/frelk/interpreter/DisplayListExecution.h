#pragma once
// The display-list command handlers and the geometry and raster operations behind them. A friend of the
// interpreter, so the handlers work on its stage state, framebuffers and triangle buffer directly; the
// handler tables (MicrocodeTables.cpp) hold pointers to the static handlers.

#include <cstddef>
#include <cstdint>

#include "frelk/interpreter/DisplayList.h"
#include "frelk/interpreter/Interpreter.h"

namespace Frelk {

struct DisplayListExecution {
    // Address resolution: a command word as a pointer to data, null when it is 0 or a segmented address
    // that no segment resolves (an odd word is no data pointer).
    static const void* DataPointer(Interpreter& gfx, std::uintptr_t word);

    // Geometry.
    static void SpMatrix(Interpreter& gfx, std::uint8_t parameters, const MtxF& matrix);
    // The matrix at the address, or its replacement when the replacements hold the key (the address
    // when no key is given).
    static void SpMatrixAt(Interpreter& gfx, std::uint8_t parameters, const MtxS* address, const MtxS* key = nullptr);
    static void SpPopMatrix(Interpreter& gfx, std::uint32_t count);
    static void SpVertex(Interpreter& gfx, std::size_t count, std::size_t dest_index, const Vtx* vertices);
    static void SpTri1(Interpreter& gfx, std::uint32_t vtx1, std::uint32_t vtx2, std::uint32_t vtx3, bool is_rect);
    static void SpMoveWord(Interpreter& gfx, std::uint8_t type, std::uint16_t offset, std::uintptr_t value);
    static void SpLight(Interpreter& gfx, std::size_t index, const LightRaw& light);
    static void SpLookAt(Interpreter& gfx, std::size_t index, const LightRaw& lookat);
    static void SpViewport(Interpreter& gfx, const Vp& viewport);
    // Move memory by the second extended family's rules (index, offset) or the first families' (index).
    static void SpMoveMemRlqex2(Interpreter& gfx, std::uint8_t index, std::uint32_t offset, const void* data,
                                std::size_t available);
    static void SpMoveMemRlq(Interpreter& gfx, std::uint8_t index, const void* data, std::size_t available);
    static void SpGeometryMode(Interpreter& gfx, std::uint32_t clear, std::uint32_t set);
    static void SpTexture(Interpreter& gfx, std::uint16_t sc, std::uint16_t tc, std::uint8_t tile);
    static void DpSetOtherMode(Interpreter& gfx, bool high, std::uint32_t shift, std::uint32_t length,
                               std::uint32_t bits);
    static bool SpDisplayList(Interpreter& gfx, Gfx** cmd, std::uintptr_t target_word, bool branch);
    static void SpEndDisplayList(Interpreter& gfx);
    static void SpDisplayMarker(Interpreter& gfx, const Gfx& command);

    // Raster.
    static void AdjustVIewportOrScissor(Interpreter& gfx, XYWidthHeight* area);
    static void DpSetScissor(Interpreter& gfx, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx,
                             std::uint32_t lry);
    static void GfxDrawRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                 std::int32_t lry);
    static void DpTextureRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                   std::int32_t lry, std::uint8_t tile, std::int16_t uls, std::int16_t ult,
                                   std::int16_t dsdx, std::int16_t dtdy, bool flip);
    static void DpFillRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                std::int32_t lry);
    static void DpImageRectangle(Interpreter& gfx, std::uint8_t tile, std::uint32_t width, std::uint32_t height,
                                 std::uintptr_t screen_ul, std::uintptr_t screen_lr, std::uintptr_t texture_ul,
                                 std::uintptr_t texture_lr);
    // Points a tile and its TMEM slot at the whole pending texture image.
    static void BindWholeImage(Interpreter& gfx, std::uint8_t tile, std::uint8_t fmt, std::uint8_t siz,
                               std::uint32_t width, std::uint32_t height);
    static void DpSetCombineMode(Interpreter& gfx, std::uint32_t w0, std::uint32_t w1);

    // Triangle path helpers.
    static void ApplyViewportAndScissor(Interpreter& gfx);
    static void AppendTriangle(Interpreter& gfx, const LoadedVertex* const vertices[3], ColorCombiner* comb,
                               bool use_alpha, std::uint32_t clamp_bits, bool is_rect);
    // The target size rectangles and viewports are measured against: the active framebuffer's requested
    // size, else the native size.
    static std::pair<std::uint32_t, std::uint32_t> TargetSize(Interpreter& gfx);
    static bool AspectCorrected(Interpreter& gfx);
    // The size of the texture bound for texture 0 or 1, as the importer chose it.
    static std::pair<std::uint32_t, std::uint32_t> TextureExtent(Interpreter& gfx, int texture, std::uint8_t tile);

    // The handler tables' entries (InterpreterRun, GeometryCommands, RasterCommands, CustomCommands).
    static bool Nothing(Interpreter& gfx, Gfx** cmd);
    static bool Marker(Interpreter& gfx, Gfx** cmd);
    static bool EndDl(Interpreter& gfx, Gfx** cmd);
    // First families (rlq and rlqex).
    static bool RlqMtx(Interpreter& gfx, Gfx** cmd);
    static bool RlqPopMtx(Interpreter& gfx, Gfx** cmd);
    static bool RlqMoveMem(Interpreter& gfx, Gfx** cmd);
    static bool RlqMoveWord(Interpreter& gfx, Gfx** cmd);
    static bool RlqVtx(Interpreter& gfx, Gfx** cmd);
    static bool RlqexVtx(Interpreter& gfx, Gfx** cmd);
    static bool RlqModifyVtx(Interpreter& gfx, Gfx** cmd);
    static bool RlqTri1(Interpreter& gfx, Gfx** cmd);
    static bool RlqexTri1(Interpreter& gfx, Gfx** cmd);
    static bool Tri2(Interpreter& gfx, Gfx** cmd);
    static bool RlqexQuad(Interpreter& gfx, Gfx** cmd);
    static bool RlqSetGeometryMode(Interpreter& gfx, Gfx** cmd);
    static bool RlqClearGeometryMode(Interpreter& gfx, Gfx** cmd);
    static bool RlqSetOtherModeL(Interpreter& gfx, Gfx** cmd);
    static bool RlqSetOtherModeH(Interpreter& gfx, Gfx** cmd);
    static bool Texture(Interpreter& gfx, Gfx** cmd);
    static bool RlqDl(Interpreter& gfx, Gfx** cmd);
    // Second extended family (rlqex2), also the sprite family's lists.
    static bool Rlqex2Mtx(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2PopMtx(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2MoveMem(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2MoveWord(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2Vtx(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2Tri1(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2GeometryMode(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2SetOtherModeL(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2SetOtherModeH(Interpreter& gfx, Gfx** cmd);
    static bool Rlqex2Dl(Interpreter& gfx, Gfx** cmd);
    // Sprite family.
    static bool ObjRectangle(Interpreter& gfx, Gfx** cmd);
    static bool BgCopy(Interpreter& gfx, Gfx** cmd);
    static bool Bg1Cyc(Interpreter& gfx, Gfx** cmd);
    // Raster commands.
    static bool TexRect(Interpreter& gfx, Gfx** cmd);
    static bool TexRectFlip(Interpreter& gfx, Gfx** cmd);
    static bool SetKeyGB(Interpreter& gfx, Gfx** cmd);
    static bool SetKeyR(Interpreter& gfx, Gfx** cmd);
    static bool SetConvert(Interpreter& gfx, Gfx** cmd);
    static bool SetScissor(Interpreter& gfx, Gfx** cmd);
    static bool SetPrimDepth(Interpreter& gfx, Gfx** cmd);
    static bool RdpSetOtherMode(Interpreter& gfx, Gfx** cmd);
    static bool FillRect(Interpreter& gfx, Gfx** cmd);
    static bool SetFillColor(Interpreter& gfx, Gfx** cmd);
    static bool SetFogColor(Interpreter& gfx, Gfx** cmd);
    static bool SetBlendColor(Interpreter& gfx, Gfx** cmd);
    static bool SetPrimColor(Interpreter& gfx, Gfx** cmd);
    static bool SetEnvColor(Interpreter& gfx, Gfx** cmd);
    static bool SetCombine(Interpreter& gfx, Gfx** cmd);
    static bool SetZImg(Interpreter& gfx, Gfx** cmd);
    static bool SetCImg(Interpreter& gfx, Gfx** cmd);
    static bool SetTileSizeInterp(Interpreter& gfx, Gfx** cmd);
    static bool SetTargetInterpIndex(Interpreter& gfx, Gfx** cmd);
    // Custom commands.
    static bool SetFb(Interpreter& gfx, Gfx** cmd);
    static bool ResetFb(Interpreter& gfx, Gfx** cmd);
    static bool SetTimgFb(Interpreter& gfx, Gfx** cmd);
    static bool VtxVrsFilepath(Interpreter& gfx, Gfx** cmd);
    static bool Tri1Vrs(Interpreter& gfx, Gfx** cmd);
    static bool DlVrsFilepath(Interpreter& gfx, Gfx** cmd);
    static bool PushCd(Interpreter& gfx, Gfx** cmd);
    static bool MtxVrsFilepath(Interpreter& gfx, Gfx** cmd);
    static bool DlVrsHash(Interpreter& gfx, Gfx** cmd);
    static bool VtxVrsHash(Interpreter& gfx, Gfx** cmd);
    static bool SetMarker(Interpreter& gfx, Gfx** cmd);
    static bool BranchZVrs(Interpreter& gfx, Gfx** cmd);
    static bool MtxVrs(Interpreter& gfx, Gfx** cmd);
    static bool TexRectWide(Interpreter& gfx, Gfx** cmd);
    static bool FillWideRect(Interpreter& gfx, Gfx** cmd);
    static bool SetGrayscale(Interpreter& gfx, Gfx** cmd);
    static bool ExtraGeometryMode(Interpreter& gfx, Gfx** cmd);
    static bool CopyFb(Interpreter& gfx, Gfx** cmd);
    static bool ImageRect(Interpreter& gfx, Gfx** cmd);
    static bool DlIndex(Interpreter& gfx, Gfx** cmd);
    static bool ReadFb(Interpreter& gfx, Gfx** cmd);
    static bool SetIntensity(Interpreter& gfx, Gfx** cmd);
    static bool MoveMemHash(Interpreter& gfx, Gfx** cmd);
    static bool PushShader(Interpreter& gfx, Gfx** cmd);
    static bool PopShader(Interpreter& gfx, Gfx** cmd);

    // A display list loaded from a resource is not executed (its words would be taken as host pointers
    // from archive bytes): logged once per interpreter and command, then skipped.
    static void SkipResourceList(Interpreter& gfx, int bit, const char* name);
};

}  // namespace Frelk

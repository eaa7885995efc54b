// The raster stage: viewport and scissor mapping, rectangles (texture, fill, image), colours, the
// combine mode and other modes, and the raster command handlers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

namespace {

// The cycle type is the two-bit field at bits 20-21 of other_mode_h. Copy (2) and fill (3) are the
// two values with bit 21 set, which DpFillRectangle relies on.
constexpr std::uint32_t kCycleTypeShift = 20;
constexpr std::uint32_t kCycleCopy = 2;
constexpr std::uint32_t kCycleFill = 3;
constexpr std::uint32_t kTextureFilterBits = 3u << 12;
// Combine modes that draw the texture alone (copy) and the shade colour alone (fill).
constexpr std::uint64_t kCopyCombineMode = 0x2002000;
// Both constants follow the packing of DpSetCombineMode and set only the fourth colour and alpha
// inputs of the first half. Fill uses 4: 4 << 13 = 0x8000 for colour and (4 << 9) << 16 =
// 0x8000000 for alpha. Copy uses 1 in the same places.
constexpr std::uint64_t kFillCombineMode = 0x8008000;
// Quarter pixels, like the other rectangle coordinates: the widened fill runs from pixel -256 to
// pixel 512 on both axes.
constexpr std::int32_t kWidenedFillLow = -1024;
constexpr std::int32_t kWidenedFillHigh = 2048;

std::uint32_t CycleType(const RasterStageState& r) {
    return (r.other_mode_h >> kCycleTypeShift) & 3;
}

// The top byte of the low 32 bits becomes the first channel, so 0x11223344 gives 0x11, 0x22, 0x33,
// 0x44. The casts drop anything above bit 31 when the word is 64 bits wide.
RGBA WordColor(std::uintptr_t w1) {
    return {static_cast<std::uint8_t>(w1 >> 24), static_cast<std::uint8_t>(w1 >> 16),
            static_cast<std::uint8_t>(w1 >> 8), static_cast<std::uint8_t>(w1)};
}

// Bits above the field are masked off first, so callers can pass a word that is merely shifted.
// With 9 bits, 0x0FF stays 255, 0x100 becomes -256 and 0x1FF becomes -1. The width must be between
// 1 and 31, or the shifts are undefined.
std::int32_t SignExtend(std::uintptr_t value, int bits) {
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t v = static_cast<std::uint32_t>(value) & mask;
    if ((v >> (bits - 1)) & 1) {
        v |= ~mask;
    }
    return static_cast<std::int32_t>(v);
}

// (step * extent + start * 128) >> 7 on 16-bit signed step and extent: the texture coordinate at the
// far edge of a rectangle, in the same 10.5 units as start.
std::int32_t FarCoordinate(std::int16_t start, std::int32_t step, std::int32_t extent) {
    // Step has 10 fraction bits and extent 2, so shifting by 7 leaves the 5 of start. A step of
    // 1024 (one texel per pixel) over 128 quarter pixels from 0 gives 131072 >> 7 = 1024, which is
    // 32 texels. The 16-bit operands keep the sum within 32 bits.
    return (static_cast<std::int16_t>(step) * static_cast<std::int16_t>(extent) + start * 128) >> 7;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> DisplayListExecution::TextureExtent(Interpreter& gfx, int texture,
                                                                            std::uint8_t tile) {
    // The imported size counts only when both dimensions are non-zero; a half-filled pair falls
    // through to the tile size, so the result never holds a zero a caller might divide by.
    const auto& imported = gfx.raster_->imported_texture_size[static_cast<std::size_t>(texture & 1)];
    if (imported.first != 0 && imported.second != 0) {
        return imported;
    }
    // Nothing bound: the tile's own size keeps the coordinates finite.
    const TextureTile& t = gfx.raster_->texture_tile[tile & 7];
    // Tile bounds are in quarter texels with an inclusive far edge: 0 to 124 gives (124 + 4) / 4 =
    // 32. The floor of 1 below also catches reversed bounds, whose negative size could not be
    // converted to unsigned.
    const float width = (t.lrs - t.uls + 4.0f) / 4.0f;
    const float height = (t.lrt - t.ult + 4.0f) / 4.0f;
    return {static_cast<std::uint32_t>(std::max(width, 1.0f)), static_cast<std::uint32_t>(std::max(height, 1.0f))};
}

// Converts the area in place from native pixels to target pixels. On entry y must be the lower
// edge measured from the top, not the upper edge; DpSetScissor, the depth clear and
// GfxDrawRectangle all pass it that way.
void DisplayListExecution::AdjustVIewportOrScissor(Interpreter& gfx, XYWidthHeight* area) {
    float x = area->x;
    float y = area->y;
    // Going through a signed type makes a size that wrapped below zero read as negative, so the
    // clamp at the end turns it into 0 instead of a huge extent.
    float width = static_cast<float>(static_cast<std::int32_t>(area->width));
    float height = static_cast<float>(static_cast<std::int32_t>(area->height));
    if (gfx.fb_active_ && gfx.active_fb_ != gfx.framebuffers_.end()) {
        const FBInfo& fb = gfx.active_fb_->second;
        // The flip has to precede the scaling because orig_height is in unscaled units. With a
        // height of 240 and a lower edge at 200, y becomes 40, and a scale of 2 then makes it 80.
        // Without resize the flipped value is used as it is.
        y = static_cast<float>(fb.orig_height) - y;
        if (fb.resize) {
            const float sx = static_cast<float>(fb.applied_width) / static_cast<float>(EvenNativeExtent(fb.orig_width));
            const float sy =
                static_cast<float>(fb.applied_height) / static_cast<float>(EvenNativeExtent(fb.orig_height));
            x *= sx;
            y *= sy;
            width *= sx;
            height *= sy;
        }
    } else {
        // Bottom-up targets measure y from the bottom edge; top-down ones from the top, where the
        // rectangle's upper edge lies a height above the lower one.
        if (gfx.rapi_->GetClipParameters().invert_y) {
            y -= height;
        } else {
            y = static_cast<float>(gfx.native_dimensions_.height) - y;
        }
        const float sx = static_cast<float>(gfx.cur_dimensions_.width) /
                         static_cast<float>(EvenNativeExtent(gfx.native_dimensions_.width));
        const float sy = static_cast<float>(gfx.cur_dimensions_.height) /
                         static_cast<float>(EvenNativeExtent(gfx.native_dimensions_.height));
        x *= sx;
        y *= sy;
        width *= sx;
        height *= sy;
    }
    // The casts truncate toward zero. The sizes are clamped first, because converting a negative
    // float to an unsigned integer is undefined.
    area->x = static_cast<std::int16_t>(x);
    area->y = static_cast<std::int16_t>(y);
    area->width = static_cast<std::uint32_t>(std::max(width, 0.0f));
    area->height = static_cast<std::uint32_t>(std::max(height, 0.0f));
}

void DisplayListExecution::DpSetScissor(Interpreter& gfx, std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx,
                                        std::uint32_t lry) {
    // Arguments are in quarter pixels, so ulx 40 and lrx 1240 give x 10 and width 300. y takes the
    // lower edge, as AdjustVIewportOrScissor expects. Reversed edges yield an empty scissor, since
    // the unsigned subtraction would otherwise wrap.
    RasterStageState& r = *gfx.raster_;
    r.scissor.x = static_cast<std::int16_t>(ulx / 4);
    r.scissor.y = static_cast<std::int16_t>(lry / 4);
    r.scissor.width = lrx >= ulx ? (lrx - ulx) / 4 : 0;
    r.scissor.height = lry >= uly ? (lry - uly) / 4 : 0;
    AdjustVIewportOrScissor(gfx, &r.scissor);
    r.viewport_or_scissor_changed = true;
}

void DisplayListExecution::GfxDrawRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                            std::int32_t lry) {
    // Draws with vertex slots 64-67, setting only their position. Callers must write texture
    // coordinates or colours into those slots beforehand. The mode, geometry mode and viewport are
    // changed for the two triangles only and put back at the end.
    GeometryStageState& g = *gfx.geometry_;
    RasterStageState& r = *gfx.raster_;
    const std::uint32_t saved_h = r.other_mode_h;
    // Copy cycles draw without texture filtering, so the filter bits are cleared for this draw;
    // the whole word is restored from saved_h afterwards.
    if (CycleType(r) == kCycleCopy) {
        r.other_mode_h &= ~kTextureFilterBits;
    }
    const auto [target_width, target_height] = TargetSize(gfx);
    // Half the target in quarter pixels: a width of 320 gives 640, so x 0 maps to -1 and x 1280 to
    // +1. The lower limit of 1 prevents a division by zero on an empty target. y is negated below
    // because clip space points up.
    const float half_width = 4.0f * static_cast<float>(std::max<std::uint32_t>(target_width / 2, 1));
    const float half_height = 4.0f * static_cast<float>(std::max<std::uint32_t>(target_height / 2, 1));
    float left = static_cast<float>(ulx) / half_width - 1.0f;
    float right = static_cast<float>(lrx) / half_width - 1.0f;
    const float top = 1.0f - static_cast<float>(uly) / half_height;
    const float bottom = 1.0f - static_cast<float>(lry) / half_height;
    const FrameDimensions& dims = gfx.cur_dimensions_;
    if (AspectCorrected(gfx) && dims.width != 0 && dims.height != 0) {
        // Squeezes x about the centre so that a 4:3 picture keeps its shape. In a 1920x1080 window
        // the factor is 1.333 / 1.778 = 0.75, so edges at -1 and +1 move to -0.75 and +0.75.
        const float correction = (4.0f / 3.0f) / (static_cast<float>(dims.width) / static_cast<float>(dims.height));
        left *= correction;
        right *= correction;
    }
    // Corners: 64 upper left, 65 lower left, 66 lower right, 67 upper right.
    const float xs[4] = {left, left, right, right};
    const float ys[4] = {top, bottom, bottom, top};
    for (int i = 0; i < 4; ++i) {
        LoadedVertex& v = g.loaded_vertices[64 + i];
        v.x = xs[i];
        v.y = ys[i];
        // The positions are already in clip space, so w is 1 and the perspective divide leaves
        // them alone. clip_rej is reset because the slots are reused and could still carry flags
        // from an earlier use.
        v.z = -1.0f;
        v.w = 1.0f;
        v.clip_rej = 0;
    }

    const std::uint32_t saved_geometry_mode = g.geometry_mode;
    const XYWidthHeight saved_viewport = r.viewport;
    // The rectangle is measured against the whole target, not the scene's current viewport. y is
    // target_height because the mapping wants the lower edge: a 320x240 target passes {0, 240,
    // 320, 240}.
    XYWidthHeight whole{0, static_cast<std::int16_t>(target_height), target_width, target_height};
    AdjustVIewportOrScissor(gfx, &whole);
    r.viewport = whole;
    r.viewport_or_scissor_changed = true;
    // Culling, lighting and other bits set for the scene's triangles must not apply to a screen
    // rectangle.
    g.geometry_mode = 0;
    // The two triangles share the diagonal from lower left (65) to upper right (67) and together
    // cover the rectangle.
    SpTri1(gfx, 64, 65, 67, true);
    SpTri1(gfx, 65, 66, 67, true);
    g.geometry_mode = saved_geometry_mode;
    // The saved viewport was already mapped, so it goes back without another adjustment. The
    // changed flag is raised once more because the viewport just used for the rectangle is no
    // longer the current one.
    r.viewport = saved_viewport;
    r.other_mode_h = saved_h;
    r.viewport_or_scissor_changed = true;
}

void DisplayListExecution::DpTextureRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                              std::int32_t lry, std::uint8_t tile, std::int16_t uls, std::int16_t ult,
                                              std::int16_t dsdx, std::int16_t dtdy, bool flip) {
    RasterStageState& r = *gfx.raster_;
    GeometryStageState& g = *gfx.geometry_;
    const std::uint64_t saved_combine = r.combine_mode;
    // Kept separate from dsdx because only copy cycles rescale the horizontal step; dtdy is used
    // unchanged in every cycle type.
    std::int32_t step_s = dsdx;
    if (CycleType(r) == kCycleCopy) {
        r.combine_mode = kCopyCombineMode;
        // In copy cycles the lower-right corner is inclusive, so one pixel (4 quarters) is added,
        // and the s step counts four texels. With lrx 124 and dsdx 4096 from 0, the width becomes
        // 128, the step 1024 and the far s 1024, or 32 texels over 32 pixels.
        lrx += 4;
        lry += 4;
        step_s = dsdx >> 2;
    }
    const std::int32_t width = lrx - ulx;
    const std::int32_t height = lry - uly;
    // In a flipped rectangle s advances down the screen and t across it, so each takes the other's
    // extent. This must follow the copy-cycle adjustment, which changes both extents and the step.
    const std::int32_t lr_s = FarCoordinate(uls, step_s, flip ? height : width);
    const std::int32_t lr_t = FarCoordinate(ult, dtdy, flip ? width : height);
    // 64 upper left, 65 lower left, 66 lower right, 67 upper right; a flipped rectangle exchanges the
    // lower-left and upper-right coordinates.
    const float s[4] = {static_cast<float>(uls), static_cast<float>(flip ? lr_s : uls), static_cast<float>(lr_s),
                        static_cast<float>(flip ? uls : lr_s)};
    const float t[4] = {static_cast<float>(ult), static_cast<float>(flip ? ult : lr_t), static_cast<float>(lr_t),
                        static_cast<float>(flip ? lr_t : ult)};
    for (int i = 0; i < 4; ++i) {
        g.loaded_vertices[64 + i].u = s[i];
        g.loaded_vertices[64 + i].v = t[i];
    }
    const std::uint8_t saved_tile = r.first_tile_index;
    const bool other_tile = tile != saved_tile;
    // Drawing from another tile means the bound textures no longer match, so both are marked as
    // changed before the draw. They are marked again afterwards because the restored tile needs
    // its own textures back.
    if (other_tile) {
        r.first_tile_index = tile;
        r.textures_changed = {true, true};
    }
    GfxDrawRectangle(gfx, ulx, uly, lrx, lry);
    if (other_tile) {
        r.textures_changed = {true, true};
    }
    r.first_tile_index = saved_tile;
    r.combine_mode = saved_combine;
}

void DisplayListExecution::DpFillRectangle(Interpreter& gfx, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                           std::int32_t lry) {
    RasterStageState& r = *gfx.raster_;
    GeometryStageState& g = *gfx.geometry_;
    const auto native_w = static_cast<std::int32_t>(gfx.native_dimensions_.width);
    const auto native_h = static_cast<std::int32_t>(gfx.native_dimensions_.height);
    // Pointing the colour image at the depth buffer is how a display list clears depth. The test
    // compares the addresses stored by SetCImg and SetZImg, so no fill colour or triangle is
    // involved on this path.
    if (r.color_image_address == r.z_buf_address) {
        // A depth clear; the whole screen's is done by the frame's own clear.
        if (ulx < 1 && uly < 1 && lrx >= 4 * native_w - 4 && lry >= 4 * native_h - 4) {
            return;
        }
        // The flush has to come before the clear, so that draws issued earlier are still tested
        // against the old depth values.
        gfx.Flush();
        // The lower-right corner is inclusive, hence the extra 4: from 0 to 1276 is (1276 + 4) / 4
        // = 320 pixels. y is again the lower edge, and reversed corners give an empty area.
        XYWidthHeight area{static_cast<std::int16_t>(ulx / 4), static_cast<std::int16_t>((lry + 4) / 4),
                           static_cast<std::uint32_t>(std::max((lrx - ulx + 4) / 4, 0)),
                           static_cast<std::uint32_t>(std::max((lry - uly + 4) / 4, 0))};
        AdjustVIewportOrScissor(gfx, &area);
        gfx.rapi_->ClearDepthRegion(area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height));
        return;
    }
    // A fill of the native screen also covers what a wider window shows beside it.
    if (ulx == 0 && uly == 0 && lrx == 4 * native_w && lry == 4 * native_h) {
        // On a 320-pixel target x becomes -1024 / 640 - 1 = -2.6 and 2048 / 640 - 1 = 2.2. Even
        // after a 16:9 correction of 0.75 these are -1.95 and 1.65, still past both window edges.
        ulx = kWidenedFillLow;
        uly = kWidenedFillLow;
        lrx = kWidenedFillHigh;
        lry = kWidenedFillHigh;
    }
    for (int i = 64; i < 68; ++i) {
        // The fill colour travels as vertex colour, which the fill combine mode outputs directly.
        // GfxDrawRectangle leaves colours alone, so they can be set before it.
        g.loaded_vertices[i].color = r.fill_color;
    }
    const std::uint64_t saved_combine = r.combine_mode;
    // Only the fill cycle forces the shade-only combine; in the other cycle types the rectangle is
    // drawn with the combine mode the list has set.
    if (CycleType(r) == kCycleFill) {
        r.combine_mode = kFillCombineMode;
    }
    // Bit 21 is the upper bit of the cycle type and is set for both copy and fill, where the
    // lower-right corner is inclusive. A lrx of 1276 thus becomes 1280.
    if ((r.other_mode_h & (1u << 21)) != 0) {
        lrx += 4;
        lry += 4;
    }
    GfxDrawRectangle(gfx, ulx, uly, lrx, lry);
    r.combine_mode = saved_combine;
}

void DisplayListExecution::BindWholeImage(Interpreter& gfx, std::uint8_t tile, std::uint8_t fmt, std::uint8_t siz,
                                          std::uint32_t width, std::uint32_t height) {
    // Sets up a tile and its loaded-texture slot as if the image had been loaded by ordinary
    // commands. The address and metadata come from texture_to_load, so the image must be set
    // first. The tile and slot keep these values after the draw.
    RasterStageState& r = *gfx.raster_;
    TextureTile& t = r.texture_tile[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.cms = 0;
    t.cmt = 0;
    t.shifts = 0;
    t.shiftt = 0;
    t.uls = 0.0f;
    t.ult = 0.0f;
    t.lrs = static_cast<float>(width * 4);
    t.lrt = static_cast<float>(height * 4);
    // Texel sizes 0-3 are 4, 8, 16 and 32 bits.
    const std::uint32_t line_bytes = siz == 0 ? (width + 1) / 2 : width << (siz - 1);
    t.line_size_bytes = line_bytes;
    // The tile keeps its tmem_index, whose low bit picks one of two slots. Only the address of the
    // image is stored, so the pixels must stay valid until the draw has used them.
    LoadedTexture& slot = r.loaded_texture[t.tmem_index & 1];
    slot.addr = r.texture_to_load.addr;
    slot.raw_tex_metadata = r.texture_to_load.raw_tex_metadata;
    slot.full_width = width;
    slot.full_height = height;
    slot.full_image_line_size_bytes = line_bytes;
    slot.size_bytes = line_bytes * height;
    r.textures_changed = {true, true};
}

void DisplayListExecution::DpImageRectangle(Interpreter& gfx, std::uint8_t tile, std::uint32_t width,
                                            std::uint32_t height, std::uintptr_t screen_ul, std::uintptr_t screen_lr,
                                            std::uintptr_t texture_ul, std::uintptr_t texture_lr) {
    RasterStageState& r = *gfx.raster_;
    GeometryStageState& g = *gfx.geometry_;
    // Masked once here, so that the comparison with the current tile and the value stored as
    // first_tile_index both use the 0-7 range that BindWholeImage applies.
    tile &= 7;
    // Format 0, 8-bit texels: a line is the image width in bytes.
    BindWholeImage(gfx, tile, 0, 1, width, height);

    // Each corner word packs the horizontal value in its upper half and the vertical one in its
    // lower half. They are signed, so a rectangle may start off screen: 0xFFFC is -4, one pixel
    // left of or above the edge.
    const auto high = [](std::uintptr_t word) { return static_cast<std::int16_t>((word >> 16) & 0xFFFF); };
    const auto low = [](std::uintptr_t word) { return static_cast<std::int16_t>(word & 0xFFFF); };
    // Texture corners arrive in whole texels and are scaled to the 5 fraction bits the vertices
    // use: texel 16 becomes 512.
    const float ul_s = high(texture_ul) * 32.0f;
    const float ul_t = low(texture_ul) * 32.0f;
    const float lr_s = high(texture_lr) * 32.0f;
    const float lr_t = low(texture_lr) * 32.0f;
    const float s[4] = {ul_s, ul_s, lr_s, lr_s};
    const float tc[4] = {ul_t, lr_t, lr_t, ul_t};
    for (int i = 0; i < 4; ++i) {
        g.loaded_vertices[64 + i].u = s[i];
        g.loaded_vertices[64 + i].v = tc[i];
    }
    const std::uint8_t saved_tile = r.first_tile_index;
    const bool other_tile = tile != saved_tile;
    if (other_tile) {
        r.first_tile_index = tile;
        r.textures_changed = {true, true};
    }
    // Unlike DpTextureRectangle, this draw keeps the current combine mode and takes the corners as
    // given, with no extra pixel in copy cycles.
    GfxDrawRectangle(gfx, high(screen_ul), low(screen_ul), high(screen_lr), low(screen_lr));
    if (other_tile) {
        r.textures_changed = {true, true};
    }
    r.first_tile_index = saved_tile;
}

void DisplayListExecution::DpSetCombineMode(Interpreter& gfx, std::uint32_t w0, std::uint32_t w1) {
    const auto bits = [](std::uint32_t word, int low, int count) -> std::uint64_t {
        // Returns 64 bits so that the shifts of up to 44 in the final packing do not lose high
        // bits.
        return (word >> low) & ((1u << count) - 1);
    };
    // A colour half takes 16 bits (4 + 4 + 5 + 3) and an alpha half 12 (four times 3).
    // kCopyCombineMode and kFillCombineMode are written in this layout, so changing it means
    // changing them too.
    const auto color = [](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
        return a | (b << 4) | (c << 8) | (d << 13);
    };
    const auto alpha = [](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
        return a | (b << 3) | (c << 6) | (d << 9);
    };
    // The inputs of each half are scattered over both command words. Nothing above bit 23 of w0 is
    // read, so the opcode byte never enters the result.
    const std::uint64_t c1 = color(bits(w0, 20, 4), bits(w1, 28, 4), bits(w0, 15, 5), bits(w1, 15, 3));
    const std::uint64_t a1 = alpha(bits(w0, 12, 3), bits(w1, 12, 3), bits(w0, 9, 3), bits(w1, 9, 3));
    const std::uint64_t c2 = color(bits(w0, 5, 4), bits(w1, 24, 4), bits(w0, 0, 5), bits(w1, 6, 3));
    const std::uint64_t a2 = alpha(bits(w1, 21, 3), bits(w1, 3, 3), bits(w1, 18, 3), bits(w1, 0, 3));
    // The result fills 56 bits: first colour at 0, first alpha at 16, second colour at 28 and
    // second alpha at 44.
    gfx.raster_->combine_mode = c1 | (a1 << 16) | (c2 << 28) | (a2 << 44);
}

// Handlers.

namespace {

// A texture rectangle spans three slots: corners and tile, then the texture origin, then the steps.
void TextureRectangleCommand(Interpreter& gfx, Gfx** cmd, bool flipped) {
    // The three slots are copied before the pointer moves. It is left on the last of them, so
    // stepping on by one reaches the next command rather than coordinate data.
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    const Gfx third = (*cmd)[2];
    *cmd += 2;
    // The first word holds the lower-right corner and the second the upper-left. Each coordinate
    // is 12 unsigned bits in quarter pixels, so 0x500 is 1280, or pixel 320. Texture origin and
    // steps are signed 16-bit halves and may be negative.
    DisplayListExecution::DpTextureRectangle(
        gfx, static_cast<std::int32_t>((c.w1 >> 12) & 0xFFF), static_cast<std::int32_t>(c.w1 & 0xFFF),
        static_cast<std::int32_t>((c.w0 >> 12) & 0xFFF), static_cast<std::int32_t>(c.w0 & 0xFFF),
        static_cast<std::uint8_t>((c.w1 >> 24) & 7), static_cast<std::int16_t>(second.w1 >> 16),
        static_cast<std::int16_t>(second.w1 & 0xFFFF), static_cast<std::int16_t>(third.w1 >> 16),
        static_cast<std::int16_t>(third.w1 & 0xFFFF), flipped);
}

}  // namespace

bool DisplayListExecution::TexRect(Interpreter& gfx, Gfx** cmd) {
    TextureRectangleCommand(gfx, cmd, false);
    return false;
}

bool DisplayListExecution::TexRectFlip(Interpreter& gfx, Gfx** cmd) {
    TextureRectangleCommand(gfx, cmd, true);
    return false;
}

bool DisplayListExecution::SetKeyGB(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->key_gb = static_cast<std::uint32_t>((*cmd)->w1);
    return false;
}

bool DisplayListExecution::SetKeyR(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->key_r = static_cast<std::uint32_t>((*cmd)->w1);
    return false;
}

bool DisplayListExecution::SetConvert(Interpreter& gfx, Gfx** cmd) {
    // Unpacks six signed 9-bit coefficients. The third straddles the words: the low 4 bits of w0
    // are its upper part and the top 5 bits of w1 its lower part, so all ones in both give 0x1FF,
    // which is -1.
    const Gfx c = **cmd;
    auto& k = gfx.raster_->convert_k;
    k[0] = static_cast<std::int16_t>(SignExtend(c.w0 >> 13, 9));
    k[1] = static_cast<std::int16_t>(SignExtend(c.w0 >> 4, 9));
    k[2] = static_cast<std::int16_t>(SignExtend(((c.w0 & 0xF) << 5) | ((c.w1 >> 27) & 0x1F), 9));
    k[3] = static_cast<std::int16_t>(SignExtend(c.w1 >> 18, 9));
    k[4] = static_cast<std::int16_t>(SignExtend(c.w1 >> 9, 9));
    k[5] = static_cast<std::int16_t>(SignExtend(c.w1, 9));
    return false;
}

bool DisplayListExecution::SetScissor(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // Here w0 holds the upper-left corner and w1 the lower-right, the reverse of the rectangle
    // commands.
    DpSetScissor(gfx, static_cast<std::uint32_t>((c.w0 >> 12) & 0xFFF), static_cast<std::uint32_t>(c.w0 & 0xFFF),
                 static_cast<std::uint32_t>((c.w1 >> 12) & 0xFFF), static_cast<std::uint32_t>(c.w1 & 0xFFF));
    return false;
}

bool DisplayListExecution::SetPrimDepth(Interpreter& gfx, Gfx** cmd) {
    // Depth keeps 15 bits, dropping the top bit of the upper half, while the delta takes all 16
    // bits of the lower half.
    gfx.raster_->prim_depth.z = static_cast<std::uint16_t>(((*cmd)->w1 >> 16) & 0x7FFF);
    gfx.raster_->prim_depth.dz = static_cast<std::uint16_t>((*cmd)->w1 & 0xFFFF);
    return false;
}

bool DisplayListExecution::RdpSetOtherMode(Interpreter& gfx, Gfx** cmd) {
    // Replaces both mode words completely, unlike a command that edits single fields. The mask
    // removes the opcode byte but keeps the cycle type: 0xEF300000 leaves 0x300000, and CycleType
    // then returns 3, fill.
    gfx.raster_->other_mode_h = static_cast<std::uint32_t>((*cmd)->w0 & 0xFFFFFF);
    gfx.raster_->other_mode_l = static_cast<std::uint32_t>((*cmd)->w1);
    return false;
}

bool DisplayListExecution::FillRect(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The corners are swapped between the words: w1 carries the upper left and w0 the lower right,
    // which must be passed last.
    DpFillRectangle(gfx, static_cast<std::int32_t>((c.w1 >> 12) & 0xFFF), static_cast<std::int32_t>(c.w1 & 0xFFF),
                    static_cast<std::int32_t>((c.w0 >> 12) & 0xFFF), static_cast<std::int32_t>(c.w0 & 0xFFF));
    return false;
}

bool DisplayListExecution::SetFillColor(Interpreter& gfx, Gfx** cmd) {
    // Only the lower half is used, as 5-5-5-1 bits. The multiply and shift scale 0-31 to 0-255
    // without a division: 31 gives 255, 16 gives 131 and 0 gives 0. So 0xF801 is opaque full red.
    const auto packed = static_cast<std::uint32_t>((*cmd)->w1 & 0xFFFF);
    const auto channel = [](std::uint32_t five) { return static_cast<std::uint8_t>((five * 2156535u) >> 18); };
    gfx.raster_->fill_color = {channel((packed >> 11) & 0x1F), channel((packed >> 6) & 0x1F),
                               channel((packed >> 1) & 0x1F), static_cast<std::uint8_t>((packed & 1) ? 255 : 0)};
    return false;
}

bool DisplayListExecution::SetFogColor(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->fog_color = WordColor((*cmd)->w1);
    return false;
}

bool DisplayListExecution::SetBlendColor(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->blend_color = WordColor((*cmd)->w1);
    return false;
}

bool DisplayListExecution::SetPrimColor(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->prim_color = WordColor((*cmd)->w1);
    // This colour command also reads w0, whose lowest byte is the level-of-detail fraction; the
    // two values are replaced together.
    gfx.raster_->prim_lod_fraction = static_cast<std::uint8_t>((*cmd)->w0 & 0xFF);
    return false;
}

bool DisplayListExecution::SetEnvColor(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->env_color = WordColor((*cmd)->w1);
    return false;
}

bool DisplayListExecution::SetCombine(Interpreter& gfx, Gfx** cmd) {
    DpSetCombineMode(gfx, static_cast<std::uint32_t>((*cmd)->w0), static_cast<std::uint32_t>((*cmd)->w1));
    return false;
}

bool DisplayListExecution::SetZImg(Interpreter& gfx, Gfx** cmd) {
    // Resolved through SegAddr exactly as in SetCImg. DpFillRectangle recognises a depth clear by
    // comparing the two results, so both must use the same translation.
    gfx.raster_->z_buf_address = reinterpret_cast<const void*>(gfx.SegAddr((*cmd)->w1));
    return false;
}

bool DisplayListExecution::SetCImg(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->color_image_address = reinterpret_cast<const void*>(gfx.SegAddr((*cmd)->w1));
    return false;
}

bool DisplayListExecution::SetTileSizeInterp(Interpreter& gfx, Gfx** cmd) {
    // All three slots are consumed before the index test. If the early return skipped that step,
    // the float data in the second and third slots would be decoded as commands.
    const Gfx first = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    const Gfx third = (*cmd)[2];
    *cmd += 2;
    // The new bounds are applied only while the current interpolation index equals the target
    // chosen by SetTargetInterpIndex; otherwise the tile stays as it was.
    if (gfx.interpolation_index_ != gfx.interpolation_index_target_) {
        return false;
    }
    // Fractional tile coordinates: the second slot holds the upper left, the third the lower right, each
    // as the bits of a float; the tile is bits 24-26 of the first slot's w1.
    const auto as_float = [](std::uintptr_t word) {
        // Only the low 32 bits carry the float. Copying the bytes keeps the bit pattern, so
        // 0x3F800000 reads as 1.0, where a numeric cast would give about a billion.
        const auto bits32 = static_cast<std::uint32_t>(word);
        float value = 0.0f;
        std::memcpy(&value, &bits32, sizeof(value));
        return value;
    };
    TextureTile& tile = gfx.raster_->texture_tile[(first.w1 >> 24) & 7];
    tile.uls = as_float(second.w0);
    tile.ult = as_float(second.w1);
    tile.lrs = as_float(third.w0);
    tile.lrt = as_float(third.w1);
    gfx.raster_->textures_changed = {true, true};
    return false;
}

bool DisplayListExecution::SetTargetInterpIndex(Interpreter& gfx, Gfx** cmd) {
    // The low 32 bits are taken as signed, so 0xFFFFFFFF selects index -1. The value persists, so
    // it must precede the tile-size commands it governs and affects later ones until it is set
    // again.
    gfx.interpolation_index_target_ = static_cast<std::int32_t>((*cmd)->w1);
    return false;
}

}  // namespace Frelk

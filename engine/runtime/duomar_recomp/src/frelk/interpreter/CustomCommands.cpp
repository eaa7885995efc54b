// The custom commands every family shares (framebuffers, resource-backed vertices, matrices and move
// memory, wide rectangles, custom shaders, directories) and the sprite family's rectangles.
#include <cstring>
#include <string>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/GfxResources.h"
#include "frelk/interpreter/Microcode.h"
#include "frelk/interpreter/DisplayListExecution.h"

namespace Frelk {

namespace {

constexpr std::size_t kResourcePrefixLength = 7;  // "__VRS__"
// Vertex words below this are offsets into a resource not yet looked up; at or above, addresses.
constexpr std::uintptr_t kUnresolvedOffsetLimit = 0x100000;

// The first word is the high half. Both are masked because a command word can be wider than 32
// bits: w0 = 0x12345678 and w1 = 0x9ABCDEF0 give 0x123456789ABCDEF0.
std::uint64_t SlotHash(const Gfx& slot) {
    return (static_cast<std::uint64_t>(slot.w0 & 0xFFFFFFFF) << 32) | (slot.w1 & 0xFFFFFFFF);
}

// The 24-bit signed coordinates of the wide rectangles.
std::int32_t Wide(std::uintptr_t word) {
    std::uint32_t value = static_cast<std::uint32_t>(word) & 0xFFFFFF;
    if ((value & 0x800000) != 0) {
        value |= 0xFF000000u;
    }
    return static_cast<std::int32_t>(value);
}

// Matrix parameters of the resource matrix commands.
std::uint8_t ResourceMatrixParameters(std::uintptr_t w0) {
    if (ucode_handler_index == ucode_rlqex2) {
        return static_cast<std::uint8_t>((w0 & 0xFF) ^ 1);
    }
    return static_cast<std::uint8_t>((w0 >> 16) & 0xFF);
}

void LoadResourceVertices(Interpreter& gfx, const GfxResourceData& resource, std::size_t offset, std::size_t count,
                          std::size_t first);

}  // namespace

bool DisplayListExecution::SetFb(Interpreter& gfx, Gfx** cmd) {
    const auto id = static_cast<int>((*cmd)->w1);
    // Triangles still in the buffer belong to the old target and must be drawn before the switch.
    gfx.Flush();
    if (id != 0) {
        gfx.rapi_->StartDrawToFramebuffer(id, 1.0f);
        gfx.rapi_->ClearFramebuffer(false, true);
        gfx.active_fb_ = gfx.framebuffers_.find(id);
        gfx.fb_active_ = true;
    } else {
        // Id 0 goes back to the default target, scaled by current over native height: 720 over 240
        // gives 3.0.
        gfx.rapi_->StartDrawToFramebuffer(
            0, static_cast<float>(gfx.cur_dimensions_.height) / static_cast<float>(gfx.native_dimensions_.height));
        gfx.fb_active_ = false;
    }
    return false;
}

// Unlike SetFb with id 0, this returns to the game framebuffer when the frame is being rendered
// into one, and it also drops the active framebuffer entry.
bool DisplayListExecution::ResetFb(Interpreter& gfx, Gfx**) {
    gfx.Flush();
    gfx.fb_active_ = false;
    gfx.active_fb_ = gfx.framebuffers_.end();
    gfx.rapi_->StartDrawToFramebuffer(
        gfx.rendering_to_game_framebuffer_ ? gfx.game_framebuffer_ : 0,
        static_cast<float>(gfx.cur_dimensions_.height) / static_cast<float>(gfx.native_dimensions_.height));
    // The viewport and scissor last applied belonged to the other target. Marking them changed and
    // clearing the remembered values keeps those from passing as current.
    gfx.raster_->viewport_or_scissor_changed = true;
    gfx.rendering_state_.viewport = {};
    gfx.rendering_state_.scissor = {};
    return false;
}

bool DisplayListExecution::SetTimgFb(Interpreter& gfx, Gfx** cmd) {
    gfx.Flush();
    gfx.rapi_->SelectTextureFb(static_cast<int>((*cmd)->w1));
    // The framebuffer stays bound: the next triangle must not import a texture over it.
    gfx.raster_->textures_changed = {false, false};
    return false;
}

bool DisplayListExecution::CopyFb(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    auto* done = reinterpret_cast<bool*>(c.w1);
    // Bit 22 asks for a single copy. Once the flag behind w1 is true, such a command does nothing
    // until someone clears that flag; without bit 22 the copy is repeated on each run.
    if (((c.w0 >> 22) & 1) != 0 && done != nullptr && *done) {
        return false;
    }
    // Both ids are 11 bits wide, source in bits 0 to 10 and destination in bits 11 to 21. A source
    // of 0 means whatever the game is currently drawn to.
    int source = static_cast<int>(c.w0 & 0x7FF);
    const int destination = static_cast<int>((c.w0 >> 11) & 0x7FF);
    if (source == 0) {
        source = gfx.rendering_to_game_framebuffer_ ? gfx.game_framebuffer_ : 0;
    }
    const FrameDimensions& dims = gfx.cur_dimensions_;
    const XYWidthHeight& viewport = gfx.game_window_viewport_;
    const bool viewport_sized = dims.width == viewport.width && dims.height == viewport.height;
    int x0 = 0;
    int y0 = 0;
    int x1 = static_cast<int>(dims.width);
    int y1 = static_cast<int>(dims.height);
    // The default framebuffer holds the whole window, so the part to copy is the game's viewport
    // inside it. The same region is used when multisampling is on and the render size equals the
    // viewport size. Otherwise the source is read from its origin at the render size.
    if (source == 0 || (gfx.msaa_level_ > 1 && viewport_sized)) {
        x0 = viewport.x;
        y0 = viewport.y;
        x1 = viewport.x + static_cast<int>(viewport.width);
        y1 = viewport.y + static_cast<int>(viewport.height);
    }
    gfx.rapi_->CopyFramebuffer(destination, source, x0, y0, x1, y1, 0, 0, static_cast<int>(dims.width),
                               static_cast<int>(dims.height));
    if (done != nullptr) {
        *done = true;
    }
    return false;
}

bool DisplayListExecution::ReadFb(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx size = (*cmd)[1];
    // The second slot is consumed before the null test, so an early return does not leave it to be
    // run as a command.
    ++*cmd;
    auto* pixels = reinterpret_cast<std::uint16_t*>(c.w1);
    if (pixels == nullptr) {
        return false;
    }
    const auto width = static_cast<unsigned int>(size.w1 & 0xFFFF);
    const auto height = static_cast<unsigned int>((size.w1 >> 16) & 0xFFFF);
    // The destination must have room for width * height 16-bit pixels; the command carries no
    // buffer size to check against.
    gfx.rapi_->ReadFramebufferToCPU(static_cast<int>(c.w0 & 0xFF), width, height, pixels);
    if (((c.w0 >> 8) & 1) != 0) {
        for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
            // Swaps the two bytes of the pixel, 0x1234 becoming 0x3412. The cast discards what the
            // left shift pushed above 16 bits.
            pixels[i] = static_cast<std::uint16_t>((pixels[i] << 8) | (pixels[i] >> 8));
        }
    }
    return false;
}

namespace {

void LoadResourceVertices(Interpreter& gfx, const GfxResourceData& resource, std::size_t offset, std::size_t count,
                          std::size_t first) {
    // Offset and count are in whole vertices. Testing the offset first keeps the subtraction from
    // wrapping below zero. With 10 vertices, offset 8 and count 3 are refused, since 3 > 2; the
    // load is then skipped entirely, not shortened.
    if (resource.data == nullptr || offset > resource.size / sizeof(Vtx) ||
        count > resource.size / sizeof(Vtx) - offset) {
        return;
    }
    DisplayListExecution::SpVertex(gfx, count, first, reinterpret_cast<const Vtx*>(resource.data) + offset);
}

}  // namespace

bool DisplayListExecution::VtxVrsFilepath(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    ++*cmd;
    // The second slot holds the count in w0, and in w1 the starting vertex of the resource (low 16
    // bits) and the first destination index (above them). The start is counted in vertices,
    // whereas VtxVrsHash takes a byte offset.
    LoadResourceVertices(gfx, GfxResourceByPath(reinterpret_cast<const char*>(c.w1)), second.w1 & 0xFFFF, second.w0,
                         second.w1 >> 16);
    return false;
}

bool DisplayListExecution::VtxVrsHash(Interpreter& gfx, Gfx** cmd) {
    // A reference, not a copy as in the other handlers, because the resolved address is written
    // back into the list.
    Gfx& c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    ++*cmd;
    const std::size_t count = (c.w0 >> 12) & 0xFF;
    if (c.w1 < kUnresolvedOffsetLimit) {
        const GfxResourceData resource = GfxResourceByHash(SlotHash(second));
        // The offset is compared with the size before it is subtracted, so the remainder cannot
        // wrap. A refused command keeps its offset and is looked up again on the next run.
        if (resource.data == nullptr || c.w1 > resource.size || count * sizeof(Vtx) > resource.size - c.w1) {
            return false;
        }
        // Later runs of the list take the address directly.
        c.w1 = reinterpret_cast<std::uintptr_t>(resource.data) + c.w1;
    }
    // By now *cmd stands on the hash slot, so the ordinary vertex handler gets a copy of the first
    // slot through a pointer of its own.
    Gfx vertex_command = c;
    Gfx* vertex_slot = &vertex_command;
    return Rlqex2Vtx(gfx, &vertex_slot);
}

bool DisplayListExecution::Tri1Vrs(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    SpTri1(gfx, static_cast<std::uint32_t>(c.w0 & 0xFF), static_cast<std::uint32_t>((c.w1 >> 16) & 0xFF),
           static_cast<std::uint32_t>(c.w1 & 0xFF), false);
    return false;
}

bool DisplayListExecution::PushCd(Interpreter& gfx, Gfx** cmd) {
    (void)gfx;
    const char* text = reinterpret_cast<const char*>((*cmd)->w1);
    if (gfx_check_image_signature(text)) {
        text += kResourcePrefixLength;
    }
    const std::string path(text);
    const std::size_t slash = path.find_last_of("/\\");
    // Pushes the directory part of the path: "scenes/room/list" pushes "scenes/room". A path
    // without a slash is pushed whole.
    currentDir.push(slash == std::string::npos ? path : path.substr(0, slash));
    return false;
}

namespace {

void ResourceMatrix(Interpreter& gfx, std::uint8_t parameters, const GfxResourceData& resource) {
    // A resource too small for a full matrix is ignored, leaving the matrix state as it was.
    if (resource.data == nullptr || resource.size < sizeof(MtxS)) {
        return;
    }
    // Replacements name the matrix by where it lives: here, inside the resource.
    MtxS matrix;
    // The bytes are copied because resource data need not be aligned for MtxS. The copy supplies
    // the values, while the resource address goes along as the key; without it the key would be a
    // stack address.
    std::memcpy(&matrix, resource.data, sizeof(matrix));
    DisplayListExecution::SpMatrixAt(gfx, parameters, &matrix, reinterpret_cast<const MtxS*>(resource.data));
}

}  // namespace

bool DisplayListExecution::MtxVrsFilepath(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    ResourceMatrix(gfx, ResourceMatrixParameters(c.w0), GfxResourceByPath(reinterpret_cast<const char*>(c.w1)));
    return false;
}

bool DisplayListExecution::MtxVrs(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    ++*cmd;
    ResourceMatrix(gfx, ResourceMatrixParameters(c.w0), GfxResourceByHash(SlotHash(second)));
    return false;
}

bool DisplayListExecution::MoveMemHash(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    ++*cmd;
    const GfxResourceData resource = GfxResourceByHash(SlotHash(second));
    if (resource.data == nullptr) {
        return false;
    }
    // The index is the top byte of w1. The second extended family also takes an offset from bits
    // 16 to 23, while the first families use bits 8 to 15 as a selector.
    const auto index = static_cast<std::uint8_t>((c.w1 >> 24) & 0xFF);
    if (ucode_handler_index == ucode_rlqex2) {
        SpMoveMemRlqex2(gfx, index, static_cast<std::uint32_t>((c.w1 >> 16) & 0xFF), resource.data, resource.size);
        return false;
    }
    // A selector of 1 starts eight bytes into the resource. With w1 = 0x86000100 the index is 0x86
    // and the skip is 8, so a 24-byte resource leaves 16 bytes. The size test that follows keeps
    // that subtraction from wrapping.
    const std::size_t skip = ((c.w1 >> 8) & 0xFF) == 1 ? 8 : 0;
    if (skip > resource.size) {
        return false;
    }
    SpMoveMemRlq(gfx, index, resource.data + skip, resource.size - skip);
    return false;
}

bool DisplayListExecution::SetMarker(Interpreter& gfx, Gfx** cmd) {
    // While this is set, ObjRectangle and BgCopy return without drawing.
    gfx.marker_on_ = true;
    ++*cmd;
    return false;
}

bool DisplayListExecution::TexRectWide(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    const Gfx third = (*cmd)[2];
    *cmd += 2;
    // The first slot holds the lower right corner and the second the upper left, so they are
    // passed in reverse. The tile sits in bits 24 to 26, just above the coordinate in c.w1. The
    // third slot packs signed halves: w0 = 0x00200040 gives uls 32 and ult 64, and w1 holds the
    // steps the same way.
    DpTextureRectangle(gfx, Wide(second.w0), Wide(second.w1), Wide(c.w0), Wide(c.w1),
                       static_cast<std::uint8_t>((c.w1 >> 24) & 7), static_cast<std::int16_t>(third.w0 >> 16),
                       static_cast<std::int16_t>(third.w0 & 0xFFFF), static_cast<std::int16_t>(third.w1 >> 16),
                       static_cast<std::int16_t>(third.w1 & 0xFFFF), false);
    return false;
}

bool DisplayListExecution::FillWideRect(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    ++*cmd;
    DpFillRectangle(gfx, Wide(second.w0), Wide(second.w1), Wide(c.w0), Wide(c.w1));
    return false;
}

bool DisplayListExecution::SetGrayscale(Interpreter& gfx, Gfx** cmd) {
    gfx.raster_->grayscale = (*cmd)->w1 != 0;
    return false;
}

bool DisplayListExecution::ExtraGeometryMode(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = **cmd;
    // The low 24 bits of w0 are the bits to keep, not those to clear, and w1 is then added. A mode
    // of 0x5 with w0 mask 0xFFFFFB and w1 0x8 becomes 0x1 | 0x8 = 0x9. Bits 24 to 31 survive only
    // if w1 sets them again.
    gfx.geometry_->extra_geometry_mode =
        (gfx.geometry_->extra_geometry_mode & static_cast<std::uint32_t>(c.w0 & 0xFFFFFF)) |
        static_cast<std::uint32_t>(c.w1);
    return false;
}

bool DisplayListExecution::ImageRect(Interpreter& gfx, Gfx** cmd) {
    const Gfx c = (*cmd)[0];
    const Gfx second = (*cmd)[1];
    const Gfx third = (*cmd)[2];
    *cmd += 2;
    // The second and third slots each pair a screen corner (w0) with its texture corner (w1), so
    // the arguments cross over: both screen corners first, then both texture corners.
    DpImageRectangle(gfx, static_cast<std::uint8_t>(c.w0 & 7), static_cast<std::uint32_t>((c.w1 >> 16) & 0xFFFF),
                     static_cast<std::uint32_t>(c.w1 & 0xFFFF), second.w0, third.w0, second.w1, third.w1);
    return false;
}

bool DisplayListExecution::SetIntensity(Interpreter& gfx, Gfx** cmd) {
    const auto value = static_cast<std::uint32_t>((*cmd)->w1);
    // Reverses the four bytes: 0x11223344 is stored as 0x44332211.
    gfx.raster_->intensity = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
    return false;
}

bool DisplayListExecution::PushShader(Interpreter& gfx, Gfx** cmd) {
    const char* path = reinterpret_cast<const char*>(gfx.SegAddr((*cmd)->w1));
    if (!gfx_check_image_signature(path)) {
        spdlog::error("G_PUSH_SHADER: Shader is not a valid VRS resource name, unable to register push shader");
        return false;
    }
    const std::string name(path + kResourcePrefixLength);
    std::uint64_t id = 0;
    bool found = false;
    // Searches by path, so pushing the same shader again reuses its id and next_shader_id_ grows
    // only for new paths.
    for (const auto& [registered_id, registered_path] : gfx.custom_shaders_) {
        if (registered_path == name) {
            id = registered_id;
            found = true;
            break;
        }
    }
    if (!found) {
        id = gfx.next_shader_id_++;
        gfx.custom_shaders_.emplace(id, name);
    }
    gfx.shader_ids_.push_back(id);
    return false;
}

bool DisplayListExecution::PopShader(Interpreter& gfx, Gfx**) {
    // A pop without a matching push is ignored, as pop_back on an empty container is undefined.
    if (!gfx.shader_ids_.empty()) {
        gfx.shader_ids_.pop_back();
    }
    return false;
}

// Sprite family.

namespace {

// A sprite object record: position in quarter pixels, scale in 1/1024, image size in 1/32 texels.
struct ObjSprite {
    std::int16_t objX;
    std::uint16_t scaleW;
    std::uint16_t imageW;
    // Not read, but it keeps objY at byte 8. Records are copied over this struct byte for byte, so
    // field order and widths must stay.
    std::uint16_t paddingX;
    std::int16_t objY;
    std::uint16_t scaleH;
    std::uint16_t imageH;
    std::uint16_t paddingY;
};

// A background record: the image (its address, or the text of a resource path), its format, size in
// texels and the first texel shown (1/32 texels), and the frame it fills (quarter pixels).
struct ObjBg {
    std::uint16_t imageX;
    std::uint16_t imageW;
    std::int16_t frameX;
    std::uint16_t frameW;
    std::uint16_t imageY;
    std::uint16_t imageH;
    std::int16_t frameY;
    std::uint16_t frameH;
    std::uint16_t scaleW;  // 1/1024, the one-cycle form only
    std::uint16_t scaleH;
    std::uint8_t imageFmt;
    std::uint8_t imageSiz;
    // Fills bytes 22 and 23 so that imagePtr starts at byte 24, which suits both 4-byte and 8-byte
    // pointers.
    std::uint16_t pad;
    std::uintptr_t imagePtr;
};

// s, t steps of 1.0 texel per pixel in the texture rectangle's 5.10 units.
constexpr std::int16_t kUnitStep = 1024;

void DrawSprite(Interpreter& gfx, const ObjSprite& sprite) {
    // A scale of 0 counts as 1024, which is 1.0, and so never reaches the divisions below.
    const std::uint16_t scale_w = sprite.scaleW == 0 ? 1024 : sprite.scaleW;
    const std::uint16_t scale_h = sprite.scaleH == 0 ? 1024 : sprite.scaleH;
    // On screen the image is its texel size divided by the scale (texels per pixel), in quarter pixels.
    const std::int32_t width = static_cast<std::int32_t>((std::int64_t{sprite.imageW} / 32) * 4 * 1024 / scale_w);
    // An imageH of 1024 is 32 texels or 128 quarter pixels; a scale of 2048 (2.0) halves that to
    // 64, so 16 pixels on screen. Dividing by 32 first drops any fraction of a texel.
    const std::int32_t height = static_cast<std::int32_t>((std::int64_t{sprite.imageH} / 32) * 4 * 1024 / scale_h);
    // No image is bound here: the sprite uses what earlier commands set up for the first tile. The
    // scale doubles as the texture step, since 1/1024 units match the rectangle's 5.10 format.
    DisplayListExecution::DpTextureRectangle(
        gfx, sprite.objX, sprite.objY, sprite.objX + width, sprite.objY + height, gfx.RasterStage().first_tile_index, 0,
        0, static_cast<std::int16_t>(scale_w), static_cast<std::int16_t>(scale_h), false);
}

void DrawBackground(Interpreter& gfx, const ObjBg& bg, bool scaled) {
    // An empty image has nothing to draw, and the width minus one packed below would wrap to
    // 0xFFF.
    if (bg.imageW == 0 || bg.imageH == 0) {
        return;
    }
    // The image becomes the pending texture image as "G_SETTIMG" would make it, resource paths included.
    Gfx image{(std::uintptr_t{0xFD} << 24) | (std::uintptr_t{bg.imageFmt & 7u} << 21) |
                  (std::uintptr_t{bg.imageSiz & 3u} << 19) | ((bg.imageW - 1u) & 0xFFF),
              bg.imagePtr};
    Gfx* command = &image;
    // Must run before BindWholeImage, which takes the pending image set here. The command is a
    // local one, so the display list is not touched.
    gfx.HandleSetTextureImage(&command);
    const std::uint8_t tile = gfx.RasterStage().first_tile_index;
    DisplayListExecution::BindWholeImage(gfx, tile, bg.imageFmt & 7, bg.imageSiz & 3, bg.imageW, bg.imageH);
    // BgCopy passes scaled as false and gets one texel per pixel whatever the record says. Bg1Cyc
    // uses the record's scale, with 0 again meaning 1.0.
    const std::int16_t step_s = scaled && bg.scaleW != 0 ? static_cast<std::int16_t>(bg.scaleW) : kUnitStep;
    const std::int16_t step_t = scaled && bg.scaleH != 0 ? static_cast<std::int16_t>(bg.scaleH) : kUnitStep;
    // Frame values are already in quarter pixels, so a frameW of 1280 covers 320 pixels. The first
    // texel shown also passes unconverted, in 1/32 texels.
    DisplayListExecution::DpTextureRectangle(gfx, bg.frameX, bg.frameY, bg.frameX + bg.frameW, bg.frameY + bg.frameH,
                                             gfx.RasterStage().first_tile_index, static_cast<std::int16_t>(bg.imageX),
                                             static_cast<std::int16_t>(bg.imageY), step_s, step_t, false);
}

}  // namespace

bool DisplayListExecution::ObjRectangle(Interpreter& gfx, Gfx** cmd) {
    if (gfx.marker_on_) {
        return false;
    }
    const void* record = DataPointer(gfx, (*cmd)->w1);
    if (record != nullptr) {
        ObjSprite sprite;
        // Copied out because the record's address need not be aligned for the struct.
        std::memcpy(&sprite, record, sizeof(sprite));
        DrawSprite(gfx, sprite);
    }
    return false;
}

bool DisplayListExecution::BgCopy(Interpreter& gfx, Gfx** cmd) {
    if (gfx.marker_on_) {
        return false;
    }
    const void* record = DataPointer(gfx, (*cmd)->w1);
    if (record != nullptr) {
        ObjBg bg;
        std::memcpy(&bg, record, sizeof(bg));
        DrawBackground(gfx, bg, false);
    }
    return false;
}

bool DisplayListExecution::Bg1Cyc(Interpreter& gfx, Gfx** cmd) {
    const void* record = DataPointer(gfx, (*cmd)->w1);
    if (record != nullptr) {
        ObjBg bg;
        std::memcpy(&bg, record, sizeof(bg));
        DrawBackground(gfx, bg, true);
    }
    return false;
}

}  // namespace Frelk

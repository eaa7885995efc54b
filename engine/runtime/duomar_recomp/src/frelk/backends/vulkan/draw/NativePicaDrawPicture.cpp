// Console-to-target mapping of a native PICA draw: fit, cover and stretch, the scissor, the picture bars
// and the content serials.
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"

#include <algorithm>
#include <cmath>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {
namespace {

// Extent of the inclusive console span first..last in host pixels; a reversed span is empty.
std::uint32_t ScaledSpan(float scale, std::uint32_t first, std::uint32_t last) {
    // This test must come before the subtraction, which is unsigned and would wrap to a huge
    // extent for a reversed span.
    if (last < first) {
        return 0;
    }
    // Both ends belong to the span, hence the added one: columns 0 to 399 are 400 wide, and at
    // scale 4.5 they become 1800 host pixels. Fractions are cut off, so a single column at that
    // scale becomes 4 pixels.
    const float extent = scale * static_cast<float>(last - first + 1);
    return extent <= 0.0f ? 0u : static_cast<std::uint32_t>(extent);
}

struct Edges {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// The picture's own edges on the target, unclamped: ceil of its start, floor of its end.
Edges PictureEdges(const NativePicaPictureMapping& mapping, std::uint32_t fw, std::uint32_t fh) {
    // Rounding the start up and the end down keeps just the pixels that lie wholly inside the
    // picture. A cover mapping has negative offsets, so these edges can fall outside the target
    // and callers must limit them. 64-bit values leave room for that arithmetic.
    return {static_cast<std::int64_t>(std::ceil(mapping.offsetX)),
            static_cast<std::int64_t>(std::ceil(mapping.offsetY)),
            static_cast<std::int64_t>(std::floor(mapping.offsetX + mapping.scaleX * static_cast<float>(fw))),
            static_cast<std::int64_t>(std::floor(mapping.offsetY + mapping.scaleY * static_cast<float>(fh)))};
}

// Reversed or touching edges give a zero extent instead of a wrapped unsigned one, so callers may
// pass the raw result of an intersection.
NativePicaRect RectOf(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            right > left ? static_cast<std::uint32_t>(right - left) : 0u,
            bottom > top ? static_cast<std::uint32_t>(bottom - top) : 0u};
}

// The domains and kinds whose picture keeps its aspect inside the target, whole or cut.
bool PictureFitted(std::uint8_t effectiveDomain, NativePicaPictureKind kind) {
    return effectiveDomain == kNativePicaUiDomain ||
           (effectiveDomain == kNativePicaWholeTargetUiDomain && kind == NativePicaPictureKind::Opaque);
}

bool PictureCovered(std::uint8_t effectiveDomain, NativePicaPictureKind kind) {
    return effectiveDomain == kNativePicaWholeTargetUiDomain && kind == NativePicaPictureKind::Overlay;
}

bool DualScreenFramebuffer(std::uint32_t fw, std::uint32_t fh) {
    return fw == 480 && fh == 400;
}

}  // namespace

// Tells whether outputHeight can affect MapNativePicaPicture for these inputs. It repeats the
// conditions under which that function reads the height, so the two have to change together.
bool NativePicaPictureReadsOutputHeight(std::uint32_t fw, std::uint32_t fh, std::uint8_t effectiveDomain,
                                        NativePicaPictureKind kind) {
    return DualScreenFramebuffer(fw, fh) &&
           (PictureFitted(effectiveDomain, kind) || PictureCovered(effectiveDomain, kind));
}

NativePicaPictureMapping MapNativePicaPicture(std::uint32_t fw, std::uint32_t fh, std::uint32_t tw, std::uint32_t th,
                                              std::uint32_t outputHeight, std::uint8_t effectiveDomain,
                                              NativePicaPictureKind kind) {
    // An empty framebuffer or target would lead to a division by zero below, so it gets the
    // default mapping.
    if (fw == 0 || fh == 0 || tw == 0 || th == 0) {
        return {};
    }
    const bool fit = PictureFitted(effectiveDomain, kind);
    const bool cover = PictureCovered(effectiveDomain, kind);
    const float ftw = static_cast<float>(tw);
    const float fth = static_cast<float>(th);
    if (!fit && !cover) {
        return {0.0f, 0.0f, ftw / static_cast<float>(fw), fth / static_cast<float>(fh)};
    }
    // The 480 x 400 framebuffer holds two 240-wide screens once the output is tall enough to show them.
    const float aspectWidth = static_cast<float>(DualScreenFramebuffer(fw, fh) && outputHeight >= 480 ? fw / 2 : fw);
    // Starts from the full target width and corrects if the height does not suit. Fitting 400 x
    // 240 into 1920 x 1080 first gives height 1152, which is too tall, so height becomes 1080 and
    // width 1800. Cover keeps 1920 x 1152, since it corrects only a height that is too small.
    float width = ftw;
    float height = static_cast<float>(fh) * ftw / aspectWidth;
    if (fit && height > fth) {
        height = fth;
        width = aspectWidth * fth / static_cast<float>(fh);
    } else if (cover && height < fth) {
        height = fth;
        width = aspectWidth * fth / static_cast<float>(fh);
    }
    // Centres the picture, so the fit above gets offsets 60 and 0, and cover gets 0 and -36.
    // Scales divide by the full framebuffer width even when the aspect used half of it: 480 x 400
    // fitted as 240 wide on that target is 648 x 1080, with scales 1.35 and 2.7.
    return {(ftw - width) / 2.0f, (fth - height) / 2.0f, width / static_cast<float>(fw),
            height / static_cast<float>(fh)};
}

std::array<float, 4> MapNativePicaViewport(const RendererDuomar::PicaDrawView& draw,
                                           const NativePicaPictureMapping& mapping) {
    return {mapping.offsetX + draw.viewportCornerX * mapping.scaleX,
            mapping.offsetY + draw.viewportCornerY * mapping.scaleY, draw.viewportWidth * mapping.scaleX,
            draw.viewportHeight * mapping.scaleY};
}

NativePicaRect MapNativePicaConsoleRect(const NativePicaPictureMapping& mapping, std::uint32_t x1, std::uint32_t y1,
                                        std::uint32_t x2, std::uint32_t y2) {
    return {static_cast<std::int32_t>(mapping.offsetX + mapping.scaleX * static_cast<float>(x1)),
            static_cast<std::int32_t>(mapping.offsetY + mapping.scaleY * static_cast<float>(y1)),
            ScaledSpan(mapping.scaleX, x1, x2), ScaledSpan(mapping.scaleY, y1, y2)};
}

NativePicaRect MapNativePicaScissor(const RendererDuomar::PicaDrawView& draw, const NativePicaPictureMapping& mapping,
                                    std::uint32_t tw, std::uint32_t th) {
    constexpr std::uint8_t kInclude = 3;
    // In any other mode the scissor becomes the whole target, and the draw's scissor corners are
    // not read.
    if (draw.scissorMode != kInclude) {
        return {0, 0, tw, th};
    }
    return MapNativePicaConsoleRect(mapping, draw.scissorX1, draw.scissorY1, draw.scissorX2, draw.scissorY2);
}

// Intersects the scissor with the picture's whole pixels. The far edges are summed in 64 bits
// because a signed origin plus an unsigned extent may not fit in 32. Where the two do not meet,
// the result has a zero width or height.
NativePicaRect ClampNativePicaScissorToPicture(const NativePicaRect& scissor, const NativePicaPictureMapping& mapping,
                                               std::uint32_t fw, std::uint32_t fh) {
    const Edges picture = PictureEdges(mapping, fw, fh);
    return RectOf(std::max<std::int64_t>(scissor.x, picture.left), std::max<std::int64_t>(scissor.y, picture.top),
                  std::min<std::int64_t>(std::int64_t{scissor.x} + scissor.width, picture.right),
                  std::min<std::int64_t>(std::int64_t{scissor.y} + scissor.height, picture.bottom));
}

std::vector<NativePicaRect> NativePicaPictureBars(const NativePicaPictureMapping& mapping, std::uint32_t fw,
                                                  std::uint32_t fh, std::uint32_t tw, std::uint32_t th) {
    const Edges edges = PictureEdges(mapping, fw, fh);
    const std::int64_t left = std::max<std::int64_t>(0, edges.left);
    const std::int64_t top = std::max<std::int64_t>(0, edges.top);
    const std::int64_t right = std::min<std::int64_t>(tw, edges.right);
    const std::int64_t bottom = std::min<std::int64_t>(th, edges.bottom);
    // With no visible picture the whole target is one bar, and the four-way split below never sees
    // reversed edges.
    if (right <= left || bottom <= top) {
        return {RectOf(0, 0, tw, th)};
    }
    std::vector<NativePicaRect> bars;
    // The top and bottom bars take the full width and the side bars only the rows between them, so
    // no pixel is covered twice. For a 1800 x 1080 picture centred on 1920 x 1080, two side bars
    // of 60 x 1080 remain and the empty ones are dropped.
    for (const NativePicaRect bar : {RectOf(0, 0, tw, top), RectOf(0, bottom, tw, th), RectOf(0, top, left, bottom),
                                     RectOf(right, top, tw, bottom)}) {
        if (bar.width >= 1 && bar.height >= 1) {
            bars.push_back(bar);
        }
    }
    return bars;
}

bool NativePicaTextureFormatIsOpaque(std::uint8_t format) {
    switch (format) {
        case 1:   // RGB8
        case 3:   // RGB565
        case 6:   // RG8
        case 7:   // I8
        case 10:  // I4
        case 12:  // ETC1
            return true;
        // An unlisted format, including an unknown number, counts as not opaque.
        default:
            return false;
    }
}

void AdvanceNativePicaContentSerials(NativePicaRenderTarget& target, std::uint64_t& counter, std::uint8_t domain) {
    const std::uint64_t old = target.contentSerial;
    // The counter is raised before use, so a serial taken from it is new to the target. After a
    // draw outside the UI domain the committed and snapshot serials stay behind and stop matching
    // the content.
    target.contentSerial = ++counter;
    if (domain != kNativePicaUiDomain) {
        return;
    }
    // UI on top of a committed scene leaves that scene committed: the copy still holds it.
    if (target.committedSceneSerial != 0 && target.committedSceneSerial == old) {
        target.committedSceneSerial = target.contentSerial;
    }
    // Same rule for the snapshot: with old serial 7 and new serial 10, a snapshot at 7 moves to
    // 10, while one at 5 was already stale and stays. Zero means there is none and is never
    // advanced.
    if (target.beforeUiSnapshotSerial != 0 && target.beforeUiSnapshotSerial == old) {
        target.beforeUiSnapshotSerial = target.contentSerial;
    }
}

}  // namespace Frelk

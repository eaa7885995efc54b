#pragma once
// Where a draw's console-space viewport and scissor land on its render target: stretched for the scene,
// aspect-preserved (fitted) for the UI, cover-filled for a full-screen overlay picture; the scissor of a
// fitted picture clamped to it and the bars around a letterboxed one; the content serials a draw moves on;
// and the 32 bytes of push constants every native PICA draw carries. Pure functions, no device.
#include <array>
#include <cstdint>
#include <vector>

namespace Frelk::RendererDuomar {
struct PicaDrawView;
}

namespace Frelk {

struct NativePicaRenderTarget;

inline constexpr std::uint8_t kNativePicaSceneDomain = 1;
inline constexpr std::uint8_t kNativePicaUiDomain = 2;
inline constexpr std::uint8_t kNativePicaWholeTargetUiDomain = 3;

// What a whole-target UI draw shows.
enum class NativePicaPictureKind : std::uint8_t {
    None = 0,
    Copies = 1,   // covering, but drawn from GPU-produced copies (or without textures)
    Opaque = 2,   // an opaque picture, letterboxed
    Overlay = 3,  // a picture with alpha, cover-filled
};

// A rectangle on the target in host pixels.
struct NativePicaRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const NativePicaRect&) const = default;
};

// The picture's place on the target and the scales from console to host pixels.
struct NativePicaPictureMapping {
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// The mapping of a framebuffer of (fw, fh) onto a target of (tw, th) for the effective domain and picture
// kind; outputHeight decides whether a 480 x 400 framebuffer counts as two 240-wide screens. Any zero size
// gives scales of 1 and offsets of 0.
NativePicaPictureMapping MapNativePicaPicture(std::uint32_t fw, std::uint32_t fh, std::uint32_t tw, std::uint32_t th,
                                              std::uint32_t outputHeight, std::uint8_t effectiveDomain,
                                              NativePicaPictureKind kind);
// Whether MapNativePicaPicture reads outputHeight for this framebuffer, domain and kind (a 480 x 400
// framebuffer that is fitted or covered): when false, any output height gives the same mapping, so the
// caller need not find it.
bool NativePicaPictureReadsOutputHeight(std::uint32_t fw, std::uint32_t fh, std::uint8_t effectiveDomain,
                                        NativePicaPictureKind kind);

// x, y, width, height of the draw's viewport on the target.
std::array<float, 4> MapNativePicaViewport(const RendererDuomar::PicaDrawView& draw,
                                           const NativePicaPictureMapping& mapping);

// The console rectangle (x1, y1)..(x2, y2), inclusive, on the target; a reversed axis gives extent 0.
NativePicaRect MapNativePicaConsoleRect(const NativePicaPictureMapping& mapping, std::uint32_t x1, std::uint32_t y1,
                                        std::uint32_t x2, std::uint32_t y2);

// The scissor of the draw: its include rectangle in mode 3, the whole target in every other mode (the
// exclusion of mode 1 is applied when the draw is recorded).
NativePicaRect MapNativePicaScissor(const RendererDuomar::PicaDrawView& draw, const NativePicaPictureMapping& mapping,
                                    std::uint32_t tw, std::uint32_t th);

// The scissor clamped to the picture of a framebuffer of (fw, fh).
NativePicaRect ClampNativePicaScissorToPicture(const NativePicaRect& scissor, const NativePicaPictureMapping& mapping,
                                               std::uint32_t fw, std::uint32_t fh);

// The bars around the picture, in the order top, bottom, left, right, each only when at least one pixel
// wide and high; one bar over the whole target when the picture is empty.
std::vector<NativePicaRect> NativePicaPictureBars(const NativePicaPictureMapping& mapping, std::uint32_t fw,
                                                  std::uint32_t fh, std::uint32_t tw, std::uint32_t th);

// True for the PICA texture formats without alpha: RGB8, RGB565, RG8, I8, I4 and ETC1.
bool NativePicaTextureFormatIsOpaque(std::uint8_t format);

// Moves the target's content serial on for a draw of `domain`; a UI draw keeps a committed scene and a
// before-UI snapshot that matched the old content valid.
void AdvanceNativePicaContentSerials(NativePicaRenderTarget& target, std::uint64_t& counter, std::uint8_t domain);

// The push constants of a draw, vertex and fragment stages, in this order.
struct NativePicaDrawPushConstants {
    std::array<float, 2> rigidMotion{};
    float temporalMode = 0.0f;
    float history = 0.0f;
    std::array<float, 2> jitter{};
    std::array<float, 2> previousJitter{};
};
static_assert(sizeof(NativePicaDrawPushConstants) == 32);

}  // namespace Frelk

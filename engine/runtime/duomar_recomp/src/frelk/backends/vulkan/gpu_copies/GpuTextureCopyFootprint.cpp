/*
 * Tests whether the texture coordinates of a draw stay inside the part of a copied texture that
 * the copies own. SampledFootprintInsideOwnedRect runs the cheap checks of
 * GpuTextureCopyFootprintReadable first, then decodes the coordinate transform from the draw's
 * shaders and uniforms. GpuTextureCopyFootprintInside applies that transform to the vertices and
 * compares their bounds with the owned rectangle. Whatever cannot be read or decoded counts as not
 * inside.
 */
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyFootprint.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

namespace Frelk {
namespace {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaVertexAttributeView;
using RendererDuomar::PicaVertexBindingView;

// Shared by all draws, so the diagnostic about an undecodable transform is printed at most once
// per process.
std::atomic<bool> unsupportedPrinted{false};

const PicaVertexAttributeView* TextureAttribute(const PicaDrawView& draw) {
    const auto found =
        std::find_if(draw.vertexAttributes.begin(), draw.vertexAttributes.end(),
                     [&](const auto& attribute) { return attribute.location == draw.qmdTexcoordLocation; });
    return found != draw.vertexAttributes.end() ? &*found : nullptr;
}

const PicaVertexBindingView* AttributeBinding(const PicaDrawView& draw, const PicaVertexAttributeView& attribute) {
    const auto found = std::find_if(draw.vertexBindings.begin(), draw.vertexBindings.end(),
                                    [&](const auto& binding) { return binding.binding == attribute.binding; });
    return found != draw.vertexBindings.end() ? &*found : nullptr;
}

// Integer components become floats of the same value, without normalising: the bytes FE FF in
// format 2 give -2. Each value that is not 0, 1 or 2 is read as a float, so the caller has to
// refuse unknown formats first.
float Component(const std::uint8_t* bytes, std::uint8_t format) {
    switch (format) {
        case 0:
            return static_cast<float>(static_cast<std::int8_t>(bytes[0]));
        case 1:
            return static_cast<float>(bytes[0]);
        case 2:
            return static_cast<float>(static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8)));
        default: {
            float value = 0.0f;
            // The copy avoids reading a float through a pointer that may not be aligned for it.
            std::memcpy(&value, bytes, sizeof(value));  // little-endian host
            return value;
        }
    }
}

// The smallest box around the coordinates seen so far. Its limits mean nothing until any is set;
// the first point replaces the zeros, which would otherwise pull the box towards the origin.
struct Bounds {
    bool any = false;
    float minU = 0.0f;
    float maxU = 0.0f;
    float minV = 0.0f;
    float maxV = 0.0f;

    void Extend(float u, float v) {
        minU = any ? std::min(minU, u) : u;
        maxU = any ? std::max(maxU, u) : u;
        minV = any ? std::min(minV, v) : v;
        maxV = any ? std::max(maxV, v) : v;
        any = true;
    }
};

}  // namespace

bool GpuTextureCopyFootprintReadable(const PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect) {
    // A location of 0xFF is refused before the attribute search, so it is never looked up as a
    // real location.
    if (!rect.sceneEffects || rect.ownedMaxX == 0 || rect.ownedMaxY == 0 || rect.declaredWidth == 0 ||
        rect.declaredHeight == 0 || draw.qmdTexcoordLocation == 0xFF || draw.vertexCount == 0) {
        return false;
    }
    const PicaVertexAttributeView* attribute = TextureAttribute(draw);
    if (attribute == nullptr) {
        return false;
    }
    const PicaVertexBindingView* binding = AttributeBinding(draw, *attribute);
    return binding != nullptr && !binding->bytes.empty() && attribute->componentCount >= 2;
}

bool GpuTextureCopyFootprintInside(const PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect,
                                   const Wexor::PicaGrassTextureCoordinateTransform& transform) {
    const PicaVertexAttributeView* attribute = TextureAttribute(draw);
    const PicaVertexBindingView* binding = attribute != nullptr ? AttributeBinding(draw, *attribute) : nullptr;
    // The format test also guards the size table below, which has entries for formats 0 to 3 only.
    if (binding == nullptr || attribute->format >= 4) {
        return false;
    }
    constexpr std::array<std::uint64_t, 4> kComponentSize = {1, 1, 2, 4};
    const std::uint64_t size = kComponentSize[attribute->format];
    // A stride below one coordinate pair, zero included, is raised to the size of the pair. Two
    // floats with stride 0 are thus read 8 bytes apart.
    const std::uint64_t stride = std::max<std::uint64_t>(binding->stride, 2 * size);
    if (attribute->offset + 2 * size > stride || binding->bytes.size() < stride * draw.vertexCount) {
        return false;
    }
    Bounds bounds;
    const auto visit = [&](std::uint64_t vertex) {
        const std::uint64_t at = vertex * stride + attribute->offset;
        if (vertex >= draw.vertexCount || at + 2 * size > binding->bytes.size()) {
            return;
        }
        const float u = Component(binding->bytes.data() + at, attribute->format);
        const float v = Component(binding->bytes.data() + at + size, attribute->format);
        if (!std::isfinite(u) || !std::isfinite(v)) {
            return;
        }
        const std::array<float, 2> uv = Wexor::ApplyPicaGrassTextureCoordinateTransform(transform, {u, v});
        if (std::isfinite(uv[0]) && std::isfinite(uv[1])) {
            bounds.Extend(uv[0], uv[1]);
        }
    };
    // Indices are assembled from bytes, low byte first, so 34 12 gives 0x1234 on any host and the
    // data needs no alignment. The loop also ends when the index bytes run out, even if
    // vertexCount is larger.
    if (draw.indexed) {
        const std::uint64_t indexSize = draw.indicesAre16Bit ? 2 : 1;
        for (std::uint64_t k = 0; k < draw.vertexCount && k * indexSize + indexSize <= draw.indexBytes.size(); ++k) {
            const std::uint8_t* index = draw.indexBytes.data() + k * indexSize;
            visit(indexSize == 2 ? std::uint64_t{index[0]} | (std::uint64_t{index[1]} << 8) : index[0]);
        }
    } else {
        for (std::uint64_t vertex = 0; vertex < draw.vertexCount; ++vertex) {
            visit(vertex);
        }
    }
    // Without a single finite coordinate there is no footprint to compare, and the answer is no.
    if (!bounds.any) {
        return false;
    }
    const float width = static_cast<float>(rect.declaredWidth);
    const float height = static_cast<float>(rect.declaredHeight);
    // Texel limits are divided by the declared size to compare them with normalised coordinates.
    // The margin of 0.001 absorbs rounding: with texels 0 to 128 owned in a width of 256, u may
    // reach 0.501, about a quarter of a texel past the edge.
    return bounds.minU >= static_cast<float>(rect.ownedMinX) / width - 0.001f &&
           bounds.maxU <= static_cast<float>(rect.ownedMaxX) / width + 0.001f &&
           bounds.minV >= static_cast<float>(rect.ownedMinY) / height - 0.001f &&
           bounds.maxV <= static_cast<float>(rect.ownedMaxY) / height + 0.001f;
}

bool SampledFootprintInsideOwnedRect(const PicaDrawView& draw, const GpuTextureCopyOwnedRect& rect) {
    if (!GpuTextureCopyFootprintReadable(draw, rect)) {
        return false;
    }
    const Wexor::PicaGrassTextureCoordinateDecode decoded = Wexor::DecodePicaGrassTextureCoordinateTransform(
        draw.vertexShaderSource, draw.fragmentShaderSource, std::as_bytes(draw.vertexUniformBytes),
        draw.qmdTexcoordLocation, &draw.temporalVertexProgram.hook_layout, &draw.fragmentHookLayout);
    if (decoded.eligibility != Wexor::PicaGrassTextureCoordinateEligibility::Applied) {
        // exchange sets the flag and returns its old value in one step, so of several threads
        // arriving together only one prints.
        if (!unsupportedPrinted.exchange(true)) {
            std::fprintf(stderr, "KESTROWE_GPU_COPY_FOOTPRINT_UNSUPPORTED reason=%s\n",
                         Wexor::PicaGrassTextureCoordinateEligibilityName(decoded.eligibility));
        }
        return false;
    }
    return GpuTextureCopyFootprintInside(draw, rect, decoded.transform);
}

}  // namespace Frelk

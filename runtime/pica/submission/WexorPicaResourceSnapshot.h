#pragma once

// One piece of guest memory a captured draw reads (its index buffer, one vertex loader's range or one
// texture), copied at submission time so that later guest writes cannot change what the renderer draws.
// The bytes live either in an immutable buffer shared with a snapshot cache and other draws, or in a
// vector of the snapshot's own; the submission queue always uses the shared form. A snapshot is moved into
// its submission, never copied there.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace WexorNativeGame {

enum class WexorPicaResourceKind : std::uint8_t { IndexBuffer = 0, VertexLoader = 1, Texture = 2 };

using WexorPicaSharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct WexorPicaResourceSnapshot {
    WexorPicaResourceKind kind = WexorPicaResourceKind::IndexBuffer;
    std::uint8_t slot = 0;  // 0 for the index buffer, the loader number 0-11 or the texture unit 0-2
    std::uint32_t physical_address = 0;
    // Vertex loader data: the vertex index whose attributes begin at byte 0. 0 for the other kinds.
    std::uint32_t first_vertex_index = 0;
    std::vector<std::uint8_t> bytes;  // empty while shared_bytes is set
    WexorPicaSharedBytes shared_bytes;
    std::optional<std::uint64_t> content_hash;     // texture payloads
    std::optional<std::uint64_t> content_version;  // geometry: one exact content of one cache key
    std::optional<std::uint64_t> base_level_hash;  // texture payloads
    std::uint16_t payload_width = 0;
    std::uint16_t payload_height = 0;
    // Texture ranges whose current contents exist only as GPU-side copies, ascending by address.
    std::vector<Frelk::RendererDuomar::PicaTextureCopyReference> copy_references;
    bool payload_dimensions_valid = false;

    std::span<const std::uint8_t> Bytes() const {
        if (shared_bytes) {
            return *shared_bytes;
        }
        return bytes;
    }
};

}  // namespace WexorNativeGame

#pragma once
// One PBR material of the active texture pack as the overlay's material editor edits it: its numbers, the
// images of its maps (decoded on the texture-pack worker and collected without waiting), the sources of a
// packed occlusion/roughness/metallic map, and the save that copies imported images into the pack as PNGs
// and writes the canonical descriptor. Every file a save writes stays inside the pack's folder.
//
// Overlay thread only; the worker hands decoded images over through the slots' futures alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk::Wexor {

// The image slots of a document. The first five are the descriptor's maps and base colour (the map
// slots by PbrMapKind); the last three exist only in the editor, as the channel sources of a packed ORM map.
enum class MaterialImageSlot : int {
    Normal = 0,
    Orm = 1,
    Emissive = 2,
    Height = 3,
    BaseColor = 4,
    Occlusion = 5,
    Roughness = 6,
    Metallic = 7,
};
inline constexpr std::size_t kMaterialImageSlots = 8;
// Slots 0..4 are written to the descriptor.
inline constexpr std::size_t kMaterialDescriptorSlots = 5;

struct MaterialImageSlotState {
    std::filesystem::path sourcePath;  // the image the slot shows; empty when none
    std::shared_ptr<const ::Wexor::Renderer::VavareTextureReplacement> image;
    std::future<::Wexor::Renderer::VavareImageLoadResult> pendingLoad;  // empty when no load is in flight
    bool changed = false;        // a user import the next save copies into the pack
    bool importPending = false;  // the load in flight is a user import
    std::string error;           // the last failed load; empty when none
};

struct PbrMaterialDocument {
    std::filesystem::path root;      // weakly-canonical pack folder; every written file stays inside it
    std::filesystem::path jsonPath;  // where the descriptor is written
    std::uint64_t hash = 0;
    RendererDuomar::PicaPbrMaterialParameters parameters;
    std::array<MaterialImageSlotState, kMaterialImageSlots> slots;
    std::array<std::int32_t, 3> ormChannel{0, 0, 0};     // occlusion, roughness, metallic: byte 0..3 of the source
    std::array<float, 3> ormConstant{1.0f, 1.0f, 0.0f};  // used where the channel's slot has no image
    bool ormFromChannels = false;  // the save packs the ORM map from slots 5..7 instead of taking slot 1
    bool dirty = false;
    bool ormChannelsSeeded = false;  // the panel filled slots 5..7 from slot 1 once
    bool isNew = false;
    std::string status;  // the last failed save's message
};

// A document for `hash` in the pack at `root`: fresh (new and dirty) without an entry, else the entry's
// parameters with its images loading. Throws when the root cannot be canonicalised, with the entry's own
// text when it has an error, and when its descriptor lies outside the root.
PbrMaterialDocument OpenMaterialDocument(const std::filesystem::path& root, std::uint64_t hash,
                                         const ::Wexor::Renderer::IndexedVavarePbrMaterial* entry);

// Starts a user import of the image file into the slot (0..7; above throws std::out_of_range); a load
// still in flight there is abandoned. Marks the document dirty.
void LoadMaterialEditorImage(PbrMaterialDocument& document, std::size_t slot, const std::filesystem::path& path);

// Moves every finished load into its slot without waiting. A first user import into an empty ORM slot
// makes the material metallic, into an empty emissive slot (with no emission yet) fully emissive.
void PollMaterialEditorImages(PbrMaterialDocument& document);

bool MaterialImagesPending(const PbrMaterialDocument& document);

// The first failing check's message, or "" when every parameter is valid.
std::string ValidateMaterialParameters(const RendererDuomar::PicaPbrMaterialParameters& parameters);

// The ORM map packed from slots 5..7 (or their constants), never resampled; throws std::runtime_error.
std::shared_ptr<const ::Wexor::Renderer::VavareTextureReplacement> PackMaterialOrm(const PbrMaterialDocument& document);

// Writes the imported images and the descriptor, then asks the runtime to reload the pack; true on
// success. On failure the message is in `status` and the document is otherwise unchanged. Never throws.
bool SaveMaterialDocument(PbrMaterialDocument& document);

// Parts of the save, exposed for its tests.
// Copies the image of slot 0..4 into the pack as material-images/HASH16/PREFIX-WxH-CONTENT16.png.
std::filesystem::path ImportImage(const PbrMaterialDocument& document, std::size_t slot,
                                  const ::Wexor::Renderer::VavareTextureReplacement& image);
// The weakly-canonical `path`; throws unless it lies below the weakly-canonical `root`.
std::filesystem::path Inside(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace Frelk::Wexor

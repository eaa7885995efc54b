/*
 * Opens a texture pack's material as an editable document, loads its images in the background and
 * writes the edited material back. Opening or importing starts loads, and PollMaterialEditorImages
 * must then be called until it has collected them, because saving refuses while one is
 * outstanding. SaveMaterialDocument validates the parameters, optionally packs three channel
 * images into one ORM image, writes new images as PNG files and writes the descriptor last. Paths
 * to be written or referenced pass through Inside, which keeps them within the pack. Helpers
 * report failure by throwing, and saving turns that into a status text.
 */
#include "frelk/wexor/materials/PbrMaterialDocument.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"
#include "vuri/config/ConfigFileWriter.h"

namespace Frelk::Wexor {

namespace fs = std::filesystem;
using RendererDuomar::PicaPbrMaterialParameters;
using ::Wexor::Renderer::VavareTexturePackRuntime;
using ::Wexor::Renderer::VavareTextureReplacement;

using ::Wexor::Renderer::Hex16;

namespace {

// Indexed by slot value, so the order must match MaterialImageSlot.
constexpr const char* kImportPrefixes[kMaterialDescriptorSlots] = {"normal", "orm", "emissive", "height", "base"};
// Ordered as the packed bytes: occlusion in red, roughness in green, metallic in blue. The same
// index selects the entry in ormChannel and ormConstant.
constexpr std::size_t kOrmSourceSlots[3] = {static_cast<std::size_t>(MaterialImageSlot::Occlusion),
                                            static_cast<std::size_t>(MaterialImageSlot::Roughness),
                                            static_cast<std::size_t>(MaterialImageSlot::Metallic)};

constexpr std::size_t Index(MaterialImageSlot slot) {
    return static_cast<std::size_t>(slot);
}

// Finite and within [low, high]; -0 passes a low bound of 0.
bool Within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Width and height non-zero and exactly four bytes a pixel.
bool WellFormed(const VavareTextureReplacement& image) {
    // The product is widened to 64 bits first; in 32 bits a 65536 by 65536 image would wrap to a
    // size of 0.
    return image.width != 0 && image.height != 0 && image.pixels != nullptr &&
           image.pixels->size() == static_cast<std::uint64_t>(image.width) * image.height * 4u;
}

void RequireWellFormed(const VavareTextureReplacement& image) {
    if (!WellFormed(image)) {
        throw std::runtime_error("Invalid material image dimensions");
    }
}

// A zero wait asks for the state without blocking. The future must be valid, which callers have to
// check first.
bool Ready(const std::future<::Wexor::Renderer::VavareImageLoadResult>& load) {
    return load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// Resolves links and dot segments before comparing, and accepts a path that does not exist yet.
// With root /pack, /pack/a/../b.png becomes b.png and passes, while /pack/../x.png becomes
// ../x.png and throws. Only a whole first component of ".." is refused, so a file named "..x.png"
// passes.
fs::path Inside(const fs::path& root, const fs::path& path) {
    const fs::path canonicalRoot = fs::weakly_canonical(root);
    const fs::path canonical = fs::weakly_canonical(path);
    const fs::path relative = canonical.lexically_relative(canonicalRoot);
    if (relative.empty() || relative.has_root_directory() || *relative.begin() == "..") {
        throw std::runtime_error("Material destination escapes its texture pack");
    }
    return canonical;
}

// A null entry gives a new document with default parameters and no images. An entry that was
// indexed with an error throws instead of opening half filled.
PbrMaterialDocument OpenMaterialDocument(const fs::path& root, std::uint64_t hash,
                                         const ::Wexor::Renderer::IndexedVavarePbrMaterial* entry) {
    PbrMaterialDocument document;
    document.root = fs::weakly_canonical(root);
    document.hash = hash;
    document.jsonPath = document.root / (Hex16(hash) + ".material.json");
    document.isNew = entry == nullptr;
    // A new material has no descriptor on disk, so it counts as unsaved from the start.
    document.dirty = entry == nullptr;
    if (entry == nullptr) {
        return document;
    }
    if (!entry->error.empty()) {
        throw std::runtime_error(entry->error);
    }
    document.parameters = entry->parameters;
    // An existing descriptor keeps its own place and name, so saving overwrites it and does not
    // create a second one under the hash name.
    if (!entry->materialJson.empty()) {
        document.jsonPath = Inside(document.root, entry->materialJson);
    }
    VavareTexturePackRuntime& runtime = VavareTexturePackRuntime::Instance();
    for (std::size_t slot = 0; slot < kMaterialDescriptorSlots; ++slot) {
        MaterialImageSlotState& state = document.slots[slot];
        // Slots past the end of maps take the base color path, which the entry stores separately.
        state.sourcePath = slot < entry->maps.size() ? entry->maps[slot] : entry->baseColorTexture;
        if (!state.sourcePath.empty()) {
            // Not a user import: the image already lives in the pack.
            state.pendingLoad = runtime.LoadEditorImage(state.sourcePath);
        }
    }
    return document;
}

// Starts a user import. The slot keeps its old image and path until the poll accepts the new one,
// and a load still running in the slot is replaced. A slot out of range throws from at() before
// anything changes.
void LoadMaterialEditorImage(PbrMaterialDocument& document, std::size_t slot, const fs::path& path) {
    MaterialImageSlotState& state = document.slots.at(slot);
    state.error.clear();
    state.importPending = true;
    state.pendingLoad = VavareTexturePackRuntime::Instance().LoadEditorImage(path);
    document.dirty = true;
}

// Moves finished loads into their slots without waiting for the others. A finished load still
// counts as pending until this has collected it.
void PollMaterialEditorImages(PbrMaterialDocument& document) {
    for (std::size_t slot = 0; slot < kMaterialImageSlots; ++slot) {
        MaterialImageSlotState& state = document.slots[slot];
        // valid() has to come first, as waiting on a future without a state is undefined.
        if (!state.pendingLoad.valid() || !Ready(state.pendingLoad)) {
            continue;
        }
        ::Wexor::Renderer::VavareImageLoadResult result = state.pendingLoad.get();
        state.pendingLoad = {};
        // A failed load leaves the previous image and path in place, and its error makes saving
        // fail for a slot that is written from its own state.
        if (result.image == nullptr) {
            state.error = std::move(result.error);
            continue;
        }
        // Must be read before the path is overwritten on the next line.
        const bool wasEmpty = state.sourcePath.empty();
        state.sourcePath = result.image->source;
        state.image = std::move(result.image);
        // Only user imports count as changed; images read from the pack are not written out again
        // by a save.
        state.changed = state.importPending;
        state.importPending = false;
        state.error.clear();
        // Defaults apply only when an import fills an empty slot, so replacing an existing map
        // keeps the factors already chosen.
        if (!state.changed || !wasEmpty) {
            continue;
        }
        // The map-dependent defaults of a material read from a pack.
        PicaPbrMaterialParameters& parameters = document.parameters;
        if (slot == Index(MaterialImageSlot::Orm)) {
            parameters.metallicFactor = 1.0f;
        } else if (slot == Index(MaterialImageSlot::Emissive) &&
                   parameters.emissiveFactor == std::array<float, 3>{0.0f, 0.0f, 0.0f}) {
            // Only an all-zero factor is raised; a color already set stays.
            parameters.emissiveFactor = {1.0f, 1.0f, 1.0f};
        }
    }
}

bool MaterialImagesPending(const PbrMaterialDocument& document) {
    for (const MaterialImageSlotState& state : document.slots) {
        if (state.pendingLoad.valid()) {
            return true;
        }
    }
    return false;
}

// Returns the message for the first rule broken, or an empty string when all hold. Within also
// rejects NaN and infinities, so they fail each range check.
std::string ValidateMaterialParameters(const PicaPbrMaterialParameters& p) {
    for (float component : p.baseColorFactor) {
        if (!Within(component, 0.0f, 1.0f)) {
            return "Base color factor must be in 0..1";
        }
    }
    // The loop above lets alpha be anything in 0..1; this narrows it to exactly 1.
    if (p.baseColorFactor[3] != 1.0f) {
        return "Material factors cannot change native alpha";
    }
    for (float component : p.emissiveFactor) {
        if (!Within(component, 0.0f, 65504.0f)) {
            return "Emissive factor must be in 0..65504";
        }
    }
    if (!Within(p.normalScale, 0.0f, 8.0f)) {
        return "Normal strength must be in 0..8";
    }
    if (p.normalConvention != 1.0f && p.normalConvention != -1.0f) {
        return "Normal convention must be +Y or -Y";
    }
    if (!Within(p.occlusionStrength, 0.0f, 1.0f) || !Within(p.roughnessFactor, 0.0f, 1.0f) ||
        !Within(p.metallicFactor, 0.0f, 1.0f)) {
        return "ORM factors must be in 0..1";
    }
    if (!Within(p.glossinessStrength, 0.0f, 2.0f)) {
        return "Glossiness strength must be in 0..2";
    }
    if (!Within(p.specularLevel, 0.0f, 2.0f)) {
        return "Dielectric reflectance must be in 0..2";
    }
    if (!Within(p.specularWeight, 0.0f, 1.0f)) {
        return "Specular weight must be in 0..1";
    }
    if (!Within(p.screenSpaceReflectionWeight, 0.0f, 2.0f)) {
        return "Screen-space reflection weight must be in 0..2";
    }
    // The lower bound on the width excludes zero, and the channel value must fit in six bits, 0 to
    // 63.
    if (!Within(p.seamStrength, 0.0f, 1.0f) || !Within(p.seamWidth, 0.001f, 0.25f) || p.seamChannels >= 64u) {
        return "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels";
    }
    if (!Within(p.minimumRoughness, 0.045f, 1.0f)) {
        return "Minimum roughness must be in 0.045..1";
    }
    if (!Within(p.heightScale, 0.0f, 0.1f)) {
        return "Height depth must be in 0..0.1 UV";
    }
    if (p.textureSlot >= 3 && p.textureSlot != 255) {
        return "Texture slot must be automatic, 0, 1 or 2";
    }
    if (p.previewView >= 3) {
        return "Invalid material preview view";
    }
    return {};
}

// Works in two passes: the first checks all three channels and finds their common size, the second
// fills the pixels, so nothing is allocated for bad input. A channel without an image is filled
// with its constant.
std::shared_ptr<const VavareTextureReplacement> PackMaterialOrm(const PbrMaterialDocument& document) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const MaterialImageSlotState& state = document.slots[kOrmSourceSlots[channel]];
        if (state.pendingLoad.valid() || !state.error.empty()) {
            throw std::runtime_error("An ORM channel is not ready");
        }
        const std::int32_t source = document.ormChannel[channel];
        const float constant = document.ormConstant[channel];
        // Checked for each channel whether or not it is used, so a bad constant fails even where
        // an image supplies the values.
        if (source < 0 || source > 3 || !Within(constant, 0.0f, 1.0f)) {
            throw std::runtime_error("Invalid ORM source channel or constant");
        }
        if (state.image == nullptr) {
            continue;
        }
        RequireWellFormed(*state.image);
        // Zero means no image has been seen yet; the check above has ruled out images of zero
        // width.
        if (width == 0) {
            width = state.image->width;
            height = state.image->height;
        } else if (state.image->width != width || state.image->height != height) {
            throw std::runtime_error(
                "ORM channel images must have identical dimensions; no implicit resizing is performed");
        }
    }
    // With constants only, one pixel is enough: 1, 0.5 and 0 give the bytes 255, 128, 0 and an
    // alpha of 255.
    if (width == 0) {
        width = 1;
        height = 1;
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    // Filled with 255 because the loops below write only the first three bytes of each pixel,
    // leaving alpha opaque.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(pixelCount * 4u, std::uint8_t{255});
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const MaterialImageSlotState& state = document.slots[kOrmSourceSlots[channel]];
        std::uint8_t* out = bytes->data() + channel;
        if (state.image == nullptr) {
            const auto value = static_cast<std::uint8_t>(std::lround(document.ormConstant[channel] * 255.0f));
            for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
                out[pixel * 4u] = value;
            }
            continue;
        }
        // Starts at the chosen source channel and steps by whole pixels: for the roughness slot, a
        // source channel of 3 copies that image's alpha into green.
        const std::uint8_t* in = state.image->pixels->data() + document.ormChannel[channel];
        for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
            out[pixel * 4u] = in[pixel * 4u];
        }
    }
    auto packed = std::make_shared<VavareTextureReplacement>();
    packed->width = width;
    packed->height = height;
    // The hash must be taken before the bytes are moved into the result.
    packed->contentHash = ::Wexor::Renderer::VavareCityHash64(*bytes);
    packed->pixels = std::move(bytes);
    return packed;
}

// Writes the image under a name made from its content, so equal pixels map to the same file and
// changed pixels get a new one. The size is in the name because the hash covers only the bytes: a
// 2x8 and a 4x4 image can hold the same 64 bytes.
fs::path ImportImage(const PbrMaterialDocument& document, std::size_t slot, const VavareTextureReplacement& image) {
    RequireWellFormed(image);
    // Has to precede the prefix lookup, which has entries only for slots that a descriptor names.
    if (slot >= kMaterialDescriptorSlots) {
        throw std::out_of_range("material image slot " + std::to_string(slot) + " is not written to a descriptor");
    }
    const std::string name = std::string(kImportPrefixes[slot]) + "-" + std::to_string(image.width) + "x" +
                             std::to_string(image.height) + "-" +
                             Hex16(::Wexor::Renderer::VavareCityHash64(*image.pixels)) + ".png";
    const fs::path destination = Inside(document.root, document.root / "material-images" / Hex16(document.hash) / name);
    ::Wexor::Renderer::WriteVavareTexturePng(destination, image.width, image.height, *image.pixels);
    return destination;
}

// A failure puts its message in status, returns false and leaves the slots and the dirty flag as
// they were, so the save can be tried again. Images written before the failure stay on disk.
bool SaveMaterialDocument(PbrMaterialDocument& document) {
    try {
        if (std::string invalid = ValidateMaterialParameters(document.parameters); !invalid.empty()) {
            throw std::runtime_error(invalid);
        }
        if (MaterialImagesPending(document)) {
            throw std::runtime_error("Wait for image imports to complete before saving");
        }
        // Checked before any image is written, so a bad destination leaves no files behind.
        const fs::path target = Inside(document.root, document.jsonPath);
        std::shared_ptr<const VavareTextureReplacement> packed;
        if (document.ormFromChannels) {
            packed = PackMaterialOrm(document);
        }
        std::array<fs::path, kMaterialDescriptorSlots> outputs;
        for (std::size_t slot = 0; slot < kMaterialDescriptorSlots; ++slot) {
            const MaterialImageSlotState& state = document.slots[slot];
            // Packing takes precedence over the ORM slot's own image, and also over an error left
            // in that slot.
            if (slot == Index(MaterialImageSlot::Orm) && packed != nullptr) {
                outputs[slot] = ImportImage(document, slot, *packed);
            } else if (!state.error.empty()) {
                throw std::runtime_error(state.error);
            } else if (state.changed && state.image != nullptr) {
                outputs[slot] = ImportImage(document, slot, *state.image);
            } else {
                outputs[slot] = state.sourcePath;
            }
        }
        std::array<std::string, ::Wexor::Renderer::kPbrDescriptorTextureSlots> textures;
        // The order decides which missing image is reported first; the results are still stored by
        // slot.
        constexpr MaterialImageSlot kResolveOrder[] = {MaterialImageSlot::BaseColor, MaterialImageSlot::Normal,
                                                       MaterialImageSlot::Orm, MaterialImageSlot::Emissive,
                                                       MaterialImageSlot::Height};
        for (MaterialImageSlot slot : kResolveOrder) {
            const fs::path& output = outputs[Index(slot)];
            if (output.empty()) {
                continue;
            }
            const fs::path image = Inside(document.root, output);
            // This overload reports through the code and does not throw, so an unreadable path is
            // treated like a missing file.
            std::error_code ignored;
            if (!fs::is_regular_file(image, ignored)) {
                throw std::runtime_error("A material image no longer exists: " + output.string());
            }
            // Stored relative to the descriptor's folder with forward slashes: from a descriptor
            // in sub/, material-images/h/n.png in the pack root becomes
            // ../material-images/h/n.png.
            textures[Index(slot)] = image.lexically_relative(target.parent_path()).generic_string();
        }
        const std::string text = ::Wexor::Renderer::CanonicalPbrMaterialDescriptor(document.parameters, textures);
        // Comes after the image writes and checks, so the new descriptor does not name files that
        // were never written.
        if (const Vuri::ConfigWriteResult written = Vuri::WriteConfigFileAtomically(target, text); !written.success) {
            throw std::runtime_error(written.message);
        }
        // The document changes only once the descriptor is on disk. Clearing changed keeps the
        // next save from writing the same images again.
        for (std::size_t slot = 0; slot < kMaterialDescriptorSlots; ++slot) {
            document.slots[slot].sourcePath = outputs[slot];
            document.slots[slot].changed = false;
        }
        if (packed != nullptr) {
            document.slots[Index(MaterialImageSlot::Orm)].image = packed;
        }
        document.jsonPath = target;
    } catch (const std::exception& failure) {
        document.status = failure.what();
        return false;
    }
    document.isNew = false;
    document.dirty = false;
    document.status.clear();
    // Left until after the write, so that the runtime reloads with the new descriptor in place.
    VavareTexturePackRuntime::Instance().Reload();
    return true;
}

}  // namespace Frelk::Wexor

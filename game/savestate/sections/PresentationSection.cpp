// The presentation section: the display image check, the images' 16 keys and the last presented
// transfer's eleven.

#include "game/savestate/sections/PresentationSection.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/interfaces/PicaStateSnapshotChecks.h"
#include "frelk/interfaces/PicaStateSnapshotKeys.h"
#include "game/savestate/sections/SectionFields.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using nlohmann::json;
using Image = Frelk::RendererDuomar::PicaDisplayImageColorSnapshot;
using State = Frelk::RendererDuomar::PicaPresentationStateSnapshot;
namespace Keys = Frelk::RendererDuomar::PicaDisplayImageColorKeys;
namespace TransferKeys = Frelk::RendererDuomar::PicaPresentedTransferKeys;
namespace SectionKeys = Frelk::RendererDuomar::PicaStateSnapshotSectionKeys;
using namespace savestate_sections;

// Running state of one save or load, made anew for each call: the colour bytes of the images that
// passed, and the outputs already taken.
struct ImageLedger {
    std::uint64_t total_bytes = 0;
    // The pair is the key, so the same address may occur once in each namespace.
    std::set<std::pair<std::uint64_t, std::uint32_t>> outputs;  // namespace, output address
};

// Puts an image's depth target members into the form the colour target section collects. The order
// must match the fields of PicaColorTargetIdentity; all eight are compared, so a difference in
// one, such as the render scale, means no match.
PicaColorTargetIdentity DepthTargetOf(const Image& i) {
    return {i.depthTargetNamespace,
            i.depthTargetColorPhysicalAddress,
            i.depthTargetDepthPhysicalAddress,
            i.depthTargetFramebufferWidth,
            i.depthTargetFramebufferHeight,
            i.depthTargetFramebufferColorFormat,
            i.depthTargetFramebufferDepthFormat,
            i.depthTargetRenderScalePermille};
}

// The display image check, the same on saving and loading; a passing image is counted.
bool ImageSound(const Image& i, const PicaColorTargetIdentities& targets, ImageLedger& ledger) {
    if (i.outputPhysicalAddress == 0 || i.imageWidth == 0 || i.imageHeight == 0 ||
        !Frelk::RendererDuomar::CheckPicaDisplayImageColorSnapshot(i, nullptr)) {
        return false;
    }
    // The colour targets must therefore be processed before this section, or their identities are
    // missing and each image with a depth target is refused. Without the flag the depth target
    // members are not looked at.
    if (i.hasDepthTarget && !targets.contains(DepthTargetOf(i))) {
        return false;
    }
    const std::uint64_t total = ledger.total_bytes + i.colorRgba8.size();
    // The size test stands first so that an image over the limit is not entered in the outputs.
    // emplace() reports false when an earlier image already has this namespace and address.
    if (total > kMaxSavestateDisplayImageBytes ||
        !ledger.outputs.emplace(i.renderTargetNamespace, i.outputPhysicalAddress).second) {
        return false;
    }
    ledger.total_bytes = total;
    return true;
}

// Checks the last presented transfer by itself and then against the images it is stored with, so
// that a state cannot name a presentation whose picture it lacks.
bool TransferSound(const PicaDisplayTransferView& t, const std::vector<Image>& images) {
    // The presentation mode may be 0 or 1. The namespace, the flags and the present member are not
    // restricted here.
    const bool fields = t.completionId != 0 && t.inputAddress != 0 && t.outputAddress != 0 && t.inputWidth != 0 &&
                        t.inputHeight != 0 && t.outputWidth != 0 && t.outputHeight != 0 && t.presentationMode < 2;
    if (!fields) {
        return false;
    }
    // ImageSound admits each namespace and address pair once, so at most one image can match; if
    // that one is not initialised the transfer is refused.
    for (const Image& image : images) {
        if (image.renderTargetNamespace == t.namespaceId && image.outputPhysicalAddress == t.outputAddress &&
            image.initialized) {
            return true;
        }
    }
    return false;
}

// The depth target members are written even when the image has no depth target, because
// DecodeImage requires them all.
json EncodeImage(const Image& i) {
    return {
        {Keys::kRenderTargetNamespace, i.renderTargetNamespace},
        {Keys::kOutputPhysicalAddress, i.outputPhysicalAddress},
        {Keys::kImageWidth, i.imageWidth},
        {Keys::kImageHeight, i.imageHeight},
        {Keys::kInitialized, i.initialized},
        {Keys::kSceneEffectsResolved, i.sceneEffectsResolved},
        {Keys::kColorRgba8, json::binary(i.colorRgba8)},
        {Keys::kHasDepthTarget, i.hasDepthTarget},
        {Keys::kDepthTargetNamespace, i.depthTargetNamespace},
        {Keys::kDepthTargetColorPhysicalAddress, i.depthTargetColorPhysicalAddress},
        {Keys::kDepthTargetDepthPhysicalAddress, i.depthTargetDepthPhysicalAddress},
        {Keys::kDepthTargetFramebufferWidth, i.depthTargetFramebufferWidth},
        {Keys::kDepthTargetFramebufferHeight, i.depthTargetFramebufferHeight},
        {Keys::kDepthTargetFramebufferColorFormat, i.depthTargetFramebufferColorFormat},
        {Keys::kDepthTargetFramebufferDepthFormat, i.depthTargetFramebufferDepthFormat},
        {Keys::kDepthTargetRenderScalePermille, i.depthTargetRenderScalePermille},
    };
}

json EncodeTransfer(const std::optional<PicaDisplayTransferView>& transfer) {
    // The absence of a transfer is written out as an object with the flag false, since the load
    // fetches this member with at() and would throw if it were missing.
    if (!transfer.has_value()) {
        return {{TransferKeys::kAvailable, false}};
    }
    const PicaDisplayTransferView& t = *transfer;
    return {
        {TransferKeys::kAvailable, true},
        {TransferKeys::kCompletionId, t.completionId},
        {TransferKeys::kRenderTargetNamespace, t.namespaceId},
        {TransferKeys::kInputPhysicalAddress, t.inputAddress},
        {TransferKeys::kOutputPhysicalAddress, t.outputAddress},
        {TransferKeys::kInputWidth, t.inputWidth},
        {TransferKeys::kInputHeight, t.inputHeight},
        {TransferKeys::kOutputWidth, t.outputWidth},
        {TransferKeys::kOutputHeight, t.outputHeight},
        {TransferKeys::kFlags, t.flags},
        {TransferKeys::kPresent, t.present},
        {TransferKeys::kPresentationMode, t.presentationMode},
    };
}

// One image; false with the load's message for its colour payload.
bool DecodeImage(const json& o, Image& i, std::string* error) {
    i.renderTargetNamespace = RequiredUnsigned<std::uint64_t>(o, Keys::kRenderTargetNamespace);
    i.outputPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kOutputPhysicalAddress);
    i.imageWidth = RequiredUnsigned<std::uint32_t>(o, Keys::kImageWidth);
    i.imageHeight = RequiredUnsigned<std::uint32_t>(o, Keys::kImageHeight);
    i.initialized = RequiredBool(o, Keys::kInitialized);
    i.sceneEffectsResolved = OptionalBool(o, Keys::kSceneEffectsResolved, false);
    // Only the type is checked at this point; the bytes are copied at the end, after the remaining
    // members have been read, so a missing member throws before the copy is made.
    const json& color = o.at(Keys::kColorRgba8);
    if (!color.is_binary()) {
        return Refuse(error, "savestate native PICA display payload is invalid");
    }
    // Required even when false, and so are the depth target members that follow.
    i.hasDepthTarget = RequiredBool(o, Keys::kHasDepthTarget);
    i.depthTargetNamespace = RequiredUnsigned<std::uint64_t>(o, Keys::kDepthTargetNamespace);
    i.depthTargetColorPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kDepthTargetColorPhysicalAddress);
    i.depthTargetDepthPhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kDepthTargetDepthPhysicalAddress);
    i.depthTargetFramebufferWidth = RequiredUnsigned<std::uint16_t>(o, Keys::kDepthTargetFramebufferWidth);
    i.depthTargetFramebufferHeight = RequiredUnsigned<std::uint16_t>(o, Keys::kDepthTargetFramebufferHeight);
    i.depthTargetFramebufferColorFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kDepthTargetFramebufferColorFormat);
    i.depthTargetFramebufferDepthFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kDepthTargetFramebufferDepthFormat);
    i.depthTargetRenderScalePermille = RequiredUnsigned<std::uint16_t>(o, Keys::kDepthTargetRenderScalePermille);
    i.colorRgba8 = color.get_binary();
    return true;
}

// Called only when the transfer's available flag is true, because each member read here is
// required and throws when missing. The values themselves are judged afterwards by TransferSound.
PicaDisplayTransferView DecodeTransfer(const json& o) {
    PicaDisplayTransferView t;  // the members a state does not carry stay zero
    t.completionId = RequiredUnsigned<std::uint64_t>(o, TransferKeys::kCompletionId);
    t.namespaceId = RequiredUnsigned<std::uint64_t>(o, TransferKeys::kRenderTargetNamespace);
    t.inputAddress = RequiredUnsigned<std::uint32_t>(o, TransferKeys::kInputPhysicalAddress);
    t.outputAddress = RequiredUnsigned<std::uint32_t>(o, TransferKeys::kOutputPhysicalAddress);
    t.inputWidth = RequiredUnsigned<std::uint16_t>(o, TransferKeys::kInputWidth);
    t.inputHeight = RequiredUnsigned<std::uint16_t>(o, TransferKeys::kInputHeight);
    t.outputWidth = RequiredUnsigned<std::uint16_t>(o, TransferKeys::kOutputWidth);
    t.outputHeight = RequiredUnsigned<std::uint16_t>(o, TransferKeys::kOutputHeight);
    t.flags = RequiredUnsigned<std::uint32_t>(o, TransferKeys::kFlags);
    t.present = RequiredBool(o, TransferKeys::kPresent);
    t.presentationMode = RequiredUnsigned<std::uint8_t>(o, TransferKeys::kPresentationMode);
    return t;
}

}  // namespace

bool EncodePresentationSection(bool available, const State& state, const PicaColorTargetIdentities& targets,
                               json* section, std::string* error) {
    // The count is tested before any image is checked or encoded.
    if (state.displayImages.size() > kMaxSavestateDisplayImages) {
        return Refuse(error, "savestate has too many native PICA display images");
    }
    ImageLedger ledger;
    json images = json::array();
    for (const Image& image : state.displayImages) {
        // `targets` must already hold the identities collected from this state's colour targets.
        // An image is encoded only after it passes, and the first failure ends the save with
        // `section` not yet written.
        if (!ImageSound(image, targets, ledger)) {
            return Refuse(error, "savestate native PICA display image is invalid");
        }
        images.push_back(EncodeImage(image));
    }
    // Comes after the loop because the search for the matching image relies on the images having
    // been checked. A state without a transfer skips this test.
    if (state.persistentScanout.has_value() && !TransferSound(*state.persistentScanout, state.displayImages)) {
        return Refuse(error, "savestate native PICA last presentation is invalid");
    }
    *section = {{SectionKeys::kAvailable, available},
                {SectionKeys::kDisplayImages, std::move(images)},
                {SectionKeys::kLastPresentedTransfer, EncodeTransfer(state.persistentScanout)}};
    return true;
}

bool DecodePresentationSection(const json& section, const PicaColorTargetIdentities& targets, bool* available,
                               State* state, std::string* error) {
    // The flag is only passed on: the list and the transfer are read and checked even when it is
    // false.
    const bool is_available = OptionalBool(section, SectionKeys::kAvailable, false);
    const json* list = FindArray(section, SectionKeys::kDisplayImages);
    if (list == nullptr || list->size() > kMaxSavestateDisplayImages) {
        return Refuse(error, "savestate native PICA display image list is invalid");
    }
    ImageLedger ledger;
    // Held locally until the transfer has passed too, so neither a refusal nor an exception leaves
    // the caller with images from half a section.
    std::vector<Image> images;
    for (const json& object : *list) {
        Image image;
        if (!DecodeImage(object, image, error)) {
            return false;
        }
        // The same check as on saving, in file order, so the byte total and the duplicate test see
        // the images in the same sequence.
        if (!ImageSound(image, targets, ledger)) {
            return Refuse(error, "savestate native PICA display image is invalid");
        }
        images.push_back(std::move(image));
    }
    // Throws when the member is missing; a missing or false flag inside it means that no transfer
    // was saved.
    const json& last = section.at(SectionKeys::kLastPresentedTransfer);
    std::optional<PicaDisplayTransferView> transfer;
    if (OptionalBool(last, TransferKeys::kAvailable, false)) {
        transfer = DecodeTransfer(last);
        // Compared with the images of this section only, not with any that `state` already holds.
        if (!TransferSound(*transfer, images)) {
            return Refuse(error, "savestate native PICA last presentation is invalid");
        }
    }
    *available = is_available;
    // Appends to the images already in `state` instead of replacing them.
    state->displayImages.insert(state->displayImages.end(), std::make_move_iterator(images.begin()),
                                std::make_move_iterator(images.end()));
    // Without a saved transfer the one already in `state` stays; it is not cleared.
    if (transfer.has_value()) {
        state->persistentScanout = transfer;
    }
    return true;
}

}  // namespace WexorNativeGame

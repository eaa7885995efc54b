/*
 * Turns shader bytes into their identity; the text overload only views its characters as bytes, so
 * both overloads agree on equal content.
 */
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace Frelk::RendererDuomar {

PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::span<const std::uint8_t> bytes) {
    using namespace WexorNativeGame;
    CanonicalHashBuilder secondary{bytes.size() ^ kWexorPicaCanonicalHashPrime};
    secondary.AppendBytes(bytes);
    // The size comes from the span, so a text's terminating null is never counted.
    return {HashWexorPicaCanonicalBytes(bytes), secondary.Finish(), bytes.size()};
}

PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::string_view text) {
    return ComputePicaShaderSourceIdentity(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace Frelk::RendererDuomar

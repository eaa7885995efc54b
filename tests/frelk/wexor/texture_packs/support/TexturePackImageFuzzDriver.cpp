/*
 * Runs one fuzzer input through either the image decoder or the pack.json parser and traps when
 * the result breaks a property. Bit 0 of the first byte picks the path; for images, bits 1 and 2
 * also vary the texture's flag and one decode argument. Both paths accept a refusal, given as a
 * std::runtime_error or as an error text, so garbage input alone does not stop the run.
 */
#include "tests/frelk/wexor/texture_packs/support/TexturePackImageFuzzDriver.h"

#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "frelk/wexor/texture_packs/VavareReplacementDecoder.h"

namespace texture_pack_fuzz {
namespace {

// Unlike assert, this stays active when NDEBUG is defined.
void Require(bool property) {
    if (!property) {
        __builtin_trap();
    }
}

// The limits keep a pointer to the budget, so both are static and are filled in once, on first
// use.
const Wexor::Renderer::VavareDecodeLimits& Limits() {
    static SolvaneFrontend::TextureBudgetState budget;
    static const Wexor::Renderer::VavareDecodeLimits limits = [] {
        budget.decodedBudget = std::uint64_t{256} << 20;
        budget.gpuBudget = std::uint64_t{256} << 20;
        budget.available = std::numeric_limits<std::uint64_t>::max();
        Wexor::Renderer::VavareDecodeLimits made;
        made.budget = &budget;
        made.isInterface = [](std::uint64_t hash) { return hash == 1; };
        return made;
    }();
    return limits;
}

}  // namespace

void RunTexturePackImageInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    const std::uint8_t kind = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((kind & 1) == 0) {
        // Only std::runtime_error counts as a refusal; an exception of another kind escapes and
        // ends the run.
        try {
            const Wexor::Renderer::IndexedTexture texture{"fuzz.png", (kind & 2) != 0};
            const auto image = Wexor::Renderer::DecodeReplacementBytes(rest, texture, (kind >> 2) & 1, 5, Limits());
            // A decoded image is whole and fits what was admitted.
            Require(image != nullptr && image->width >= 1 && image->height >= 1);
            // Four bytes per pixel, multiplied as std::size_t: a 2 × 3 image must hold 24 bytes.
            Require(image->pixels->size() == std::size_t{image->width} * image->height * 4);
            Require(image->pixels->size() <= Limits().budget->decodedBudget.load());
        } catch (const std::runtime_error&) {
        }
        return;
    }
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const Wexor::Renderer::PackState state = Wexor::Renderer::ParsePackState(text, "pack.json", &error);
    if (!error.empty()) {
        // A failed read gives the legacy options and names the file.
        Require(error.rfind("unable to parse pack.json: ", 0) == 0);
        Require(!state.hasPackJson && state.useNewHash == false && state.skipMipmap && state.fileHashes.empty());
    } else {
        Require(state.hasPackJson);
        for (const auto& [name, hashes] : state.fileHashes) {
            Require(!name.empty() && !hashes.empty());
        }
    }
}

}  // namespace texture_pack_fuzz

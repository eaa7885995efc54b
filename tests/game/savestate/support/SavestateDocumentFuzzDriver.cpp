// The fuzz driver of SavestateDocumentFuzzDriver.h.

#include "tests/game/savestate/support/SavestateDocumentFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/savestate/NativeA32Savestate.h"
#include "game/savestate/NativeA32SavestateDocument.h"
#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/sections/ColorTargetSection.h"
#include "game/savestate/sections/GuestFramebufferSection.h"
#include "game/savestate/sections/PresentationSection.h"
#include "game/savestate/sections/TextureCacheSection.h"
#include "game/savestate/sections/TopScreenTemporalSection.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "tests/game/savestate/support/SavestateOracles.h"

namespace savestate_fuzz {

namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
namespace R = Frelk::RendererDuomar;

// Feeds arbitrary bytes to the savestate reader and reports broken promises as text, an empty
// string meaning that nothing was found. An input becomes a state file, the file a JSON document,
// and the document's runtime block goes first through the separate section decoders and then
// through the reader for the whole block. Whatever a decoder accepts must save again and load back
// equal, while a refusal needs a message or an exception. The seed functions supply well-formed
// inputs to mutate and inputs with very large content, in the same one-byte-prefixed form the
// runner expects.
Bytes RawFile(std::span<const std::uint8_t> payload) {
    Bytes file(kStateMagic.begin(), kStateMagic.end());
    AppendLittleEndian(file, kStateRawVersion);
    AppendLittleEndian(file, kStateHeaderSize);
    AppendLittleEndian(file, std::uint64_t{payload.size()});
    // Size and checksum are taken from the payload at hand, so a mutated payload still matches its
    // header and the mutation reaches the document reader instead of ending at the checksum.
    AppendLittleEndian(file, StateFileChecksum(payload));
    AppendLittleEndian(file, std::uint64_t{0});
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// Runs one section decoder; its exceptions are the load's exception rule, so they are no fault. `again`
// saves the accepted records and loads them back, and says what differed.
template <typename Decode, typename Again>
std::string Section(const char* name, Decode&& decode, Again&& again) {
    std::string error;
    bool decoded = false;
    try {
        decoded = decode(&error);
    } catch (const std::exception&) {
        return "";
    }
    // A false return must explain itself through `error`; an empty message is the fault reported
    // here.
    if (!decoded) {
        return error.empty() ? std::string(name) + ": a refusal without a message" : "";
    }
    // This call stands outside the try block. An exception while saving or reloading accepted data
    // is therefore not excused as a refusal: it travels up to RunSavestateDocumentFuzzInput, which
    // reports it.
    const std::string broken = again();
    return broken.empty() ? "" : std::string(name) + ": " + broken;
}

// Checks the sections that are present and joins their findings, so a fault in one does not hide a
// fault in the next. A missing key is no fault. In each block the first lambda fills locals that
// the second one saves, which works because Section calls them in that order and before the locals
// go out of scope.
std::string Sections(const json& runtime) {
    std::string broken;
    if (const auto found = runtime.find("native_pica_texture_cache"); found != runtime.end()) {
        bool available = false;
        std::vector<R::PicaTextureCacheEntrySnapshot> entries;
        broken += Section(
            "texture cache",
            [&](std::string* error) { return DecodeTextureCacheSection(*found, &available, &entries, error); },
            [&]() -> std::string {
                json saved;
                std::string error;
                if (!EncodeTextureCacheSection(available, entries, &saved, &error)) {
                    return "accepted entries do not save: " + error;
                }
                bool again = false;
                std::vector<R::PicaTextureCacheEntrySnapshot> reloaded;
                // The && chain compares the entries only after a successful reload, so a refused
                // reload is also reported as a difference.
                return DecodeTextureCacheSection(saved, &again, &reloaded, &error) && reloaded == entries &&
                               again == available
                           ? ""
                           : "saved entries load back different";
            });
    }
    // Declared outside the block because the presentation section below needs it for decoding and
    // for saving. The colour targets must be decoded first; if their key is absent, the
    // presentation is decoded against an empty set.
    PicaColorTargetIdentities identities;
    if (const auto found = runtime.find("native_pica_color_targets"); found != runtime.end()) {
        bool available = false;
        std::vector<R::PicaRenderTargetColorSnapshot> targets;
        broken += Section(
            "colour targets",
            [&](std::string* error) {
                return DecodeColorTargetsSection(*found, &available, &targets, &identities, error);
            },
            [&]() -> std::string {
                json saved;
                std::string error;
                PicaColorTargetIdentities ids;
                if (!EncodeColorTargetsSection(available, targets, &saved, &ids, &error)) {
                    return "accepted targets do not save: " + error;
                }
                bool again = false;
                std::vector<R::PicaRenderTargetColorSnapshot> reloaded;
                PicaColorTargetIdentities reloaded_ids;
                // Both the targets and the identities are checked: those handed out by the save
                // must equal those from the first load, since presentation data refers to targets
                // through them.
                return DecodeColorTargetsSection(saved, &again, &reloaded, &reloaded_ids, &error) &&
                               reloaded == targets && ids == identities
                           ? ""
                           : "saved targets load back different";
            });
    }
    if (const auto found = runtime.find("native_pica_presentation_state"); found != runtime.end()) {
        bool available = false;
        R::PicaPresentationStateSnapshot state;
        broken += Section(
            "presentation",
            [&](std::string* error) {
                // The identities come from the loaded colour targets, so a mutation in that
                // section can also change what is accepted here.
                return DecodePresentationSection(*found, identities, &available, &state, error);
            },
            [&]() -> std::string {
                json saved;
                std::string error;
                if (!EncodePresentationSection(available, state, identities, &saved, &error)) {
                    return "an accepted state does not save: " + error;
                }
                bool again = false;
                R::PicaPresentationStateSnapshot reloaded;
                // Display images are compared in full, the scanout by whether one is present.
                return DecodePresentationSection(saved, identities, &again, &reloaded, &error) &&
                               reloaded.displayImages == state.displayImages &&
                               reloaded.persistentScanout.has_value() == state.persistentScanout.has_value()
                           ? ""
                           : "a saved state loads back different";
            });
    }
    if (const auto found = runtime.find("native_pica_guest_framebuffers"); found != runtime.end()) {
        bool available = false;
        std::vector<R::PicaRenderTargetColorSnapshot> descriptors;
        broken += Section(
            "guest framebuffers",
            [&](std::string* error) { return DecodeGuestFramebuffersSection(*found, &available, &descriptors, error); },
            [&]() -> std::string {
                // The encoder takes descriptors and no availability flag, so a section that loaded
                // as unavailable has nothing to save and compare.
                if (!available) {
                    return "";
                }
                bool again = false;
                std::vector<R::PicaRenderTargetColorSnapshot> reloaded;
                std::string error;
                return DecodeGuestFramebuffersSection(EncodeGuestFramebuffersSection(descriptors), &again, &reloaded,
                                                      &error) &&
                               reloaded == descriptors
                           ? ""
                           : "saved descriptors load back different";
            });
    }
    if (const auto found = runtime.find(kTopScreenTemporalSectionKey); found != runtime.end()) {
        NativeA32SavestateRuntimeState state;
        broken += Section(
            "single-screen",
            [&](std::string*) {
                DecodeTopScreenTemporalSection(*found, state);
                return true;
            },
            [&]() -> std::string {
                const json saved = EncodeTopScreenTemporalSection(state);
                NativeA32SavestateRuntimeState reloaded;
                DecodeTopScreenTemporalSection(saved, reloaded);
                // Comparing the two encodings covers everything the section stores without needing
                // an equality operator on the record.
                return EncodeTopScreenTemporalSection(reloaded) == saved ? "" : "a saved section loads back different";
            });
    }
    return broken;
}

// Builds a small runtime block whose parts agree with each other, so that mutations start from
// data that gets deep into the decoders. Images are 2 by 2 to keep the seed short, which gives 2 *
// 2 * 4 = 16 bytes for four-byte pixels.
json SeedRuntime() {
    R::PicaTextureCacheEntrySnapshot entry;
    entry.physicalAddress = 0x18000000;
    entry.sourceWidth = entry.sourceHeight = 2;
    entry.imageWidth = entry.imageHeight = 2;
    entry.pixelBytes.assign(16, 0x7F);
    R::PicaTextureCacheEntrySnapshot copied = entry;
    copied.hasCopyProducer = true;
    copied.copyProducerCompletionId = 3;
    copied.copyProducerSourcePhysicalAddress = 0x1000;
    copied.copyProducerSourceWidth = copied.copyProducerSourceHeight = 2;
    // The two spans follow on from each other: 0x1000 + 8 is 0x1008, and 8 + 8 fills the 16 pixel
    // bytes.
    copied.copyProducerSpans = {{0x1000, 0, 8}, {0x1008, 8, 8}};
    R::PicaRenderTargetColorSnapshot target;
    target.renderTargetNamespace = 1;
    target.colorPhysicalAddress = 0x18000000;
    target.framebufferWidth = target.framebufferHeight = 8;
    target.imageWidth = target.imageHeight = 2;
    // The scale ties the two sizes together: 8 * 250 / 1000 = 2, the image width and height.
    target.renderScalePermille = 250;
    // Each plane has its own fill value, so planes exchanged on the way through would not compare
    // equal. The motion guide takes 32 bytes, eight per pixel, and depth and stencil hold one
    // value for each of the four pixels.
    target.colorRgba8.assign(16, 1);
    target.normalGuide.assign(16, 2);
    target.materialGuide.assign(16, 3);
    target.rigidMotionGuide.assign(32, 4);
    target.ambientGuide.assign(16, 5);
    target.shadowStorage.assign(16, 6);
    target.depth = {0.0f, 0.25f, 0.5f, 1.0f};
    target.stencil = {1, 2, 3, 4};
    R::PicaDisplayImageColorSnapshot image;
    image.renderTargetNamespace = 1;
    image.outputPhysicalAddress = 0x18200000;
    image.imageWidth = image.imageHeight = 2;
    image.initialized = true;
    image.colorRgba8.assign(16, 9);
    image.hasDepthTarget = true;
    // Namespace, address, framebuffer size and scale repeat those of the colour target above, so
    // the image refers to a target that the same block contains.
    image.depthTargetNamespace = 1;
    image.depthTargetColorPhysicalAddress = 0x18000000;
    image.depthTargetFramebufferWidth = image.depthTargetFramebufferHeight = 8;
    image.depthTargetRenderScalePermille = 250;
    R::PicaPresentationStateSnapshot presentation;
    presentation.displayImages = {image};
    R::PicaDisplayTransferView transfer;
    transfer.completionId = 4;
    transfer.namespaceId = 1;
    // The transfer reads from the colour target's address and writes to the display image's
    // address.
    transfer.inputAddress = 0x18000000;
    transfer.outputAddress = 0x18200000;
    transfer.inputWidth = transfer.inputHeight = transfer.outputWidth = transfer.outputHeight = 8;
    presentation.persistentScanout = transfer;
    R::PicaRenderTargetColorSnapshot framebuffer = target;
    framebuffer.framebufferWidth = 400;
    framebuffer.framebufferHeight = 240;

    json runtime = json::object();
    PicaColorTargetIdentities identities;
    std::string error;
    EncodeTextureCacheSection(true, {entry, copied}, &runtime["native_pica_texture_cache"], &error);
    // This call must come before the presentation is encoded, because it fills the identities that
    // the next call takes.
    EncodeColorTargetsSection(true, {target}, &runtime["native_pica_color_targets"], &identities, &error);
    EncodePresentationSection(true, presentation, identities, &runtime["native_pica_presentation_state"], &error);
    runtime["native_pica_guest_framebuffers"] = EncodeGuestFramebuffersSection({framebuffer});
    NativeA32SavestateRuntimeState topscreen;
    topscreen.topscreen_temporal_available = true;
    topscreen.pause_route_transition_phase = 2;
    topscreen.pause_route_remaining_calls = 7;
    topscreen.projection_present = true;
    topscreen.projection.offset_x = 80.0f;
    // The address is nonzero and a multiple of four, as a captured position requires, and the last
    // float is the game's value plus the offset: 1.5 + 80.0 = 81.5.
    topscreen.projection.map_x = {0x0059A1C0, 1.5f, 81.5f, true};
    topscreen.projection.icons[1][3] = {0x005A0010, 4.0f, 84.0f, true};
    runtime[kTopScreenTemporalSectionKey] = EncodeTopScreenTemporalSection(topscreen);
    // The runtime block's own members, so that mutations reach the whole block's reader too.
    runtime["frame_count"] = 600;
    runtime["refresh_tick_remainder"] = 59;
    runtime["next_vblank_tick"] = 4468724;
    runtime["process_run_kind"] = 3;
    runtime["gameplay_clock"] = {{"available", true},
                                 {"timing_mode", 1},
                                 {"simulation_tick", 300},
                                 {"previous_logical_frame", 1.5},
                                 {"current_logical_frame", 2.0}};
    // MessagePack has a binary type, so the payload keeps its bytes as bytes rather than as a list
    // of numbers.
    runtime["native_pica_visual_replay_state"] = {{"available", true}, {"payload", json::binary({1, 2})}};
    return runtime;
}

// The whole runtime block as a load reads it: a refusal has a message, and an accepted block saves and
// loads back to the same block.
std::string RuntimeBlock(const json& document) {
    const NativeA32SavestateCompatibility compatibility;
    NativeA32SavestateRuntimeState state;
    std::string error;
    try {
        // The decoder gets the document and not the runtime object, since it looks up the
        // "runtime" member for itself.
        if (!DecodeRuntimeBlock(document, compatibility, &state, &error)) {
            return error.empty() ? "runtime block: a refusal without a message" : "";
        }
    } catch (const std::exception&) {
        return "";
    }
    json saved;
    // Saving is outside the try block, so an exception from here on counts as a fault and not as a
    // refusal.
    if (!EncodeRuntimeBlock(state, &saved, &error)) {
        return "runtime block: an accepted block does not save: " + error;
    }
    NativeA32SavestateRuntimeState reloaded;
    json again;
    // The saved block is wrapped in a new document to suit the decoder. The second save is
    // compared with the first and not with the fuzzed input, which may leave out members or carry
    // extra ones that an accepted load does not preserve.
    if (!DecodeRuntimeBlock(json{{"runtime", saved}}, compatibility, &reloaded, &error) ||
        !EncodeRuntimeBlock(reloaded, &again, &error) || again != saved) {
        return "runtime block: a saved block loads back different";
    }
    return "";
}

}  // namespace

std::string RunSavestateDocumentFuzzInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and the size - 1 below would wrap around.
    if (size == 0) {
        return "";
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    // The lowest bit of the first byte picks the route: 1 wraps the rest as the payload of a raw
    // file with a matching header, 0 takes the rest as the complete file, header included. The
    // other seven bits have no effect.
    const Bytes file = (data[0] & 1) != 0 ? RawFile(rest) : Bytes(rest.begin(), rest.end());
    try {
        json document;
        std::string error;
        NativeA32SavestateIoResult io;
        // Unlike the section decoders, the container reader gets no allowance for exceptions: one
        // thrown here reaches the catch below and is reported.
        if (!DecodeNativeA32StateContainer(file, document, &io, &error)) {
            return error.empty() ? "a refused file gave no message" : "";
        }
        if (io.file_bytes != file.size()) {
            return "an accepted file reports another size";
        }
        const auto runtime = document.find("runtime");
        // find returns end() when the document is not an object, so such documents are passed
        // over, as are those whose "runtime" is something else.
        return runtime != document.end() && runtime->is_object() ? Sections(*runtime) + RuntimeBlock(document) : "";
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    }
}

std::vector<Bytes> SavestateDocumentFuzzSeeds() {
    const json document = {{"format", kStateDocumentFormat}, {"runtime", SeedRuntime()}};
    Bytes file;
    std::string error;
    EncodeNativeA32StateContainer(EncodeStateMessagePack(document), &file, &error);
    // The leading byte is the selector read by RunSavestateDocumentFuzzInput: 0 for a whole file,
    // 1 below for a bare payload. The pair gives the fuzzer a start on both routes.
    file.insert(file.begin(), 0);
    Bytes payload = EncodeStateMessagePack(document);
    payload.insert(payload.begin(), 1);
    return {file, payload};
}

std::vector<std::pair<std::string, Bytes>> SavestateDocumentHostileSeeds() {
    using savestate_test::Container;
    using savestate_test::RunLengthFrame;
    // Builds a whole-file input from a prefix followed by a repeated fill byte. `content` goes to
    // both the header and the frame as the uncompressed size, so a short input can stand for a
    // very long document.
    const auto file = [](const Bytes& prefix, std::uint8_t fill, std::uint64_t content,
                         std::optional<std::size_t> cut_after = std::nullopt) {
        Bytes seed = Container({.uncompressed_size = content}, RunLengthFrame(prefix, fill, content, cut_after));
        seed.insert(seed.begin(), 0);
        return seed;
    };
    const auto array32 = [](std::uint32_t count) {
        // 0xDD opens a MessagePack array with a 32-bit count, highest byte first: 15000000 becomes
        // DD 00 E4 E1 C0.
        return Bytes{0xDD, static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                     static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    };
    // The count is 16777214. With 0xA0, the one-byte empty string, as fill, the content is that
    // many bytes plus 5 for the array header, yet each byte would become a whole JSON value if the
    // tree were built.
    const std::uint32_t strings = (std::uint32_t{1} << 24) - 2;
    Bytes other = EncodeStateMessagePack(json{{"format", "another format"}});
    // 0x82 announces a map of two members, so the key "zz" and the array that follow belong to the
    // same map. The format name stays ahead of the array in the bytes.
    other[0] = 0x82;  // and a second member: 15 million zeros
    for (const std::uint8_t byte : EncodeStateMessagePack(json("zz"))) {
        other.push_back(byte);
    }
    const std::uint32_t zeros = 15000000;
    const Bytes values = array32(zeros);
    // Only the array's header is added here. The zero fill supplies the elements, since a zero
    // byte is the integer 0 in MessagePack, and the content size counts them in.
    other.insert(other.end(), values.begin(), values.end());
    return {
        {"gigabyte-frame", file({}, 0, std::uint64_t{1} << 30)},
        {"broken-frame", file({}, 0, std::uint64_t{60} << 20, 4)},
        {"empty-strings", file(array32(strings), 0xA0, 5 + std::uint64_t{strings})},
        {"other-format", file(other, 0, other.size() + std::uint64_t{zeros})},
    };
}

}  // namespace savestate_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = savestate_fuzz::RunSavestateDocumentFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "savestate document fuzz: %s\n", broken.c_str());
        // libFuzzer treats the abort as a crash and keeps the input, so the message has to be
        // printed first.
        std::abort();
    }
    return 0;
}
#endif

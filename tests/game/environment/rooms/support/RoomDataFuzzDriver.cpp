// The fuzz driver of RoomDataFuzzDriver.h.

#include "tests/game/environment/rooms/support/RoomDataFuzzDriver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowQmd.h"
#include "game/environment/rooms/NativeSunHeader.h"
#include "tests/game/environment/rooms/support/ByteVectorBus.h"

namespace room_data_fuzz {
namespace {

// Must not be 0, which the header reader refuses as a base.
constexpr std::uint32_t kBase = 16;

// Bytes that the parser refuses hold the property, so only an accepted mesh is examined.
std::string CheckMesh(std::span<const std::uint8_t> bytes) {
    const auto mesh = WexorNativeGame::ParseNativeRoomShadowQmd(bytes);
    if (!mesh) {
        return "";
    }
    if (mesh->triangles.size() > 500000) {
        return "more than 500,000 triangles";
    }
    for (const auto& triangle : mesh->triangles) {
        for (const auto& corner : triangle.vertices) {
            for (const float c : corner) {
                // The finiteness test is needed beside the limit, because a NaN compares false
                // with any bound and would pass.
                if (!std::isfinite(c) || std::fabs(c) > 1e8f) {
                    return "a corner outside the coordinate limit";
                }
            }
        }
    }
    return "";
}

}  // namespace

std::string RunRoomDataFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The setup is read from the first byte, so an empty input has nothing to run and passes.
        if (size < 1) {
            return "";
        }
        const std::uint32_t setup = data[0] % 18;  // 17 is out of range
        const std::span<const std::uint8_t> bytes(data + 1, size - 1);
        if (std::string broken = CheckMesh(bytes); !broken.empty()) {
            return broken;
        }
        ByteVectorBus bus(bytes, kBase);
        (void)WexorNativeGame::ReadNativeSunHeader(kBase, setup, bus);
        // The fingerprint is taken over 128 bytes, with zeros after the end of a shorter input, so
        // the copy below never reads past the data.
        std::vector<std::uint8_t> head(128, 0);
        std::memcpy(head.data(), bytes.data(), std::min<std::size_t>(bytes.size(), head.size()));
        const WexorNativeGame::NativeLoadedRoom room{0, WexorNativeGame::NativeRoomFingerprint(head), kBase};
        for (const auto source :
             {WexorNativeGame::NativeRoomShadowSource::Guest, WexorNativeGame::NativeRoomShadowSource::File}) {
            std::string error;
            const auto models = WexorNativeGame::CaptureNativeRoomShadowQmds(room, bus, source, &error, setup);
            // Success must come with an empty error and refusal with a text. Models with an error
            // compare true with false, and no models without one compare false with true, so both
            // are reported.
            if (models.has_value() != error.empty()) {
                return "a copy and an error together, or neither";
            }
            if (!models) {
                continue;
            }
            if (models->empty() || models->size() > 64) {
                return "a copy of no or more than 64 models";
            }
            for (const std::vector<std::uint8_t>& model : *models) {
                // The size is tested first, so that the comparison never reads beyond a model
                // shorter than four bytes.
                if (model.size() < 68 || std::memcmp(model.data(), "qmd ", 4) != 0) {
                    return "a copied model without its header";
                }
                // A copied model goes through the same mesh check as the raw input, since it is a
                // different run of bytes that the parser has not yet seen.
                if (std::string broken = CheckMesh(model); !broken.empty()) {
                    return broken;
                }
            }
        }
        return "";
    } catch (const std::exception& e) {
        // An exception becomes an ordinary result, so the plain test can report it with its seed
        // and round instead of ending there.
        return std::string("exception: ") + e.what();
    }
}

}  // namespace room_data_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = room_data_fuzz::RunRoomDataFuzzInput(data, size);
    // libFuzzer takes an abort as a failing input and saves it, so the reason has to be printed
    // before.
    if (!broken.empty()) {
        std::fprintf(stderr, "room data fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif

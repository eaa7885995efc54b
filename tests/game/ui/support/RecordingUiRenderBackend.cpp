/*
 * Stands in for the renderer's backend and its texture source, keeping what it is given for tests
 * to inspect. Each backend operation that changes something is logged first and then succeeds or
 * fails as the public script fields say. Both draw entry points go through Draw, so they share one
 * failure countdown. The provider looks textures up in a table and counts every request.
 */
#include "tests/game/ui/support/RecordingUiRenderBackend.h"

namespace wexor::test {

bool RecordingUiRenderBackend::PrepareUiOverlay(const Wexor::Renderer::UiOverlayViewport& viewport,
                                                std::string* error) {
    calls.push_back("PrepareUiOverlay");
    viewports.push_back(viewport);
    if (overlayFails) {
        if (error != nullptr) {
            *error = "overlay refused";
        }
        return false;
    }
    return true;
}

bool RecordingUiRenderBackend::IsUiFramebufferYInverted() const {
    // Queries are only counted, in a mutable counter since the method is const; they add nothing
    // to `calls`.
    ++yQueries;
    return yInverted;
}

std::uint32_t RecordingUiRenderBackend::CreateUiTexture(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                        std::uint16_t height, std::string* error) {
    calls.push_back("Create");
    if (uploadFails) {
        if (error != nullptr) {
            *error = "upload refused";
        }
        // Zero reports failure. Ids start at 1, and a refused upload uses none up, so the next
        // success gets the id this one would have had.
        return 0;
    }
    const std::uint32_t id = nextId_++;
    // The pixels are copied because the span only borrows the caller's memory.
    created.push_back({id, width, height, {rgba.begin(), rgba.end()}});
    return id;
}

void RecordingUiRenderBackend::DeleteUiTexture(std::uint32_t id) {
    // The id is not checked against `created`, so a repeated or unknown delete is recorded as it
    // came.
    calls.push_back("Delete(" + std::to_string(id) + ")");
    deleted.push_back(id);
}

bool RecordingUiRenderBackend::Draw(std::span<const Wexor::Renderer::UiOverlayVertex> vertices, std::uint32_t textureId,
                                    bool saturated, std::string* error) {
    calls.push_back("Draw");
    // Stored before the failure test, so a refused draw is in `draws` as well.
    draws.push_back({{vertices.begin(), vertices.end()}, textureId, saturated});
    // With drawFailsAt at 3, two draws succeed and leave 1, and the third reaches 0 and fails. The
    // first test then stops the countdown at 0, so later draws succeed.
    if (drawFailsAt > 0 && --drawFailsAt == 0) {
        if (error != nullptr) {
            *error = "draw refused";
        }
        return false;
    }
    return true;
}

bool RecordingUiRenderBackend::DrawUiTriangles(std::span<const Wexor::Renderer::UiOverlayVertex> vertices,
                                               std::uint32_t textureId, std::string* error) {
    return Draw(vertices, textureId, false, error);
}

bool RecordingUiRenderBackend::DrawUiTrianglesSaturated(std::span<const Wexor::Renderer::UiOverlayVertex> vertices,
                                                        std::uint32_t textureId, std::string* error) {
    return Draw(vertices, textureId, true, error);
}

bool TableUiTextureProvider::Resolve(const ui::UiTextureIdentity& identity, ui::UiTexturePixels& pixels,
                                     std::string* error) const {
    // Counted before the lookup, so absent keys are counted too; operator[] starts a new key at
    // zero.
    ++resolves[identity.key];
    ++totalResolves;
    const auto found = textures.find(identity.key);
    if (found == textures.end()) {
        if (error != nullptr) {
            *error = "no such texture";
        }
        return false;
    }
    pixels = found->second;
    return true;
}

ui::UiTexturePixels PatternPixels(std::uint16_t width, std::uint16_t height, std::uint8_t seed,
                                  bool replacementPending) {
    ui::UiTexturePixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.replacement_pending = replacementPending;
    for (std::uint16_t y = 0; y < height; ++y) {
        for (std::uint16_t x = 0; x < width; ++x) {
            // Coordinates are cut to a byte, so column 256 repeats column 0. Seed 10 gives every
            // pixel 10 and 245 as its last two bytes.
            pixels.rgba.insert(pixels.rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), seed,
                                                   static_cast<std::uint8_t>(255 - seed)});
        }
    }
    return pixels;
}

}  // namespace wexor::test

#pragma once
// An interpreter over the recording rendering API, driven through its texture command handlers with
// command words built here, and the pixels of every upload kept for comparison.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/interpreter/FrameHostFixture.h"

namespace wexor::test {

class PixelRecordingAPI : public RecordingGfxRenderingAPI {
public:
    struct Upload {
        std::vector<std::uint8_t> pixels;
        unsigned width = 0;
        unsigned height = 0;
    };

    void UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) override {
        RecordingGfxRenderingAPI::UploadTexture(rgba32_buf, width, height);
        uploads.push_back(
            {std::vector<std::uint8_t>(rgba32_buf, rgba32_buf + std::size_t{width} * height * 4), width, height});
    }

    std::vector<Upload> uploads;
};

// Command words as a display list carries them.
namespace texture_commands {

inline Frelk::Gfx SetTimg(std::uint32_t fmt, std::uint32_t siz, std::uint32_t width, const void* image) {
    return {(std::uintptr_t{0xFD} << 24) | (fmt << 21) | (siz << 19) | ((width - 1) & 0xFFF),
            reinterpret_cast<std::uintptr_t>(image)};
}

struct TileWords {
    std::uint32_t fmt = 0;
    std::uint32_t siz = 0;
    std::uint32_t line_words = 1;  // 64-bit words per row
    std::uint32_t tmem = 0;
    std::uint32_t tile = 0;
    std::uint32_t palette = 0;
    std::uint32_t cmt = 0;
    std::uint32_t maskt = 4;  // a mask, so the tile wraps rather than clamps
    std::uint32_t cms = 0;
    std::uint32_t masks = 4;
};

inline Frelk::Gfx SetTile(const TileWords& t) {
    return {(std::uintptr_t{0xF5} << 24) | (t.fmt << 21) | (t.siz << 19) | (t.line_words << 9) | t.tmem,
            (std::uintptr_t{t.tile} << 24) | (t.palette << 20) | (t.cmt << 18) | (t.maskt << 14) | (t.cms << 8) |
                (t.masks << 4)};
}

inline Frelk::Gfx SetTileSize(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs,
                              std::uint32_t lrt) {
    return {(std::uintptr_t{0xF2} << 24) | (uls << 12) | ult, (std::uintptr_t{tile} << 24) | (lrs << 12) | lrt};
}

inline Frelk::Gfx LoadBlock(std::uint32_t tile, std::uint32_t lrs) {
    return {std::uintptr_t{0xF3} << 24, (std::uintptr_t{tile} << 24) | (lrs << 12)};
}

inline Frelk::Gfx LoadTile(std::uint32_t tile, std::uint32_t uls, std::uint32_t ult, std::uint32_t lrs,
                           std::uint32_t lrt) {
    return {(std::uintptr_t{0xF4} << 24) | (uls << 12) | ult, (std::uintptr_t{tile} << 24) | (lrs << 12) | lrt};
}

inline Frelk::Gfx LoadTlut(std::uint32_t tile, std::uint32_t high_index) {
    return {std::uintptr_t{0xF0} << 24, (std::uintptr_t{tile} << 24) | (high_index << 14)};
}

}  // namespace texture_commands

class TextureTest : public testing::Test {
protected:
    using Handler = bool (Frelk::Interpreter::*)(Frelk::Gfx**);

    void SetUp() override {
        api_.script.max_texture_size = 64;
        interpreter_->Init(&window_, &api_, "Velloru", false, 640, 480, 0, 0);
        api_.calls.clear();
    }

    void TearDown() override { interpreter_->Destroy(); }

    // Runs one command through its handler; returns how many slots the handler moved the pointer on.
    std::ptrdiff_t Run(Handler handler, Frelk::Gfx* commands) {
        Frelk::Gfx* cursor = commands;
        EXPECT_FALSE((interpreter_.get()->*handler)(&cursor));
        return cursor - commands;
    }
    void Run(Handler handler, Frelk::Gfx command) {
        Frelk::Gfx slot[1] = {command};
        Run(handler, slot);
    }

    // One row image of `texels` texels in a one-word row, loaded into tile 0 (TMEM 0) as a block and
    // covered by the tile size.
    void LoadRow(std::uint32_t fmt, std::uint32_t siz, const std::vector<std::uint8_t>& bytes,
                 std::uint32_t palette = 0) {
        using namespace texture_commands;
        const std::uint32_t texels = static_cast<std::uint32_t>(bytes.size() * 8 / (4u << siz));
        Run(&Frelk::Interpreter::HandleSetTextureImage, SetTimg(fmt, siz, texels, bytes.data()));
        Run(&Frelk::Interpreter::HandleSetTile, SetTile({.fmt = fmt, .siz = siz, .palette = palette}));
        Run(&Frelk::Interpreter::HandleLoadBlock, LoadBlock(0, texels - 1));
        Run(&Frelk::Interpreter::HandleSetTileSize, SetTileSize(0, 0, 0, (texels - 1) * 4, 0));
    }

    std::vector<std::string> CallsOf(const std::string& slot) const {
        std::vector<std::string> found;
        std::copy_if(api_.calls.begin(), api_.calls.end(), std::back_inserter(found),
                     [&](const std::string& call) { return call.starts_with(slot + "("); });
        return found;
    }

    Frelk::RasterStageState& Raster() { return interpreter_->RasterStage(); }

    PixelRecordingAPI api_;
    FakeGfxWindowBackend window_;
    std::shared_ptr<Frelk::Interpreter> interpreter_ = std::make_shared<Frelk::Interpreter>();
};

}  // namespace wexor::test

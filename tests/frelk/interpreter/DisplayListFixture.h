/*
 * Leads from chained builder calls to results a test can check. A ListBuilder packs each call into
 * two-word commands, RunList passes their address to an interpreter wired to a fake window and the
 * capturing API, and tests then read the recorded calls and batches or the interpreter's own
 * stages. Start has to run before RunList, and every run first empties the records of the last
 * one. Commands hold bare addresses, so matrices, vertices, texts and called lists must stay alive
 * and unmoved until the run is over.
 */
#pragma once
// Display lists built in memory and run by a frame host over a recording rendering API that also keeps
// every drawn vertex buffer and the depth-region clears. The builder encodes commands by the families'
// word layouts; the tests state what each command must do.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interpreter/DisplayList.h"
#include "frelk/interpreter/GfxResources.h"
#include "frelk/interpreter/Interpreter.h"
#include "frelk/interpreter/Microcode.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace wexor::test {

// Adds what the call texts of the base class do not keep: the vertex floats themselves, one batch
// per draw.
class CapturingGfxRenderingAPI : public RecordingGfxRenderingAPI {
public:
    struct Batch {
        std::vector<float> floats;
        unsigned long triangles = 0;
    };
    std::vector<Batch> batches;

    void DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) override {
        RecordingGfxRenderingAPI::DrawTriangles(buffer, buffer_length, triangle_count);
        // The floats are copied because the buffer belongs to the caller and may be refilled for
        // the next draw. buffer_length counts floats, not bytes.
        batches.push_back({std::vector<float>(buffer, buffer + buffer_length), triangle_count});
    }
    void ClearDepthRegion(int x, int y, int width, int height) override {
        calls.push_back(CallText("ClearDepthRegion", x, y, width, height));
    }
};

// Fixed-point matrix from floats, element = integer + fraction / 65536.
inline Frelk::MtxS FixedMatrix(const float (&m)[4][4]) {
    Frelk::MtxS result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // The cast truncates toward zero, so 0.1 becomes 6553 / 65536. The shift then rounds
            // down and the fraction is always added: -1.75 is -114688, stored as integer -2 and
            // fraction 0x4000. Elements must lie within the signed 16-bit integer range.
            const auto fixed = static_cast<std::int32_t>(m[i][j] * 65536.0f);
            result.integer[i][j] = static_cast<std::int16_t>(fixed >> 16);
            result.fraction[i][j] = static_cast<std::uint16_t>(fixed & 0xFFFF);
        }
    }
    return result;
}

// With lighting on, r, g and b carry the normal as signed bytes, so -127 is passed as its unsigned
// equivalent.
inline Frelk::Vtx Vertex(std::int16_t x, std::int16_t y, std::int16_t z, std::uint8_t r = 0, std::uint8_t g = 0,
                         std::uint8_t b = 0, std::uint8_t a = 255, std::int16_t s = 0, std::int16_t t = 0) {
    return Frelk::Vtx{{x, y, z}, 0, {s, t}, {r, g, b, a}};
}

// Commands of the second extended family (the one Init selects), the raster commands and the custom ones.
class ListBuilder {
public:
    // Without kLoad the matrix is multiplied into the current one, and without kProjection it goes
    // to the modelview stack.
    static constexpr std::uint8_t kPush = 1;
    static constexpr std::uint8_t kLoad = 2;
    static constexpr std::uint8_t kProjection = 4;

    ListBuilder& Raw(std::uintptr_t w0, std::uintptr_t w1) {
        // Appending can move the vector, which invalidates addresses taken earlier from data() or
        // commands(). Finish a list before another one points at it.
        commands_.push_back({w0, w1});
        return *this;
    }
    ListBuilder& Op(std::uint32_t opcode, std::uint32_t low24, std::uintptr_t w1) {
        // The mask keeps an oversized operand out of the opcode byte. Op(0xDE, 1 << 16, p) gives
        // the first word 0xDE010000.
        return Raw((std::uintptr_t{opcode} << 24) | (low24 & 0xFFFFFF), w1);
    }
    template <typename T>
    static std::uintptr_t Ptr(const T* pointer) {
        return reinterpret_cast<std::uintptr_t>(pointer);
    }

    ListBuilder& SelectFamily(std::uint32_t family) { return Op(0xDD, family, 0); }
    ListBuilder& Mtx(std::uint8_t parameters, const Frelk::MtxS* matrix) {
        // The push bit is stored inverted: kPush | kLoad, 3, is sent as 2, and kLoad alone, 2, is
        // sent as 3.
        return Op(0xDA, static_cast<std::uint32_t>(parameters ^ 1), Ptr(matrix));
    }
    // The count travels as bytes, 64 per matrix, so three pops are sent as 192.
    ListBuilder& PopMtx(std::uint32_t count) { return Op(0xD8, 0, count * 64); }
    ListBuilder& Vtx(std::uint32_t count, std::uint32_t first, const Frelk::Vtx* vertices) {
        // The low field holds the slot after the last vertex, doubled, not the first slot. Six
        // vertices from slot 4 give end 10 and the operand 0x6014.
        return Op(0x01, (count << 12) | ((first + count) << 1), Ptr(vertices));
    }
    ListBuilder& Tri1(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Indices are stored doubled, each in its own byte: 0, 1, 2 become 0x000204.
        return Op(0x05, (a << 17) | (b << 9) | (c << 1), 0);
    }
    ListBuilder& GeometryMode(std::uint32_t keep, std::uint32_t set) { return Op(0xD9, keep, set); }
    ListBuilder& Dl(const Frelk::Gfx* target, bool branch = false) {
        // Bit 16 turns the call into a branch, which does not come back to this list.
        return Op(0xDE, branch ? 1u << 16 : 0, Ptr(target));
    }
    ListBuilder& EndDl() { return Op(0xDF, 0, 0); }
    // Display marker: type 7 opens (text, line), type 8 closes.
    ListBuilder& Marker(std::uint32_t type, std::uint32_t line, const char* text = nullptr) {
        return Op(0x00, (type << 16) | line, Ptr(text));
    }
    ListBuilder& MoveWord(std::uint32_t type, std::uint32_t offset, std::uintptr_t value) {
        return Op(0xDB, (type << 16) | offset, value);
    }
    ListBuilder& MoveMem(std::uint32_t index, std::uint32_t offset, const void* data) {
        // The offset is stored in units of eight bytes, so it must be a multiple of 8: 48 is sent
        // as 6 and 72 as 9.
        return Op(0xDC, ((offset / 8) << 8) | index, Ptr(data));
    }

    ListBuilder& OtherMode(std::uint32_t high, std::uint32_t low) { return Op(0xEF, high, low); }
    ListBuilder& Combine(std::uint32_t w0, std::uint32_t w1) { return Op(0xFC, w0, w1); }
    ListBuilder& ColorImage(const void* address) { return Op(0xFF, 0, Ptr(address)); }
    ListBuilder& DepthImage(const void* address) { return Op(0xFE, 0, Ptr(address)); }
    ListBuilder& FillColor(std::uint32_t packed) { return Op(0xF7, 0, packed); }
    ListBuilder& FillRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
        // The lower right corner goes into the first word and the upper left into the second, the
        // reverse of Scissor. Each coordinate has 12 bits, and a larger one would spill into its
        // neighbour.
        return Op(0xF6, (lrx << 12) | lry, (ulx << 12) | uly);
    }
    ListBuilder& Scissor(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry) {
        return Op(0xED, (ulx << 12) | uly, (lrx << 12) | lry);
    }
    ListBuilder& TexRect(std::uint32_t ulx, std::uint32_t uly, std::uint32_t lrx, std::uint32_t lry, std::uint32_t tile,
                         std::int16_t s, std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip = false) {
        Op(flip ? 0xE5 : 0xE4, (lrx << 12) | lry, (tile << 24) | (ulx << 12) | uly);
        // Going through uint16_t stops a negative t from being sign-extended over s. This and the
        // next Raw are operand slots that belong to the rectangle command.
        Raw(0, (static_cast<std::uint32_t>(static_cast<std::uint16_t>(s)) << 16) | static_cast<std::uint16_t>(t));
        return Raw(
            0, (static_cast<std::uint32_t>(static_cast<std::uint16_t>(dsdx)) << 16) | static_cast<std::uint16_t>(dtdy));
    }

    ListBuilder& SetFb(std::uintptr_t id) { return Op(0x21, 0, id); }
    ListBuilder& ResetFb() { return Op(0x22, 0, 0); }
    ListBuilder& CopyFb(std::uint32_t source, std::uint32_t destination, bool once, bool* done) {
        // The destination starts at bit 11, so the source id has to stay below 2048.
        return Op(0x3B, (once ? 1u << 22 : 0) | (destination << 11) | source, Ptr(done));
    }
    ListBuilder& ReadFb(std::uint32_t fb, std::uint32_t width, std::uint32_t height, std::uint16_t* pixels, bool swap) {
        Op(0x3E, (swap ? 1u << 8 : 0) | fb, Ptr(pixels));
        return Raw(0, (height << 16) | width);
    }
    ListBuilder& PushShader(const char* path) { return Op(0x43, 0, Ptr(path)); }
    ListBuilder& PopShader() { return Op(0x44, 0, 0); }
    ListBuilder& PushCd(const char* path) { return Op(0x28, 0, Ptr(path)); }
    ListBuilder& VtxVrsHash(std::uint32_t count, std::uint32_t first, std::uintptr_t offset, std::uint64_t hash) {
        // The first slot carries an offset where Vtx has a pointer; the hash follows in a second
        // slot, upper half first.
        Op(0x32, (count << 12) | ((first + count) << 1), offset);
        return Raw(static_cast<std::uintptr_t>(hash >> 32), static_cast<std::uintptr_t>(hash & 0xFFFFFFFF));
    }

    // Identity modelview and projection, so vertices come out as given (w = 1).
    ListBuilder& IdentityMatrices() {
        Mtx(kProjection | kLoad, &Identity());
        return Mtx(kLoad, &Identity());
    }
    static const Frelk::MtxS& Identity() {
        // Static because commands keep the address of this matrix long after the call has
        // returned.
        static const Frelk::MtxS identity = FixedMatrix({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
        return identity;
    }

    Frelk::Gfx* data() { return commands_.data(); }
    std::vector<Frelk::Gfx>& commands() { return commands_; }

private:
    std::vector<Frelk::Gfx> commands_;
};

class DisplayListTest : public testing::Test {
protected:
    // The lookup is global. Clearing it before and after each test keeps one test's lambdas, and
    // the locals they capture, out of the next.
    void SetUp() override { Frelk::SetGfxResourceLookup({}); }
    void TearDown() override { Frelk::SetGfxResourceLookup({}); }

    // 1280 x 960 is the native 4:3 shape, so no horizontal aspect correction applies.
    void Start(std::uint32_t width = 1280, std::uint32_t height = 960) {
        interpreter_->Init(&window_, &api_, "Velloru", false, width, height, 10, 20);
        // Drops the calls recorded while Init set things up.
        api_.calls.clear();
    }

    // One frame over the list (ended with G_ENDDL by the caller).
    void RunList(ListBuilder& list, const std::unordered_map<Frelk::MtxS*, Frelk::MtxF>& replacements = {}) {
        interpreter_->StartFrame();
        // Cleared after StartFrame, so the records hold only what the list itself caused.
        api_.calls.clear();
        api_.batches.clear();
        interpreter_->Run(list.data(), replacements);
    }

    // The recorded calls whose text starts with one of the prefixes.
    std::vector<std::string> CallsOf(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> result;
        for (const std::string& call : api_.calls) {
            for (const std::string& prefix : prefixes) {
                if (call.rfind(prefix, 0) == 0) {
                    result.push_back(call);
                    // Stops at the first match, so a call that fits two prefixes is listed once.
                    // The order of recording is kept.
                    break;
                }
            }
        }
        return result;
    }

    std::size_t DrawnTriangles() const {
        std::size_t total = 0;
        for (const auto& batch : api_.batches) {
            total += batch.triangles;
        }
        return total;
    }

    // The interpreter is given pointers to the API and the window, so both are declared before it
    // and destroyed after the fixture's own reference to it.
    CapturingGfxRenderingAPI api_;
    FakeGfxWindowBackend window_;
    std::shared_ptr<Frelk::Interpreter> interpreter_ = std::make_shared<Frelk::Interpreter>();
};

}  // namespace wexor::test

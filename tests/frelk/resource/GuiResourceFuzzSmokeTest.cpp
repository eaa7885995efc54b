// The libFuzzer target's driver over the fixture files and deterministic edits of them (cut short,
// single bytes flipped), so every compiler's test run exercises the three factories with broken input.
#include <gtest/gtest.h>

#include "tests/frelk/resource/support/GuiResourceFuzzDriver.h"
#include "tests/vuri/gui/support/ResourceFiles.h"

namespace {

TEST(GuiResourceFuzzSmoke, BrokenFilesNeverGiveAResourceOutsideItsBytes) {
    for (const char* name : {"rgba_v0.vtex", "raw_v1.vtex", "wide_v1.vtex", "oversized_v1.vtex", "tiny.png"}) {
        SCOPED_TRACE(name);
        const auto file = vuri_test::LoadFixtureFile(WEXOR_GUI_RESOURCE_DIR, name);
        const std::vector<char>& bytes = *file->Buffer;
        ASSERT_FALSE(bytes.empty());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        for (size_t length = 0; length <= bytes.size(); length += 3) {
            Frelk::Testing::RunGuiResourceFuzzInput(data, length);
        }
        std::vector<uint8_t> edited(data, data + bytes.size());
        for (size_t i = 64; i < edited.size(); i += 5) {
            edited[i] ^= 0xA5;
            Frelk::Testing::RunGuiResourceFuzzInput(edited.data(), edited.size());
            edited[i] ^= 0xA5;
        }
    }
}

}  // namespace

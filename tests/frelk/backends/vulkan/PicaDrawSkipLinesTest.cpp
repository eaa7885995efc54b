// The renderer's end-of-run lines of skipped native PICA draws: one per message that skipped a draw, in
// byte order of the messages, nothing for a run that skipped none.

#include "frelk/backends/vulkan/PicaDrawSkipLines.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string SkipLinesOf(const Frelk::NativePicaDrawSkips& skips) {
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    Frelk::WriteNativePicaDrawSkipLines(out, skips);
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(out);
    return text;
}

TEST(PicaDrawSkipLinesTest, OneLinePerMessageInByteOrderAndNoneWithoutSkips) {
    Frelk::NativePicaDrawSkips skips;
    EXPECT_EQ(SkipLinesOf(skips), "");
    skips.Count("native PICA transient geometry arena exhausted");
    skips.Count("native PICA draw state is unsupported");
    skips.Count("native PICA draw state is unsupported");
    EXPECT_EQ(SkipLinesOf(skips),
              "KESTROWE_SKIPPED_DRAWS source=renderer count=2 reason=native PICA draw state is unsupported\n"
              "KESTROWE_SKIPPED_DRAWS source=renderer count=1 reason=native PICA transient geometry arena exhausted\n");
}

}  // namespace

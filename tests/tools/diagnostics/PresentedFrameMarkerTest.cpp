// The presented-frame file a window test waits for: written once, at the frame asked for and not before,
// whole; a refused count names its variable; a file that cannot be written costs the run nothing.
#include "tools/diagnostics/PresentedFrameMarker.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::ParsePresentedFrameMarkerRequest;
using WexorNativeGame::PresentedFrameMarker;
using WexorNativeGame::PresentedFrameMarkerRequest;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PresentedFrameMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("presented-frame-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST(PresentedFrameMarkerRequestTest, TheVariablesMakeARequestOnlyWithAFileAndAWholeCountFromOne) {
    struct Case {
        const char* file;
        const char* frame;
        std::optional<std::uint64_t> expected;  // the frame of the request, or none
        bool refused;                           // the count is named as refused
    };
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt, false},
        {"", "3", std::nullopt, false},
        {"/tmp/f", nullptr, 1, false},
        {"/tmp/f", "1", 1, false},
        {"/tmp/f", "250", 250, false},
        {"/tmp/f", "0", std::nullopt, true},
        {"/tmp/f", "-2", std::nullopt, true},
        {"/tmp/f", "", std::nullopt, true},
        {"/tmp/f", "3x", std::nullopt, true},
        {"/tmp/f", " 3", std::nullopt, true},
        {"/tmp/f", "99999999999999999999999", std::nullopt, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.file ? test.file : "(unset)") + " / " + (test.frame ? test.frame : "(unset)"));
        std::string error;
        const std::optional<PresentedFrameMarkerRequest> request =
            ParsePresentedFrameMarkerRequest(test.file, test.frame, &error);
        ASSERT_EQ(request.has_value(), test.expected.has_value());
        if (request) {
            EXPECT_EQ(request->frame, *test.expected);
            EXPECT_EQ(request->file, fs::path(test.file));
        }
        EXPECT_EQ(!error.empty(), test.refused) << error;
        if (test.refused) {
            EXPECT_NE(error.find("WEXOR_TEST_PRESENTED_FRAME must be a whole number from 1 up"), std::string::npos)
                << error;
        }
    }
}

TEST_F(PresentedFrameMarkerTest, TheFileAppearsAtTheRequestedFrameOnlyAndOnce) {
    const fs::path file = folder_ / "presented";
    PresentedFrameMarker marker(PresentedFrameMarkerRequest{file, 3});
    marker.FramePresented();
    marker.FramePresented();
    EXPECT_FALSE(fs::exists(file)) << "two frames are not three";
    marker.FramePresented();
    EXPECT_EQ(ReadAll(file), "3\n");
    // Written once: a later frame does not bring back a file the reader took away.
    fs::remove(file);
    marker.FramePresented();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(marker.FramesCounted(), 4u);
    // No temporary is left beside it.
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(PresentedFrameMarkerTest, WithoutARequestOrWithAnUnwritableFileTheFramesStillCount) {
    PresentedFrameMarker none;
    none.FramePresented();
    EXPECT_EQ(none.FramesCounted(), 1u);

    // A regular file stands where the folder should be, so the file can never be written.
    const fs::path blocker = folder_ / "not-a-folder";
    std::ofstream(blocker) << "x";
    PresentedFrameMarker marker(PresentedFrameMarkerRequest{blocker / "presented", 1});
    marker.FramePresented();
    marker.FramePresented();
    EXPECT_EQ(marker.FramesCounted(), 2u);
    EXPECT_EQ(ReadAll(blocker), "x");
}

}  // namespace

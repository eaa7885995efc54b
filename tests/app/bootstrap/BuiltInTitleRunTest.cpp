// The built-in test title (the drawing fixture title) run end to end through the launcher: headless from a
// bare start and for a frame count, the frame it queues every VBlank, a fatal error and the launch marker it
// leaves, one windowed run on lavapipe, and its presented frame against the image computed from its data.

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/bootstrap/support/ChildRun.h"
#include "tests/app/bootstrap/support/DrawFixtureImage.h"
#include "tests/app/bootstrap/support/WindowCapture.h"
#include "tests/app/support/PythonOracle.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;
using bootstrap_test::Environment;

const std::string kSaveBytes("boot save data\n\0", 16);

class BuiltInTitleRun : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "built-in-title");
        home_ = root_ / "home";
        work_ = root_ / "work";
        fs::create_directories(home_);
        fs::create_directories(work_);
        environment_ = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        environment_["HOME"] = home_.string();
        environment_["SOLVANE_SETUP_KIT"] = (root_ / "no-kit.json").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A profile of the user's own that names the built-in title's files, so that the run's files land in
    // the test's folder rather than in the bundle.
    fs::path TitleProfile() const {
        const fs::path profile = work_ / "title.json";
        bootstrap_test::WriteText(profile, R"({"format": "wexor_native_game_launch_profile_v1",
  "variables": {"title": ")" + bootstrap_test::DefaultTitleFolder().string() +
                                               R"("},
  "arguments": ["--a32-process-manifest", "${title}/manifest.json", "--title-plugin",
                "${title}/kestrowe_title_aot.dylib", "--resource-root", "${title}/resources",
                "--save-data", "${profile_dir}/saves"]})");
        return profile;
    }

    // A window on the display, on lavapipe, with the validation layers logging into `log`, which must stay
    // empty.
    Environment WindowEnvironment(const std::string& display, const fs::path& log) const {
        const fs::path layers = log.parent_path();
        bootstrap_test::WriteText(layers / "vk_layer_settings.txt",
                                  "khronos_validation.report_flags = error,warn\n"
                                  "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                  "khronos_validation.log_filename = " +
                                      log.string() + "\n");
        Environment environment = environment_;
        environment["DISPLAY"] = display;
        environment["SDL_VIDEODRIVER"] = "x11";
        environment["VK_ICD_FILENAMES"] = WEXOR_LAVAPIPE_ICD_PATH;
        environment["LP_NUM_THREADS"] = "2";
        environment["VK_INSTANCE_LAYERS"] = "VK_LAYER_KHRONOS_validation";
        environment["VK_LAYER_SETTINGS_PATH"] = layers.string();
        environment["KESTROWE_RENDERER_CACHE_DIR"] = (root_ / "cache").string();
        // Mesa's drivers leak per-process caches that the leak check cannot attribute once they are unloaded.
        environment["ASAN_OPTIONS"] = "detect_leaks=0";
        // The entry chooses the scanout path the window is drawn with.
        if (const char* scanout = std::getenv("WEXOR_GRAPHICS_NRI_SCANOUT")) {
            environment["WEXOR_GRAPHICS_NRI_SCANOUT"] = scanout;
        }
        return environment;
    }

    ChildResult Launch(const std::vector<std::string>& arguments, const Environment& environment) const {
        return bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), arguments, environment, work_);
    }

    fs::path root_;
    fs::path home_;
    fs::path work_;
    Environment environment_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A bare start of the link scripts/run starts, with nothing prepared and no kit, and no display: the
// built-in title runs headless for the default 600 frames, in the data folder, and the boot program's save
// file is there afterwards.
TEST_F(BuiltInTitleRun, BareStartWithoutADisplayRunsTheBuiltInTitleHeadless) {
    const fs::path dataFolder = home_ / ".local/share" / "Velloru SolVane";
    const ChildResult result = bootstrap_test::RunChild(WEXOR_RUNTIME_LINK, {}, environment_, work_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "wexor_native_game: no prepared game in " + dataFolder.string() +
                                         "; starting the built-in test title (give --launch-profile to run your "
                                         "own)\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err,
                         "wexor_native_game: no display; running headless (no window, rendering or input) for 600 "
                         "host frames; set --frames to change\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.out, "Using native game launch profile: \"" +
                                         (bootstrap_test::DefaultTitleFolder() / "native-launch.json").string() +
                                         "\"\n"))
        << result.out;
    EXPECT_TRUE(Contains(result.err, "wexor_native_game: headless run ended after 600 host frames and ")) << result.err;
    EXPECT_EQ(bootstrap_test::ReadText(dataFolder / "built-in-title-saves" / "boot.sav"), kSaveBytes);
    // A normal end takes the launch marker away.
    EXPECT_TRUE(fs::exists(dataFolder / "wexor_native_game.json"));
    EXPECT_FALSE(fs::exists(dataFolder / "wexor_native_game.json.launching"));
}

// The built-in title stands in only where a bare start could do nothing else: a prepared game in the data
// folder is run. (With a preparation kit the setup window opens, which a test without a user cannot close.)
TEST_F(BuiltInTitleRun, ABareStartRunsThePreparedGameOfTheDataFolderInstead) {
    const fs::path dataFolder = home_ / ".local/share" / "Velloru SolVane";
    // The built-in title's files, prepared as the kit leaves a game: the manifest beside the profile with
    // the front-end entries this runtime checks for.
    const fs::path title = bootstrap_test::DefaultTitleFolder();
    nlohmann::json manifest = nlohmann::json::parse(bootstrap_test::ReadText(title / "manifest.json"));
    manifest["source"]["code_bin_path"] = (title / "code.bin").string();
    manifest["source"]["romfs_image_path"] = (title / "romfs.bin").string();
    manifest["oxbrim_frontend"] = {{"presentation", nlohmann::json::object()}, {"functions", {{"ManualJump_Set", 0}}}};
    bootstrap_test::WriteText(dataFolder / "prepared.json", manifest.dump(1));
    const nlohmann::json profile = {
        {"format", "wexor_native_game_launch_profile_v1"},
        {"arguments",
         {"--a32-process-manifest", "${profile_dir}/prepared.json", "--title-plugin",
          (title / "kestrowe_title_aot.dylib").string(), "--resource-root", (title / "resources").string(),
          "--save-data", "${profile_dir}/my-saves", "--frames", "30"}}};
    bootstrap_test::WriteText(dataFolder / "native-launch.json", profile.dump(1));
    const ChildResult result = bootstrap_test::RunChild(WEXOR_RUNTIME_LINK, {}, environment_, work_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(Contains(result.err, "built-in test title")) << result.err;
    EXPECT_TRUE(Contains(
        result.out, "Using native game launch profile: \"" + (dataFolder / "native-launch.json").string() + "\"\n"))
        << result.out;
    EXPECT_EQ(bootstrap_test::ReadText(dataFolder / "my-saves" / "boot.sav"), kSaveBytes);
}

// Options without a game of the user's own, as a user first tries scripts/run: the built-in title runs
// with them, from the folder the launcher was started in.
TEST_F(BuiltInTitleRun, OptionsWithoutAGameRunTheBuiltInTitleWithThem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string headless;  // the headless notice's bound
        std::string ended;     // the start of the headless run's last line
        bool saves;            // long enough for the boot program to have written its save
    };
    const Case cases[] = {
        {{"--frames", "60"}, "for 60 host frames;", "headless run ended after 60 host frames and ", true},
        {{"--max-seconds", "1"}, "for at most 1 seconds;", "headless run ended after ", false},
        {{"--width", "320", "--frames", "30"},
         "for 30 host frames;",
         "headless run ended after 30 host frames and ",
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.front());
        fs::remove_all(work_ / "built-in-title-saves");
        const ChildResult result = bootstrap_test::RunChild(WEXOR_RUNTIME_LINK, test.arguments, environment_, work_,
                                                            std::nullopt, std::chrono::seconds(120));
        EXPECT_FALSE(result.timedOut);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(
            Contains(result.err, "; starting the built-in test title (give --launch-profile to run your own)\n"))
            << result.err;
        EXPECT_TRUE(Contains(result.err, test.headless)) << result.err;
        EXPECT_TRUE(Contains(result.err, test.ended)) << result.err;
        if (test.saves) {
            EXPECT_EQ(bootstrap_test::ReadText(work_ / "built-in-title-saves" / "boot.sav"), kSaveBytes);
        }
    }
}

TEST_F(BuiltInTitleRun, LauncherRunsTheTitleHeadlessForTheFramesGiven) {
    const ChildResult result = Launch({"--launch-profile", TitleProfile().string(), "--frames", "120"}, environment_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "for 120 host frames;")) << result.err;
    EXPECT_TRUE(Contains(result.err, "headless run ended after 120 host frames and ")) << result.err;
    EXPECT_FALSE(Contains(result.err, "built-in test title")) << "a profile of the user's own is the user's game";
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "saves" / "boot.sav"), kSaveBytes);
    EXPECT_FALSE(fs::exists(work_ / "wexor_native_game.json.launching"));
}

// An error inside the session ends the run with one line and status 1 and leaves the launch marker, which
// the next start finds; that start's normal end removes it.
TEST_F(BuiltInTitleRun, AFatalSessionErrorGivesOneLineAndLeavesTheMarkerForTheNextStart) {
    const fs::path profile = TitleProfile();
    const ChildResult failed = Launch(
        {"--launch-profile", profile.string(), "--frames", "5", "--load-state", (root_ / "absent.wexorsav").string()},
        environment_);
    EXPECT_EQ(failed.status, 1);
    std::vector<std::string> errorLines;
    std::size_t start = 0;
    for (std::size_t end = failed.err.find('\n'); end != std::string::npos; end = failed.err.find('\n', start)) {
        const std::string line = failed.err.substr(start, end - start);
        if (line.rfind("wexor_native_game: ", 0) == 0 && !Contains(line, "no display;")) {
            errorLines.push_back(line);
        }
        start = end + 1;
    }
    ASSERT_EQ(errorLines.size(), 1u) << failed.err;
    EXPECT_TRUE(Contains(errorLines[0], "savestate")) << errorLines[0];
    EXPECT_TRUE(fs::exists(work_ / "wexor_native_game.json.launching"));

    const ChildResult next = Launch({"--launch-profile", profile.string(), "--frames", "5"}, environment_);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(fs::exists(work_ / "wexor_native_game.json.launching"));
}

// With a display the window opens on lavapipe, with the validation layers logging into a file that must
// stay empty, runs a few hundred frames with its render work on the worker and ends normally when its
// frame count is reached.
TEST_F(BuiltInTitleRun, WithADisplayTheWindowRunsOnLavapipeWithoutValidationMessages) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    const fs::path log = root_ / "layers" / "validation.log";
    const Environment environment = WindowEnvironment(display, log);
    const ChildResult result = Launch(
        {"--launch-profile", TitleProfile().string(), "--frames", "300", "--parallel-presentation"}, environment);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(Contains(result.err, "no display;")) << result.err;
    EXPECT_EQ(bootstrap_test::ReadText(log), "");
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "saves" / "boot.sav"), kSaveBytes);
}

// A frame count alone, as scripts/run --frames 120 gives it: the built-in title in the window on lavapipe,
// without validation messages.
TEST_F(BuiltInTitleRun, WithADisplayAFrameCountAloneRunsTheBuiltInTitleInTheWindow) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    const fs::path log = root_ / "layers" / "validation.log";
    const Environment environment = WindowEnvironment(display, log);
    const ChildResult builtIn = bootstrap_test::RunChild(WEXOR_RUNTIME_LINK, {"--frames", "120"}, environment, work_,
                                                         std::nullopt, std::chrono::seconds(300));
    EXPECT_FALSE(builtIn.timedOut);
    EXPECT_EQ(builtIn.status, 0) << builtIn.err;
    EXPECT_TRUE(Contains(builtIn.err, "starting the built-in test title")) << builtIn.err;
    EXPECT_FALSE(Contains(builtIn.err, "no display;")) << builtIn.err;
    EXPECT_EQ(bootstrap_test::ReadText(log), "");
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "built-in-title-saves" / "boot.sav"), kSaveBytes);
}

// Headless the built-in title still draws: every VBlank it queues the fill of its colour buffer, its command
// list (one draw) and the display transfer into the framebuffer its entry shows, so the trace counts one of
// each per guest frame, the transfer chosen for the top screen; and the boot's save file is written.
TEST_F(BuiltInTitleRun, HeadlessTheBuiltInTitleQueuesAFillADrawAndATransferEveryFrame) {
    const fs::path trace = root_ / "trace.jsonl";
    const ChildResult result =
        Launch({"--launch-profile", TitleProfile().string(), "--frames", "30", "--pica-semantic-trace", trace.string()},
               environment_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "headless run ended after 30 host frames and ")) << result.err;
    std::map<std::string, int> events;
    int shownTransfers = 0;
    std::istringstream lines(bootstrap_test::ReadText(trace));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        const std::string kind = event.value("event", "");
        ++events[kind];
        if (kind == "display_transfer" && event.value("selected_for_top_at_submission", false)) {
            ++shownTransfers;
        }
    }
    EXPECT_GE(events["draw"], 29);
    EXPECT_EQ(events["memory_fill"], events["draw"]);
    EXPECT_EQ(events["display_transfer"], events["draw"]);
    EXPECT_EQ(shownTransfers, events["draw"]);
    EXPECT_EQ(bootstrap_test::ReadText(work_ / "saves" / "boot.sav"), kSaveBytes);
}

// The milestone: the built-in title's frame as the window presents it, captured from the X server while it
// runs, equals the image computed from the title's own data. On a loaded machine the renderer's
// preparation screen can cover the first hundred frames and more, so no fixed wait tells when the game is
// on the screen: the runtime names that moment in the file the test gives it (its tenth frame showing the
// game was presented), the window is captured then, and the run is ended as a user ends it from a
// terminal, with SIGTERM. The entry's environment chooses the scanout path (window_image.cmake).
TEST_F(BuiltInTitleRun, TheWindowShowsTheDrawingTitlesComputedImage) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    const fs::path log = root_ / "layers" / "validation.log";
    const fs::path presented = root_ / "presented-frame";
    Environment environment = WindowEnvironment(display, log);
    environment["WEXOR_TEST_PRESENTED_FRAME_FILE"] = presented.string();
    environment["WEXOR_TEST_PRESENTED_FRAME"] = "10";
    bool shown = false;
    std::optional<bootstrap_test::RgbaImage> captured;
    std::string error;
    const auto watch = [&](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!shown && !bootstrap_test::ChildEnded(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shown = fs::exists(presented);
        }
        // The window is up while the run goes on; a capture that fails is tried again a few times.
        for (int attempt = 0; shown && !captured && attempt < 20; ++attempt) {
            if (const std::optional<std::string> window = bootstrap_test::FindXWindow(display, 400, 240, "", &error)) {
                captured = bootstrap_test::CaptureXWindow(display, *window, root_, &error);
            }
            if (!captured) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ::kill(pid, SIGTERM);
    };
    const ChildResult result = bootstrap_test::RunChildWatched(
        bootstrap_test::BundleLauncher(),
        {"--launch-profile", TitleProfile().string(), "--frames", "100000", "--width", "400", "--height", "240"},
        environment, work_, watch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(bootstrap_test::ReadText(log), "");
    ASSERT_TRUE(shown) << "the runtime never named its tenth presented frame showing the game\n" << result.err;
    EXPECT_EQ(bootstrap_test::ReadText(presented), "10\n");
    ASSERT_TRUE(captured) << error;
    const bootstrap_test::ImageComparison comparison =
        bootstrap_test::CompareWithExpectedImage(bootstrap_test::DrawFixtureWindowImage(), *captured);
    EXPECT_TRUE(comparison.matches) << comparison.description;
}

// A scripted run of the built-in title, headless: a settings schedule, an input timeline and the PCM dump
// on a fixed step; the run ends normally with one schedule line per step and a WAVE that Python reads.
TEST_F(BuiltInTitleRun, AHeadlessScriptedRunAppliesItsScheduleFollowsItsTimelineAndDumpsItsAudio) {
    const fs::path schedule = work_ / "schedule.json";
    bootstrap_test::WriteText(schedule, R"({"schema": "wexor.graphics_settings_schedule.v1", "steps": [
        {"frame": 2, "graphics": {"Preset": "Custom", "RenderScale": 1.5}}, {"frame": 10, "graphics": {}}]})");
    const fs::path timeline = work_ / "timeline.json";
    bootstrap_test::WriteText(timeline, R"({"schema": "wexor.native_game.input_timeline.v1", "frame_origin": "run",
        "segments": [{"start_frame": 5, "end_frame_exclusive": 15, "buttons": ["a"], "circle_x": 0.5}]})");
    const fs::path dump = work_ / "capture" / "dump.wav";
    const ChildResult result =
        Launch({"--launch-profile", TitleProfile().string(), "--frames", "30", "--fixed-delta-seconds", "0.016",
                "--graphics-settings-schedule", schedule.string(), "--input-timeline", timeline.string(),
                "--audio-pcm-dump", dump.string()},
               environment_);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, "KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=2 accepted=1 ")) << result.err;
    EXPECT_TRUE(Contains(result.err, "KESTROWE_GRAPHICS_SETTINGS_SCHEDULE frame=10 accepted=1 ")) << result.err;
    const std::optional<std::string> report = wexor_test::RunPython(
        "import wave,sys\n"
        "w=wave.open(sys.argv[1],'rb')\n"
        "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),w.getnframes()>0)\n",
        "'" + dump.string() + "'");
    EXPECT_EQ(report.value_or("(python failed)"), "2 2 32728 True\n");

    // A schedule file the run cannot use ends it before its frames, naming the file.
    bootstrap_test::WriteText(schedule, R"({"schema": "wexor.graphics_settings_schedule.v1", "steps": 3})");
    const ChildResult refused = Launch({"--launch-profile", TitleProfile().string(), "--frames", "5",
                                        "--graphics-settings-schedule", schedule.string()},
                                       environment_);
    EXPECT_NE(refused.status, 0);
    EXPECT_TRUE(Contains(refused.err, "graphics settings schedule requires a steps array")) << refused.err;
}

// A windowed run on lavapipe with a screenshot sequence: every fourth frame from frame 4 leaves a BMP of the
// window, read back from the Vulkan renderer, and its sidecar.
TEST_F(BuiltInTitleRun, AWindowedScreenshotSequenceLeavesImagesAndSidecars) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    const fs::path log = root_ / "layers" / "validation.log";
    const Environment environment = WindowEnvironment(display, log);
    const fs::path shots = work_ / "shots" / "frame.bmp";
    const ChildResult result =
        Launch({"--launch-profile", TitleProfile().string(), "--frames", "14", "--screenshot", shots.string(),
                "--screenshot-sequence", "--screenshot-start-frame", "4", "--screenshot-interval", "4"},
               environment);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(bootstrap_test::ReadText(log), "");
    const std::optional<std::string> report = wexor_test::RunPython(R"(import json, os, struct, sys
folder = sys.argv[1]
names = sorted(os.listdir(folder))
print(" ".join(names))
for name in names:
    if name.endswith(".bmp"):
        data = open(os.path.join(folder, name), "rb").read()
        magic, size = struct.unpack("<2sI", data[:6])
        width, height, planes, bpp = struct.unpack("<iiHH", data[18:30])
        side = json.load(open(os.path.join(folder, name + ".json")))
        assert magic == b"BM" and size == len(data) and bpp == 24 and width > 0 and height > 0
        assert (side["width"], side["height"]) == (width, height), (side, width, height)
        pixels = data[54:]
        print(name, side["format"], side["host_frame"], any(pixels))
)",
                                                                    "'" + shots.parent_path().string() + "'");
    ASSERT_TRUE(report.has_value()) << "Python could not read the captures";
    EXPECT_EQ(*report,
              "frame_000004.bmp frame_000004.bmp.json frame_000008.bmp frame_000008.bmp.json frame_000012.bmp "
              "frame_000012.bmp.json\n"
              "frame_000004.bmp kestrowe_framebuffer_sample_v1 4 True\n"
              "frame_000008.bmp kestrowe_framebuffer_sample_v1 8 True\n"
              "frame_000012.bmp kestrowe_framebuffer_sample_v1 12 True\n");
}

// The OpenGL renderer draws no native PICA work: the run logs that once and goes on, so the built-in title
// ends normally after its frames, and the window shows the overlay (here the stats window, opened through
// its console variable) over the cleared frame.
TEST_F(BuiltInTitleRun, WithTheOpenGLRendererTheWindowRunsTheOverlayWithoutThePicaPath) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    const Environment environment = WindowEnvironment(display, root_ / "layers" / "validation.log");
    const std::string refusal = "the OpenGL renderer draws no native PICA work";
    const ChildResult result =
        Launch({"--launch-profile", TitleProfile().string(), "--renderer", "opengl", "--frames", "120"}, environment);
    EXPECT_EQ(result.status, 0) << result.err;
    std::size_t refusals = 0;
    for (std::size_t at = result.err.find(refusal); at != std::string::npos; at = result.err.find(refusal, at + 1)) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 1u) << result.err;
    EXPECT_TRUE(Contains(result.err, "native PICA requires OpenGL 4.3")) << result.err;

    bootstrap_test::WriteText(work_ / "wexor_native_game.json", R"({"CVars": {"": {"Stats": 1}}})");
    std::optional<bootstrap_test::RgbaImage> overlay;
    std::string error;
    const auto overlayPixels = [](const bootstrap_test::RgbaImage& image) {
        std::size_t panel = 0;
        std::size_t text = 0;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* p = image.At(x, y);
                panel += p[0] == p[1] && p[1] == p[2] && p[0] >= 10 && p[0] <= 20 ? 1 : 0;
                text += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
            }
        }
        return std::make_pair(panel, text);
    };
    const auto watch = [&](int pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!overlay && !bootstrap_test::ChildEnded(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (const std::optional<std::string> window =
                    bootstrap_test::FindXWindow(display, 400, 240, "OpenGL", &error)) {
                std::optional<bootstrap_test::RgbaImage> image =
                    bootstrap_test::CaptureXWindow(display, *window, root_, &error);
                if (image && overlayPixels(*image).first > 1000 && overlayPixels(*image).second > 100) {
                    overlay = std::move(image);
                }
            }
        }
        ::kill(pid, SIGTERM);
    };
    const ChildResult shown =
        bootstrap_test::RunChildWatched(bootstrap_test::BundleLauncher(),
                                        {"--launch-profile", TitleProfile().string(), "--renderer", "opengl",
                                         "--frames", "100000", "--width", "400", "--height", "240"},
                                        environment, work_, watch);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(overlay.has_value()) << "no capture showed the stats window: " << error << "\n" << shown.err;
}

}  // namespace

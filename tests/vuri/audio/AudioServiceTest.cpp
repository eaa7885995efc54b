// The audio service reads its backend and channel setting from the engine context's configuration
// file, so each case builds a context of its own (these tests run in processes of their own).
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/Isolated.h"
#include "vuri/Context.h"
#include "vuri/audio/Audio.h"
#include "vuri/audio/NullAudioPlayer.h"
#include "vuri/audio/SDLAudioPlayer.h"
#include "vuri/config/Config.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using Vuri::AudioBackend;
using Vuri::AudioChannelsSetting;
using vuri_test::TempDir;

// Starts the audio service from different configuration files and checks which player runs, which
// channel mode applies and what is written back. A table row supplies the file's text and the
// expected results; one helper runs a full context lifetime and gathers plain values, and another
// compares them with the row. The backend in use and the backend saved are kept apart, because
// they differ when a device fails to open. A last test switches backends on a live service and
// reads the file after each switch.
enum class PlayerKind { Sdl, Null };

// One table row: the input file and what must be seen after start-up.
struct Case {
    const char* name;
    std::optional<std::string> configText;  // the whole file; none for a missing file
    // What the service reports while running. With a failing device this is Null although
    // savedBackend still names the configured choice.
    AudioBackend runBackend;
    PlayerKind player;
    std::string savedBackend;  // "Window.AudioBackend" in the file afterwards
    AudioChannelsSetting channels;
};

// Plain values taken from the service, so they can be checked after the context is gone. The
// starting backend is Wasapi, which just one row expects, so in the other rows an outcome that was
// never filled in would be noticed.
struct Outcome {
    AudioBackend backend = AudioBackend::Wasapi;
    // Stays unset when the player is missing or of neither known kind; the check then fails
    // instead of assuming one.
    std::optional<PlayerKind> player;
    bool initialized = false;
    AudioChannelsSetting channels = AudioChannelsSetting::Stereo;
    std::int32_t outputChannels = 0;
    nlohmann::json file;
};

// Runs one context from creation to destruction with the given file. It returns a value, so it
// records problems with EXPECT; gtest's ASSERT macros work only in functions returning void.
Outcome RunAudioInit(const std::optional<std::string>& configText) {
    TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    // A missing text means that no file is written, which is a different case from a file without
    // the key. The file must be in place before InitConfiguration reads it.
    if (configText.has_value()) {
        vuri_test::WriteFile(dir.Path() / "audio.json", *configText);
    }

    Outcome outcome;
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Audio", "audio", "audio.json");
    EXPECT_TRUE(context->InitConfiguration());
    Vuri::AudioSettings settings;
    // An unusual rate, checked on the player below to show that the caller's settings reached it.
    settings.SampleRate = 32728;
    settings.DesiredBuffered = 2480;
    EXPECT_TRUE(context->InitAudio(settings));
    EXPECT_TRUE(context->InitAudio(settings));  // a second call keeps the service

    const std::shared_ptr<Vuri::Audio> audio = context->GetAudio();
    EXPECT_NE(audio, nullptr);
    if (audio != nullptr) {
        outcome.backend = audio->GetCurrentAudioBackend();
        const std::shared_ptr<Vuri::AudioPlayer> player = audio->GetAudioPlayer();
        // The backend value alone does not tell which player was built: wasapi is reported as such
        // but runs the null player. The kind is therefore taken from the object's own type.
        if (std::dynamic_pointer_cast<Vuri::SDLAudioPlayer>(player) != nullptr) {
            outcome.player = PlayerKind::Sdl;
        } else if (std::dynamic_pointer_cast<Vuri::NullAudioPlayer>(player) != nullptr) {
            outcome.player = PlayerKind::Null;
        }
        outcome.initialized = player != nullptr && player->IsInitialized();
        outcome.channels = audio->GetAudioChannels();
        outcome.outputChannels = player != nullptr ? player->GetNumOutputChannels() : 0;
        EXPECT_EQ(player->GetSampleRate(), 32728);
    }
    // Destroying the context before reading the file includes whatever is written at shutdown. It
    // also frees the process-wide instance, so the next row gets a new context.
    Vuri::Context::DestroyInstance();
    outcome.file = nlohmann::json::parse(vuri_test::ReadFile(dir.Path() / "audio.json"));
    return outcome;
}

void Check(const Case& c, const Outcome& outcome) {
    // Adds the row's name to failure messages, since all rows share these checks.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome.backend, c.runBackend);
    // Stops here when no player was recognised, because the next line reads the optional.
    ASSERT_TRUE(outcome.player.has_value());
    EXPECT_EQ(*outcome.player, c.player);
    EXPECT_TRUE(outcome.initialized);
    EXPECT_EQ(outcome.channels, c.channels);
    // Stereo has two output channels; matrix and raw both have six.
    EXPECT_EQ(outcome.outputChannels, c.channels == AudioChannelsSetting::Stereo ? 2 : 6);
    // The outcome is const, and reading a missing key from a const JSON object is undefined, so
    // the section must be known to exist first.
    ASSERT_TRUE(outcome.file.contains("Window")) << outcome.file.dump();
    EXPECT_EQ(outcome.file["Window"]["AudioBackend"], c.savedBackend);
}

TEST(AudioServiceTest, BackendAndChannelsComeFromTheConfiguration) {
    WEXOR_REQUIRE_ISOLATED("vuri_audio_backend_config");
    // Channel values 1 and 2 select matrix and raw; 3, -1 and the text "1" all end as stereo. For
    // the backend, pulse, unrecognised text and a number are replaced by sdl in the file too,
    // while wasapi is kept in the file although its player is silent.
    const Case cases[] = {
        {"no file", std::nullopt, AudioBackend::Sdl, PlayerKind::Sdl, "sdl", AudioChannelsSetting::Stereo},
        {"no key", R"({"Window": {"Width": 640}})", AudioBackend::Sdl, PlayerKind::Sdl, "sdl",
         AudioChannelsSetting::Stereo},
        {"pulse migrates", R"({"Window": {"AudioBackend": "pulse"}})", AudioBackend::Sdl, PlayerKind::Sdl, "sdl",
         AudioChannelsSetting::Stereo},
        {"sdl", R"({"Window": {"AudioBackend": "sdl"}, "CVars": {"gAudioChannelsSetting": 1}})", AudioBackend::Sdl,
         PlayerKind::Sdl, "sdl", AudioChannelsSetting::Matrix51},
        {"wasapi stays", R"({"Window": {"AudioBackend": "wasapi"}})", AudioBackend::Wasapi, PlayerKind::Null, "wasapi",
         AudioChannelsSetting::Stereo},
        {"coreaudio plays through SDL here",
         R"({"Window": {"AudioBackend": "coreaudio"}, "CVars": {"gAudioChannelsSetting": 2}})", AudioBackend::CoreAudio,
         PlayerKind::Sdl, "coreaudio", AudioChannelsSetting::Raw51},
        {"null", R"({"Window": {"AudioBackend": "null"}, "CVars": {"gAudioChannelsSetting": 1}})", AudioBackend::Null,
         PlayerKind::Null, "null", AudioChannelsSetting::Matrix51},
        {"unknown text", R"({"Window": {"AudioBackend": "ALSA"}, "CVars": {"gAudioChannelsSetting": 3}})",
         AudioBackend::Sdl, PlayerKind::Sdl, "sdl", AudioChannelsSetting::Stereo},
        {"empty text", R"({"Window": {"AudioBackend": ""}, "CVars": {"gAudioChannelsSetting": -1}})", AudioBackend::Sdl,
         PlayerKind::Sdl, "sdl", AudioChannelsSetting::Stereo},
        {"not a text", R"({"Window": {"AudioBackend": 1}, "CVars": {"gAudioChannelsSetting": "1"}})", AudioBackend::Sdl,
         PlayerKind::Sdl, "sdl", AudioChannelsSetting::Stereo},
    };
    for (const Case& c : cases) {
        Check(c, RunAudioInit(c.configText));
    }
}

// A device that cannot be opened must not stop the service. The null player takes over for this
// run, while the file keeps the configured backend, so the failure does not overwrite the user's
// choice.
TEST(AudioServiceTest, FailingDeviceRunsSilentButKeepsTheConfiguredBackend) {
    WEXOR_REQUIRE_ISOLATED("vuri_audio_backend_failing_device");
    // A driver SDL does not have: opening the device fails.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The channel setting survives the fallback: the coreaudio row still expects matrix mode, and
    // with it six output channels from the null player. Migration from pulse to sdl is also saved
    // although SDL fails here.
    const Case cases[] = {
        {"sdl", R"({"Window": {"AudioBackend": "sdl"}})", AudioBackend::Null, PlayerKind::Null, "sdl",
         AudioChannelsSetting::Stereo},
        {"coreaudio", R"({"Window": {"AudioBackend": "coreaudio"}, "CVars": {"gAudioChannelsSetting": 1}})",
         AudioBackend::Null, PlayerKind::Null, "coreaudio", AudioChannelsSetting::Matrix51},
        {"no key", "{}", AudioBackend::Null, PlayerKind::Null, "sdl", AudioChannelsSetting::Stereo},
        {"pulse still migrates", R"({"Window": {"AudioBackend": "pulse"}})", AudioBackend::Null, PlayerKind::Null,
         "sdl", AudioChannelsSetting::Stereo},
    };
    for (const Case& c : cases) {
        Check(c, RunAudioInit(c.configText));
    }
}

// Changes the backend several times on one running service and looks at both the saved text and
// the type of the new player.
TEST(AudioServiceTest, ChoosingABackendSavesItAndReplacesThePlayer) {
    WEXOR_REQUIRE_ISOLATED("vuri_audio_backend_choice");
    TempDir dir;
    setenv("VURI_HOME", dir.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Audio", "audio", "audio.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitAudio(Vuri::AudioSettings{}));
    const std::shared_ptr<Vuri::Audio> audio = context->GetAudio();

    const auto available = audio->GetAvailableAudioBackends();
    ASSERT_NE(available, nullptr);
    // Both the contents and the order of the list are fixed here.
    EXPECT_EQ(*available, (std::vector<AudioBackend>{AudioBackend::Sdl, AudioBackend::Null}));

    // Parses the file anew on each call while the context is still alive, so it shows that a
    // choice is saved at once and not merely at shutdown.
    const auto savedText = [&] {
        return nlohmann::json::parse(vuri_test::ReadFile(dir.Path() / "audio.json"))["Window"]["AudioBackend"];
    };
    // Only the service holds the player here: a driver with a single device can reopen it only after
    // the old player has closed.
    audio->SetCurrentAudioBackend(AudioBackend::Null);
    EXPECT_EQ(savedText(), "null");
    EXPECT_NE(std::dynamic_pointer_cast<Vuri::NullAudioPlayer>(audio->GetAudioPlayer()), nullptr);
    // A value outside the enumeration gets the null player, so the service still has one to offer.
    audio->SetCurrentAudioBackend(static_cast<AudioBackend>(7));
    EXPECT_EQ(savedText(), "");
    EXPECT_NE(std::dynamic_pointer_cast<Vuri::NullAudioPlayer>(audio->GetAudioPlayer()), nullptr);
    // Going back to SDL from the null player shows that the fallback is not permanent.
    audio->SetCurrentAudioBackend(AudioBackend::Sdl);
    EXPECT_EQ(savedText(), "sdl");
    EXPECT_NE(std::dynamic_pointer_cast<Vuri::SDLAudioPlayer>(audio->GetAudioPlayer()), nullptr);

    // The channel setting is kept by the service and forwarded to the player.
    audio->SetAudioChannels(AudioChannelsSetting::Matrix51);
    EXPECT_EQ(audio->GetAudioChannels(), AudioChannelsSetting::Matrix51);
    EXPECT_EQ(audio->GetAudioPlayer()->GetAudioChannels(), AudioChannelsSetting::Matrix51);
    // The new mode has reached the live player: its channel count goes from 2 to 6 without the
    // backend being chosen again.
    EXPECT_EQ(audio->GetAudioPlayer()->GetNumOutputChannels(), 6);
    Vuri::Context::DestroyInstance();
}

}  // namespace

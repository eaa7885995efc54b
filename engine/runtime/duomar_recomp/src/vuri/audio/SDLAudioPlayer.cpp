// The SDL player: opens the default output device and feeds its callback from the frame ring.

#include "vuri/audio/SDLAudioPlayer.h"

#include <algorithm>
#include <span>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "vuri/audio/OutputControls.h"

namespace Vuri {

namespace {
// Queues PCM from the game side and plays it from SDL's audio thread. DoInit sizes the ring
// mBuffer and opens the device; DoPlay then writes frames into the ring, and AudioCallback renders
// them out whenever SDL asks for a block. Both threads touch mBuffer, so outside the callback it
// is used under the device lock once the device is open. An mDevice of 0 means closed: play, flush
// and the queries then return at once.
constexpr Uint16 kCallbackFrames = 512;
}

SDLAudioPlayer::~SDLAudioPlayer() {
    spdlog::trace("destruct SDL audio player");
    // The callback holds a raw pointer to this player, so the device must be closed before the
    // members go away and before the subsystem quits.
    DoClose();
    if (mSubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool SDLAudioPlayer::DoInit() {
    // A second Init must not leak the device of the first.
    DoClose();
    // SDL counts subsystem starts; the player starts audio once and quits it once.
    if (!mSubsystemStarted) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            spdlog::error("SDL audio could not start: {}", SDL_GetError());
            return false;
        }
        mSubsystemStarted = true;
    }

    mNumChannels = GetNumOutputChannels();
    // Configured while no device is open, so no callback can run and no lock is needed. A desired
    // count of zero or less becomes 1 before the cast, where a negative would turn into a huge
    // unsigned number.
    mBuffer.Configure(GetSampleRate(), static_cast<std::uint32_t>(mNumChannels),
                      static_cast<std::uint32_t>(std::max(GetDesiredBuffered(), 1)));

    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = GetSampleRate();
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(mNumChannels);
    want.samples = kCallbackFrames;
    want.callback = &SDLAudioPlayer::AudioCallback;
    want.userdata = this;
    // The last argument allows no format changes, so SDL converts if the hardware differs and the
    // callback can rely on 16-bit samples in the requested layout.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        spdlog::error("SDL_OpenAudio error: {}", SDL_GetError());
        // The subsystem stays started here, so a later DoInit goes straight to opening the device.
        return false;
    }
    spdlog::info("SDL Audio: {} channels, {} Hz, {} callback frames, {} prebuffer frames", mNumChannels,
                 GetSampleRate(), have.samples, GetDesiredBuffered());
    // SDL opens devices paused; callbacks begin only now.
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void SDLAudioPlayer::DoClose() {
    if (mDevice == 0) {
        return;
    }
    SDL_PauseAudioDevice(mDevice, 1);
    SDL_CloseAudioDevice(mDevice);
    mDevice = 0;
}

void SDLAudioPlayer::DoPlay(const std::uint8_t* data, std::size_t bytes) {
    if (mDevice == 0) {
        return;
    }
    SDL_LockAudioDevice(mDevice);
    mBuffer.Write(data, bytes);
    SDL_UnlockAudioDevice(mDevice);
}

void SDLAudioPlayer::DoFlush() {
    if (mDevice == 0) {
        return;
    }
    SDL_LockAudioDevice(mDevice);
    mBuffer.Flush();
    SDL_UnlockAudioDevice(mDevice);
}

std::int32_t SDLAudioPlayer::Buffered() {
    if (mDevice == 0) {
        return 0;
    }
    SDL_LockAudioDevice(mDevice);
    // Counts above INT32_MAX saturate rather than turn negative.
    const auto frames = static_cast<std::int32_t>(std::min<std::uint32_t>(mBuffer.Buffered(), INT32_MAX));
    SDL_UnlockAudioDevice(mDevice);
    return frames;
}

std::uint64_t SDLAudioPlayer::OutputUnderruns() {
    if (mDevice == 0) {
        return 0;
    }
    SDL_LockAudioDevice(mDevice);
    const std::uint64_t underruns = mBuffer.Underruns();
    SDL_UnlockAudioDevice(mDevice);
    return underruns;
}

// SDL's audio thread, with the device lock held.
void SDLAudioPlayer::AudioCallback(void* userData, std::uint8_t* stream, int length) {
    auto* player = static_cast<SDLAudioPlayer*>(userData);
    // Silence goes in first, so whatever Render leaves unwritten, or an odd last byte, is not
    // stale memory.
    std::fill(stream, stream + std::max(length, 0), std::uint8_t{0});
    const std::span<std::int16_t> samples(reinterpret_cast<std::int16_t*>(stream),
                                          static_cast<std::size_t>(std::max(length, 0)) / 2);
    player->mBuffer.Render(samples);
    // Runs after the ring, so it acts on frames as they leave for the device, not as they are
    // queued.
    Solvane::ApplyOutputControls(samples);
}

}  // namespace Vuri

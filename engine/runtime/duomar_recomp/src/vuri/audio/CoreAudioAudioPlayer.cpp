// The CoreAudio player (macOS only): the output unit and its render callback over the byte ring.

#if defined(__APPLE__)
#include "vuri/audio/CoreAudioAudioPlayer.h"

#include <spdlog/spdlog.h>

namespace Vuri {

// The unit must be stopped while the ring and mutex still exist, because its render callback uses
// both through a raw pointer to this player.
CoreAudioAudioPlayer::~CoreAudioAudioPlayer() {
    spdlog::trace("destruct CoreAudio audio player");
    DoClose();
}

// Allocates the ring, then creates, configures, initializes and starts the output unit, in that
// order. The ring comes first because the callback may ask for samples as soon as the unit starts.
bool CoreAudioAudioPlayer::DoInit() {
    // Lets a reopen start from nothing: a unit that is still running is stopped and disposed of
    // before mAudioUnit is overwritten.
    DoClose();
    // Both 5.1 modes use six channels, since matrix decoding has already happened by the time
    // samples get here.
    mNumChannels = GetAudioChannels() == AudioChannelsSetting::Stereo ? 2 : 6;
    {
        std::lock_guard lock(mMutex);
        mRing.Allocate(mNumChannels);
    }

    AudioComponentDescription description{};
    description.componentType = kAudioUnitType_Output;
    description.componentSubType = kAudioUnitSubType_HALOutput;
    description.componentManufacturer = kAudioUnitManufacturer_Apple;
    AudioComponent component = AudioComponentFindNext(nullptr, &description);
    if (component == nullptr) {
        spdlog::error("CoreAudio: Failed to find audio component");
        return false;
    }

    OSStatus status = AudioComponentInstanceNew(component, &mAudioUnit);
    if (status != noErr) {
        spdlog::error("CoreAudio: Failed to create audio component instance: {}", static_cast<std::int32_t>(status));
        mAudioUnit = nullptr;
        return false;
    }
    // From here on a failure disposes of the unit, so no half-built instance outlives this call.
    auto fail = [this](const char* message, OSStatus code) {
        spdlog::error("{}{}", message, static_cast<std::int32_t>(code));
        AudioComponentInstanceDispose(mAudioUnit);
        mAudioUnit = nullptr;
        return false;
    };

    const UInt32 enable = 1;
    // Element 0 is the output side of the unit, the one that leads to the device.
    status = AudioUnitSetProperty(mAudioUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &enable,
                                  sizeof(enable));
    if (status != noErr) {
        return fail("CoreAudio: Failed to enable output: ", status);
    }

    // Interleaved signed 16-bit samples, the same layout the ring stores. A frame is 2 bytes per
    // channel, so 4 bytes in stereo and 12 with six channels; for PCM one packet is one frame. It
    // is set on the input scope because it describes what the callback delivers.
    AudioStreamBasicDescription format{};
    format.mSampleRate = GetSampleRate();
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    format.mBitsPerChannel = 16;
    format.mChannelsPerFrame = static_cast<UInt32>(mNumChannels);
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 2 * static_cast<UInt32>(mNumChannels);
    format.mBytesPerPacket = format.mBytesPerFrame;
    status = AudioUnitSetProperty(mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                  sizeof(format));
    if (status != noErr) {
        return fail("CoreAudio: Failed to set stream format: ", status);
    }

    AURenderCallbackStruct callback{};
    callback.inputProc = &CoreAudioAudioPlayer::RenderCallback;
    // The unit keeps this raw pointer, so the player must stay at the same address until DoClose
    // has disposed of the unit.
    callback.inputProcRefCon = this;
    status = AudioUnitSetProperty(mAudioUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                  sizeof(callback));
    if (status != noErr) {
        return fail("CoreAudio: Failed to set render callback: ", status);
    }

    status = AudioUnitInitialize(mAudioUnit);
    if (status != noErr) {
        return fail("CoreAudio: Failed to initialize audio unit: ", status);
    }
    status = AudioOutputUnitStart(mAudioUnit);
    if (status != noErr) {
        // Initialization has succeeded at this point and has to be undone here, because the shared
        // failure path just disposes of the unit.
        AudioUnitUninitialize(mAudioUnit);
        return fail("CoreAudio: Failed to start audio unit: ", status);
    }
    // Set only after every step has worked. DoClose relies on it to tell whether there is a unit
    // to stop.
    mStarted = true;
    return true;
}

// Can be called repeatedly, or with nothing open. The unit is stopped before the mutex is taken:
// the callback needs that mutex, so stopping while holding it could deadlock with a callback in
// progress.
void CoreAudioAudioPlayer::DoClose() {
    if (mStarted) {
        AudioOutputUnitStop(mAudioUnit);
        AudioUnitUninitialize(mAudioUnit);
        AudioComponentInstanceDispose(mAudioUnit);
        mAudioUnit = nullptr;
        mStarted = false;
    }
    std::lock_guard lock(mMutex);
    mRing.Free();
}

// A block that does not fit is dropped whole, and the caller is not told. Buffered lets it pace
// itself.
void CoreAudioAudioPlayer::DoPlay(const std::uint8_t* data, std::size_t bytes) {
    std::lock_guard lock(mMutex);
    mRing.Write(data, bytes);
}

void CoreAudioAudioPlayer::DoFlush() {
    std::lock_guard lock(mMutex);
    mRing.Clear();
}

// Counts frames, not bytes or samples: 400 queued bytes in stereo are 100 frames.
std::int32_t CoreAudioAudioPlayer::Buffered() {
    std::lock_guard lock(mMutex);
    return mRing.BufferedFrames();
}

// Called by CoreAudio on its own thread, hence the mutex shared with DoPlay and DoFlush. Read
// fills the whole buffer, with silence if data runs short, so an empty ring is no error and the
// result is noErr.
OSStatus CoreAudioAudioPlayer::RenderCallback(void* context, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                              UInt32, AudioBufferList* buffers) {
    auto* player = static_cast<CoreAudioAudioPlayer*>(context);
    for (UInt32 index = 0; index < buffers->mNumberBuffers; ++index) {
        AudioBuffer& buffer = buffers->mBuffers[index];
        std::lock_guard lock(player->mMutex);
        player->mRing.Read(static_cast<std::uint8_t*>(buffer.mData), buffer.mDataByteSize);
    }
    return noErr;
}

}  // namespace Vuri
#endif

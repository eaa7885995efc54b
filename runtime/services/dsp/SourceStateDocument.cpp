// The voice's state document: capture and the all-or-nothing restore.

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/services/dsp/Source.h"
#include "runtime/services/dsp/StateJson.h"
#include "runtime/guest/common/ErrorText.h"

namespace AudioCore::HLE {

namespace {

using WexorNativeGame::Fail;

// Source::CaptureState writes this text and HasIdentity demands it before any other member is
// looked at. A document stored under a different text, or under none, is refused whole.
constexpr const char* kSchema = "vavare_hle_source_v1";
// The most entries ReadState accepts in input_queue; exactly 65536 still passes, one more is
// refused.
constexpr std::size_t kMaxQueuedBuffers = 65536;
// The same kind of ceiling for the decoded frames in current_buffer, 2 to the power 24, so the
// reserve in ReadState can't be driven higher by a document.
constexpr std::size_t kMaxCurrentBufferFrames = 16777216;

// A value the reader accepted but a voice cannot hold; reported without the reader's prefix.
struct InvalidValue {
    std::string message;
};

using StateJson::ArrayOfAtLeast;
using StateJson::FloatToJson;
using StateJson::Member;
using StateJson::ReadInteger;
using StateJson::StereoFrameToJson;

// Each key here is one that ReadBuffer requires, so the two must change together. The two adpcm_yn
// values go out as unsigned 16-bit numbers: -1 is written as 65535, and ReadBuffer reads that
// range and casts it back to -1.
nlohmann::json BufferToJson(const Source::Buffer& buffer) {
    return {
        {"physical_address", buffer.physical_address},
        {"length", buffer.length},
        {"adpcm_ps", buffer.adpcm_ps},
        {"adpcm_yn", nlohmann::json::array({static_cast<std::uint16_t>(buffer.adpcm_yn[0]),
                                            static_cast<std::uint16_t>(buffer.adpcm_yn[1])})},
        {"adpcm_dirty", buffer.adpcm_dirty},
        {"is_looping", buffer.is_looping},
        {"buffer_id", buffer.buffer_id},
        {"mono_or_stereo", buffer.mono_or_stereo},
        {"format", buffer.format},
        {"from_queue", buffer.from_queue},
        {"play_position", buffer.play_position},
        {"has_played", buffer.has_played},
    };
}

// ReadState looks up every key written here and throws on a missing one, so a key dropped or
// renamed on one side alone makes new captures impossible to restore. Called for both the live and
// the backup state.
nlohmann::json StateToJson(const Source::SourceState& state) {
    nlohmann::json gain = nlohmann::json::array();
    for (const auto& mix : state.gain) {
        gain.push_back(nlohmann::json::array(
            {FloatToJson(mix[0]), FloatToJson(mix[1]), FloatToJson(mix[2]), FloatToJson(mix[3])}));
    }

    // Written in release order; pushing them back in this order rebuilds the same queue.
    nlohmann::json queue = nlohmann::json::array();
    for (const Source::Buffer& buffer : state.input_queue.InOrder()) {
        queue.push_back(BufferToJson(buffer));
    }

    // Only frames from the cursor on are written; those already consumed are gone after a restore.
    // With 100 decoded frames and the cursor at 30, the array holds 70 entries, starting with
    // frame 30.
    nlohmann::json current = nlohmann::json::array();
    const DecodedSampleQueue& buffer = state.current_buffer;
    current.get_ref<nlohmann::json::array_t&>().reserve(buffer.Remaining());
    for (std::size_t i = buffer.cursor; i < buffer.samples.size(); ++i) {
        current.push_back(StereoFrameToJson(buffer.samples[i]));
    }

    // Unlike adpcm_yn in a queued buffer, these stay signed in the document, and ReadState reads
    // them back as signed 16-bit integers.
    nlohmann::json coefficients = nlohmann::json::array();
    for (const std::int16_t value : state.adpcm_coeffs) {
        coefficients.push_back(value);
    }

    // A sample format or interpolation mode without a decoder or resampler is written as the default,
    // so that every captured state can be restored.
    const std::uint16_t format = state.format <= 2 ? state.format : 0;
    const std::uint8_t interpolation_mode = state.interpolation_mode <= 2 ? state.interpolation_mode : 0;

    // The JSON library turns a braced list whose entries are all pairs starting with a string into
    // an object. That makes adpcm_state and interpolation_state nested objects, which is the shape
    // Member expects of a parent.
    return {
        {"enabled", state.enabled},
        {"sync_count", state.sync_count},
        {"gain", std::move(gain)},
        {"input_queue", std::move(queue)},
        {"mono_or_stereo", state.mono_or_stereo},
        {"format", format},
        {"current_sample_number", state.current_sample_number},
        {"current_buffer_physical_address", state.current_buffer_physical_address},
        {"current_buffer", std::move(current)},
        {"buffer_update", state.buffer_update},
        {"last_buffer_id", state.last_buffer_id},
        {"current_buffer_id", state.current_buffer_id},
        {"adpcm_coeffs", std::move(coefficients)},
        {"adpcm_state", {{"yn1", state.adpcm_state.yn1}, {"yn2", state.adpcm_state.yn2}}},
        {"rate_multiplier", FloatToJson(state.rate_multiplier)},
        {"interpolation_mode", interpolation_mode},
        {"interpolation_state",
         {{"xn1", StereoFrameToJson(state.interpolation_state.xn1)},
          {"xn2", StereoFrameToJson(state.interpolation_state.xn2)},
          {"fractional_position", state.interpolation_state.fractional_position}}},
        {"filters", state.filters.CaptureState()},
    };
}

// Reads at full 64-bit width before comparing, so an oversized number such as 65537 is refused
// instead of being narrowed to 1. A value of the wrong JSON type fails earlier, inside
// ReadInteger, with a message that names the key.
std::uint16_t ReadMonoOrStereo(const nlohmann::json& value, std::string_view what) {
    const auto layout = ReadInteger<std::uint64_t>(value, what);
    if (layout != 1 && layout != 2) {
        throw InvalidValue{"invalid mono/stereo value in HLE source state"};
    }
    return static_cast<std::uint16_t>(layout);
}

// Works like ReadMonoOrStereo: the test runs on the wide value, and the cast afterwards can't lose
// anything because only 0, 1 and 2 get that far.
std::uint16_t ReadFormat(const nlohmann::json& value, std::string_view what) {
    const auto format = ReadInteger<std::uint64_t>(value, what);
    if (format > 2) {
        throw InvalidValue{"invalid format in HLE source state"};
    }
    return static_cast<std::uint16_t>(format);
}

// Builds one queue entry from its object, with every member required. Any bad member throws, which
// abandons the whole restore, not just this entry.
Source::Buffer ReadBuffer(const nlohmann::json& document) {
    Source::Buffer buffer;
    buffer.physical_address = ReadInteger<std::uint32_t>(Member(document, "physical_address"), "physical_address");
    buffer.length = ReadInteger<std::uint32_t>(Member(document, "length"), "length");
    buffer.adpcm_ps = ReadInteger<std::uint8_t>(Member(document, "adpcm_ps"), "adpcm_ps");
    const nlohmann::json& yn = ArrayOfAtLeast(Member(document, "adpcm_yn"), 2, "adpcm_yn");
    // Reads the unsigned form that BufferToJson writes, so a negative number here is refused
    // although the field itself is signed. Elements after the second are ignored.
    for (std::size_t i = 0; i < 2; ++i) {
        buffer.adpcm_yn[i] = static_cast<std::int16_t>(ReadInteger<std::uint16_t>(yn[i], "adpcm_yn"));
    }
    buffer.adpcm_dirty = StateJson::ReadBool(Member(document, "adpcm_dirty"), "adpcm_dirty");
    buffer.is_looping = StateJson::ReadBool(Member(document, "is_looping"), "is_looping");
    buffer.buffer_id = ReadInteger<std::uint16_t>(Member(document, "buffer_id"), "buffer_id");
    buffer.mono_or_stereo = ReadMonoOrStereo(Member(document, "mono_or_stereo"), "mono_or_stereo");
    buffer.format = ReadFormat(Member(document, "format"), "format");
    buffer.from_queue = StateJson::ReadBool(Member(document, "from_queue"), "from_queue");
    buffer.play_position = ReadInteger<std::uint32_t>(Member(document, "play_position"), "play_position");
    buffer.has_played = StateJson::ReadBool(Member(document, "has_played"), "has_played");
    return buffer;
}

// Fills a state member by member and throws at the first bad one, leaving the state half filled.
// The caller must therefore pass a scratch object, and a fresh one, because the queue entries are
// pushed onto whatever the state already holds.
void ReadState(const nlohmann::json& document, Source::SourceState& state) {
    state.enabled = StateJson::ReadBool(Member(document, "enabled"), "enabled");
    state.sync_count = ReadInteger<std::uint16_t>(Member(document, "sync_count"), "sync_count");
    const nlohmann::json& gain = ArrayOfAtLeast(Member(document, "gain"), 3, "gain");
    for (std::size_t mix = 0; mix < 3; ++mix) {
        const nlohmann::json& channels = ArrayOfAtLeast(gain[mix], 4, "gain");
        for (std::size_t channel = 0; channel < 4; ++channel) {
            state.gain[mix][channel] = StateJson::ReadFloat(channels[channel], "gain");
        }
    }

    // Both sizes are checked before either is read, so nothing is allocated for an oversized document.
    const nlohmann::json& queue = Member(document, "input_queue");
    const nlohmann::json& current = Member(document, "current_buffer");
    // The type test comes first for each array because size() also works on other JSON values: an
    // object reports its member count and a lone number reports 1.
    if (!queue.is_array() || queue.size() > kMaxQueuedBuffers || !current.is_array() ||
        current.size() > kMaxCurrentBufferFrames) {
        throw InvalidValue{"HLE source state exceeds size limits"};
    }
    for (const nlohmann::json& entry : queue) {
        state.input_queue.push(ReadBuffer(entry));
    }

    state.mono_or_stereo = ReadMonoOrStereo(Member(document, "mono_or_stereo"), "mono_or_stereo");
    state.format = ReadFormat(Member(document, "format"), "format");
    state.current_sample_number =
        ReadInteger<std::uint32_t>(Member(document, "current_sample_number"), "current_sample_number");
    state.current_buffer_physical_address = ReadInteger<std::uint32_t>(
        Member(document, "current_buffer_physical_address"), "current_buffer_physical_address");
    // Frames are gathered in a separate vector and handed over in one step. The reserve is bounded
    // by the size check above.
    std::vector<StereoFrame16> frames;
    frames.reserve(current.size());
    for (const nlohmann::json& frame : current) {
        frames.push_back(StateJson::ReadStereoFrame(frame, "current_buffer"));
    }
    state.current_buffer.Assign(std::move(frames));
    state.buffer_update = StateJson::ReadBool(Member(document, "buffer_update"), "buffer_update");
    state.last_buffer_id = ReadInteger<std::uint16_t>(Member(document, "last_buffer_id"), "last_buffer_id");
    state.current_buffer_id = ReadInteger<std::uint16_t>(Member(document, "current_buffer_id"), "current_buffer_id");
    // Sixteen coefficients are required; a longer array passes and its tail is ignored.
    const nlohmann::json& coefficients = ArrayOfAtLeast(Member(document, "adpcm_coeffs"), 16, "adpcm_coeffs");
    for (std::size_t i = 0; i < 16; ++i) {
        state.adpcm_coeffs[i] = ReadInteger<std::int16_t>(coefficients[i], "adpcm_coeffs");
    }
    // The nested members are looked up by their short key but reported by their full path, so a
    // message says adpcm_state.yn1 and not just yn1.
    const nlohmann::json& adpcm_state = Member(document, "adpcm_state");
    state.adpcm_state.yn1 = ReadInteger<std::int16_t>(Member(adpcm_state, "yn1", "adpcm_state.yn1"), "adpcm_state.yn1");
    state.adpcm_state.yn2 = ReadInteger<std::int16_t>(Member(adpcm_state, "yn2", "adpcm_state.yn2"), "adpcm_state.yn2");

    const nlohmann::json& rate = Member(document, "rate_multiplier");
    if (!rate.is_number()) {
        StateJson::ReadFloat(rate, "rate_multiplier");  // reports the wrong type
    }
    const double rate_value = rate.get<double>();
    // The order matters: converting a double beyond the float range is undefined in C++, so the
    // upper bound is tested before the cast. The sign is tested after the cast because a tiny
    // positive double such as 1e-60 becomes 0.0f, and a rate of zero must not get in.
    if (!std::isfinite(rate_value) || rate_value > static_cast<double>(std::numeric_limits<float>::max()) ||
        !(static_cast<float>(rate_value) > 0.0f)) {
        throw InvalidValue{"invalid sample rate in HLE source state"};
    }
    state.rate_multiplier = static_cast<float>(rate_value);

    // Read wide for the same reason as the format: 256 would turn into 0 if it were narrowed to 8
    // bits before the test.
    const auto mode = ReadInteger<std::uint64_t>(Member(document, "interpolation_mode"), "interpolation_mode");
    if (mode > 2) {
        throw InvalidValue{"invalid interpolation mode in HLE source state"};
    }
    state.interpolation_mode = static_cast<std::uint8_t>(mode);

    const nlohmann::json& interpolation = Member(document, "interpolation_state");
    state.interpolation_state.xn1 =
        StateJson::ReadStereoFrame(Member(interpolation, "xn1", "interpolation_state.xn1"), "interpolation_state.xn1");
    state.interpolation_state.xn2 =
        StateJson::ReadStereoFrame(Member(interpolation, "xn2", "interpolation_state.xn2"), "interpolation_state.xn2");
    state.interpolation_state.fractional_position = ReadInteger<std::uint64_t>(
        Member(interpolation, "fractional_position", "interpolation_state.fractional_position"),
        "interpolation_state.fractional_position");

    // The filters have their own document and report failure by return value. Rethrowing their
    // text as InvalidValue brings it into the same path as the other failures and passes it on
    // without a second prefix.
    std::string filter_error;
    if (!state.filters.RestoreState(Member(document, "filters"), &filter_error)) {
        throw InvalidValue{std::move(filter_error)};
    }
}

// Ties a document to one voice: the schema and the voice number must both match, so the state of
// voice 3 can't be loaded into voice 5.
bool HasIdentity(const nlohmann::json& document, std::uint64_t source_id) {
    if (!StateJson::HasSchema(document, kSchema)) {
        return false;
    }
    const auto it = document.find("source_id");
    // The number must be stored as an unsigned JSON integer; a string, a fraction or a negative
    // number counts as a mismatch and doesn't throw.
    return it != document.end() && it->is_number_unsigned() && it->get<std::uint64_t>() == source_id;
}

}  // namespace

// Captures both states and both frame buffers, the same four parts that RestoreState replaces. The
// voice number is stored so that HasIdentity can recognise the document later.
nlohmann::json Source::CaptureState() const {
    return {
        {"schema", kSchema},
        {"source_id", source_id},
        {"current_frame", StateJson::StereoBufferToJson(current_frame)},
        {"backup_frame", StateJson::StereoBufferToJson(backup_frame)},
        {"state", StateToJson(state)},
        {"backup_state", StateToJson(backup_state)},
    };
}

// Returns true only after all four parts have been read and put in place. Every failure, including
// a thrown one, ends as false with a message passed to Fail, and no exception from the reading
// leaves this method.
bool Source::RestoreState(const nlohmann::json& document, std::string* error) {
    if (!HasIdentity(document, source_id)) {
        Fail(error, "invalid HLE source state identity");
        return false;
    }
    try {
        // Everything is read into locals first. If backup_state or a frame buffer turns out to be
        // bad, the voice still holds its old state and frames.
        SourceState restored_state;
        SourceState restored_backup_state;
        ReadState(Member(document, "state"), restored_state);
        ReadState(Member(document, "backup_state"), restored_backup_state);
        StereoBuffer16 restored_frame{};
        StereoBuffer16 restored_backup_frame{};
        StateJson::ReadStereoBuffer(Member(document, "current_frame"), restored_frame, "current_frame");
        StateJson::ReadStereoBuffer(Member(document, "backup_frame"), restored_backup_frame, "backup_frame");

        // From here on nothing is parsed any more; the finished parts just replace the members. A
        // new check belongs above this point, or a failure could leave the voice with parts from
        // two documents.
        current_frame = restored_frame;
        backup_frame = restored_backup_frame;
        state = std::move(restored_state);
        backup_state = std::move(restored_backup_state);
        return true;
    } catch (const InvalidValue& invalid) {
        // InvalidValue doesn't derive from std::exception, so the handler after this one would not
        // catch it.
        Fail(error, invalid.message);
    } catch (const std::exception& e) {
        Fail(error, std::string("invalid HLE source state: ") + e.what());
    } catch (...) {
        Fail(error, "invalid HLE source state: unknown error");
    }
    return false;
}

}  // namespace AudioCore::HLE

/*
 * Translates the probe's optional snapshot into the capture that is passed on, and hashes its
 * contents into an identity that can be compared to detect a changed view.
 */
#include "game/timing/NativeA32SceneViewCapture.h"

#include <bit>

namespace WexorNativeGame {
namespace {

// 64-bit FNV-1a over the little-endian bytes of each value.
class Fnv1a64 {
public:
    void Add(std::uint64_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) {
            hash_ ^= (value >> (8u * i)) & 0xFFu;
            hash_ *= 0x100000001B3ull;
        }
    }
    // Hashes the bit pattern, so 0.0 and -0.0 give different identities although they compare
    // equal.
    void Add(float value) { Add(std::bit_cast<std::uint32_t>(value), 4); }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

// The viewport sizes and the scene id keep their defaults here.
NativeA32SceneViewCapture ToNativeA32SceneViewCapture(const std::optional<NativeA32SceneViewSnapshot>& snapshot) {
    NativeA32SceneViewCapture capture;
    if (!snapshot) {
        return capture;
    }
    const NativeA32SceneViewSnapshot& s = *snapshot;
    capture.valid = true;
    capture.contextAddress = s.play_state_address;
    capture.left = s.frustum[0];
    capture.right = s.frustum[1];
    capture.bottom = s.frustum[2];
    capture.top = s.frustum[3];
    capture.nearPlane = s.frustum[4];
    capture.farPlane = s.frustum[5];
    capture.eye = s.eye;
    capture.target = s.at;
    capture.cameraValid = s.camera_available;
    // The position is a copy of the eye, offered only when the camera was really read.
    if (s.camera_available) {
        capture.position = s.eye;
        capture.positionValid = true;
    }
    Fnv1a64 hash;
    hash.Add(s.play_state_address, 4);
    hash.Add(s.guest_function, 4);
    hash.Add(s.guest_return_address, 4);
    for (const float value : s.frustum) {
        hash.Add(value);
    }
    for (const float value : s.eye) {
        hash.Add(value);
    }
    for (const float value : s.at) {
        hash.Add(value);
    }
    // The validity flags are hashed as well, so gaining or losing the camera changes the identity.
    hash.Add(s.camera_available ? 1u : 0u, 1);
    hash.Add(static_cast<std::uint16_t>(s.camera_id), 2);
    hash.Add(s.camera_id_valid ? 1u : 0u, 1);
    // 0 is the identity of an empty capture, so a hash of 0 is moved to 1.
    capture.identity = hash.Value() == 0 ? 1 : hash.Value();
    return capture;
}

}  // namespace WexorNativeGame

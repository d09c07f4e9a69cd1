#pragma once
// Stunt-camera keys and paths: a scripted camera flight as a list of timed
// keys. A key may fix the camera's position and orientation in the world,
// its position and orientation relative to a car, blend factors between the
// two, a car to look at, a zoom factor and a game time factor; a key may
// leave any field out, and preparation derives the missing values from the
// keys around it. Between keys, positions follow cubic Hermite curves,
// orientations spherical quadrangle interpolation (squad), blend factors,
// zoom and time factor run linearly, and car indices snap to the nearer key.
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>

namespace bm {

// Which fields a key gives (StuntCameraKey::flags).
enum StuntKeyFlag : uint32_t {
    kStuntKeyPosition = 0x1,
    kStuntKeyOrientation = 0x2,
    kStuntKeyStop = 0x4,  // the camera comes to rest at this key
    kStuntKeyRelPosition = 0x8,
    kStuntKeyRelOrientation = 0x10,
    kStuntKeyBlendRel = 0x20,
    kStuntKeyRelIndex = 0x40,
    kStuntKeyBlendOrient = 0x80,
    kStuntKeyOrientCar = 0x100,
    kStuntKeyZoom = 0x200,
    kStuntKeyTimeFactor = 0x400,
};

// One key. Positions in game units, times in seconds, quaternions (x, y, z,
// w) in the stunt camera's convention (racecamera/stunt_view.h). The
// defaults are those of a key made from a script table.
struct StuntCameraKey {
    float position[3] = {};
    float positionTangent[3] = {};  // derived, units per second
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float orientationIn[4] = {0.0f, 0.0f, 0.0f, 1.0f};   // derived squad control ending a segment
    float orientationOut[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // derived squad control starting a segment
    float relPosition[3] = {0.0f, 15.0f, -50.0f};        // in the axes of car relIndex
    float relPositionTangent[3] = {};
    float relOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float relOrientationIn[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float relOrientationOut[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float blendRel = 1.0f;     // 0 world camera, 1 car-relative camera
    int32_t relIndex = 0;      // the car of the relative fields
    float blendOrient = 0.0f;  // 0 no look-at, 1 look straight at car orientCar
    int32_t orientCar = 0;
    float zoom = 1.0f;        // factor on the stunt camera's projection distance 2.0
    float timeFactor = 1.0f;  // factor on the game's frame time while the camera runs
    float time = 0.0f;
    uint32_t flags = 0;  // StuntKeyFlag bits; 0 gives nothing
};

// The relative position an empty path evaluates to.
inline constexpr float kEmptyPathRelPosition[3] = {0.0f, 10.0f, -30.0f};

// A key array with its header. The array only grows, in steps of 32 keys;
// growing drops the old contents.
struct StuntCameraPath {
    std::unique_ptr<StuntCameraKey[]> keys;
    int32_t count = 0;
    int32_t capacity = 0;
    float firstTime = 0.0f;
    float lastTime = 0.0f;

    // Room for at least n keys. When the array cannot be allocated, count
    // and capacity become 0 and the result is false.
    [[nodiscard]] bool Reserve(int32_t n);
};

// The path the race camera shows (filled by a script's Play, the fly-by and
// the action replay) and the array in which a script's keys are prepared.
StuntCameraPath& ActiveStuntCameraPath();
StuntCameraPath& StuntCameraWorkPath();

// Prepares the keys of a path in place: keys that give nothing are dropped,
// and so are keys whose time is not finite or not above the time of the key
// kept before them (logged once per path); then tangents, hemisphere
// continuity and squad controls are derived and the fields that keys leave
// out are filled; count, first time and last time are updated.
void PrepareStuntCameraPath(StuntCameraPath& path);

// Evaluates a prepared path at a sequence time into one key (its time is the
// given time, its flags 0). Before the first key time the first key, after
// the last the last key; an empty path gives the empty-path key.
void EvaluateStuntCameraPath(const StuntCameraPath& path, float time, StuntCameraKey& out);

}  // namespace bm

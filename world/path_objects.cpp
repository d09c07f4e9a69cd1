/*
 * Moves scenery models round closed loops of points and gives each a position, a rotation matrix
 * and an optional looping sound. Loading fills two scenario tables, objects and points; an object
 * refers to its points by first index and count, checked once at load and relied on by the
 * sampling code afterwards. The per-frame update advances the path parameter t, whose whole part
 * picks a point and whose fraction is the way to the next, then samples the position, turns the
 * object and lastly adjusts its voice. Queueing for drawing uses the position and matrix stored by
 * the latest update, so the update has to run first.
 */
#include "world/path_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "platform/vec3.h"
#include "render/frame_constants.h"
#include "world/scenario.h"

namespace bm {
namespace {

// Ratio of tangent length to chord length at both ends of a segment; a larger value makes the path
// swing wider round its points.
constexpr float kTangentScale = 1.170686f;
constexpr float kTurnRateToRadians = 0.06283186f;  // 2 pi / 100: 100 is one turn per second
constexpr float kKmhToUnits = 2.7777f;             // km/h to game units per second
constexpr float kFullTurn = 6.2831855f;
// The gap between the two levels keeps a sound at the edge of hearing from being started and
// stopped in alternate frames.
constexpr float kStartLevel = 0.007f;  // a voice starts above this level ...
constexpr float kStopLevel = 0.006f;   // ... and stops below this one

// k counts from the object's first point and is not checked here; callers wrap it into 0 ...
// pointCount - 1, and ReadPathObjects has dropped objects whose run leaves the table.
const PathPoint& PointOf(const PathObject& object, int32_t k) {
    return Scenario.PathPoints[static_cast<size_t>(object.firstPoint + k)];
}

Vec3 PositionOf(const PathObject& object, int32_t k) {
    const PathPoint& p = PointOf(object, k);
    return {p.x, p.y, p.z};
}

// The point index and the fraction to the next point of a parameter.
void Locate(const PathObject& object, float t, int32_t* index, float* fraction) {
    const auto n = static_cast<float>(object.pointCount);
    float u = std::fmod(t, n);
    // fmod keeps the sign of t, so a negative parameter is moved up by one lap: with 4 points, t =
    // -0.5 becomes 3.5, which is point 3 and fraction 0.5.
    if (u < 0.0f) u += n;
    if (!(u >= 0.0f && u < n)) u = 0.0f;  // not a number, or rounding up to n
    const float i = std::floor(u);
    *index = std::min(static_cast<int32_t>(i), object.pointCount - 1);
    *fraction = std::fmod(u, 1.0f);
}

// The Catmull-Rom direction through a point, scaled to the chord length;
// coinciding neighbours give none.
Vec3 Tangent(Vec3 before, Vec3 after, float chord) {
    const Vec3 d = after - before;
    const float length = Length(d);
    // Written as a negated comparison so that a length that is not a number also gives the zero
    // tangent instead of spreading into the position.
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return d * (chord / length * kTangentScale);
}

// Builds the rotation from where the path leads: the direction runs from the current position p to
// the point 0.1 further along in t. It reads object.t, so p must be the position sampled at that
// same t.
void Orient(PathObject& object, const float p[3]) {
    float q[3];
    SamplePathPosition(object, object.t + 0.1f, q);
    float* m = object.orientation;
    switch (object.orientationMode) {
        case kPathFollowPitch:
            MatrixFromDirection(m, q[0] - p[0], q[1] - p[1], q[2] - p[2]);
            break;
        case kPathBankStrong:
        case kPathBankWeak: {
            MatrixFromDirection(m, q[0] - p[0], q[1] - p[1], q[2] - p[2]);
            // The lean comes from a second point, 0.2 ahead: the further its direction swings to
            // the side of the facing already in m, the sharper the curve. On a straight stretch
            // the side component is 0 and the object stays upright.
            float r[3];
            SamplePathPosition(object, object.t + 0.2f, r);
            Vec3 e = LoadVec3(r) - LoadVec3(p);
            const float length = Length(e);
            e = length > 0.0f ? e * (1.0f / length) : Vec3{0.0f, 0.0f, 0.0f};
            const float k = object.orientationMode == kPathBankStrong ? 10.0f : 5.0f;
            // The side component of a sharp curve can leave -1 ... 1.
            const float s = std::clamp(k * (e.x * m[0] + e.y * m[3] + e.z * m[6]), -1.0f, 1.0f);
            // A side component of 0.05 gives s = 0.5 and a lean of 30 degrees in the strong mode,
            // and s = 0.25 or about 14.5 degrees in the weak one. From 0.1 (strong) or 0.2 (weak)
            // the clamp holds the lean at 90 degrees.
            const float b = std::asin(s);
            const float c = std::cos(b), sn = std::sin(b);
            // Turns the first two columns of the matrix into each other by the lean angle; the
            // third is left alone, so the lean does not change it. x and y are copied first
            // because both results need the old values.
            for (int row = 0; row < 3; ++row) {
                const float x = m[row * 3], y = m[row * 3 + 1];
                m[row * 3] = c * x - sn * y;
                m[row * 3 + 1] = sn * x + c * y;
            }
            break;
        }
        // The path direction plays no part in this mode; the angle is the one UpdatePathObjects
        // has added up from the turn rate.
        case kPathSpin: {
            const float c = std::cos(object.spin), s = std::sin(object.spin);
            const float rows[9] = {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
            std::memcpy(m, rows, sizeof rows);
            break;
        }
        // Any other mode drops the vertical part of the direction, so the object stays level on
        // slopes.
        default:
            MatrixFromDirection(m, q[0] - p[0], 0.0f, q[2] - p[2]);
            break;
    }
}

int32_t FreeVoices() {
    int32_t free = 0;
    for (const SoundVoice& v : SoundSystem::State().voices)
        if (v.active == 0) ++free;
    return free;
}

// Decides from an estimated loudness at the camera whether the object should hold a voice, then
// keeps that voice at the object's place. object.voice is negative while it holds none.
void UpdateSound(PathObject& object, const float camera[3]) {
    if (object.sample < 0) return;
    const float* p = object.position;
    const float distance = Distance(p, camera) * 0.1f;
    // With a reference distance of 20, d0 is 50; a camera 500 game units away gives distance 50,
    // near 0.5 and, at volume 100, a gain of 0.25.
    const float d0 = static_cast<float>(object.referenceDistance) * 2.5f;
    // A sound without a reference distance reaches nobody.
    const float near = d0 > 0.0f ? d0 / (distance + d0) : 0.0f;
    const float gain = std::min(1.0f, near * near * static_cast<float>(object.volume) / 100.0f);
    const float worldLevel = SoundLevels.WorldSoundLevel.load();
    const float level = gain * worldLevel;
    // The distance is left out here: level serves just to decide on starting and stopping, while
    // the voice gets its reference distance and position separately.
    const float volume = static_cast<float>(object.volume) * SampleVolumes.Volumes.Heli * worldLevel / 100.0f;
    const bool enabled = SoundSystem::State().enabled;
    if (object.voice < 0 && level > kStartLevel) {
        // Asking for two free voices leaves one over for other sounds after this one starts.
        // Otherwise the object tries again on the next update.
        if (FreeVoices() >= 2) {
            object.voice = SoundSystem::PlaySample(object.sample, kPlayLoop, kVoice3D);
            SoundSystem::SetVoiceDistance(object.voice, static_cast<float>(object.referenceDistance));
            SoundSystem::SetVoiceVolume(object.voice, volume);
            SoundSystem::SetVoicePitch(object.voice, static_cast<float>(object.pitch) / 100.0f);
        }
    } else if (object.voice >= 0 && level < kStopLevel) {
        // While sound is disabled the voice number is kept, so the stop is made by a later update
        // once sound is enabled again.
        if (!enabled) return;
        SoundSystem::StopVoice(object.voice);
        object.voice = -1;
    }
    if (object.voice >= 0 && enabled) {
        SoundSystem::SetVoicePosition(object.voice, p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f);
        SoundSystem::SetVoiceVolume(object.voice, volume);
    }
}

}  // namespace

bool ReadPathObjects(ByteSource& source) {
    ScenarioState& s = Scenario;
    FreePathObjects();
    uint8_t header[kSniHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return false;
    const uint32_t objectCount = LoadU32(header);
    const uint32_t pointCount = LoadU32(header + 4);
    // Added up in 64 bits, so large counts cannot wrap round to a small sum, and compared with the
    // bytes left before the tables are allocated.
    const uint64_t bytes = uint64_t{objectCount} * kSniObjectSize + uint64_t{pointCount} * kSniPointSize;
    if (bytes > source.Remaining()) return false;

    std::vector<PathObject> objects(objectCount);
    if (!ReadRecords(source, objectCount, kSniObjectSize, [&](const uint8_t* r, uint64_t i) {
            PathObject& o = objects[static_cast<size_t>(i)];
            o.pointCount = LoadI16(r);
            o.model = LoadI16(r + 2);
            o.firstPoint = LoadI16(r + 4);
            o.orientationMode = LoadI16(r + 6);
            // The name may fill its field without a terminator.
            const std::string name = LoadFixedString(r + 8, kPathSoundNameSize);
            // At most one byte less than the field is copied, so a name that fills all 32 bytes
            // loses its last character.
            std::memcpy(o.soundName, name.data(), std::min(name.size(), kPathSoundNameSize - 1));
            o.volume = LoadI16(r + 40);
            o.pitch = LoadI16(r + 42);
            o.referenceDistance = LoadI16(r + 44);
        })) {
        return false;
    }
    std::vector<PathPoint> points(pointCount);
    if (!ReadRecords(source, pointCount, kSniPointSize, [&](const uint8_t* r, uint64_t i) {
            PathPoint& p = points[static_cast<size_t>(i)];
            p.x = LoadF32(r);
            p.y = LoadF32(r + 4);
            p.z = LoadF32(r + 8);
            p.speed = LoadF32(r + 12);
            p.turnRate = LoadF32(r + 16);
        })) {
        return false;
    }
    // Objects without points, or whose points leave the list, are dropped.
    std::erase_if(objects, [&](const PathObject& o) {
        // The sum is taken in 64 bits to rule out overflow. An object with first point 8 and 4
        // points needs a list of at least 12.
        return o.pointCount <= 0 || o.firstPoint < 0 ||
               int64_t{o.firstPoint} + o.pointCount > int64_t{pointCount};
    });
    // Both tables are handed over together, after everything has been read; a failure further up
    // leaves the scenario with the empty tables made at the start.
    s.PathObjects = std::move(objects);
    s.PathPoints = std::move(points);
    return true;
}

void LoadPathObjects(const char* levelPath) {
    FreePathObjects();
    if (levelPath == nullptr) return;
    std::string path = levelPath;
    ReplaceExtension(path, "sni");
    FileSource source(path);
    // A missing file is not logged, since a level may have no path objects; a damaged one is.
    if (!source.IsOpen()) return;
    if (!ReadPathObjects(source)) LogLine("Path objects: %s is damaged, no path objects\n", path.c_str());
}

void LoadPathObjectSounds() {
    for (PathObject& object : Scenario.PathObjects) {
        // A negative sample marks an object as silent, and UpdateSound leaves it at once. The
        // objects must already be loaded when this runs.
        object.sample = -1;
        if (object.soundName[0] == 0) continue;
        object.sample = SoundSystem::LoadSample(StrFormat("Sounds\\%s.wav", object.soundName), true);
    }
}

void SamplePathSpeed(const PathObject& object, float t, float* speed, float* turnRate) {
    *speed = *turnRate = 0.0f;
    if (object.pointCount <= 0) return;
    int32_t i = 0;
    float f = 0.0f;
    Locate(object, t, &i, &f);
    // The last point leads back to the first, which closes the loop. Halfway values are linear:
    // speeds 60 and 100 at fraction 0.25 give 70.
    const int32_t j = (i + 1) % object.pointCount;
    const PathPoint& a = PointOf(object, i);
    const PathPoint& b = PointOf(object, j);
    *speed = a.speed * (1.0f - f) + b.speed * f;
    *turnRate = (a.turnRate * (1.0f - f) + b.turnRate * f) * kTurnRateToRadians;
}

void SamplePathPosition(const PathObject& object, float t, float position[3]) {
    const int32_t n = object.pointCount;
    position[0] = position[1] = position[2] = 0.0f;
    if (n <= 0) return;
    int32_t i = 0;
    float f = 0.0f;
    Locate(object, t, &i, &f);
    // Adding n before the subtraction keeps the index from going negative: with 4 points and i = 0
    // the neighbours are 3, 1 and 2. With a single point all four coincide and the result is that
    // point.
    const int32_t a = (i + n - 1) % n;
    const int32_t b = (i + 1) % n;
    const int32_t c = (i + 2) % n;
    const Vec3 pi = PositionOf(object, i), pa = PositionOf(object, a), pb = PositionOf(object, b),
               pc = PositionOf(object, c);
    const Vec3 chord = pb - pi;
    const float length = Length(chord);
    const Vec3 t0 = Tangent(pa, pb, length);
    const Vec3 t1 = Tangent(pi, pc, length);
    const float f2 = f * f, f3 = f2 * f;
    // A Hermite cubic: at f = 0 it gives pi and at f = 1 the terms cancel to pb, so neighbouring
    // segments meet at their shared point.
    const Vec3 p = pi + t0 * f + (chord * 3.0f - t0 * 2.0f - t1) * f2 + ((pi - pb) * 2.0f + t0 + t1) * f3;
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
}

void UpdatePathObjects(float frameTime, const RenderView& listener) {
    for (PathObject& object : Scenario.PathObjects) {
        float speed = 0.0f, turnRate = 0.0f;
        SamplePathSpeed(object, object.t, &speed, &turnRate);
        // Wrapped by whole turns so the angle does not grow until float precision suffers; a
        // negative turn rate keeps its sign.
        object.spin = std::fmod(object.spin + frameTime * turnRate, kFullTurn);
        // 36 km/h is about 100 units per second, so a frame of 0.02 s covers about 2 units.
        const float distance = speed * kKmhToUnits * frameTime;
        if (distance > 0.0f) {
            float start[3], ahead[3];
            SamplePathPosition(object, object.t, start);
            float h = 0.1f;
            // Equal steps in t cover unequal lengths, so the step is found by trial: if h = 0.1
            // moves 5 units where 2 are wanted, the next try is 0.04. Four rounds bring the
            // straight-line distance close to the wanted one.
            for (int k = 0; k < 4; ++k) {
                SamplePathPosition(object, object.t + h, ahead);
                const float length = Distance(ahead, start);
                // A step that goes nowhere would divide by almost zero; t then stays where it is
                // for this frame.
                if (!(length > 0.0001f)) {
                    h = 0.0f;
                    break;
                }
                h = h * distance / length;
            }
            object.t = std::fmod(object.t + h, static_cast<float>(object.pointCount));
        }
        // Sampled again after the move, because the turning and the sound both work from the new
        // position.
        SamplePathPosition(object, object.t, object.position);
        Orient(object, object.position);
        UpdateSound(object, listener.position);
    }
}

void QueuePathObjects(const RenderView& view) {
    for (const PathObject& object : Scenario.PathObjects) {
        QueueModelInstance(view, object.position[0], object.position[1], object.position[2], 1.0f,
                           object.model, object.orientation, 0.0f, -1, nullptr, nullptr,
                           DrawKind::PathHelicopterTrain);
    }
}

void FreePathObjects() {
    // Swapping with an empty vector gives the memory back, which clear() would not do. Both tables
    // go together because objects hold indices into the points.
    std::vector<PathObject>().swap(Scenario.PathObjects);
    std::vector<PathPoint>().swap(Scenario.PathPoints);
}

}  // namespace bm

/*
 * Moves a table of helicopters along Hermite spline tracks and keeps their rigid bodies, trigger
 * reports, shadows and voices in step. ParseHeliList has CreateHeli fill the records, and
 * UpdateHelis then turns speed into a track parameter, has ComputeHeliPose turn that into a pose,
 * and derives the body's velocities from the move between two poses. Bodies work in metres and
 * tracks in tenths of a metre, hence the factors 0.1 and 10. The body's enabled flag is the shown
 * state that movement, drawing and sound test; visibilityCommand asks for a change, which the next
 * UpdateHelis applies.
 */
#include "traffic/tracks/helicopters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound_system.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "traffic/tracks/track_motion.h"

namespace bm {

namespace {

constexpr float kHeliBrakeLimit = 5.0f;  // m/s^2: braking begins when the stop needs this much
constexpr float kPi = 3.14159265358979f;

// Takes the difference of two angles the short way round by adding or removing one full turn:
// going from 3.1 to -3.1 gives -6.2, returned as about 0.083. One turn is enough because both
// angles lie within a turn of zero.
float Wrapped(float a) {
    if (a > kPi) return a - 2.0f * kPi;
    if (a < -kPi) return a + 2.0f * kPi;
    return a;
}

// The horizontal heading of a tangent, normalised; the body's own when the
// tangent has none (a vertical or zero tangent), else +Z.
void Heading(const float tangent[3], const RigidBody& body, float out[3]) {
    const float* candidates[2] = {tangent, body.rotation.m + 6};
    for (const float* c : candidates) {
        const float length = std::sqrt(c[0] * c[0] + c[2] * c[2]);
        // NaN fails the first comparison and an infinite length the second, so only a usable
        // division fills the heading.
        if (length > 1e-6f && std::isfinite(length)) {
            out[0] = c[0] / length;
            out[1] = 0.0f;
            out[2] = c[2] / length;
            return;
        }
    }
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

void FreeHeli(Heli& heli) {
    if (heli.voice >= 0) SoundSystem::StopVoice(heli.voice);
    heli.voice = -1;
    // The body was made with the shapes in parts, so it is dropped before the model is freed.
    DropPlacedBody(heli.body);
    heli.track = nullptr;
    FreeRailModel(heli.parts);
}

}  // namespace

Vec3 HeliMovingObject::Position() const {
    // Converts the body's metres to track units; Velocity below stays in metres per second.
    return heli_->body.position * 10.0f;
}
Vec3 HeliMovingObject::Velocity() const {
    return heli_->body.velocity;
}
Mat3 HeliMovingObject::Rotation() const {
    return heli_->body.rotation;
}
float HeliMovingObject::Mass() const {
    return heli_->body.mass;
}
MovingBounds HeliMovingObject::Bounds() const {
    const float* b = heli_->parts.bounds;
    return {{b[0], b[1], b[2]}, {b[3], b[4], b[5]}};
}

int32_t CreateHeli(HeliTable& table, SplineTrackTable& tracks, const char* trackPath, const char* folder) {
    if (table.count >= kMaxHelis) return -1;
    SplineTrack* track = FindSplineTrack(tracks, trackPath);
    if (track == nullptr || track->segments.empty()) return -1;
    const int32_t index = table.count;
    Heli& h = table.helis[static_cast<size_t>(index)];
    // The slot is written before the model is known to load, but it counts as used only after
    // ++count, so a failed load leaves it to the next call.
    std::snprintf(h.modelName, sizeof h.modelName, "%s", folder);
    if (!LoadRailModel(folder, h.parts)) return -1;
    ++table.count;
    h.bottomY = h.parts.bounds[1];
    MakePlacedBody(h.body, 7, 128, h.parts.shapes, &h, index);
    // Only a pointer is kept, so the track must stay in place until FreeHelis. The limit set next
    // is stored in the track and so holds for every helicopter on it: with 5 links it is 4.999,
    // whose floor is still link 4.
    h.track = track;
    // A helicopter never runs past its last link, closed track or not.
    track->maxParam = static_cast<float>(track->linkCount()) - 0.001f;
    float p[3];
    float t[3];
    HermitePoint(track->segments[0].curve, 0.0f, p);
    HermiteTangent(track->segments[0].curve, 0.0f, t);
    // Subtracting the box's lowest y puts the model's underside on the track: a point at y 100
    // with bottomY -20 places the body at 12 m.
    const float position[3] = {p[0] * 0.1f, (p[1] - h.bottomY) * 0.1f, p[2] * 0.1f};
    float heading[3];
    Heading(t, h.body, heading);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float rows[9];
    BasisFromForwardUp(heading, up, rows);
    PlaceBody(h.body, position, rows);
    h.param = 0.0f;
    h.speed = 0.0f;
    h.targetSpeed = 50.0f;
    h.accel = 5.0f;
    h.pitchInput = h.bankInput = 0.0f;
    h.drawDistance = kRailDrawDistance;
    h.braking = false;
    h.visibilityCommand = 0;
    h.voice = -1;
    h.triggerCount = 0;
    // The shadow factor starts at its final value, so a new helicopter doesn't fade in or out of a
    // shadow.
    h.inShadow = StaticShadowAt(h.body, h.parts.bounds);
    h.shadowFactor = static_cast<float>(h.inShadow);
    return index;
}

void ParseHeliList(HeliTable& table, SplineTrackTable& tracks, const char* folder) {
    TextTableReader& list = tracks.heliList;
    if (list.IsLoaded()) {
        list.Rewind();
        while (list.NextLine()) {
            if (!list.NextField() || !EqualsNoCase(list.Field(), "#Track") || !list.NextField()) continue;
            char path[512];
            std::snprintf(path, sizeof path, "%s\\Tracks\\%s", folder, list.Field());
            // A "#Track" line without an "#Object" line after it ends the whole list, not just its
            // block.
            if (!list.NextLine() || !list.NextField() || !EqualsNoCase(list.Field(), "#Object") ||
                !list.NextField())
                break;
            const int32_t index = CreateHeli(table, tracks, path, list.Field());
            Heli* h = index >= 0 ? &table.helis[static_cast<size_t>(index)] : nullptr;
            // Replaces CreateHeli's target of 50 m/s, so a block without a speed stands still.
            // When creation failed h is null, yet the next lines are still read to keep the reader
            // in step with the blocks.
            if (h != nullptr) h->param = h->speed = h->targetSpeed = 0.0f;
            // "#Start", then "#Speed": a line of another kind in either place
            // is used up.
            if (list.NextLine() && list.NextField() && EqualsNoCase(list.Field(), "#Start")) {
                if (h != nullptr && list.NextField())
                    h->param = std::clamp(list.FieldFloat(), 0.0f, h->track->maxParam);
                if (list.NextLine() && list.NextField() && EqualsNoCase(list.Field(), "#Speed") &&
                    h != nullptr && list.NextField())
                    h->speed = h->targetSpeed = list.FieldFloat() * kKmhToMetresPerSecond;
            }
            if (h != nullptr) {
                h->visibilityCommand = -1;
                // Saved for ResetHelis before the update below, whose check for the track's end
                // can change targetSpeed and accel.
                h->startParam = h->param;
                h->startTargetSpeed = h->targetSpeed;
                h->startAccel = h->accel;
            }
        }
    }
    // With dt 0 this applies the hide requests and moves each helicopter from the track's first
    // point, where CreateHeli put it, to its start parameter.
    UpdateHelis(table, 0.0f, nullptr);
}

void ComputeHeliPose(Heli& h) {
    if (h.track == nullptr || h.track->segments.empty()) return;
    const auto i =
        static_cast<int32_t>(std::clamp(std::floor(h.param), 0.0f, static_cast<float>(h.track->linkCount())));
    // The whole part of param picks the link and the rest is the place on it: 2.25 is a quarter of
    // the way along link 2.
    const float f = h.param - static_cast<float>(i);
    const HermiteSegment& curve = h.track->Segment(i).curve;
    float tangent[3];
    HermiteTangent(curve, f, tangent);
    float heading[3];
    Heading(tangent, h.body, heading);
    // A slope, not an angle: speeding up at 5 m/s^2 gives 5 * 0.25 / 12 = 0.104, about 6 degrees
    // nose down. Braking makes it negative, and the limit below holds the nose to about 11 degrees
    // up.
    float p = h.pitchInput * 0.25f / kHeliGravity;
    if (h.braking) p = std::max(p, -0.1933f);
    // Sideways slope of the up vector, growing with curvature times speed squared. At 50 m/s on a
    // 250 m radius bankInput settles at 0.004 in size, which gives 0.004 * 2500 * 0.125 / 12 =
    // 0.104.
    const float r = h.bankInput * h.speed * h.speed * 0.125f / kHeliGravity;
    const float forward[3] = {heading[0], -p, heading[2]};
    const float up[3] = {heading[2] * r, 1.0f, -heading[0] * r};
    float rows[9];
    BasisFromForwardUp(forward, up, rows);
    float point[3];
    HermitePoint(curve, f, point);
    const float position[3] = {point[0] * 0.1f, (point[1] - h.bottomY) * 0.1f, point[2] * 0.1f};
    PlaceBody(h.body, position, rows);
}

void UpdateHelis(HeliTable& table, float dt, CarTriggers* triggers) {
    for (int32_t index = 0; index < table.count; ++index) {
        Heli& h = table.helis[static_cast<size_t>(index)];
        if (h.track == nullptr) continue;
        // 1. and 2.
        if (!h.active() && h.visibilityCommand == 0) continue;
        // A hidden helicopter gets this far only with a request pending. After a hide request the
        // rest of the step still runs once, which is how parsing and resetting place hidden
        // helicopters.
        if (h.visibilityCommand != 0) {
            h.body.enabled = h.visibilityCommand > 0 ? 1 : 0;
            h.visibilityCommand = 0;
        }
        // 3. The stop at the track's end.
        const float remaining = (h.track->totalLength - h.track->DistanceAt(h.param)) * 0.1f;
        // Also keeps the division below away from a zero or negative distance.
        if (remaining < 0.01f) {
            h.speed = 0.0f;
            h.targetSpeed = 0.0f;
        } else {
            // The constant deceleration that stops in the distance left, v^2 / 2s: at 50 m/s it
            // reaches the limit of 5 with 250 m to go. Once braking is set it is worked out anew
            // each step and the target is held at 0, overriding any other target until ResetHelis.
            const float need = h.speed * h.speed / (2.0f * remaining);
            if (need >= kHeliBrakeLimit || h.braking) {
                h.braking = true;
                h.accel = need;
                h.targetSpeed = 0.0f;
            }
        }
        // 4.
        const float old = h.speed;
        // Both lines stop at the target, so the speed can't overshoot and swing around it.
        if (h.speed < h.targetSpeed) h.speed = std::min(h.speed + h.accel * dt, h.targetSpeed);
        if (h.speed > h.targetSpeed) h.speed = std::max(h.speed - h.accel * dt, h.targetSpeed);
        // The share of the gap to close in this step, independent of the frame rate: about 0.033
        // at 60 steps a second and 0 when dt is 0.
        const float smoothing = 1.0f - std::exp(-2.0f * dt);
        // 5.
        if (dt > 0.0f) {
            float a = (h.speed - old) / dt;
            if (h.braking) a *= 0.5f;
            h.pitchInput += (a - h.pitchInput) * smoothing;
        }
        // 6.
        h.param = AdvanceTrackParameter(h.param, dt * h.speed * 10.0f, *h.track);
        // 7.
        const Vec3 oldPosition = h.body.position;
        // The old position and rotation must be read before ComputeHeliPose overwrites them, as
        // the velocities come from the difference.
        float oldRotation[3];
        RotationVector(h.body.orientation, oldRotation);
        // 8.
        const auto i = static_cast<int32_t>(
            std::clamp(std::floor(h.param), 0.0f, static_cast<float>(h.track->linkCount())));
        // Measured about the vertical axis, so climbs and dips don't bank the helicopter. The
        // factor 10 below turns curvature per track unit into curvature per metre.
        const float axis[3] = {0.0f, 1.0f, 0.0f};
        const float kappa = TrackCurvature(h.track->Segment(i).curve, h.param - static_cast<float>(i), axis);
        h.bankInput += (10.0f * kappa - h.bankInput) * smoothing;
        // 9.
        ComputeHeliPose(h);
        // 10.
        const Vec3 move = h.body.position - oldPosition;
        if (dt > 0.0f) {
            h.body.velocity = move * (1.0f / dt);
            float newRotation[3];
            RotationVector(h.body.orientation, newRotation);
            h.body.angularVelocity = Vec3{Wrapped(newRotation[0] - oldRotation[0]) / dt,
                                          Wrapped(newRotation[1] - oldRotation[1]) / dt,
                                          Wrapped(newRotation[2] - oldRotation[2]) / dt};
        } else {
            h.body.angularVelocity = Vec3{};
        }
        // 11.
        if (h.active() && dt > 0.0f && triggers != nullptr) {
            const float from[3] = {oldPosition.x * 10.0f, oldPosition.y * 10.0f, oldPosition.z * 10.0f};
            const float to[3] = {h.body.position.x * 10.0f, h.body.position.y * 10.0f,
                                 h.body.position.z * 10.0f};
            h.triggerCount =
                triggers->TestTriggers(from, to, kTriggerHelis, h.triggers, h.triggerCount, kHeliTriggerRoom);
            const float length = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
            float direction[3] = {move.x, move.y, move.z};
            // A helicopter that hardly moved passes its tiny move on unscaled instead of dividing
            // by nearly zero.
            if (length > 1e-6f) {
                for (float& v : direction)
                    v /= length;
            }
            // The clamp keeps the loop inside the triggers array whatever count the test returned.
            for (int32_t e = 0; e < std::clamp(h.triggerCount, 0, kHeliTriggerRoom); ++e)
                triggers->CallTriggerCallback(h.triggers[e].Trigger, h.triggers[e].Event, "Helis", index,
                                              direction);
        }
    }
}

void ResetHelis(HeliTable& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        Heli& h = table.helis[static_cast<size_t>(i)];
        h.accel = h.startAccel;
        h.param = h.startParam;
        h.targetSpeed = h.startTargetSpeed;
        h.speed = h.pitchInput = h.bankInput = 0.0f;
        h.body.enabled = 1;
        // The pending request gets the record through UpdateHelis below, which places it at its
        // start and leaves it hidden. Once shown, it gathers speed from rest towards the start
        // target.
        h.visibilityCommand = -1;
        h.braking = false;
        if (h.voice >= 0) SoundSystem::StopVoice(h.voice);
        h.voice = -1;
    }
    UpdateHelis(table, 0.0f, nullptr);
}

void FreeHelis(HeliTable& table) {
    for (int32_t i = 0; i < table.count; ++i)
        FreeHeli(table.helis[static_cast<size_t>(i)]);
    table.count = 0;
}

void UpdateHeliShadowFade(HeliTable& table, float frameTime) {
    for (int32_t i = 0; i < table.count; ++i) {
        Heli& h = table.helis[static_cast<size_t>(i)];
        FadeShadow(h.body, h.parts.bounds, frameTime, h.inShadow, h.shadowFactor);
    }
}

void QueueHeliModel(const Heli& heli, const RenderView& view) {
    if (heli.active() && heli.track != nullptr)
        QueueRailModel(heli.body, heli.parts.model, heli.shadowFactor, heli.drawDistance, view);
}

void UpdateHeliSounds(HeliTable& table, float volume) {
    for (int32_t i = 0; i < table.count; ++i) {
        Heli& h = table.helis[static_cast<size_t>(i)];
        if (!h.active()) {
            if (h.voice >= 0) SoundSystem::StopVoice(h.voice);
            // Forgetting the voice lets a new one start when the helicopter is shown again.
            h.voice = -1;
            continue;
        }
        if (h.parts.sample < 0) continue;
        // When no voice is obtained, the field stays negative and the next call tries again.
        if (h.voice < 0) h.voice = SoundSystem::PlaySampleAtVolume(h.parts.sample, 3, 2, volume);
        if (h.voice < 0) continue;
        SoundSystem::SetVoiceDistance(h.voice, 150.0f);
        SoundSystem::SetVoicePosition(h.voice, h.body.position.x, h.body.position.y, h.body.position.z);
    }
}

}  // namespace bm

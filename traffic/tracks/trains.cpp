/*
 * Builds trains from a text list and moves, sounds and frees them. Each train is a chain of cars
 * that lie next to each other in the table; its first car carries the speed, and each later car is
 * placed from the front axle of the car before it, so a step must visit the cars in table order. A
 * step runs from speed to axle parameters, then to the body's pose, and the velocities and trigger
 * reports come from the change of pose. Restart and loading both finish with a step of zero time,
 * which places the cars without moving them.
 */
#include "traffic/tracks/trains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_system.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "roads/road_net.h"
#include "traffic/tracks/track_motion.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr uint32_t kDummyAxle = 20;
constexpr uint32_t kDummyCoupler = 24;
constexpr float kPi = 3.14159265358979f;
constexpr float kTrackEndRoom = 10.0f;  // game units: a train turns this far from an open end

// Brings a difference of two angles back into [-pi, pi] by at most one full turn, which suffices
// for inputs within 3 pi either way: 3.5 becomes about -2.78.
float Wrapped(float a) {
    if (a > kPi) return a - 2.0f * kPi;
    if (a < -kPi) return a + 2.0f * kPi;
    return a;
}

// The name comparison ignores case, so cars listed under the same folder share one loaded model. A
// null result makes ParseTrainList load it.
TrainModel* FindTrainModel(TrainTable& table, const char* folder) {
    for (int32_t i = 0; i < table.modelCount; ++i)
        if (EqualsNoCase(table.models[static_cast<size_t>(i)].modelName, folder))
            return &table.models[static_cast<size_t>(i)];
    return nullptr;
}

bool IsLastCar(const Train& car) {
    return car.next == nullptr;
}

// The end of the train that reports to triggers: the leading end's car
// uses the first car's entries, the trailing end's the second car's.
void ReportTriggers(TrainTable& table, Train& car, const Vec3& oldPosition, CarTriggers& triggers) {
    Train& first = *car.first;
    const float v = first.speed;
    // With v >= 0 the last car of the chain runs ahead, with v < 0 the first one. A car on its own
    // is both, so it leads in either direction and is tested with the front mask.
    const bool leading = (v >= 0.0f && IsLastCar(car)) || (v < 0.0f && car.prev == nullptr);
    Train* holder = &first;
    uint32_t mask = kTriggerTrainFronts;
    if (!leading) {
        if (first.next == nullptr) return;
        holder = first.next;
        mask = kTriggerTrainRears;
    }
    const Vec3 move = car.body.position - oldPosition;
    // Body positions are in metres and the trigger test takes game units, hence the factor 10.
    const float from[3] = {oldPosition.x * 10.0f, oldPosition.y * 10.0f, oldPosition.z * 10.0f};
    const float to[3] = {car.body.position.x * 10.0f, car.body.position.y * 10.0f,
                         car.body.position.z * 10.0f};
    // The entries and their count live on in the holder between steps; the test gets the previous
    // ones and hands back the new count.
    holder->triggerCount =
        triggers.TestTriggers(from, to, mask, holder->triggers, holder->triggerCount, kTrainTriggerRoom);
    float direction[3] = {move.x, move.y, move.z};
    const float length = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
    // A car that barely moved keeps its tiny unscaled move as the direction, which avoids dividing
    // by zero.
    if (length > 1e-6f) {
        for (float& d : direction)
            d /= length;
    }
    const int32_t index = TrainIndexOf(table, car);
    // The clamp keeps the loop inside the entry array whatever count came back.
    for (int32_t e = 0; e < std::clamp(holder->triggerCount, 0, kTrainTriggerRoom); ++e)
        triggers.CallTriggerCallback(holder->triggers[e].Trigger, holder->triggers[e].Event, "Trains", index,
                                     direction);
}

}  // namespace

// Fills the entry in two stages: the dummies' positions first, the loaded parts last. On failure
// the entry is empty again and owns nothing, so the caller can use the same slot for the next
// model.
bool LoadTrainModel(TrainModel& entry, const char* folder) {
    entry = TrainModel{};
    std::snprintf(entry.modelName, sizeof entry.modelName, "%s", folder);
    RailModelParts parts;
    if (!LoadRailModel(folder, parts)) return false;
    bool front = false, rear = false, frontAxle = false, rearAxle = false;
    for (const DummyNode& d : ModelAt(parts.model)->dummies) {
        // The sign of z decides the end: above 0 is the front, 0 and below the rear. If several
        // dummies of one kind lie on the same side, the last one counts.
        const float along = d.parameters[2];
        if (d.kind == kDummyCoupler) {
            (along > 0.0f ? entry.frontCoupler : entry.rearCoupler) = along;
            (along > 0.0f ? front : rear) = true;
        } else if (d.kind == kDummyAxle) {
            (along > 0.0f ? entry.frontAxle : entry.rearAxle) = along;
            (along > 0.0f ? frontAxle : rearAxle) = true;
        }
    }
    if (!front || !rear || !frontAxle || !rearAxle) {
        LogLine("Trains: the car Trains\\%s lacks a coupling or an axle\n", folder);
        // The parts are still held by the local variable here, so they must be released before
        // returning.
        FreeRailModel(parts);
        entry = TrainModel{};
        return false;
    }
    entry.parts = parts;
    return true;
}

// Appends a car that forms a train of its own, standing near the start of the track's first
// segment. ParseTrainList then links it into its chain and has the final position worked out.
int32_t CreateTrain(TrainTable& table, const SplineTrackTable& tracks, const char* trackPath,
                    TrainModel& model) {
    if (table.count >= kMaxTrains) return -1;
    const SplineTrack* track = FindSplineTrack(tracks, trackPath);
    if (track == nullptr || track->segments.empty()) return -1;
    // The slot is taken after the checks, so a failed call leaves the count unchanged.
    const int32_t index = table.count++;
    Train& c = table.cars[static_cast<size_t>(index)];
    MakePlacedBody(c.body, 6, 64, model.parts.shapes, &c, index);
    c.prev = c.next = nullptr;
    // Pointing to itself keeps car.first usable for a single car; for a longer chain the parser
    // overwrites it.
    c.first = &c;
    c.voice = -1;
    c.carModel = &model;
    c.track = track;
    float p[3];
    float t[3];
    HermitePoint(track->segments[0].curve, 0.01f, p);
    HermiteTangent(track->segments[0].curve, 0.01f, t);
    // Track points are in game units, body positions in metres.
    const float position[3] = {p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float rows[9];
    BasisFromForwardUp(t, up, rows);
    PlaceBody(c.body, position, rows);
    c.accel = kTrainAccel;
    c.frontParam = c.rearParam = 0.01f;
    c.drawDistance = kRailDrawDistance;
    c.speed = c.targetSpeed = 0.0f;
    c.triggerCount = 0;
    c.inShadow = StaticShadowAt(c.body, model.parts.bounds);
    c.shadowFactor = static_cast<float>(c.inShadow);
    return index;
}

// Reads the list block by block and appends each car behind the one named before it. A block whose
// lines come in another order ends the reading, while the trains made so far stay. The table's
// order of cars is the order that UpdateTrains and TrainIndexOf depend on.
void ParseTrainList(TrainTable& table, SplineTrackTable& tracks, const char* folder) {
    TextTableReader& reader = tracks.trainList;
    if (reader.IsLoaded()) {
        reader.Rewind();
        while (reader.NextLine()) {
            if (!reader.NextField() || !EqualsNoCase(reader.Field(), "#Track") || !reader.NextField())
                continue;
            char path[512];
            std::snprintf(path, sizeof path, "%s\\Tracks\\%s", folder, reader.Field());
            if (!reader.NextLine() || !reader.NextField() || !EqualsNoCase(reader.Field(), "#Train")) break;
            Train* first = nullptr;
            Train* previous = nullptr;
            int32_t cars = 0;
            while (reader.NextField()) {
                ++cars;
                TrainModel* model = FindTrainModel(table, reader.Field());
                // The model is loaded straight into the next free slot, and the count goes up on
                // success alone, so a failed load leaves the slot for the next name.
                if (model == nullptr && table.modelCount < kMaxTrainModels &&
                    LoadTrainModel(table.models[static_cast<size_t>(table.modelCount)], reader.Field()))
                    model = &table.models[static_cast<size_t>(table.modelCount++)];
                if (model == nullptr) continue;
                const int32_t index = CreateTrain(table, tracks, path, *model);
                // A car that could not be made is left out and the chain closes over the gap,
                // because previous still names the last car that exists.
                if (index < 0) continue;
                Train& car = table.cars[static_cast<size_t>(index)];
                if (first == nullptr) first = &car;
                car.first = first;
                car.prev = previous;
                if (previous != nullptr) previous->next = &car;
                previous = &car;
            }
            // cars counts the names, not the cars made. A block whose cars all failed is therefore
            // still read to its end with first at null, and the next block can follow.
            if (cars == 0) break;
            if (!reader.NextLine() || !reader.NextField() || !EqualsNoCase(reader.Field(), "#Start")) break;
            if (first != nullptr && reader.NextField()) {
                // On a track of 12 links the start is held within 0 to 11, the beginning of the
                // last link.
                const float last = static_cast<float>(first->track->linkCount() - 1);
                first->rearParam = std::clamp(reader.FieldFloat(), 0.0f, last);
            }
            if (!reader.NextLine() || !reader.NextField() || !EqualsNoCase(reader.Field(), "#Speed")) break;
            if (first != nullptr) {
                if (reader.NextField()) first->targetSpeed = reader.FieldFloat() * kKmhToMetresPerSecond;
                // The train starts at rest and accelerates to its target. The start values are
                // kept on the first car, which ResetTrains needs, since the other cars get their
                // places from it.
                first->speed = 0.0f;
                first->startParam = first->rearParam;
                first->startTargetSpeed = first->targetSpeed;
                first->startAccel = first->accel;
            }
        }
    }
    // Up to here the cars stand at their provisional place; a step of zero time couples them along
    // the track.
    UpdateTrains(table, 0.0f, nullptr);
}

void ComputeTrainPose(Train& car) {
    if (car.track == nullptr || car.carModel == nullptr) return;
    float front[3];
    float rear[3];
    car.track->PointAt(car.frontParam, front);
    car.track->PointAt(car.rearParam, rear);
    const TrainModel& m = *car.carModel;
    const float spacing = m.rearAxle - m.frontAxle;
    // The share of the front axle that puts the model's origin in the right place between the
    // axles. With axles at 30 and -20 the spacing is -50 and w is 0.4: the origin lies 20 of 50
    // units ahead of the rear axle.
    const float w = spacing != 0.0f ? m.rearAxle / spacing : 0.5f;
    float position[3];
    for (int k = 0; k < 3; ++k)
        position[k] = (w * front[k] + (1.0f - w) * rear[k]) * 0.1f;
    float forward[3] = {front[0] - rear[0], front[1] - rear[1], front[2] - rear[2]};
    // Both axles on one point: the track's own direction there.
    if (forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2] < 1e-12f)
        car.track->TangentAt(car.rearParam, forward);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    float rows[9];
    BasisFromForwardUp(forward, up, rows);
    PlaceBody(car.body, position, rows);
}

// Advances the table by one step. The first car moves by its speed; a follower reads the
// frontParam its predecessor got in this same pass, so visiting the cars in another order would
// let the train pull apart by a step.
void UpdateTrains(TrainTable& table, float dt, CarTriggers* triggers) {
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        if (car.track == nullptr || car.carModel == nullptr) continue;
        const SplineTrack& track = *car.track;
        // 1.
        if (car.speed < car.targetSpeed) car.speed = std::min(car.speed + car.accel * dt, car.targetSpeed);
        // The bound at targetSpeed stops the ramp from shooting past it and swinging around it.
        if (car.speed > car.targetSpeed) car.speed = std::max(car.speed - car.accel * dt, car.targetSpeed);
        // 2. The turn at either end of an open track.
        if (!track.closed) {
            // The last car watches the far end on behalf of the train. The head was already moved
            // in this pass, so for a train of several cars the new direction takes effect on the
            // next step.
            if (IsLastCar(car) && track.totalLength - track.DistanceAt(car.frontParam) < kTrackEndRoom) {
                Train& head = *car.first;
                // Forcing the sign instead of flipping it keeps the train going away from the end,
                // though this branch may run on several steps while the car is still close to it.
                head.speed = -std::fabs(head.speed);
                if (head.targetSpeed > 0.0f) head.targetSpeed = -head.targetSpeed;
            }
            if (car.prev == nullptr && track.DistanceAt(car.rearParam) < kTrackEndRoom) {
                car.speed = std::fabs(car.speed);
                if (car.targetSpeed < 0.0f) car.targetSpeed = -car.targetSpeed;
            }
        }
        // 3.
        const TrainModel& m = *car.carModel;
        if (car.prev == nullptr) {
            // Speed is in m/s and the track in game units: 20 m/s over 0.05 s moves 10 units.
            car.rearParam = AdvanceTrackDistance(track, car.rearParam, car.speed * dt * 10.0f);
        } else {
            const TrainModel& pm = *car.prev->carModel;
            // From the front axle ahead to its coupler, then from this car's rear coupler to its
            // rear axle. With couplers at 60 and -60 and axles at 40 and -40 on both cars that is
            // 20 + 20 = 40 units.
            car.rearParam = AdvanceTrackDistance(
                track, car.prev->frontParam, (pm.frontCoupler - pm.frontAxle) + (m.rearAxle - m.rearCoupler));
        }
        car.frontParam = AdvanceTrackDistance(track, car.rearParam, m.frontAxle - m.rearAxle);
        // 4.
        const Vec3 oldPosition = car.body.position;
        float oldRotation[3];
        // Position and rotation must be taken before ComputeTrainPose overwrites them, as the
        // velocities below are their change over dt.
        RotationVector(car.body.orientation, oldRotation);
        ComputeTrainPose(car);
        if (dt > 0.0f) {
            car.body.velocity = (car.body.position - oldPosition) * (1.0f / dt);
            float newRotation[3];
            RotationVector(car.body.orientation, newRotation);
            // Near a half turn a component can jump between about pi and -pi. From 3.1 to -3.1 the
            // difference is -6.2, which wraps to about 0.083 instead of a violent spin.
            car.body.angularVelocity = Vec3{Wrapped(newRotation[0] - oldRotation[0]) / dt,
                                            Wrapped(newRotation[1] - oldRotation[1]) / dt,
                                            Wrapped(newRotation[2] - oldRotation[2]) / dt};
        }
        // 5.
        if (dt > 0.0f && triggers != nullptr && (car.prev == nullptr || IsLastCar(car)))
            ReportTriggers(table, car, oldPosition, *triggers);
    }
}

// Puts the trains back to the values kept by ParseTrainList. Links, models and tracks stay, so the
// closing zero step can rebuild each chain from its first car.
void ResetTrains(TrainTable& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        car.accel = car.startAccel;
        car.rearParam = car.startParam;
        car.targetSpeed = car.startTargetSpeed;
        car.speed = 0.0f;
        if (car.voice >= 0) SoundSystem::StopVoice(car.voice);
        car.voice = -1;
    }
    UpdateTrains(table, 0.0f, nullptr);
}

// Cars go before models, because their bodies were made with the collision shapes that the models'
// parts hold. The links are cleared as well, so no slot keeps a pointer into a past race.
void FreeTrains(TrainTable& table) {
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        if (car.voice >= 0) SoundSystem::StopVoice(car.voice);
        car.voice = -1;
        DropPlacedBody(car.body);
        car.track = nullptr;
        car.prev = car.next = car.first = nullptr;
        car.carModel = nullptr;
    }
    for (int32_t i = 0; i < table.modelCount; ++i)
        FreeRailModel(table.models[static_cast<size_t>(i)].parts);
    table.count = 0;
    table.modelCount = 0;
}

void UpdateTrainShadowFade(TrainTable& table, float frameTime) {
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        if (car.carModel == nullptr) continue;
        FadeShadow(car.body, car.carModel->parts.bounds, frameTime, car.inShadow, car.shadowFactor);
    }
}

void QueueTrainModel(const Train& car, const RenderView& view) {
    if (car.track != nullptr && car.carModel != nullptr)
        QueueRailModel(car.body, car.carModel->parts.model, car.shadowFactor, car.drawDistance, view);
}

// Chooses the cars to be heard in one pass and applies the choice in a second. The first collects
// cars on sounding segments that are loud enough and sorts them by distance; the second stops the
// voices of the rest and starts or updates those chosen.
void UpdateTrainSounds(TrainTable& table, const RoadNet& net, const float listener[3], float volume,
                       float level) {
    int32_t candidates = 0;
    std::array<bool, kMaxTrains> kept{};
    const std::span<const RoadLink> links = net.links();
    const std::span<const RoadSegment> roads = net.segments();
    // Whether the track segment under an axle sounds: its road segment's
    // level is 0 or more.
    auto sounds = [&](const SplineTrack& track, float u) {
        const auto i = static_cast<int32_t>(std::floor(u));
        if (i < 0 || i > track.linkCount() - 1) return false;
        const int16_t link = track.links[static_cast<size_t>(i)];
        if (link < 0 || static_cast<size_t>(link) >= links.size()) return false;
        const int16_t road = links[static_cast<size_t>(link)].segment;
        return road >= 0 && static_cast<size_t>(road) < roads.size() &&
               roads[static_cast<size_t>(road)].level >= 0;
    };
    std::array<float, kMaxTrains> loudness{};
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        if (car.track == nullptr || car.carModel == nullptr || car.carModel->parts.sample < 0) continue;
        if (!sounds(*car.track, car.frontParam) && !sounds(*car.track, car.rearParam)) continue;
        const Vec3& v = car.body.velocity;
        // Loudness grows with speed and is full from about 3 m/s; a standing car gives 0 and drops
        // out below.
        const float m = std::min(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * 0.3333f, 1.0f);
        const float dx = car.body.position.x - listener[0];
        const float dy = car.body.position.y - listener[1];
        const float dz = car.body.position.z - listener[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Falls with the square of the distance: 1 at the listener, 0.25 at 75 metres.
        const float gain = std::min(1.0f, (75.0f / (d + 75.0f)) * (75.0f / (d + 75.0f)));
        // A car already playing stays down to 0.01, a silent one needs more than 0.011, so a car
        // at the limit does not switch on and off from call to call.
        if (!(level * gain * m * 0.7f > (car.voice >= 0 ? 0.01f : 0.011f))) continue;
        loudness[static_cast<size_t>(i)] = m;
        // The sort key is the distance in whole centimetres, 12.5 metres being 1250.
        table.soundOrder[static_cast<size_t>(candidates++)] = {static_cast<int32_t>(d * 100.0f), i};
    }
    HeapSortByInt(table.soundOrder.data(), candidates);
    for (int32_t k = 0; k < std::min(candidates, kTrainVoices); ++k)
        kept[static_cast<size_t>(table.soundOrder[static_cast<size_t>(k)].value)] = true;
    for (int32_t i = 0; i < table.count; ++i) {
        Train& car = table.cars[static_cast<size_t>(i)];
        if (!kept[static_cast<size_t>(i)]) {
            if (car.voice >= 0) SoundSystem::StopVoice(car.voice);
            car.voice = -1;
            continue;
        }
        // A start may fail when no voice is to spare; the car then stays silent and tries again on
        // the next call.
        if (car.voice < 0) car.voice = SoundSystem::PlaySampleIfSpare(car.carModel->parts.sample, 3, 2);
        if (car.voice < 0) continue;
        SoundSystem::SetVoiceDistance(car.voice, 30.0f);
        SoundSystem::SetVoiceVolume(car.voice, volume * level * loudness[static_cast<size_t>(i)]);
        SoundSystem::SetVoicePosition(car.voice, car.body.position.x, car.body.position.y,
                                      car.body.position.z);
    }
}

// Counts the chain ends passed before the car. With trains of 3 and 2 cars, entries 0 to 2 give 0
// and entries 3 and 4 give 1. This needs the cars of a train side by side in the table.
int32_t TrainIndexOf(const TrainTable& table, const Train& car) {
    int32_t index = 0;
    for (int32_t i = 0; i < table.count; ++i) {
        const Train& c = table.cars[static_cast<size_t>(i)];
        if (&c == &car) return index;
        if (c.next == nullptr) ++index;
    }
    return index;
}

}  // namespace bm

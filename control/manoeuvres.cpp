/*
 * Recognises and scores a player's overtakings, slides and jumps, frame by frame. Each car has a
 * ring of records that go from running to waiting and then to scored or failed, and are dropped
 * once their display time is over. UpdateManoeuvres drives it: the three detectors open and
 * advance records, then UpdateCombos runs the timers down, counts the combo and lets
 * SettleManoeuvreRing close the gaps. The detectors share CancelManoeuvres, so a spoiled manoeuvre
 * of one kind also fails the unsettled ones of the others. The running slide and overtaking totals
 * lie in the car beside the ring.
 */
#include "control/manoeuvres.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/car_flags.h"
#include "platform/math3d.h"
#include "platform/text/text_database.h"
#include "platform/vec3.h"
#include "race/action_replay.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"

namespace bm {
namespace {

using race_cars::Computer;

constexpr float kDisplayTime = 5.0f;     // seconds a decided record stays on show
constexpr float kOvertakeWindow = 3.0f;  // seconds between gains that add up
constexpr float kCleanContact = 1.0f;    // a contact this recent spoils a gain
constexpr float kCleanPayout = 4.0f;     // no contact for this long pays an overtaking
constexpr float kSlideSpeed = 7.0f;      // m/s
constexpr float kSlideQuality = 0.25f;
constexpr float kSlideOffRoad = 120.0f;  // units of lateral offset
// The square of 250, compared with a squared distance so that no root is needed.
constexpr float kJumpRoadDistanceSq = 62500.0f;
constexpr float kStoppedSpeed = 2.5f;
constexpr int32_t kMostCombo = 5;

// k counts from the oldest record, so k = 0 is the read slot and RingCount - 1 the newest.
ManoeuvreRecord& RingRecord(CarManoeuvres& car, int32_t k) {
    return car.Manoeuvres[(car.ManoeuvreRead + k) % kManoeuvreSlots];
}

int32_t RingCount(const CarManoeuvres& car) {
    return std::min<int32_t>(car.ManoeuvreCount, kManoeuvreSlots);
}

// The size a failed record's value must reach to stay in the ring. The negative default exempts a
// kind from the test, so its failed records stay until their timers end.
float ManoeuvreThreshold(uint16_t kind) {
    switch (kind) {
        case 1:
            return 1.0f;
        case 2:
        case 3:
            return 10.0f;
        case 4:
            return 5.0f;
        default:
            return -1.0f;  // not a kind the ring settles
    }
}

void EmptyRecord(ManoeuvreRecord& r) {
    r = ManoeuvreRecord{};
}

float FloorOf(float v) {
    return std::floor(v);
}

// The clamp comes before the cast because a float outside the range of uint16_t has no defined
// conversion. 12.9 gives 12, a negative value 0, and anything above 65535 gives 65535.
uint16_t PointsOf(float v) {
    return static_cast<uint16_t>(std::clamp(FloorOf(v), 0.0f, 65535.0f));
}

// Start times use the replay state's clock, so UpdateSlide can pass them on when it requests an
// action replay.
float Now() {
    return CurrentReplayState().RaceClock;
}

// Null for a slot outside the race's participants. The callers then skip the participant's score
// but still settle the record.
CarSetup* ParticipantOf(const CarCore& car) {
    return car.Slot >= 0 && car.Slot < kRaceCarCount ? &RaceInfo.Cars[car.Slot] : nullptr;
}

// The car's place on the track roads (without track roads the record keeps
// its start values: the road runs along +z).
const TrackPosition& TrackPositionOf(const CarCore& car) {
    static const TrackPosition kNone;
    if (car.Slot < 0 || car.Slot >= kMaxCars) return kNone;
    return Roads().cars[static_cast<size_t>(car.Slot)].trackPosition;
}

}  // namespace

void ClearManoeuvreRing(CarManoeuvres& car) {
    for (ManoeuvreRecord& r : car.Manoeuvres)
        EmptyRecord(r);
    car.ManoeuvreCount = 0;
    car.ManoeuvreRead = 0;
}

// Tests the failed records against their thresholds, then packs the ring without changing the
// order of the live ones. Returns true when a failed record is large enough to count against the
// player, which UpdateCombos turns into a negative combo.
bool SettleManoeuvreRing(CarManoeuvres& car) {
    bool met = false;
    car.ManoeuvreCount = static_cast<uint16_t>(RingCount(car));
    car.ManoeuvreRead %= kManoeuvreSlots;
    // 1. Each pass moves the live records behind a free slot one slot on;
    // the ring shrinks by one slot per pass that found a free one.
    while (car.ManoeuvreCount > 0) {
        int32_t freeSlot = -1;
        for (int32_t k = 0; k < car.ManoeuvreCount; ++k) {
            const int32_t slot = (car.ManoeuvreRead + k) % kManoeuvreSlots;
            ManoeuvreRecord& r = car.Manoeuvres[slot];
            if (r.State == kManoeuvreFailed) {
                const float threshold = ManoeuvreThreshold(r.Kind);
                if (threshold >= 0.0f) {
                    // Cancelled records hold negated values, hence the absolute value. A record of
                    // kind 4 cancelled at 8 holds -8 and stays, while one at -3 is dropped.
                    if (std::fabs(r.Value) >= threshold) {
                        met = true;
                    } else {
                        r.State = kManoeuvreDropped;
                    }
                }
            }
            // With A, free, B, free in the ring, the first pass moves B to the second slot and
            // leaves the last one free, so the count falls to 3. The second pass finds the third
            // slot free and cuts the count to 2. The third finds no gap and ends the loop.
            if (r.State <= 0) {
                freeSlot = slot;
            } else if (freeSlot >= 0) {
                car.Manoeuvres[freeSlot] = r;
                r.State = kManoeuvreDropped;
                freeSlot = slot;
            }
        }
        if (freeSlot < 0) break;
        --car.ManoeuvreCount;
    }
    // 2.
    for (ManoeuvreRecord& r : car.Manoeuvres)
        if (r.State == kManoeuvreDropped) EmptyRecord(r);
    return met;
}

ManoeuvreRecord& OpenManoeuvre(CarManoeuvres& car, uint16_t kind, float startTime) {
    car.ManoeuvreRead %= kManoeuvreSlots;
    int32_t slot = 0;
    if (car.ManoeuvreCount < kManoeuvreSlots) {
        slot = (car.ManoeuvreRead + car.ManoeuvreCount) % kManoeuvreSlots;
        ++car.ManoeuvreCount;
    } else {
        // A full ring gives up its oldest record. Moving the read slot on makes the reused slot
        // the newest, and the count stays at its limit.
        slot = car.ManoeuvreRead;
        car.ManoeuvreRead = static_cast<uint16_t>((car.ManoeuvreRead + 1) % kManoeuvreSlots);
    }
    ManoeuvreRecord& r = car.Manoeuvres[slot];
    EmptyRecord(r);
    r.Kind = kind;
    r.State = kManoeuvreRunning;
    r.StartTime = startTime;
    return r;
}

// Fails every running or waiting record of the car, whatever its kind, and resets the slide and
// overtaking progress. Records already scored or failed keep their state. OvertakeCount is not
// touched here.
void CancelManoeuvres(CarManoeuvres& car) {
    // 1.
    car.SlideValue = 0.0f;
    car.SlideTime = 0.0f;
    car.OvertakeTimer = -1.0f;
    // 2.
    for (ManoeuvreRecord& r : car.Manoeuvres) {
        if (r.State != kManoeuvreRunning && r.State != kManoeuvreWaiting) continue;
        // The sign marks the value as lost, for display and for the threshold test. A waiting
        // record whose display has already run out is not shown again, but a running one is,
        // because its timer stands at -1 until it ends.
        if (r.Value > 0.0f) {
            r.Value = -r.Value;
            if (r.Timer > 0.0f || r.State == kManoeuvreRunning) r.Timer = kDisplayTime;
        }
        // Without this a manoeuvre that had already qualified for a combo would keep its mark
        // after failing.
        r.Counted = 0;
        r.State = kManoeuvreFailed;
    }
}

// Gains that follow each other within the window add up in one record, which is paid when the
// window ends without a further change of place. Losing a place, or gaining one just after a
// contact, fails it instead.
void UpdateOvertaking(ManoeuvreCar car, const ManoeuvreLinks& links) {
    const CarCore& carCore = car;
    CarManoeuvres& carManoeuvres = car;
    const CarRaceState& carRaceState = car;
    const CarScriptFields& carScriptFields = car;
    // A smaller position is better, so going from 5th to 3rd gives 2 and losing a place gives a
    // negative number.
    const float dt = CurrentFrameTime().FrameTime;
    // 1.
    const int32_t gained = carRaceState.PrevPosition - carScriptFields.Position;
    // 2.
    ManoeuvreRecord* record = nullptr;
    // The search runs from the newest record back and passes over settled ones, so an overtaking
    // still on display does not take up new gains.
    for (int32_t k = RingCount(car) - 1; k >= 0 && record == nullptr; --k) {
        ManoeuvreRecord& r = RingRecord(car, k);
        if (r.Kind == kManoeuvreOvertake && r.State < kManoeuvreFailed) record = &r;
    }
    // 4.
    if (record == nullptr) {
        if (gained > 0 && carRaceState.SinceBodyContact > kCleanContact) {
            ManoeuvreRecord& r = OpenManoeuvre(car, kManoeuvreOvertake, Now());
            r.Value = static_cast<float>(gained);
            r.Timer = kDisplayTime;
            carManoeuvres.OvertakeCount = gained;
            carManoeuvres.OvertakeTimer = kOvertakeWindow;
        }
        return;
    }
    // 3.
    ManoeuvreRecord& r = *record;
    if (gained == 0) {
        if (carManoeuvres.OvertakeTimer <= 0.0f) return;
        carManoeuvres.OvertakeTimer -= dt;
        if (carManoeuvres.OvertakeTimer > 0.0f) {
            // The first frame without a gain turns the record to waiting. The timer must be set
            // again here because UpdateCombos puts it at -1 for a running record.
            if (r.State == kManoeuvreRunning) {
                r.State = kManoeuvreWaiting;
                r.Timer = kDisplayTime;
            }
            if (carRaceState.SinceBodyContact < kCleanContact) {
                r.Value = static_cast<float>(carManoeuvres.OvertakeCount);
                CancelManoeuvres(car);
            }
            return;
        }
        carManoeuvres.OvertakeTimer = -1.0f;
        r.State = kManoeuvreFailed;
        if (carManoeuvres.OvertakeCount <= 0) {
            carManoeuvres.OvertakeCount = 0;
            return;
        }
        // A contact 2 s before the last gain is 5 s old when the 3 s window ends, so it still
        // pays. The record was marked failed above, and only this branch turns it into a scored
        // one.
        if (carRaceState.SinceBodyContact > kCleanPayout) {
            if (CarSetup* participant = ParticipantOf(car))
                participant->UeberholPunkte += carManoeuvres.OvertakeCount;
            if (links.Hud != nullptr) {
                char message[300];
                std::snprintf(message, sizeof message, "%i%s", carManoeuvres.OvertakeCount,
                              links.Texts != nullptr ? links.Texts->GetUiText(kOvertakeText) : "");
                links.Hud->AppendCarMessage(carCore.Slot, message);
            }
            r.Value = static_cast<float>(carManoeuvres.OvertakeCount);
            // Two places gained give 20 points for the combo, while the participant's own score
            // above rises by 2.
            r.Points = static_cast<uint16_t>(std::clamp(carManoeuvres.OvertakeCount * 10, 0, 65535));
            r.State = kManoeuvreScored;
            r.Counted = 1;
        } else {
            r.Value = static_cast<float>(carManoeuvres.OvertakeCount);
            CancelManoeuvres(car);
        }
        carManoeuvres.OvertakeCount = 0;
        return;
    }
    if (gained > 0 && carRaceState.SinceBodyContact > kCleanContact) {
        // Each clean gain restarts the window: one place and, 2 s later, two more give a count of
        // 3 and a fresh 3 s.
        carManoeuvres.OvertakeCount += gained;
        r.Value = static_cast<float>(carManoeuvres.OvertakeCount);
        r.Timer = kDisplayTime;
        carManoeuvres.OvertakeTimer = kOvertakeWindow;
        return;
    }
    // Reached for a lost place, or for a gain within a second of a contact. Only this record
    // fails; slides and jumps go on, unlike after CancelManoeuvres.
    r.Value = -r.Value;
    r.State = kManoeuvreFailed;
    r.Points = 0;
    carManoeuvres.OvertakeCount = 0;
    carManoeuvres.OvertakeTimer = -1.0f;
}

// Measures a slide as distance along the road weighted by its quality, summed in SlideValue. A
// slide that breaks off waits for up to a second: it can resume in the first half, and is settled
// at the end.
void UpdateSlide(ManoeuvreCar car, const ManoeuvreLinks& links) {
    CarManoeuvres& carManoeuvres = car;
    const CarMotion& carMotion = car;
    const CarRaceState& carRaceState = car;
    const float dt = CurrentFrameTime().FrameTime;
    const float* m = carMotion.Rot;
    const float side[3] = {m[0], m[3], m[6]};
    const float up[3] = {m[1], m[4], m[7]};
    const float forward[3] = {m[2], m[5], m[8]};
    // The velocity across the car's up axis, its size and direction.
    const float along = Dot3(carMotion.Vel, up);
    const float v[3] = {carMotion.Vel[0] - along * up[0], carMotion.Vel[1] - along * up[1],
                        carMotion.Vel[2] - along * up[2]};
    const float speed = std::sqrt(Dot3(v, v));
    float n[3] = {};
    if (speed > 0.0f) {
        for (int i = 0; i < 3; ++i)
            n[i] = v[i] / speed;
    }
    float drift = std::asin(std::clamp(Dot3(side, n), -1.0f, 1.0f));
    // Drift counts only while the lateral acceleration has the opposite sign to it; otherwise the
    // quality becomes 0 and the frame is no slide.
    if (!(carMotion.AccelLat * drift < 0.0f)) drift = 0.0f;
    const float weight = carMotion.GripCopy * Tunables().Gravity;
    // The share of the available grip used sideways times the drift angle in radians. At full grip
    // 0.3 rad gives 0.3, which passes the 0.25 limit; at half grip it gives 0.15 and does not.
    const float quality = weight > 0.0f ? std::fabs(carMotion.AccelLat) / weight * std::fabs(drift) : 0.0f;
    const TrackPosition& track = TrackPositionOf(car);
    const float roadForward[3] = {track.roadFrame[2], track.roadFrame[5], track.roadFrame[8]};
    const float lateral = track.lateral;
    const float a = Dot3(roadForward, n) * speed;
    // Distance covered along the road in this frame, negative when moving against it. At 20 m/s
    // and 0.05 s it is 1 m, which adds 0.3 to the slide at a quality of 0.3.
    const float d = dt * a;
    // The window grows with the slide and reaches one second before it. After 2 s of sliding, a
    // contact 2.5 s ago still counts, one 3.5 s ago does not.
    const bool contact = carManoeuvres.SlideTime + 1.0f > carRaceState.SinceStaticContact ||
                         carManoeuvres.SlideTime + 1.0f > carRaceState.SinceBodyContact;
    const bool sliding = quality > kSlideQuality && speed > kSlideSpeed;
    const bool offRoad = std::fabs(lateral) > kSlideOffRoad;
    const bool wasEmpty = carManoeuvres.ManoeuvreCount == 0;
    bool active = false;
    for (int32_t k = RingCount(car) - 1; k >= 0; --k) {
        ManoeuvreRecord& r = RingRecord(car, k);
        if (r.Kind != kManoeuvreSlide) continue;
        if (r.State == kManoeuvreRunning) {
            // 1.
            carManoeuvres.SlideTime += dt;
            carManoeuvres.SlideTurned = 0;
            if (carManoeuvres.SlideValue > 10.0f) r.Counted = 1;
            if (sliding && !contact) {
                if (d < 0.0f || offRoad) {
                    CancelManoeuvres(car);
                } else {
                    carManoeuvres.SlideValue += std::fabs(d * quality);
                    carManoeuvres.SlideHold = 0.0f;
                    r.Value = FloorOf(carManoeuvres.SlideValue);
                    r.Points = PointsOf(carManoeuvres.SlideValue);
                }
            } else {
                // The state and timer are set before the cancel below, so a slide that ends in a
                // contact is failed by it and stays on display for the full time.
                r.State = kManoeuvreWaiting;
                r.Timer = kDisplayTime;
                if (contact || speed <= kSlideSpeed) {
                    CancelManoeuvres(car);
                } else if (Dot3(forward, roadForward) < 0.0f) {
                    // Noted only at the moment the slide breaks off. If it has not resumed half a
                    // second later, having pointed against the road then cancels it.
                    carManoeuvres.SlideTurned = 1;
                }
            }
            active = true;
        } else if (r.State == kManoeuvreWaiting) {
            // 2.
            carManoeuvres.SlideHold += dt;
            if (carManoeuvres.SlideHold >= 1.0f) {
                // A value of 10 gives 2 - 1 = 1 and is paid; 9.9 gives 0 and fails. The replay
                // branch needs a score of 7, which is a value of 40.
                const int32_t score = static_cast<int32_t>(FloorOf(carManoeuvres.SlideValue * 0.2f)) - 1;
                if (score >= 1) {
                    if (CarSetup* participant = ParticipantOf(car)) participant->SlideScore += score;
                    r.Points = PointsOf(carManoeuvres.SlideValue);
                    r.Value = FloorOf(carManoeuvres.SlideValue);
                    r.State = kManoeuvreScored;
                    carManoeuvres.SlidePoints += r.Points;
                    if (score > 6) {
                        const float mean = carManoeuvres.SlideReplayCount > 0
                                               ? carManoeuvres.SlideReplaySum /
                                                     static_cast<float>(carManoeuvres.SlideReplayCount)
                                               : carManoeuvres.SlideValue;
                        // Only a slide at least as good as the mean of those already chosen asks
                        // for a replay, and the first one is its own mean. After slides of 40 and
                        // 45 the mean is 42.5, so one of 41 is passed over.
                        if (carManoeuvres.SlideValue >= mean) {
                            carManoeuvres.SlideReplaySum += carManoeuvres.SlideValue;
                            ++carManoeuvres.SlideReplayCount;
                            if (links.Replay != nullptr)
                                RequestActionReplay(
                                    *links.Replay, 2, 1.0f, r.StartTime - 3.0f,
                                    links.ReplayHold != nullptr ? *links.ReplayHold : ActionReplayHold{});
                        }
                    }
                    r.Counted = 1;
                }
                // The zero lets step 3 open a new slide, even in this same frame, because active
                // is not set on this path.
                carManoeuvres.SlideValue = 0.0f;
                if (r.State != kManoeuvreScored) r.State = kManoeuvreFailed;
            } else if (contact) {
                CancelManoeuvres(car);
                active = true;
            } else if (carManoeuvres.SlideHold >= 0.5f) {
                if (carManoeuvres.SlideTurned != 0) {
                    CancelManoeuvres(car);
                    active = true;
                }
            } else if (sliding) {
                // Sliding again within half a second continues the same record and its total, so a
                // short break does not split a slide.
                r.State = kManoeuvreRunning;
                if (d < 0.0f || offRoad) {
                    CancelManoeuvres(car);
                } else {
                    carManoeuvres.SlideTime += dt;
                    carManoeuvres.SlideValue += d * quality;
                    carManoeuvres.SlideHold = 0.0f;
                    r.Value = FloorOf(carManoeuvres.SlideValue);
                    r.Points = PointsOf(carManoeuvres.SlideValue);
                }
                active = true;
            }
        }
    }
    // 3.
    if (!active && sliding && a > 0.0f && std::fabs(lateral) < kSlideOffRoad &&
        carManoeuvres.SlideValue == 0.0f) {
        ManoeuvreRecord& r = OpenManoeuvre(car, kManoeuvreSlide, Now());
        carManoeuvres.SlideValue = d * quality;
        carManoeuvres.SlideHold = 0.0f;
        carManoeuvres.SlideTime = dt;
        r.Value = carManoeuvres.SlideValue;
    }
    // 4.
    if (carManoeuvres.SlideHold >= 1.5f || wasEmpty) carManoeuvres.SlideTime = 0.0f;
}

// A jump runs while sides is 2 and is worth a tenth of the ground distance from its start. After
// landing it waits about a second, in which it can still be cancelled, before it scores.
void UpdateJump(ManoeuvreCar car, bool stopped, int32_t sides) {
    const CarCore& carCore = car;
    const CarMotion& carMotion = car;
    const CarScriptFields& carScriptFields = car;
    const CarStepState& carStepState = car;
    // 1.
    bool alongRoad = true;
    const RoadState& roads = Roads();
    if (roads.track.loaded() && carCore.Slot >= 0 && carCore.Slot < kMaxCars) {
        const int32_t segment = roads.cars[static_cast<size_t>(carCore.Slot)].trackPosition.segment;
        if (segment >= 0 && static_cast<size_t>(segment) < roads.track.segments.size()) {
            const TrackSegment& s = roads.track.segments[static_cast<size_t>(segment)];
            const float fx = s.orientation[2];
            const float fz = s.orientation[8];
            const float vx = carMotion.Vel[0];
            const float vz = carMotion.Vel[2];
            const float lengths = std::sqrt((fx * fx + fz * fz) * (vx * vx + vz * vz));
            // Height is left out of both vectors. A cosine of 0.5 allows up to 60 degrees between
            // travel and road; a car without ground speed gets 0 and so counts as not along the
            // road.
            const float cosine = lengths > 0.0f ? (fx * vx + fz * vz) / lengths : 0.0f;
            alongRoad =
                cosine >= 0.5f && GroundDistanceSquared(carMotion.Pos, s.position) <= kJumpRoadDistanceSq;
        } else {
            alongRoad = false;
        }
    }
    // 2.
    bool handled = false;
    const float damage = FloorOf(carScriptFields.Damage);
    for (int32_t k = 0; k < RingCount(car); ++k) {
        ManoeuvreRecord& r = RingRecord(car, k);
        if (r.Kind != kManoeuvreJump) continue;
        const bool cancel =
            stopped || !alongRoad || damage - r.StartDamage > 5.0f || carStepState.PlacementTimer > 0.0f;
        if (r.State == kManoeuvreRunning) {
            if (sides == 2) {
                if (cancel) {
                    r.Timer = kDisplayTime;
                    CancelManoeuvres(car);
                } else {
                    r.Value = GroundDistance(carMotion.Pos, r.StartPosition) * 0.1f;
                    r.Points = PointsOf(r.Value);
                }
            } else {
                if (cancel) {
                    CancelManoeuvres(car);
                } else if (r.Value < 5.0f) {
                    r.State = kManoeuvreDropped;
                } else {
                    r.State = kManoeuvreWaiting;
                    r.Counted = 1;
                }
                r.Timer = kDisplayTime;
            }
            handled = true;
        } else if (r.State == kManoeuvreWaiting) {
            if (sides == 2) {
                // The timer started at 5 on landing, so this covers the first half second. A
                // bounce in that time opens no new jump; a later one does.
                if (r.Timer > 4.5f) handled = true;
            } else {
                // For the first second after landing, a stop, leaving the road or fresh damage
                // still cancels the jump. After that it scores and keeps the rest of its display
                // time.
                if (r.Timer > 4.0f) {
                    if (cancel) CancelManoeuvres(car);
                } else {
                    r.Points = PointsOf(r.Value);
                    r.State = kManoeuvreScored;
                }
                handled = true;
            }
        }
    }
    // 3.
    if (!handled && sides == 2) {
        ManoeuvreRecord& r = OpenManoeuvre(car, kManoeuvreJump, Now());
        // UpdateCombos leaves the timer at -1 while the jump runs, and landing sets it.
        r.Timer = -1.0f;
        r.StartPosition[0] = carMotion.Pos[0];
        r.StartPosition[1] = 0.0f;
        r.StartPosition[2] = carMotion.Pos[2];
        r.StartDamage = damage;
    }
}

// Must run after the detectors, as it ages the timers they set and removes the records that are
// done. ComboCount is the number of counting records, negated while a large enough failed record
// is in the ring.
void UpdateCombos(CarManoeuvres& car) {
    const float dt = CurrentFrameTime().FrameTime;
    // 1.
    int32_t combo = 0;
    int32_t points = 0;
    for (int32_t k = 0; k < RingCount(car); ++k) {
        ManoeuvreRecord& r = RingRecord(car, k);
        bool counts = false;
        switch (r.State) {
            case kManoeuvreRunning:
                // Any running manoeuvre holds the combo open, since its clock starts again in each
                // such frame.
                car.ComboClock = 0.0f;
                r.Timer = -1.0f;
                break;
            case kManoeuvreWaiting:
                if (r.Timer > 0.0f) {
                    r.Timer -= dt;
                    counts = r.Counted != 0;
                }
                break;
            case kManoeuvreFailed:
            case kManoeuvreScored:
                // A scored record counts for the combo whatever its timer.
                counts = r.State == kManoeuvreScored && r.Counted != 0;
                // A timer that ran down to exactly 0 ends the display too,
                // or the record would stay in the ring for good.
                if (r.Timer > 0.0f) {
                    r.Timer -= dt;
                    if (r.Timer <= 0.0f) r.Timer = -1.0f;
                }
                if (r.Timer < 0.0f) r.State = kManoeuvreDropped;
                break;
            default:
                break;
        }
        if (counts) {
            ++combo;
            points += r.Points;
        }
    }
    // Only the count is limited. The points still include the records beyond the fifth.
    combo = std::min(combo, kMostCombo);
    // 2.
    if (SettleManoeuvreRing(car)) combo = -combo;
    // 3.
    car.ComboClock += dt;
    // After 5 s without a running manoeuvre a combo of two or more is closed and the ring cleared.
    // A negated combo does not pass the test and stays until its records expire. The values stored
    // below were taken before the clearing, so this frame still reports the full combo.
    if (car.ComboClock > 5.0f && combo > 1) {
        for (ManoeuvreRecord& r : car.Manoeuvres) {
            r.Points = 0;
            r.State = kManoeuvreDropped;
        }
        static_cast<void>(SettleManoeuvreRing(car));  // nothing is left to settle against a threshold
    }
    car.ComboCount = combo;
    car.ComboPoints = points;
}

void UpdateManoeuvres(ManoeuvreCar car, const ManoeuvreLinks& links) {
    const CarCore& carCore = car;
    CarManoeuvres& carManoeuvres = car;
    const CarMotion& carMotion = car;
    const CarScriptFields& carScriptFields = car;
    RaceState& state = CurrentRaceState();
    if (state.ScoringEnabled == 0) return;
    if (Roads().track.loaded() && carScriptFields.Lap < 1) return;
    // 1.
    carManoeuvres.RaceTopSpeed = std::max(carManoeuvres.RaceTopSpeed, carMotion.Speed);
    // 2.
    if (Computer(car)) return;
    // 3.
    UpdateOvertaking(car, links);
    UpdateSlide(car, links);
    // 4.
    const float dt = CurrentFrameTime().FrameTime;
    for (float& hold : state.ManoeuvreHold)
        if (hold > 0.0f) hold -= dt;
    // 5.
    int32_t sides = 0;
    bool stopped = true;
    // A running hold counts its side as raised whatever the flags say, and keeps a slow car from
    // being taken as stopped. Both sides are needed for a jump; one alone gives 1 and ends it like
    // a landing.
    if (carMotion.Speed > kStoppedSpeed || state.ManoeuvreHold[0] > 0.0f || state.ManoeuvreHold[1] > 0.0f) {
        if ((carCore.Flags & 0x5u) == 0 || state.ManoeuvreHold[0] > 0.0f) ++sides;
        if ((carCore.Flags & 0xAu) == 0 || state.ManoeuvreHold[1] > 0.0f) ++sides;
        stopped = false;
    }
    UpdateJump(car, stopped, sides);
    // 6.
    UpdateCombos(car);
}

}  // namespace bm

/*
 * Runs the player's crosshair gun and carries out shots for the player and computer drivers alike.
 * UpdatePlayerGun works once per frame on one shared PlayerGunState: it picks a target, moves the
 * crosshair, arms or disarms the gun and fires when button and delay allow. FireGunShot then
 * traces the ray, plays the sounds and applies the effects of the hit; only the player's path goes
 * on to ReportShot. View positions and Car::Pos are in game units, bodies and traces in metres,
 * with ten units to the metre, so the factors 0.1 and 10 mark the crossings.
 */
#include "control/player_gun.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/crash_responses.h"
#include "control/objectives.h"
#include "control/pursuit_objectives.h"
#include "control/race_frame_context.h"
#include "drivers/ki_driver.h"
#include "effects/particles.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "physics/world_queries.h"
#include "platform/config.h"
#include "platform/random.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "vehicles/car.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_inputs.h"
#include "vehicles/exhaust_flames.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm {

namespace {

constexpr float kTargetRange = 200.0f;  // metres (the rapid-fire gun counts distances half)
constexpr int32_t kShotSparks = 32;
constexpr uint32_t kShotSparkColour = 0xFFFFA040u;
constexpr int32_t kGunImpulseSlots = 8;

// The small blasts of shots into the level, each linked into the physics
// world until it has run out.
struct GunImpulses {
    ExplosionImpulse slots[kGunImpulseSlots];
};
GunImpulses& Impulses() {
    // The slots must outlive the shot because AddShotBlast hands their addresses to the physics
    // world.
    static GunImpulses impulses;
    return impulses;
}

struct GunCandidate {
    int32_t car = -1;
    float distance = 0.0f;  // metres (halved with the rapid-fire gun)
    float screen[2] = {};
};

bool Available(const Car& player) {
    const RaceCheatFlags& cheats = CurrentRaceCheats();
    if (CurrentRaceState().RacePhase == kPhaseEnding) return false;
    if ((player.Flags & kCarComputerDriven) != 0) return false;
    // The slot is checked before it indexes Controller; a negative entry there means the car has
    // no gun either.
    if (player.Slot < 0 || player.Slot >= kRaceCarCount || RaceInfo.Controller[player.Slot] < 0) return false;
    // The race's own permission also holds in split screen, while the cheat is refused there.
    return RaceInfo.ShootingEnabled != 0 || (cheats.GunEveryRace != 0 && RaceInfo.SplitScreen == 0);
}

// The view's right, up and viewing axes (the columns of its rotation).
Vec3 ViewAxis(const RenderView& view, int column) {
    // The rotation is stored row by row, so column 2 reads elements 2, 5 and 8.
    return Vec3{view.orientation[column], view.orientation[3 + column], view.orientation[6 + column]};
}

// The screen position of a point (game units) in the view: false behind a
// depth of 1 or outside the view.
bool Project(const RenderView& view, const Vec3& point, float out[2]) {
    const Vec3 v = point - Vec3{view.position[0], view.position[1], view.position[2]};
    const float z = Dot(ViewAxis(view, 2), v);
    // Points behind or nearly at the eye are rejected before the division by z; the negated test
    // also rejects a NaN depth.
    if (!(z > 1.0f)) return false;
    const float w = view.viewportWidth;
    const float h = view.viewportHeight;
    const float fx = view.projectionDistance * view.pixelScaleX;
    const float fy = view.projectionDistance * view.pixelScaleY;
    // Offsets shrink with depth and are measured from the middle pixel: in a view 1280 wide, a
    // point straight ahead lands at 639.5. The vertical term is subtracted because screen y grows
    // downwards.
    out[0] = Dot(ViewAxis(view, 0), v) * fx / z + (w * 0.5f - 0.5f);
    out[1] = (h * 0.5f - 0.5f) - Dot(ViewAxis(view, 1), v) * fy / z;
    return out[0] >= 0.0f && out[0] <= w && out[1] >= 0.0f && out[1] <= h;
}

// The middle of the car's model box, turned and moved with the car.
Vec3 CarCentre(const Car& car) {
    float local[3] = {};
    // Without a model the local middle stays 0 and the result is the car's own position.
    if (const Model* model = ModelAt(car.ModelIndex)) {
        for (int k = 0; k < 3; ++k)
            local[k] = (model->bounds[k] + model->bounds[k + 3]) * 0.5f;
    }
    Vec3 c;
    c.x = car.Pos[0] + car.Rot[0] * local[0] + car.Rot[1] * local[1] + car.Rot[2] * local[2];
    c.y = car.Pos[1] + car.Rot[3] * local[0] + car.Rot[4] * local[1] + car.Rot[5] * local[2];
    c.z = car.Pos[2] + car.Rot[6] * local[0] + car.Rot[7] * local[1] + car.Rot[8] * local[2];
    return c;
}

// The target nearest the crosshair, preferring those within the far
// distance.
GunCandidate ChooseTarget(const CarArray& cars, const Car& player, const RenderView& view,
                          const PlayerGunState& gun, float far, bool rapid) {
    GunCandidate best;
    float bestS = 0.0f;
    for (int32_t i = 0; i < std::min(cars.NumCars, kRaceCarCount); ++i) {
        const Car& car = cars[i];
        if (i == player.Slot || car.Active == 0 || RaceInfo.ShootingTargets[i] == 0) continue;
        float d = Length(car.Body.position - player.Body.position);
        // Halving the distance doubles the reach: a car 300 m away counts as 150 and passes the
        // limit of 200. The far distance is compared with the halved value too.
        if (rapid) d *= 0.5f;
        if (!(d < kTargetRange)) continue;
        GunCandidate c;
        c.car = i;
        c.distance = d;
        if (!Project(view, CarCentre(car), c.screen)) continue;
        const float dx = c.screen[0] - gun.Crosshair[0];
        const float dy = c.screen[1] - gun.Crosshair[1];
        const float s = dx * dx + dy * dy;
        bool take = false;
        // Once the best is within far, a rival must be within far and nearer to the crosshair;
        // until then either is enough. With far at 85, a car at 60 replaces one at 150 even if it
        // is further from the crosshair, and the one at 150 cannot win the place back.
        if (best.car < 0) {
            take = true;
        } else if (best.distance < far) {
            take = c.distance < far && s < bestS;
        } else {
            take = c.distance < far || s < bestS;
        }
        if (take) {
            best = c;
            bestS = s;
        }
    }
    return best;
}

// One axis of the pad's stick state.
float StickAxis(float s, float push, float other, float dt, float f) {
    if (push > 0.0f) {
        s = std::max(s, 0.0f) + dt * f;
        return std::min(s, 1.0f);
    }
    if (push < 0.0f) {
        s = std::min(s, 0.0f) - dt * f;
        return std::max(s, -1.0f);
    }
    if (other == 0.0f) return 0.0f;
    if (s > 0.0f) return std::max(s - dt * 4.0f, 0.0f);
    return std::min(s + dt * 4.0f, 0.0f);
}

void CrosshairSpeed(PlayerGunState& gun, const PlayerGunFrame& frame, bool pad, float height) {
    const CarControlInput& in = *frame.Controller;
    const float invert = frame.InvertAim ? -1.0f : 1.0f;
    if (!pad) {
        // Without a pad the aim is a speed in view heights per second: 0.5 in a view 720 high
        // moves 360 pixels a second. The vertical part is negated because screen y grows
        // downwards.
        gun.CrosshairVelocity[0] = in.Aim[0] * height;
        gun.CrosshairVelocity[1] = -in.Aim[1] * invert * height;
        return;
    }
    const float push[2] = {std::clamp(in.Aim[0], -1.0f, 1.0f), -std::clamp(in.Aim[1], -1.0f, 1.0f) * invert};
    // The ramp gets faster with the deflection already reached: 1 a second up to 0.25, 2 at 0.5
    // and 4 at full. Short pushes therefore move the crosshair only a little. The larger axis sets
    // the rate for both.
    const float f = std::clamp(4.0f * std::max(std::fabs(gun.Stick[0]), std::fabs(gun.Stick[1])), 1.0f, 4.0f);
    const float dt = frame.FrameTime;
    const float x = StickAxis(gun.Stick[0], push[0], push[1], dt, f);
    const float y = StickAxis(gun.Stick[1], push[1], push[0], dt, f);
    gun.Stick[0] = x;
    gun.Stick[1] = y;
    gun.CrosshairVelocity[0] = x * height;
    gun.CrosshairVelocity[1] = y * height;
}

void AimAssist(PlayerGunState& gun, const GunCandidate& target, const GunAimParameters& aim, float height) {
    // GunAimIn grows by 1 a second and returns to 0 on arming and after a single shot, so the
    // assist stays away for 0.6 seconds after either. The height test protects the divisions
    // below.
    if (!(target.distance < aim.Far) || !(gun.GunAimIn > 0.6f) || height <= 0.0f) return;
    // Offsets are taken in view heights, so the assist radius covers the same share of the view at
    // any resolution.
    const float o[2] = {(target.screen[0] - gun.Crosshair[0]) / height,
                        (target.screen[1] - gun.Crosshair[1]) / height};
    const float l = std::sqrt(o[0] * o[0] + o[1] * o[1]);
    if (!(l > 0.001f && l < aim.AssistRadius)) return;
    // The pull weakens towards the edge of the radius: with a radius of 0.08, an offset of 0.04
    // gives 0.5.
    float k = 1.0f - l / aim.AssistRadius;
    // Close to the target the pull fades out again, so it does not jerk the crosshair at the last
    // moment. 52.63158 is 1 / 0.019, which makes the factor 0 at 0.001 and 1 at 0.02, without a
    // jump.
    if (l < 0.02f) k *= (l - 0.001f) * 52.63158f;
    k = std::min(k, 0.8f);
    // Dividing by l here and multiplying by o below leaves only the direction of the offset. With
    // GunAimIn at 1 and k at 0.5 the speed is 0.4 * 0.5 * 2.5 = 0.5 view heights a second.
    float pull = ((gun.GunAimIn - 0.6f) / l) * k * height * 2.5f;
    // Full strength up to Near, then a linear fade to nothing at Far: with 45 and 85, a target at
    // 65 is pulled at half strength.
    if (target.distance > aim.Near)
        pull *= std::clamp(1.0f - (target.distance - aim.Near) / (aim.Far - aim.Near), 0.0f, 1.0f);
    gun.CrosshairVelocity[0] += pull * o[0];
    gun.CrosshairVelocity[1] += pull * o[1];
}

void CentreCrosshair(PlayerGunState& gun, const RenderView& view, bool quarterHeight) {
    gun.Crosshair[0] = view.viewportWidth * 0.5f;
    gun.Crosshair[1] = view.viewportHeight * (quarterHeight ? 0.25f : 0.5f);
}

// GunTarget, GunShotsLeft and GunFireDelay are left alone; the callers set those they need to
// change.
void Disarm(PlayerGunState& gun) {
    gun.GunArmed = 0;
    gun.GunHoldTimer = 0.0f;
    gun.GunAimIn = 0.0f;
}

float ShotVolume() {
    return SoundLevels.EffectLevel.load() * SampleVolumes.Volumes.Shoot;
}

// A positioned one-shot (metres), only when two voices are free; the voice
// or -1.
int32_t PlayGunSound(int32_t sampleSlot, const Vec3& at, float distance) {
    const int32_t sample = CurrentRaceSamples().samples[sampleSlot];
    if (sample < 0) return -1;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, kVoice3D);
    if (voice < 0) return -1;
    SoundSystem::SetVoicePosition(voice, at.x, at.y, at.z);
    SoundSystem::SetVoiceDistance(voice, distance);
    SoundSystem::SetVoiceVolume(voice, ShotVolume());
    return voice;
}

// From the sounds' own stream, since it is drawn only when a voice was free.
float ShotPitch() {
    // 0x1p-24 brings a draw below 2^24 into 0 ... 1, so the pitch runs from 0.9 to just under 1.1;
    // a draw of 2^23 gives 1.0.
    return 0.9f + static_cast<float>(SoundSystem::VariationRandom()) * 0x1p-24f * 0.2f;
}

// The shot's direction from the view through the crosshair.
Vec3 ShotDirection(const RenderView& view, const PlayerGunState& gun) {
    const float w = std::max(view.viewportWidth, 1.0f);
    const float h = std::max(view.viewportHeight, 1.0f);
    // The crosshair's distance from the middle, as a share of the view, is scaled to the view's
    // extent at the projection distance. In the exact middle both side terms are 0 and the shot
    // follows the viewing axis.
    const Vec3 d = ViewAxis(view, 0) * ((gun.Crosshair[0] / w - 0.5f) * view.horizontalExtent) +
                   ViewAxis(view, 1) * ((0.5f - gun.Crosshair[1] / h) * view.verticalExtent) +
                   ViewAxis(view, 2) * view.projectionDistance;
    const float l = Length(d);
    return l > 0.0f ? d * (1.0f / l) : ViewAxis(view, 2);
}

void ReportShot(bool hit, int32_t kind, int32_t index, int32_t aimed) {
    ObjectiveBook& book = Objectives();
    if (hit && kind == kGunHitCar && index >= 0 && index < kRaceCarCount &&
        RaceInfo.ShootingTargets[index] != 0) {
        bool told = false;
        for (auto& [name, objective] : book.Active) {
            auto* shoot = dynamic_cast<ShootObjective*>(objective.get());
            if (shoot != nullptr && shoot->TargetCar == index) {
                shoot->OnHit();
                told = true;
            }
        }
        // A hit on any Shoot objective's car ends the report, even if another car was aimed at. In
        // the other cases, including a marked car that no Shoot objective wants, the objectives of
        // the aimed car get a miss; with aimed at -1 nobody does.
        if (told) {
            book.ShotEvent = true;
            return;
        }
    }
    for (auto& [name, objective] : book.Active) {
        auto* shoot = dynamic_cast<ShootObjective*>(objective.get());
        if (shoot != nullptr && aimed >= 0 && shoot->TargetCar == aimed) shoot->OnMiss();
    }
}

void FireShot(PlayerGunState& gun, Car& player, const RenderView& view, bool rapid, bool everyRace,
              const PlayerGunFrame& frame) {
    // The press is used up, so the next shot needs FireButton to be set again.
    player.FireButton = 0;
    if (frame.Statistics != nullptr && frame.Statistics->ShotsFired != nullptr)
        ++*frame.Statistics->ShotsFired;
    gun.GunFireDelay = rapid ? 0.1f : 0.25f;
    if (everyRace) gun.GunHoldTimer = std::max(gun.GunHoldTimer, 10.0f);
    const Vec3 direction = ShotDirection(view, gun);
    Vec3 origin = Vec3{view.position[0], view.position[1], view.position[2]} * 0.1f;
    const Vec3 car = Vec3{player.Pos[0], player.Pos[1], player.Pos[2]} * 0.1f;
    // The start moves along the ray until it is level with the car. The shot keeps its line
    // through the crosshair but cannot strike something between the camera and the car.
    const float ahead = Dot(car - origin, direction);
    if (ahead > 0.0f) origin = origin + direction * ahead;
    float r[2] = {SimpleRandomFloat() * 2.0f - 1.0f, SimpleRandomFloat() * 2.0f - 1.0f};
    const float rl = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    if (rl > 0.0f) {
        // The kick has a random direction and a fixed length: 0.02 of a view 720 high is 14.4
        // pixels. The direction of this shot was taken before, so only later shots feel it.
        const float kick = (rapid ? 0.005f : 0.02f) * view.viewportHeight / rl;
        gun.Crosshair[0] += r[0] * kick;
        gun.Crosshair[1] += r[1] * kick;
    }
    if (!rapid) gun.GunAimIn = 0.0f;
    float range = rapid ? 500.0f : 250.0f;
    int32_t kind = -1;
    int32_t index = -1;
    const bool hit = FireGunShot(player.Slot, origin, direction, range, kind, index);
    // GunTarget must be read before the last shot clears it below.
    ReportShot(hit, kind, index, gun.GunTarget);
    if (--gun.GunShotsLeft <= 0) {
        gun.GunTarget = -1;
        // This replaces the delay set above. Arming needs a delay of 0, so an emptied gun cannot
        // be drawn again for a second.
        gun.GunFireDelay = 1.0f;
        Disarm(gun);
    }
}

// The gun mount of the shooter turned towards the aim, its muzzle fire
// started.
void AimGunMount(Car& shooter, const Vec3& origin, const Vec3& direction, bool hit, float distance) {
    Model* model = ModelAt(shooter.ModelIndex);
    const int32_t d = shooter.GunFlash.Dummy;
    // A car without a valid gun dummy still shoots, but nothing is turned and no muzzle fire
    // starts.
    if (model == nullptr || d < 0 || static_cast<size_t>(d) >= model->dummies.size()) return;
    DummyNode& dummy = model->dummies[static_cast<size_t>(d)];
    const float* p = dummy.worldPosition;
    Vec3 pivot;
    pivot.x = shooter.Pos[0] + shooter.Rot[0] * p[0] + shooter.Rot[1] * p[1] + shooter.Rot[2] * p[2];
    pivot.y = shooter.Pos[1] + shooter.Rot[3] * p[0] + shooter.Rot[4] * p[1] + shooter.Rot[5] * p[2];
    pivot.z = shooter.Pos[2] + shooter.Rot[6] * p[0] + shooter.Rot[7] * p[1] + shooter.Rot[8] * p[2];
    Vec3 aim = direction;
    // The ray does not start at the mount, so on a hit the barrel is turned to the point struck,
    // seen from the mount. A miss has no such point and uses the ray's own direction.
    if (hit) {
        const Vec3 to = origin + direction * distance - pivot * 0.1f;
        if (Length(to) > 0.0f) aim = to;
    }
    const float al = Length(aim);
    if (!(al > 0.0f)) return;
    aim = aim * (1.0f / al);
    Vec3 side = Cross(Vec3{0.0f, 1.0f, 0.0f}, aim);
    const float sl = Length(side);
    // With the aim almost straight up or down the cross product vanishes, and the x axis stands in
    // for the side.
    side = sl > 1e-6f ? side * (1.0f / sl) : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 up = Cross(aim, side);
    // The three axes fill the first three values of each row of four; the fourth is not touched.
    const Vec3 axes[3] = {side, up, aim};
    for (int r = 0; r < 3; ++r) {
        dummy.transform[r * 4 + 0] = axes[r].x;
        dummy.transform[r * 4 + 1] = axes[r].y;
        dummy.transform[r * 4 + 2] = axes[r].z;
    }
    StartMuzzleFire(shooter.GunFlash);
}

void KickLooseProp(int32_t index, const Vec3& direction, const Vec3& at, float distance) {
    if (!(distance < 100.0f) || index < 0 || index >= kMaxLooseProps) return;
    LooseProp& prop = RaceLooseProps.LooseProps[index];
    if (prop.inUse == 0) return;
    // The impulse grows with the mass so that heavy props react too: mass 20 gets 40, and from
    // mass 940 on the cap of 500 holds.
    float strength = std::min(prop.body.mass * 0.5f + 30.0f, 500.0f);
    // 0.013333334 is 1 / 75, so the strength falls from full at 25 m to nothing at 100 m, with
    // half left at 62.5 m.
    if (distance > 25.0f) strength *= 1.0f - (distance - 25.0f) * 0.013333334f;
    prop.body.ApplyImpulse(direction * strength, at);
    prop.body.restTimer = 0.0f;
}

void AddShotBlast(const Vec3& at) {
    PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
    if (world == nullptr) return;
    for (ExplosionImpulse& e : Impulses().slots) {
        // A slot is reused only when its time has run out and isNew is cleared, since the world
        // may otherwise still be working with it. With all eight busy the shot simply has no
        // blast.
        if (e.timeLeft > 0.0f || e.isNew != 0) continue;
        e.position = at;
        e.timeLeft = 0.1f;
        e.strength = 1.0f;
        e.radius = 0.3f;
        world->AddExplosion(&e);
        return;
    }
}

void ThrowShotSparks(const Vec3& at) {
    for (int32_t k = 0; k < kShotSparks; ++k) {
        Vec3 v{SimpleRandomFloat() * 2.0f - 1.0f, SimpleRandomFloat() * 2.0f - 1.0f,
               SimpleRandomFloat() * 2.0f - 1.0f};
        ParticleDescriptor spark;
        spark.emitter = kParticleSparks;
        // The lifetime is 512 ... 1023, which fits the 16-bit field.
        spark.lifetime = static_cast<uint16_t>(512 + SimpleRandom() % 512u);
        spark.position[0] = at.x * 10.0f;
        spark.position[1] = at.y * 10.0f;
        spark.position[2] = at.z * 10.0f;
        spark.velocity[0] = v.x * 5.0f;
        spark.velocity[1] = v.y * 5.0f;
        spark.velocity[2] = v.z * 5.0f;
        spark.size = 0.5f;
        spark.colour = kShotSparkColour;
        EmitParticle(spark, RaceFrameContextOf(0.0f).EffectsNow());
    }
}

}  // namespace

PlayerGunState& CurrentPlayerGun() {
    static PlayerGunState gun;
    return gun;
}

void ResetPlayerGun() {
    CurrentPlayerGun() = PlayerGunState{};
}

GunAimParameters GunAimOf(bool pad) {
    if (pad) return GunAimParameters{45.0f, 85.0f, 0.08f};
    return GunAimParameters{};
}

void UpdatePlayerGun(const PlayerGunFrame& frame) {
    PlayerGunState& gun = CurrentPlayerGun();
    CarArray& cars = Cars();
    const int32_t p = cars.PlayerCar;
    Car* player = p >= 0 && p < kMaxCars ? &cars[p] : nullptr;
    // 1.
    if (player == nullptr || frame.View == nullptr || frame.Controller == nullptr || !Available(*player)) {
        // The crosshair and the shots left keep their old values here; arming centres the one and
        // refills the other.
        gun.GunArmed = 0;
        gun.GunHoldTimer = 0.0f;
        gun.GunFireDelay = 0.0f;
        gun.GunTarget = -1;
        gun.GunAimIn = 0.0f;
        gun.GunTargetDistance = 0.0f;
        return;
    }
    const RenderView& view = *frame.View;
    const RaceCheatFlags& cheats = CurrentRaceCheats();
    const bool rapid = cheats.RapidFire != 0;
    const bool everyRace = cheats.GunEveryRace != 0 && RaceInfo.SplitScreen == 0;
    const bool pad = frame.Controller->DeviceKind == kCarDeviceJoystick;
    const GunAimParameters aim = GunAimOf(pad);
    const float dt = frame.FrameTime;
    const float height = view.viewportHeight;
    // 2.
    const GunCandidate target = ChooseTarget(cars, *player, view, gun, aim.Far, rapid);
    // 3. and 4.
    CrosshairSpeed(gun, frame, pad, height);
    gun.GunAimIn = std::min(gun.GunAimIn + dt, 1.0f);
    // 5.
    if (target.car >= 0) {
        // When no target is in view the last one stays in GunTarget, so shots fired before the gun
        // is put away are still reported against it.
        gun.GunTarget = target.car;
        gun.GunTargetDistance = target.distance;
        // CrosshairSpeed assigns the velocity afresh, so the assist has to come after it and
        // before the crosshair moves; its pull does not build up over frames.
        AimAssist(gun, target, aim, height);
    }
    // 6.
    const float limit[2] = {view.viewportWidth, view.viewportHeight};
    for (int k = 0; k < 2; ++k) {
        const float moved = gun.Crosshair[k] + gun.CrosshairVelocity[k] * dt;
        gun.Crosshair[k] = std::clamp(moved, 0.0f, std::max(limit[k], 0.0f));
        // The clamped value differs from the moved one only at an edge, and only that axis is
        // stopped, so the crosshair can slide along the border.
        if (gun.Crosshair[k] != moved) gun.CrosshairVelocity[k] = 0.0f;
    }
    // 7.
    const bool quarter = frame.Controller->CameraView != nullptr && *frame.Controller->CameraView == 2;
    if (gun.GunArmed == 0 && (target.car >= 0 || everyRace)) {
        // The exact comparison with 0 works because step 8 clamps the delay there.
        if (player->FireButton != 0 && gun.GunFireDelay == 0.0f) {
            // The press that draws the gun is used up and a delay is set, so step 9 cannot fire
            // with it in the same frame.
            player->FireButton = 0;
            gun.GunArmed = 1;
            gun.GunFireDelay = rapid ? 0.25f : 0.5f;
            gun.GunShotsLeft = rapid ? 1000000 : 6;
            gun.GunHoldTimer = rapid ? 3.0f : 2.0f;
            if (everyRace) gun.GunHoldTimer = std::max(gun.GunHoldTimer, 10.0f);
            CentreCrosshair(gun, view, quarter);
            gun.GunAimIn = 0.0f;
            const Vec3 at = Vec3{player->Pos[0], player->Pos[1], player->Pos[2]} * 0.1f;
            PlayGunSound(kRaceGunLoad, at, 30.0f);
        }
    } else if (target.car < 0) {
        // The hold time runs only while no target is in view, and a returning target does not
        // refill it: gaps of 0.7 seconds use up a hold of 2 seconds in the third. An unarmed gun
        // without a target also comes through here, which keeps its crosshair in the middle.
        gun.GunHoldTimer -= dt;
        if (gun.GunHoldTimer <= 0.0f) {
            Disarm(gun);
            gun.GunTarget = -1;
            CentreCrosshair(gun, view, false);
            gun.CrosshairVelocity[0] = gun.CrosshairVelocity[1] = 0.0f;
        }
    }
    // 8.
    gun.GunFireDelay = std::max(gun.GunFireDelay - dt, 0.0f);
    // 9.
    if (gun.GunArmed != 0 && player->FireButton != 0 && gun.GunFireDelay == 0.0f)
        FireShot(gun, *player, view, rapid, everyRace, frame);
    if (frame.Hud != nullptr)
        frame.Hud->ShowGunCrosshair(gun.GunArmed != 0, gun.Crosshair[0], gun.Crosshair[1]);
}

// range enters as the reach of the shot; after a hit it is read as the distance to the point
// struck, so the caller's variable may change.
bool FireGunShot(int32_t shooter, const Vec3& origin, const Vec3& direction, float& range, int32_t& hitKind,
                 int32_t& index) {
    CarArray& cars = Cars();
    // 1.
    if (const int32_t voice = PlayGunSound(kRaceGunShoot, origin, 30.0f); voice >= 0)
        SoundSystem::SetVoicePitch(voice, ShotPitch());
    // 2.
    bool hit = false;
    // Without a physics world nothing is traced and the shot counts as a miss, though its sound
    // and muzzle fire still come.
    if (const PhysicsWorld* world = RacePhysics.RacePhysicsWorld)
        hit = TraceSegmentAgainstWorld(*world, RaceLevel, origin, direction, range, hitKind, index, shooter);
    // 3.
    if (shooter >= 0 && shooter < kMaxCars) AimGunMount(cars[shooter], origin, direction, hit, range);
    if (!hit) return false;
    // 4.
    const Vec3 at = origin + direction * range;
    switch (hitKind) {
        case kGunHitGround:
        case kGunHitSceneObject:
        case kGunHitTrackObject:
        case kGunHitDynamicObject:
            AddShotBlast(at);
            break;
        case kGunHitCar:
            if (index >= 0 && index < kMaxCars) {
                Car& car = cars[index];
                CrashInfo crash;
                // The offset from the body's position is formed in metres and then turned into
                // game units.
                crash.LocalPoint = (at - car.Body.position) * 10.0f;
                // The normal points back along the shot, while the change of speed goes with it.
                crash.Normal = direction * -1.0f;
                crash.DeltaV = direction * kGunHitDeltaV;
                car.ApplyCrash(crash, RaceCrashContext());
                if (index == cars.PlayerCar) car.HitFlash = 2.0f;
            }
            break;
        case kGunHitTrailer:
            if (Trailer* trailer = TrailerAt(index)) {
                CrashInfo crash;
                crash.LocalPoint = (at - trailer->Body.position) * 10.0f;
                crash.Normal = direction * -1.0f;
                crash.DeltaV = direction * kGunHitDeltaV;
                // A trailer only has its mesh deformed here, whereas a car goes through the whole
                // of ApplyCrash.
                DeformBodyMesh(crash, trailer->Deformation, false, false, RaceCrashContext());
            }
            break;
        case kGunHitLooseProp:
            KickLooseProp(index, direction, at, range);
            break;
        // An unlisted kind has no effect of its own but still gets the sparks and the hit sound
        // below.
        default:
            break;
    }
    ThrowShotSparks(at);
    if (const int32_t voice = PlayGunSound(kRaceGunHit, at, 75.0f); voice >= 0)
        SoundSystem::SetVoicePitch(voice, ShotPitch());
    return true;
}

namespace {

class DriverGun final : public KiGun {
public:
    // range is a copy here, so the distance written by the trace does not reach the driver.
    void FireGunShot(int32_t shooter, const float origin[3], const float direction[3], float range) override {
        // The outputs exist only to satisfy the shared function. The call below needs its bm::
        // prefix, because the plain name would find this member and hide the free function.
        int32_t kind = -1;
        int32_t index = -1;
        // A computer driver does not aim again after a miss: the shot's hit
        // or miss only reaches the Shoot objectives, which count the
        // player's shots.
        static_cast<void>(bm::FireGunShot(shooter, Vec3{origin[0], origin[1], origin[2]},
                                          Vec3{direction[0], direction[1], direction[2]}, range, kind,
                                          index));
    }
};

}  // namespace

KiGun& ComputerDriverGun() {
    // The object holds no state, so one instance can serve several drivers.
    static DriverGun gun;
    return gun;
}

}  // namespace bm

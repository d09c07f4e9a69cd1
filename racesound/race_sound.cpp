/*
 * Steers the sounds of a race from the state of the simulation, one pass per frame. Each car's
 * update places its voices and sets their volume and pitch; looping voices are started when their
 * level becomes audible and stopped when it fades, with the voice numbers kept in the car's sound
 * state between frames. Traffic, ambient, train and helicopter sounds follow. The listeners and
 * the mixer step come last, so they act on the levels and places just set. A car that is not
 * active has its voices stopped or muted instead.
 */
#include "racesound/race_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/random.h"
#include "race/race_tunables.h"
#include "racesound/ambient_sounds.h"
#include "roads/road_state.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_sounds.h"

namespace bm {
namespace {

// Serves both as the fallback reference rpm and as the numerator of the six-sample pitch factor,
// so a car on the fallback gets a factor of exactly 1.
constexpr float kRecordedRpm = 2000.0f;
constexpr float kCarVoiceDistance = 30.0f;
constexpr float kNearVoiceDistance = 15.0f;
// Compared with a level before the category and effect volumes are applied, so turning the effects
// down mutes a loop but does not stop it.
constexpr float kAudibleLevel = 0.01f;
constexpr float kSkidRise = 0.75f;  // the most a skid level moves per second
constexpr float kHornAfterBlocked = 4.0f;
constexpr int32_t kCockpitCamera = 3;

// The race samples by their files: tyre skid ("Sounds\rb_asph.wav",
// "rb_gras", "rb_schot") and rolling ("Sounds\ru_asph.wav", "ru_gras",
// "ru_scho") per surface class.
constexpr int32_t kSkidSamples[3] = {kRaceRollAsphalt, kRaceRollGrass, kRaceRollGravel};
constexpr int32_t kRollSamples[3] = {kRaceSlideAsphalt, kRaceSlideGrass, kRaceSlideGravel};

// A relaxed load is enough because the level stands alone and orders no other data.
float Effect() {
    return SoundLevels.EffectLevel.load(std::memory_order_relaxed);
}

const SampleVolumeSettings& Volumes() {
    return SampleVolumes.Volumes;
}

// Gives -1 both for a missing table and for an empty entry, so callers need just one test for a
// negative sample. The entry itself is not range checked.
int32_t RaceSampleOf(const RaceSoundFrame& frame, int32_t entry) {
    return frame.Samples != nullptr ? frame.Samples->samples[entry] : -1;
}

// A 24-bit value of SimpleRandom, mod 1000.
float RandomThousandth() {
    // The result is a whole number from 0 to 999; callers scale it themselves.
    return static_cast<float>(SimpleRandom() % 1000u);
}

// A slot can still hold the number of a voice that has ended, so the mixer's own state is asked.
// The range test comes first because it guards the array access.
bool Running(int16_t voice) {
    return voice >= 0 && voice < kVoiceCount && SoundSystem::State().voices[voice].active != 0;
}

// Takes the slot by reference and empties it, because a number left behind could later address a
// voice started for another sound.
void Stop(int16_t& voice) {
    if (voice >= 0) SoundSystem::StopVoice(voice);
    voice = kNoSound;
}

// Starts a looping voice with the spare rule unless it runs.
bool EnsureLoop(int16_t& voice, int32_t sample, int32_t kind) {
    if (Running(voice)) return true;
    // A negative sample never reaches the mixer. When no voice starts, the slot is emptied and the
    // caller gets false, so a later frame can try again.
    const int32_t started = sample >= 0 ? SoundSystem::PlaySampleIfSpare(sample, kPlayLoop, kind) : -1;
    voice = static_cast<int16_t>(started >= 0 ? started : kNoSound);
    return started >= 0;
}

void PlaceAt(int32_t voice, const float p[3]) {
    SoundSystem::SetVoicePosition(voice, p[0], p[1], p[2]);
}

bool Own(const CarCore& car, const RaceSoundFrame& frame) {
    return car.Slot == frame.FollowedCar || frame.SplitScreen;
}

// The range test guards the fixed array of screen slots; a car beyond it counts as having no
// screen.
int32_t SlotOf(const CarCore& car, const RaceSoundFrame& frame) {
    return car.Slot >= 0 && car.Slot < kRaceCarCount ? frame.ScreenSlot[car.Slot] : -1;
}

// The preset of a kind-1 voice in split screen: a side with fewer than three
// cars, else a speaker corner, by the car's screen.
void SplitPreset(int32_t voice, const CarCore& car, const RaceSoundFrame& frame) {
    const int32_t slot = SlotOf(car, frame);
    // Slot 0 or -1 means no split-screen view, and the subtraction below would then give a
    // negative side or corner. Screens count from 1 and presets from 0: with two cars, screen 2
    // gets side 1; with four, screen 4 gets corner 3.
    if (!frame.SplitScreen || slot <= 0) return;
    if (frame.CarCount < 3)
        SoundSystem::SetVoiceSide(voice, slot - 1);
    else
        SoundSystem::SetVoiceCorner(voice, slot - 1);
}

// In split screen the car's own voices are heard by its player's listener.
void SplitListener(int32_t voice, const CarCore& car, const RaceSoundFrame& frame) {
    // Extra listener k is placed at race view k in UpdateRaceSound, so the car in slot 0 belongs
    // to listener 1.
    if (frame.SplitScreen) SoundSystem::SetVoiceListener(voice, car.Slot + 1);
}

void CarPosition(const CarMotion& car, float p[3]) {
    for (int i = 0; i < 3; ++i)
        p[i] = car.Pos[i] * 0.1f;
}

// rpm over the maximum rpm; 0 for a car without one.
float RpmShare(SoundCar car) {
    const CarDrivetrain& carDrivetrain = car;
    const CarHandling& carHandling = car;
    // The share is not capped: it passes 1 when the engine turns faster than its maximum. The
    // intake and load volumes clamp what they derive from it, while their pitches keep rising.
    return carHandling.MaxRpm > 0.0f ? carDrivetrain.EngineRpm / carHandling.MaxRpm : 0.0f;
}

// A horn or siren voice at the car: distance 15, the category's level, the
// car's listener in split screen.
void SetNearVoice(int32_t voice, SoundCar car, const RaceSoundFrame& frame, float category) {
    float p[3];
    CarPosition(car, p);
    PlaceAt(voice, p);
    SoundSystem::SetVoiceDistance(voice, kNearVoiceDistance);
    SoundSystem::SetVoiceVolume(voice, category * Effect());
    SplitListener(voice, car, frame);
}

// 4.
void UpdateGearSound(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    // ShiftSoundTimer counts the sounds still due, one per half unit of ShiftTimer and the gear's
    // own sample last. With ShiftTimer at 1.2 it starts at 3: a gearbox sound plays at once, the
    // next when ShiftTimer falls below 1.0, and the gear sample below 0.5. With ShiftTimer at 0
    // the gear sample plays in the same frame.
    CarControl& carControl = car;
    const CarDrivetrain& carDrivetrain = car;
    CarSoundState& carSoundState = car;
    const int32_t between = RaceSampleOf(frame, kRaceGearboxDamage);  // "Sounds\ge_ausf.wav"
    // Both kinds of sample are needed; without either one the car makes no gear sound at all.
    if (carSoundState.GearSample[0] < 0 || between < 0) return;
    const float v = std::max(carControl.ShiftTimer, 0.0f);
    const auto half = static_cast<int32_t>(std::floor(2.0f * v));
    // A gear change during a running sequence is left alone until the count is back at 0. The
    // comparison with SoundGear then still finds it and starts a new sequence.
    if (carSoundState.ShiftSoundTimer == 0 && carDrivetrain.Gear != carSoundState.SoundGear) {
        carSoundState.ShiftSoundTimer = static_cast<uint16_t>(half + 1);
        // Picks the last sample: 2 for a reverse gear, 0 for a higher gear, 1 for a lower one.
        // Going from first gear to 0 therefore gives 1.
        carSoundState.ShiftSoundChoice =
            static_cast<int16_t>(carDrivetrain.Gear < 0                         ? 2
                                 : carDrivetrain.Gear > carSoundState.SoundGear ? 0
                                                                                : 1);
        carSoundState.SoundGear = carDrivetrain.Gear;
    }
    // Waits until ShiftTimer has dropped through the next half. With the count at 0 this always
    // returns, since half is never negative.
    if (static_cast<int32_t>(carSoundState.ShiftSoundTimer) <= half) return;
    const float level = Volumes().SpielerMotor * Effect();
    int32_t voice = -1;
    if (carSoundState.ShiftSoundTimer > 1) {
        voice = SoundSystem::PlaySampleAtVolume(between, 0, kVoicePreset, level * 0.5f);
        // Shifts the car's real shift timer by -0.2 to just under +0.2, so the gaps between the
        // sounds vary, and so does the timer other code sees.
        carControl.ShiftTimer += RandomThousandth() * 0.0004f - 0.2f;
    } else {
        const int32_t choice = std::clamp<int32_t>(carSoundState.ShiftSoundChoice, 0, 2);
        voice = SoundSystem::PlaySampleAtVolume(carSoundState.GearSample[choice], 0, kVoice3D, level);
    }
    if (voice >= 0) {
        SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
        PlaceAt(voice, p);
        SplitListener(voice, car, frame);
    }
    // The step counts as done even if no voice could be started, so a busy mixer costs one sound
    // and does not hold up the sequence.
    --carSoundState.ShiftSoundTimer;
}

// 5.
void UpdateIntake(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarControl& carControl = car;
    CarSoundState& carSoundState = car;
    if (carSoundState.IntakeSample < 0) return;
    int16_t& voice = carSoundState.FurtherVoice[kCarIntakeVoice];
    const SaugSettings& saug = SampleVolumes.Saug;
    // Loudest with the throttle closed at high rpm. With a Threshold of 0.4, a closed throttle and
    // an rpm share of 0.85, x is (0.85 - 0.4) / 0.6 = 0.75; below the threshold it is 0.
    const float x =
        std::clamp(((1.0f - carControl.Throttle) * RpmShare(car) - saug.Threshold) / (1.0f - saug.Threshold),
                   0.0f, 1.0f);
    const float s = std::pow(x, saug.Curve) * saug.Vol;
    // The negated test also catches a NaN, which then stops the voice instead of reaching the
    // mixer as a volume.
    if (!(s > kAudibleLevel)) {
        Stop(voice);
        return;
    }
    // The listener is set once, when the voice starts; distance, volume, pitch and place are set
    // again in each audible frame.
    if (!Running(voice)) {
        if (!EnsureLoop(voice, carSoundState.IntakeSample, kVoice3D)) return;
        SplitListener(voice, car, frame);
    }
    SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
    SoundSystem::SetVoiceVolume(voice, Volumes().SpielerMotor * Effect() * s);
    SoundSystem::SetVoicePitch(voice, (RpmShare(car) + 1.0f) * 0.5f);
    PlaceAt(voice, p);
}

// The sound class of a wheel's ground: 0 asphalt, 1 grass, 2 gravel; -1 none.
int32_t WheelClass(const CarMotion& car, int32_t wheel) {
    const GroundContact& contact = car.GroundContact[wheel];
    // The result indexes arrays of three, so a wheel without a surface and a class above 2 must
    // both come out as -1, which callers skip.
    if (contact.SurfaceId < 0 || contact.SurfaceClass > 2) return -1;
    return contact.SurfaceClass;
}

// Tells whether the tyre sounds may follow the wheels' current state; in an idle race, under the
// free camera and in a replay they may not.
bool LiveTyres(const RaceSoundFrame& frame) {
    return !frame.RaceIdle && !frame.FreeCamera && !frame.ReplayPlaying;
}

// 6.
void UpdateSkid(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarCore& carCore = car;
    const CarMotion& carMotion = car;
    CarSoundState& carSoundState = car;
    // The asphalt sample stands for the whole set: without it no surface gets a skid sound.
    if (RaceSampleOf(frame, kSkidSamples[0]) < 0) return;
    float sum[3] = {};
    if (LiveTyres(frame)) {
        for (int32_t w = 0; w < 4; ++w) {
            const int32_t c = WheelClass(car, w);
            if (c >= 0) sum[c] += carMotion.SkidAmount[w] * 0.25f;
        }
    }
    const bool followed = carCore.Slot == frame.FollowedCar;
    // The followed car's skid uses a speaker preset and other cars' a place in the world, except
    // in split screen, where all use the preset. A replay or the free camera makes the followed
    // car a placed source too.
    const int32_t kind = frame.SplitScreen || (followed && !frame.ReplayPlaying && !frame.FreeCamera)
                             ? kVoicePreset
                             : kVoice3D;
    for (int32_t c = 0; c < 3; ++c) {
        float level = 0.0f;
        if (LiveTyres(frame)) {
            // Two wheels on grass with a skid of 1 add up to 0.5, so the target is 0.375. At a
            // frame time of 0.02 the level moves by at most 0.015 per frame and gets there in 25
            // frames; falling is limited in the same way.
            const float target = std::min(sum[c], 1.0f) * 0.75f;
            const float step = kSkidRise * frame.FrameTime;
            level = carSoundState.SkidLevel[c] + std::clamp(target - carSoundState.SkidLevel[c], -step, step);
        } else if (frame.ReplayPlaying && frame.ReplayMoving) {
            // A moving replay uses the stored level as it is, without the ramp. A paused replay
            // leaves the level at 0, which stops the voice and clears the stored value.
            level = carSoundState.SkidLevel[c];
        }
        int16_t& voice = carSoundState.SkidVoice[c];
        if (level > kAudibleLevel) {
            if (!Running(voice)) {
                if (EnsureLoop(voice, RaceSampleOf(frame, kSkidSamples[c]), kind))
                    SoundSystem::SetVoiceDistance(voice, kNearVoiceDistance);
            } else if (SoundSystem::State().voices[voice].kind != kind) {
                // The view can change while the skid sounds, so a running voice is switched over
                // instead of being restarted.
                SoundSystem::SetVoiceKind(voice, kind);
            }
            // The slot is empty if the start failed. The level is still stored below, so a later
            // start comes in at the loudness reached by then.
            if (voice >= 0) {
                SoundSystem::SetVoiceVolume(voice, level * Volumes().ReifenQuietschen * Effect());
                if (kind == kVoicePreset)
                    SplitPreset(voice, car, frame);
                else
                    PlaceAt(voice, p);
            }
        } else {
            Stop(voice);
            level = 0.0f;
        }
        carSoundState.SkidLevel[c] = level;
    }
}

// 7.
void UpdateRolling(SoundCar car, const RaceSoundFrame& frame) {
    const CarCore& carCore = car;
    const CarDamageState& carDamageState = car;
    const CarHandling& carHandling = car;
    const CarMotion& carMotion = car;
    CarSoundState& carSoundState = car;
    // Rolling and the flat tyre's wobble are made for the followed car alone, in split screen too.
    if (carCore.Slot != frame.FollowedCar || RaceSampleOf(frame, kRollSamples[0]) < 0) return;
    float level[3] = {};
    if (LiveTyres(frame)) {
        // Turns wheel loads into shares of the car's weight, so an unloaded wheel adds nothing and
        // a car in the air rolls silently.
        const float weight = carHandling.MassCopy * Tunables().Gravity;
        for (int32_t w = 0; w < 4; ++w) {
            const int32_t c = WheelClass(car, w);
            if (c < 0) continue;
            // Full loudness comes at a speed of 32 on asphalt but already at 12 on grass and
            // gravel. At 16 on asphalt f is 0.5; with the four wheels carrying the whole weight
            // the level is 0.5, which the 0.66 below turns into 0.33.
            const float f = std::min(carMotion.Speed * (c == 0 ? 1.0f / 32.0f : 1.0f / 12.0f), 1.0f);
            if (weight > 0.0f) level[c] += f * carMotion.WheelLoad[w] / weight;
        }
    }
    // Gives 0.75 at rest, 1.0 at a speed of 7.5 and 1.25 at 30. The lower bound of 0 keeps a
    // negative speed out of the square root.
    const float pitch = std::sqrt(std::max(carMotion.Speed, 0.0f) / 30.0f) * 0.5f + 0.75f;
    float loudest = 0.0f;
    for (int32_t c = 0; c < 3; ++c) {
        const float l = std::min(level[c], 1.0f) * 0.66f;
        // Taken before the voice is started, so the wobble below keeps its loudness even if this
        // surface finds no voice.
        loudest = std::max(loudest, l);
        int16_t& voice = carSoundState.RollVoice[c];
        if (l > kAudibleLevel && !frame.ReplayPlaying) {
            if (!Running(voice)) {
                if (!EnsureLoop(voice, RaceSampleOf(frame, kRollSamples[c]), kVoicePreset)) continue;
                SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
            }
            SoundSystem::SetVoiceVolume(voice, l * Volumes().Abroll * Effect());
            SplitPreset(voice, car, frame);
            SoundSystem::SetVoicePitch(voice, pitch);
        } else {
            Stop(voice);
        }
    }
    // The flat tyre's wobble.
    int16_t& wobble = carSoundState.FurtherVoice[kCarFlatTyreVoice];
    // One wobble voice serves the whole car, however many tyres are burst.
    const bool flat =
        std::any_of(carDamageState.TyreBurst, carDamageState.TyreBurst + 4, [](uint8_t b) { return b != 0; });
    const int32_t sample = RaceSampleOf(frame, kRaceWheelWobble);  // "Sounds\rd_eier.wav"
    if (flat && sample >= 0 && !frame.ReplayPlaying) {
        if (!Running(wobble)) {
            if (!EnsureLoop(wobble, sample, kVoicePreset)) return;
            SoundSystem::SetVoiceDistance(wobble, kCarVoiceDistance);
        }
        // The wobble follows the loudest rolling surface, so a standing car's loop keeps running
        // at volume 0 or close to it.
        SoundSystem::SetVoiceVolume(wobble, Volumes().ReifenQuietschen * Effect() * loudest * 3.0f);
        SplitPreset(wobble, car, frame);
        SoundSystem::SetVoicePitch(wobble, pitch);
    } else {
        Stop(wobble);
    }
}

// 8.
void UpdateWind(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarMotion& carMotion = car;
    CarSoundState& carSoundState = car;
    const int16_t voice = carSoundState.FurtherVoice[kCarWindVoice];
    if (voice < 0) return;
    // A replay mutes the wind by volume and keeps the voice, because nothing in this update could
    // start it again.
    float w = 0.0f;
    if (!frame.ReplayPlaying) {
        PlaceAt(voice, p);
        // The volume grows with the square of the speed: 40 gives 0.5 squared, which is 0.25. The
        // cap of 0.5 is reached at a speed of about 57.
        const float s = carMotion.Speed * 0.0125f;
        w = std::min(s * s, 0.5f);
    }
    SoundSystem::SetVoiceVolume(voice, Volumes().FahrGeraeusch * Volumes().SpielerMotor * Effect() * w);
}

// 9.
void UpdateLoad(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarDrivetrain& carDrivetrain = car;
    const CarHandling& carHandling = car;
    CarSoundState& carSoundState = car;
    const int16_t voice = carSoundState.FurtherVoice[kCarLoadVoice];
    // The slot is empty once StopCarSounds has run for this car, and this update only steers the
    // voice and never starts one.
    if (voice < 0) return;
    PlaceAt(voice, p);
    const LastGerSettings& last = SampleVolumes.LastGer;
    const float r = RpmShare(car);
    const float span = last.Threshold2 - last.Threshold1;
    // Fades the load sound in between the two thresholds: with 0.3 and 0.7, an rpm share of 0.5
    // gives 0.5. Equal thresholds would divide by zero, so they act as a plain switch.
    const float x = span != 0.0f ? std::clamp((r - last.Threshold1) / span, 0.0f, 1.0f)
                                 : (r >= last.Threshold1 ? 1.0f : 0.0f);
    const float load = frame.ReplayPlaying ? 0.0f : carDrivetrain.EngineTorqueNow;
    float y = carHandling.TorqueMax > 0.0f ? load / carHandling.TorqueMax * x : 0.0f;
    if (carSoundState.LoadSoundHalved != 0) y *= 0.5f;
    // Also turns a negative engine torque into 0, so the power below never gets a negative base.
    y = std::clamp(y, 0.0f, 1.0f);
    SoundSystem::SetVoiceVolume(voice, std::pow(y, last.Curve) * last.LastVol *
                                           carHandling.EngineSoundVolume * Volumes().LastGeraeusch *
                                           Volumes().SpielerMotor * Effect());
    SoundSystem::SetVoicePitch(voice, (r + 1.0f) * 0.5f * 1.2f);
}

// Throttle scales the engine between half and full volume, so it stays audible with the throttle
// closed. Both engine kinds build on this value.
float EngineBaseVolume(SoundCar car, const RaceSoundFrame& frame) {
    const CarControl& carControl = car;
    const CarHandling& carHandling = car;
    const float category = Own(car, frame) ? Volumes().SpielerMotor : Volumes().GegnerMotor;
    return (carControl.Throttle + 1.0f) * 0.5f * carHandling.EngineSoundVolume * Effect() * category;
}

// 10.
void UpdateSixSampleEngine(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarCore& carCore = car;
    const CarDrivetrain& carDrivetrain = car;
    CarSoundState& carSoundState = car;
    const float v = EngineBaseVolume(car, frame);
    const float k = kRecordedRpm / EngineReferenceRpm(car);
    for (const int16_t voice : carSoundState.EngineVoice) {
        if (voice < 0) continue;
        PlaceAt(voice, p);
        SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
    }
    // The second set plays the same crossfade scheme with its own rpm points, scaled by ApVol.
    const float setVolume[2] = {v, v * SampleVolumes.LastGer.ApVol};
    for (int32_t set = 0; set < 2; ++set) {
        const EngineCrossfade fade =
            CrossfadeEngineSet(carCore.CarData.EngineSampleRpm[set], carDrivetrain.EngineRpm, k);
        for (int32_t j = 0; j < 3; ++j) {
            // Voices 0 to 2 belong to the first set and 3 to 5 to the second.
            const int32_t index = set * 3 + j;
            const int16_t voice = carSoundState.EngineVoice[index];
            const float volume = fade.volume[j] * setVolume[set];
            SoundSystem::SetVoiceVolume(voice, volume);
            if (fade.hasPitch[j]) SoundSystem::SetVoicePitch(voice, fade.pitch[j]);
            // Stores the voice's share without throttle, category and effect level. At a base
            // volume of 0 the old share stays, since the division would have no meaning.
            if (v > 0.0f) carSoundState.EngineWeight[index] = Running(voice) ? volume / v : 0.0f;
        }
    }
}

// 11.
void UpdateSimpleEngine(SoundCar car, const RaceSoundFrame& frame, const float p[3]) {
    const CarCore& carCore = car;
    const CarDrivetrain& carDrivetrain = car;
    const CarMotion& carMotion = car;
    CarSoundState& carSoundState = car;
    const int16_t voice = carSoundState.SimpleEngineVoice;
    float at[3] = {p[0], p[1], p[2]};
    const int32_t slot = SlotOf(car, frame);
    // Split screens count from 1 and camera modes from 0, so screen 3 reads entry 2. Outside split
    // screen the slot is 0 or -1, and the clamp makes both read entry 0.
    const int32_t mode = frame.CameraMode[std::clamp(slot - (frame.SplitScreen ? 1 : 0), 0, 4)];
    // From the cockpit the engine is heard from its own spot in the car; in other views the car's
    // position is enough.
    if (carCore.Slot == frame.FollowedCar && mode == kCockpitCamera) {
        // The car's first and third axes are the columns of its rotation.
        for (int i = 0; i < 3; ++i)
            at[i] += (carSoundState.EngineSoundOffset[0] * carMotion.Rot[i * 3] +
                      carSoundState.EngineSoundOffset[1] * carMotion.Rot[i * 3 + 2]) *
                     0.1f;
    }
    PlaceAt(voice, at);
    // With a reference of 2000 the sample plays at its natural pitch at 6000 rpm and at half of it
    // at 3000.
    SoundSystem::SetVoicePitch(voice, carDrivetrain.EngineRpm / EngineReferenceRpm(car) / 3.0f);
    SoundSystem::SetVoiceVolume(voice, EngineBaseVolume(car, frame));
    SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
}

// 12.
void UpdateComputerHorn(SoundCar car) {
    CarControl& carControl = car;
    const CarCore& carCore = car;
    if ((carCore.Flags & kCarComputerDriven) == 0) return;
    const CarRoads* roads = RoadsOf(Roads(), car);
    // A car without road data counts as not blocked.
    const float blocked = roads != nullptr ? roads->ki.KiBlockedTimer : 0.0f;
    if (!(blocked > kHornAfterBlocked)) return;
    const float f = blocked * 0.1f;
    // The horn comes in phases of the blocked time: allowed from 5 to 10, quiet from 10 to 15,
    // allowed again from 15 to 20. A horn already sounding is not prolonged.
    if (f - std::floor(f) > 0.5f && !(carControl.Horn > 0.0f)) {
        const float r = RandomThousandth();
        // The second draw keeps the shared stream's order; its value is not
        // needed.
        static_cast<void>(SimpleRandom());
        // The horn lasts between 0.3 and about 1.3 seconds.
        carControl.Horn = r * 0.001f + 0.3f;
    }
}

void UpdateCar(SoundCar car, const RaceSoundFrame& frame) {
    const CarCore& carCore = car;
    CarSoundState& carSoundState = car;
    // 3.
    if (carCore.Active == 0) {
        StopCarSounds(car);
        return;
    }
    float p[3];
    CarPosition(car, p);
    UpdateGearSound(car, frame, p);
    UpdateIntake(car, frame, p);
    UpdateSkid(car, frame, p);
    UpdateRolling(car, frame);
    UpdateWind(car, frame, p);
    UpdateLoad(car, frame, p);
    // Holding a simple engine voice is what marks a car as using one pitched sample instead of
    // six.
    if (carSoundState.SimpleEngineVoice < 0)
        UpdateSixSampleEngine(car, frame, p);
    else
        UpdateSimpleEngine(car, frame, p);
    // Runs before the horn update, so a timer set here is heard in the same frame.
    UpdateComputerHorn(car);
    UpdateCarHorn(car, frame);
    UpdateCarSiren(car, frame);
}

}  // namespace

float EngineReferenceRpm(SoundCar car) {
    const CarCore& carCore = car;
    const CarHandling& carHandling = car;
    CarSoundState& carSoundState = car;
    // The result is always above 0, so callers may divide by it.
    if (carHandling.EngineSoundBase > 0.0f) return carHandling.EngineSoundBase;
    // This is asked for each frame, so the flag keeps the log to one line per car.
    if (carSoundState.ReferenceRpmLogged == 0) {
        carSoundState.ReferenceRpmLogged = 1;
        LogLine("Race sound: car %i has the engine sound reference rpm %g; %g is used\n", carCore.Slot,
                static_cast<double>(carHandling.EngineSoundBase), static_cast<double>(kRecordedRpm));
    }
    return kRecordedRpm;
}

EngineCrossfade CrossfadeEngineSet(const int32_t points[3], float rpm, float k) {
    // The voices in the order of their points; of equal points only the
    // first voice sounds.
    int32_t order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int32_t a, int32_t b) { return points[a] < points[b]; });
    int32_t voiceOf[3] = {};
    float at[3] = {};
    int32_t n = 0;
    for (const int32_t voice : order) {
        const auto point = static_cast<float>(points[voice]);
        // Skipping equal points keeps the list strictly rising, so the fade below never divides by
        // zero. A skipped voice stays at volume 0 without a pitch.
        if (n > 0 && point == at[n - 1]) continue;
        at[n] = point;
        voiceOf[n] = voice;
        ++n;
    }
    EngineCrossfade out;
    auto sound = [&](int32_t j, float volume) {
        const int32_t voice = voiceOf[j];
        out.volume[voice] = volume;
        out.pitch[voice] = k * rpm / at[j];
        out.hasPitch[voice] = true;
    };
    int32_t i = 0;
    while (i < n && at[i] < rpm)
        ++i;
    // At or below the lowest point that voice plays alone, pitched down to the rpm; above the
    // highest point the last one plays alone, pitched up.
    if (i == 0) {
        sound(0, 1.0f);
    } else if (i == n) {
        sound(n - 1, 1.0f);
    } else {
        // For points 4000, 1000 and 2000 at 3000 rpm, i stops at 4000 and t is 0.5. With k at 1,
        // the voice of 2000 plays at volume 0.5 and pitch 1.5, the voice of 4000 at 0.5 and 0.75.
        // The two volumes add up to 1.
        const float t = (rpm - at[i - 1]) / (at[i] - at[i - 1]);
        sound(i - 1, 1.0f - t);
        sound(i, t);
    }
    return out;
}

namespace {

// The traffic cars heard from the camera (race view 0 without one), at the
// effects level and the traffic's two categories.
TrafficSoundFrame TrafficSoundFrameOf(const RaceSoundFrame& frame) {
    TrafficSoundFrame out;
    // The traffic listener is passed in game units, unlike the trains' listener, which is scaled
    // to metres first.
    const RenderView& camera = frame.Camera != nullptr ? *frame.Camera : RaceViews[0];
    for (int k = 0; k < 3; ++k)
        out.listener[k] = camera.position[k];
    out.effectLevel = SoundLevels.EffectLevel.load();
    out.engineLevel = Volumes().TrMot;
    out.hornLevel = Volumes().TrHonk;
    return out;
}

// The trains heard from the camera, and the helicopters; both counted in
// the traffic's record.
void UpdateRailAndAirSounds(const RaceSoundFrame& frame) {
    const float level = SoundLevels.EffectLevel.load();
    // Trains need their table, the road network and a camera; helicopters need just their table.
    // The effect level goes to the trains as a separate value but is already multiplied into the
    // helicopters' volume.
    if (frame.Trains != nullptr && frame.Net != nullptr && frame.Camera != nullptr) {
        const float listener[3] = {frame.Camera->position[0] * 0.1f, frame.Camera->position[1] * 0.1f,
                                   frame.Camera->position[2] * 0.1f};
        UpdateTrainSounds(*frame.Trains, *frame.Net, listener, SampleVolumes.Volumes.Trains, level);
    }
    if (frame.Helis != nullptr) UpdateHeliSounds(*frame.Helis, SampleVolumes.Volumes.Heli * level);
    if (frame.Traffic != nullptr) {
        // Counts passes, not sounds: both counters rise even when there are no trains or
        // helicopters.
        ++frame.Traffic->SoundCalls.TrainUpdates;
        ++frame.Traffic->SoundCalls.HeliUpdates;
    }
}

}  // namespace

void UpdateRaceSound(const RaceSoundFrame& frame) {
    SoundState& s = SoundSystem::State();
    // 1.
    if (!s.enabled) {
        s.streamRestarted = false;
        return;
    }
    // 2. to 14.
    const int32_t count = frame.Cars ? std::clamp(frame.CarCount, 0, kMaxCars) : 0;
    for (int32_t i = 0; i < count; ++i)
        UpdateCar((*frame.Cars)[i], frame);
    // 15.
    if (frame.Traffic != nullptr) UpdateTrafficSounds(*frame.Traffic, TrafficSoundFrameOf(frame));
    if (frame.Camera != nullptr) UpdateAmbientSounds(frame.FrameTime, frame.Camera->position);
    UpdateRailAndAirSounds(frame);
    // 16.
    if (frame.FollowedCar >= 0 && frame.FollowedCar < count) {
        const CarScriptFields& followed = (*frame.Cars)[frame.FollowedCar];
        SoundSystem::SetHallEffect(followed.HallEffect != 0);
    }
    // 17.
    const RenderView& main = RaceViews[0];
    SoundSystem::SetListener(main.position[0] * 0.1f, main.position[1] * 0.1f, main.position[2] * 0.1f,
                             main.orientation);
    // 18.
    if (frame.SplitScreen) {
        for (int32_t k = 1; k <= std::min(count, kRaceViewCount - 1); ++k) {
            const RenderView& view = RaceViews[k];
            SoundSystem::SetExtraListener(k, view.position[0] * 0.1f, view.position[1] * 0.1f,
                                          view.position[2] * 0.1f, view.orientation);
        }
    }
    // 19.
    SoundSystem::Update();
}

void StopCarSounds(CarSoundState& car) {
    Stop(car.FurtherVoice[kCarHornVoice]);
    Stop(car.FurtherVoice[kCarSirenVoice]);
    for (int16_t& voice : car.SkidVoice)
        Stop(voice);
    for (int16_t& voice : car.RollVoice)
        Stop(voice);
    Stop(car.FurtherVoice[kCarFlatTyreVoice]);
    Stop(car.FurtherVoice[kCarLoadVoice]);
    Stop(car.FurtherVoice[kCarIntakeVoice]);
    // Volume 0 instead of a stop, because the engine updates never start a voice and a stopped
    // engine would stay silent.
    SoundSystem::SetVoiceVolume(car.SimpleEngineVoice, 0.0f);
    for (const int16_t voice : car.EngineVoice)
        SoundSystem::SetVoiceVolume(voice, 0.0f);
}

void StopTimerVoice(RaceSamples& samples) {
    int32_t& voice = samples.timerVoice;
    if (voice >= 0) SoundSystem::StopVoice(voice);
    voice = -1;
}

void PlayCountdownBeep(const RaceSamples& samples, int32_t step, const CarMotion& car) {
    if (step < 0 || step > 3) return;
    // All four steps share the waypoint sample.
    const int32_t sample = samples.waypoint;
    // The beep plays once and its voice is not remembered; when no voice is spare it is dropped.
    const int32_t voice = sample >= 0 ? SoundSystem::PlaySampleIfSpare(sample, 0, kVoice3D) : -1;
    if (voice < 0) return;
    float p[3];
    CarPosition(car, p);
    PlaceAt(voice, p);
    SoundSystem::SetVoiceVolume(voice, Volumes().Signal * Effect());
    SoundSystem::SetVoiceDistance(voice, kCarVoiceDistance);
}

void UpdateCarHorn(SoundCar car, const RaceSoundFrame& frame) {
    CarControl& carControl = car;
    const CarCore& carCore = car;
    CarSoundState& carSoundState = car;
    int16_t& voice = carSoundState.FurtherVoice[kCarHornVoice];
    if (carControl.Horn > 0.0f) {
        // Counting down before the start lets the last frame still sound. A timer of 0.05 at a
        // frame time of 0.02 goes to 0.03, 0.01 and -0.01; the frame after that sets it to 0 and
        // stops the voice.
        carControl.Horn -= frame.FrameTime;
        if (EnsureLoop(voice, carSoundState.HornSample, kVoice3D))
            SetNearVoice(voice, car, frame, Volumes().SpielerHupe);
    } else {
        carControl.Horn = 0.0f;
        Stop(voice);
    }
    const uint8_t state = carControl.Horn > 0.0f ? 1 : 0;
    // Traffic is told only when the state changes, and from the timer after the countdown, so it
    // hears of the end one frame before the voice stops.
    if (state != carSoundState.HornState && carCore.Slot == frame.PlayerCar && !frame.SplitScreen &&
        frame.Traffic != nullptr)
        SetPlayerHorn(*frame.Traffic, state != 0);
    carSoundState.HornState = state;
}

void UpdateCarSiren(SoundCar car, const RaceSoundFrame& frame) {
    const CarAssets& carAssets = car;
    CarControl& carControl = car;
    CarSoundState& carSoundState = car;
    int16_t& voice = carSoundState.FurtherVoice[kCarSirenVoice];
    if (carControl.SirenOn == 1 && carAssets.SirenPhase > 0.0f) {
        // A car without its own siren sample uses the race's shared one.
        const int32_t sample =
            carSoundState.SirenSample >= 0 ? carSoundState.SirenSample : RaceSampleOf(frame, kRaceSiren);
        // A failed start leaves the siren switched on, so the next frame tries again.
        if (!EnsureLoop(voice, sample, kVoice3D)) return;
        SetNearVoice(voice, car, frame, Volumes().Sirene);
        SoundSystem::SetVoicePitch(voice, carAssets.SirenPhase);
    } else {
        // A siren whose pitch is not above 0 is also switched off, so a later pitch alone does not
        // bring it back.
        if (!(carAssets.SirenPhase > 0.0f)) carControl.SirenOn = 0;
        Stop(voice);
    }
}

}  // namespace bm

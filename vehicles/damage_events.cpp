// The damage events: a tyre bursting, the engine failing and the smoke of a
// dying engine.
#include <algorithm>
#include <cstdio>

#include "audio/sound_system.h"
#include "effects/clouds.h"
#include "platform/config.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "platform/vec3.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Turns tyre bursts, engine failure and a damaged engine into puffs of smoke, sounds and messages,
// and sets the related state of the car. A burst is handled in one call. An engine failure runs
// over many: the first call starts an 8-unit countdown in EngineBlowTime, and the calls after it
// pour exhaust smoke until it runs out. Smoke from a damaged engine keeps a timer of its own,
// SmokePuffTime. Positions on the model go through CarPointToWorld before a cloud is spawned, and
// the context's ParticleDetail sets how densely the repeated smoke comes.
constexpr uint32_t kSmokeGrey = 0xd8d8d8u;
constexpr int32_t kSmokeCloud = 1;
constexpr uint32_t kSmokeFromExhaust = 1;
constexpr uint32_t kSmokeFromEngine = 16;
constexpr float kBonnetDent = 105.0f;
constexpr int32_t kEndDamage = 3;
constexpr int32_t kEndExploded = 5;
constexpr int32_t kSpeedRaceMode = 17;
constexpr int32_t kDestroyRaceMode = 13;
// Per ParticleDetail 0 ... 3.
constexpr float kExhaustPuffSpacingSq[4] = {39.0625f, 25.0f, 14.0625f, 6.25f};
// A new puff timer is the base plus a random share of the spread, so higher detail gives shorter
// waits.
constexpr float kExhaustPuffSpread[4] = {0.125f, 0.1f, 0.075f, 0.05f};
constexpr float kExhaustPuffBase[4] = {0.25f, 0.2f, 0.15f, 0.1f};
constexpr float kEngineSmokePace[4] = {1.25f, 1.0f, 0.75f, 0.5f};

// The clamp keeps any setting inside the four-entry tables above.
int32_t DetailIndex(const CarDamageContext& context) {
    return std::clamp(context.ParticleDetail, 0, 3);
}

bool ComputerDriven(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// Without a text database the result is an empty string, not null, so it can go straight into the
// "%s" of a message.
const char* DamageText(const CarDamageContext& context, int32_t number) {
    return context.Texts != nullptr ? context.Texts->GetUiText(number) : "";
}

// A whole number from 0 to m - 1, as a float. m must not be 0, since it is the divisor.
float RandomMod(uint32_t m) {
    return static_cast<float>(SimpleRandom() % m);
}

// A car-space point (game units) in the world.
void CarPointToWorld(const Car& car, const float p[3], float out[3]) {
    // Rot is read as three rows of three: each world axis is one row times p, plus the car's
    // position.
    for (int r = 0; r < 3; ++r)
        out[r] = car.Pos[r] + car.Rot[r * 3] * p[0] + car.Rot[r * 3 + 1] * p[1] + car.Rot[r * 3 + 2] * p[2];
}

void Puff(const EffectMoment& at, const float position[3], float a, float b, float c, uint32_t colour) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    SpawnCloud(at, position, still, a, b, c, colour, kSmokeCloud);
}

// The burst or failure bang at the car: only with two voices free; placed,
// ranged and levelled when sound output is on.
int32_t PlayDamageSound(const RaceSamples& samples, const Car& car, int32_t raceSample) {
    const int32_t sample = samples.samples[raceSample];
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, 2);
    // With sound output off the voice is returned as it is, so a caller must test SoundEnable
    // again before it sets up the voice further.
    if (voice < 0 || !Config.SoundEnable) return voice;
    SoundSystem::SetVoicePosition(voice, car.Pos[0] * 0.1f, car.Pos[1] * 0.1f, car.Pos[2] * 0.1f);
    SoundSystem::SetVoiceDistance(voice, 15.0f);
    SoundSystem::SetVoiceVolume(voice,
                                SampleVolumes.Volumes.ReifenQuietschen * SoundLevels.EffectLevel.load());
    return voice;
}

// The first call of an engine failure: end state, hazard lights, messages,
// the bonnet, the big puff and the bang.
void StartEngineFailure(Car& car, const CarDamageContext& context) {
    // 1.
    car.EngineBlowTime = 8.0f;
    car.Indicator = 3;
    // 2.
    if (context.RaceMode != kSpeedRaceMode || car.EngineDamage >= 100.0f) {
        if (context.Links != nullptr) context.Links->SetCarEndState(car, kEndDamage, 0.0f);
    } else {
        if (context.Links != nullptr) context.Links->SetCarEndState(car, kEndExploded, 0.0f);
        // Only the speed race mode with engine damage still below 100 gets here. Both damages are
        // raised to full even when there are no Links.
        car.EngineDamage = car.HullDamage = 100.0f;
    }
    // 3.
    if (context.Hud != nullptr) {
        // A failure of a player's car is reported under its own slot. One of a computer car is
        // told to PlayerCar, only in the destroy mode and only while the failed car is not flagged
        // out of the race.
        if (!ComputerDriven(car)) {
            char message[256];
            std::snprintf(message, sizeof message, "%s - %s", DamageText(context, kTextEngineFailed1),
                          DamageText(context, kTextEngineFailed2));
            context.Hud->AppendCarMessage(car.Slot, message);
        } else if (context.RaceMode == kDestroyRaceMode && (car.Flags & kCarOutOfRace) == 0) {
            context.Hud->ShowCarEventText(context.PlayerCar, DamageText(context, kTextOpponentEngineFailed));
        }
    }
    // 4. The bonnet flies off.
    float engine[3] = {0.0f, 0.0f, 0.0f};
    // Without a model or an engine dummy, engine stays at zero and the puff rises from the car's
    // origin.
    if (Model* model = ModelAt(car.ModelIndex)) {
        const int32_t dummyCount = static_cast<int32_t>(model->dummies.size());
        for (int32_t k = 0; k < dummyCount; ++k) {
            DummyNode& dummy = model->dummies[static_cast<size_t>(k)];
            if (dummy.kind != kSmokeFromEngine) continue;
            std::copy(dummy.worldPosition, dummy.worldPosition + 3, engine);
            // The position is taken before this test, so a dummy already hidden still places the
            // puff, but its bonnet is not dented a second time.
            if ((dummy.value & kDummyHidden) != 0) continue;
            dummy.value |= kDummyHidden;
            BodyPartSet& parts = car.BodyParts;
            const int32_t nodes =
                std::min<int32_t>(parts.NodeCount, static_cast<int32_t>(model->nodes.size()));
            // Looks for the body nodes whose dummy chain contains dummy k. Node 0 is left out, and
            // so are nodes with a negative PartState.
            for (int32_t n = 1; n < nodes; ++n) {
                if (parts.Nodes[n].PartState < 0) continue;
                int32_t steps = 0;
                // The step count ends the walk even if the links form a loop.
                for (int32_t d = model->nodes[static_cast<size_t>(n)].firstDummy;
                     d >= 0 && d < dummyCount && steps < dummyCount; ++steps) {
                    if (d == k) {
                        parts.Nodes[n].DentAmount += kBonnetDent;
                        break;
                    }
                    d = model->dummies[static_cast<size_t>(d)].link;
                }
            }
        }
    }
    // 5.
    float at[3];
    CarPointToWorld(car, engine, at);
    // Gives about 4.8 to 8.5: the random part adds 0 to 2.998 to 3.5. The tyre burst starts from
    // 1.5 instead and gets about 2.3 to 6.0.
    const float a = ((RandomMod(1500) * 0.002f + 3.5f) * 2.5f + 0.8f) * 0.5f;
    const float c = RandomMod(1000) * 0.004f + 1.0f;
    Puff(context.Frame.Effects, at, a, 5.0f, c, kSmokeGrey);
    // 6.
    PlayDamageSound(context.Frame.SampleTable(), car, kRaceEngineDamage);
}

// The exhaust smoke of a failed engine.
void PourExhaustSmoke(Car& car, const CarDamageContext& context) {
    const Model* model = ModelAt(car.ModelIndex);
    if (model == nullptr) return;
    const int32_t detail = DetailIndex(context);
    const int32_t count = std::clamp(car.ExhaustCount, 0, 4);
    for (int32_t e = 0; e < count; ++e) {
        ExhaustPoint& exhaust = car.Exhaust[e];
        // The puff timer is counted down with the exhaust flames' levels.
        if (exhaust.Dummy < 0 || static_cast<size_t>(exhaust.Dummy) >= model->dummies.size()) continue;
        float p[3];
        CarPointToWorld(car, model->dummies[static_cast<size_t>(exhaust.Dummy)].worldPosition, p);
        // A puff is due when its timer has run out or the exhaust has moved far enough since the
        // last one. At detail 0 that is 6.25 units, the root of 39.0625.
        if (!(exhaust.PuffTimer <= 0.0f ||
              DistanceSquared(p, exhaust.PuffPos) >= kExhaustPuffSpacingSq[detail]))
            continue;
        // Both triggers start afresh from this puff, whichever of them fired.
        std::copy(p, p + 3, exhaust.PuffPos);
        exhaust.PuffTimer = SimpleRandomFloat() * kExhaustPuffSpread[detail] + kExhaustPuffBase[detail];
        float a = (SimpleRandomFloat() + 1.0f) * 2.5f;
        const float t = car.EngineBlowTime;
        uint32_t colour = 0x323232u;
        if (t > 6.0f) {
            colour = 0xffffffu;
        } else if (t > 4.0f) {
            // Fades from near white to dark as the countdown falls: t = 6 gives 250, t = 5 gives
            // 150 and t = 4 gives 50, which is the 0x32 of the dark colour used below 4.
            const uint32_t grey =
                static_cast<uint32_t>(std::clamp(static_cast<int32_t>(100.0f * t) - 350, 0, 255));
            colour = grey << 16 | grey << 8 | grey;
        } else if (t < 2.0f) {
            // Shrinks the puff over the last 2 units of the countdown; at t = 1 it is halved.
            a *= t * 0.5f;
        }
        const float c = RandomMod(1000) * 0.0015f + 0.5f;
        Puff(context.Frame.Effects, p, a, 5.0f, c, colour);
    }
}

}  // namespace

void TyreBurstEvent(Car& car, int32_t wheel, const CarDamageContext& context) {
    if (wheel < 0 || wheel >= 4) return;
    // 1.
    car.TyreBurst[wheel] = 1;
    // 2.
    const Vec3& centre = car.Wheels[wheel].centre;
    // Wheel centres are in units ten times larger than the game units of car.Pos, and already in
    // the world, so no car transform is applied.
    const float at[3] = {centre.x * 10.0f, centre.y * 10.0f, centre.z * 10.0f};
    const float a = ((RandomMod(1500) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f;
    const float c = RandomMod(1000) * 0.004f + 1.0f;
    Puff(context.Frame.Effects, at, a, 5.0f, c, kSmokeGrey);
    // 3.
    if (!ComputerDriven(car) && context.Hud != nullptr)
        context.Hud->AppendCarMessage(car.Slot, DamageText(context, kTextTyreBurst));
    // 4.
    const int32_t voice = PlayDamageSound(context.Frame.SampleTable(), car, kRaceWheelFlat);
    // Listeners are numbered from 1, so only slots 0 to 3 get one.
    if (voice >= 0 && Config.SoundEnable && context.SplitScreen && car.Slot + 1 < 5)
        SoundSystem::SetVoiceListener(voice, car.Slot + 1);
}

void EngineFailureEvent(Car& car, const CarDamageContext& context) {
    // Exactly -1 means that no failure has started. The start sets the timer to 8, so smoke
    // already pours in this same call.
    if (car.EngineBlowTime == -1.0f) StartEngineFailure(car, context);
    if (car.EngineBlowTime > 0.0f) {
        car.EngineBlowTime -= context.FrameTime;
        PourExhaustSmoke(car, context);
    }
}

void EngineSmoke(Car& car, const CarDamageContext& context) {
    // 1.
    if (car.SmokePuffTime > 0.0f) {
        // The call that brings the timer to zero or below still returns; the puff comes with the
        // next one.
        car.SmokePuffTime -= context.FrameTime;
        return;
    }
    // 2.
    const int32_t detail = DetailIndex(context);
    // More damage means shorter waits. At damage 50 and detail 1 the wait is about 0.8 to 1.2;
    // near damage 100 it can come out at zero or below, and then the next call puffs again.
    car.SmokePuffTime = (RandomMod(1000) * 0.0004f - 0.2f + (1.0f - car.EngineDamage * 0.01f) * 2.0f) *
                        kEngineSmokePace[detail];
    // 3.
    const Model* model = ModelAt(car.ModelIndex);
    if (model == nullptr) return;
    // Scales the puff from 0.2 for an undamaged engine to 0.7 at damage 100.
    const float f = car.EngineDamage * 0.005f + 0.2f;
    const float b = car.EngineComponent.Severity * 3.0f;
    auto puffAt = [&](const float local[3]) {
        float p[3];
        CarPointToWorld(car, local, p);
        const float a = ((RandomMod(1500) * 0.002f + 1.5f) * 2.5f + 0.8f) * 0.5f * f;
        const float c = f * (RandomMod(1000) * 0.002f + 0.5f);
        Puff(context.Frame.Effects, p, a, b, c, kSmokeGrey);
    };
    // 4.
    const uint32_t kind = car.Speed <= 5.0f ? kSmokeFromEngine : kSmokeFromExhaust;
    bool found = false;
    for (const DummyNode& dummy : model->dummies) {
        if (dummy.kind != kind) continue;
        found = true;
        puffAt(dummy.worldPosition);
    }
    // 5.
    if (!found) {
        // A model without a dummy of the chosen kind still smokes, from a point on the car's z
        // axis 5 units below bounds[2].
        const float behind[3] = {0.0f, 0.0f, model->bounds[2] - 5.0f};
        puffAt(behind);
    }
}

}  // namespace bm

#pragma once
// The info panels: race progress (position, lap count, lap time, race
// distance), mission counters (waypoints, ramps, time left), damage (the
// followed car's, an opponent's, the damage caused), the opponent combo and
// contact panels of the objectives that concern one opponent, and the
// fright meter and car distance panels.
//
// Main thread.

#include <cstdint>

#include "hud/core/hud_sounds.h"
#include "hud/infobox/info_panel.h"

namespace bm {

// ---- Race progress.
class PositionPanel final : public HudInfoPanel {
public:
    explicit PositionPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoPosition, d, kTablePosition) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    // The background before the alpha: base, OK / not OK, or the flash.
    uint32_t Background() const;
    // The race's push of the position display: the flash restarts (a timer
    // between 1.5 and 8.5 becomes 8.5, below 1.5 10 minus itself).
    void Push();

    int32_t position = 0;
    int32_t carCount = 0;
    int32_t leadPos = 0;
    float blendTimer = 0.0f;
    bool movedBack = false;
    float pushTimer = 0.0f;  // the pushed display's timer (0: none)
};

class LapCountPanel final : public HudInfoPanel {
public:
    explicit LapCountPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoLapCount, d, kTableLapCount) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;

    int32_t lap = 0;
    int32_t totalLaps = 0;
    float blendTimer = 0.0f;
};

class LapTimePanel final : public HudInfoPanel {
public:
    enum State : uint32_t { kRunning = 0, kHoldLast, kBlendLast, kHoldBest, kBlendBest, kBlendIn };
    explicit LapTimePanel(const InfoDescriptions& d) : HudInfoPanel(kInfoLapTime, d, kTableLapTime) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    uint32_t Background() const;
    // The text's alpha factor of the state (before the panel alpha).
    float TextFactor() const;

    float shownTime = 0.0f;
    float bestLapSeen = 0.0f;
    uint32_t state = kRunning;
    float stateTimer = 0.0f;
    int32_t lap = 0;
};

class RaceDistPanel final : public HudInfoPanel {
public:
    explicit RaceDistPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoRaceDist, d, kTableRaceDist) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    static int32_t Percent(const InfoRaceValues& v);

    int32_t percent = 0;
};

// ---- Mission counters.
class WaypointsPanel final : public HudInfoPanel {
public:
    explicit WaypointsPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoWaypoints, d, kTableWaypoints) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    // Count and reached of the values (at reset: reached only kept at 0 or more).
    static void Figures(const InfoRaceValues& v, bool atReset, int32_t& count, int32_t& reached);

    int32_t waypoint = 0;
    int32_t waypointCount = 0;
    float blendTimer = 0.0f;
};

class RampsPanel final : public HudInfoPanel {
public:
    explicit RampsPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoRamps, d, kTableRamps) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;

    int32_t rampsDone = 0;
    int32_t numRamps = 0;
    float blendTimer = 0.0f;
};

class TimePanel final : public HudInfoPanel {
public:
    // The timer tick plays while the time runs out (null: silent).
    TimePanel(const InfoDescriptions& d, HudSound timerSound)
        : HudInfoPanel(kInfoTime, d, kTableTime), timerSound_(timerSound) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    uint32_t Background() const;
    // A whole second has passed inside the warning period: from p to n.
    static bool Ticks(float previous, float now, float warningSeconds);
    int32_t ticks = 0;  // timer ticks played (with or without a sound)

    float timeLeft = 0.0f;
    bool keepOpen = false;

private:
    void TakeTime(const InfoRaceValues& v);
    HudSound timerSound_;
};

// ---- Damage.
class DamagePanel final : public HudInfoPanel {
public:
    explicit DamagePanel(const InfoDescriptions& d) : HudInfoPanel(kInfoDamage, d, kTableDamage) {}
    void Reset(const InfoRaceValues& v) override { HudInfoPanel::Reset(v), Take(v); }
    void Update(float dt, const InfoRaceValues& v) override { HudInfoPanel::Update(dt, v), Take(v); }
    void Draw() const override;
    bool Failed() const { return damage > (maxDamage != 0 ? maxDamage : 100); }

    int32_t damage = 0;
    int32_t maxDamage = 0;

private:
    void Take(const InfoRaceValues& v);
};

class OppDamagePanel final : public HudInfoPanel {
public:
    explicit OppDamagePanel(const InfoDescriptions& d) : HudInfoPanel(kInfoOppDamage, d, kTableOppDamage) {}
    void Reset(const InfoRaceValues& v) override { HudInfoPanel::Reset(v), Take(v); }
    void Update(float dt, const InfoRaceValues& v) override { HudInfoPanel::Update(dt, v), Take(v); }
    void Draw() const override;

    int32_t opponent = -1;
    int32_t damage = 0;
    int32_t maxDamage = 100;

private:
    void Take(const InfoRaceValues& v);
};

class DamageCausedPanel final : public HudInfoPanel {
public:
    explicit DamageCausedPanel(const InfoDescriptions& d)
        : HudInfoPanel(kInfoDamageCaused, d, kTableDamageCaused) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;

    int32_t target = 0;
    int32_t limit = 0;
    float lag = 0.0f;
    int32_t shown = 0;
};

// A damage figure in thousands, rounded up: 1 -> 1, 25000 -> 25.
int32_t ThousandsUp(int32_t points);

// ---- One opponent.
class OpponentComboPanel final : public HudInfoPanel {
public:
    enum Mode : int32_t { kHits = 0, kDestroy = 1, kStop = 2, kBombs = 3, kShots = 4 };
    explicit OpponentComboPanel(const InfoDescriptions& d, int32_t slot = -1);
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    // An objective switches its mode on with its stars.
    void EnableMode(int32_t mode, bool starsShown);
    // The enabled mode after `from`, cyclically; -1 when none is enabled.
    int32_t NextEnabledMode(int32_t from) const;

    int32_t opponent = -1;
    bool modeEnabled[kInfoComboModes] = {};
    int32_t modeStars[kInfoComboModes] = {};
    bool modeStarsShown[kInfoComboModes] = {};
    int32_t collisions = 0, collisionTarget = 0;
    int32_t damage = 0, damageMax = 100;
    int32_t explosions = 0, explosionTarget = 0;
    int32_t shots = 0, shotTarget = 0;
    int32_t mode = -1;
    float modeTimer = 0.0f;
    float crossfade = 0.0f;
    float flashTimer = 0.0f;

private:
    void TakeValues(const InfoRaceValues& v);
};

class ContactPanel final : public HudInfoPanel {
public:
    explicit ContactPanel(const InfoDescriptions& d) : HudInfoPanel(kInfoContact, d, kTableContact) {}
    void Draw() const override;
};

// ---- Warning meters.
// The warning colour of a rising value (fright: higher is worse).
uint32_t RisingWarningColour(const InfoWarning& w, uint32_t base, float value, float blinkPhase, float alpha);

class FrightMeterPanel final : public HudInfoPanel {
public:
    explicit FrightMeterPanel(const InfoDescriptions& d)
        : HudInfoPanel(kInfoFrightMeter, d, kTableFrightMeter) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    int32_t LitBars() const;

    int32_t fright = 0;
    float shownFright = 0.0f;
    float blinkPhase = 0.0f;
};

class CarDistancePanel final : public HudInfoPanel {
public:
    explicit CarDistancePanel(const InfoDescriptions& d)
        : HudInfoPanel(kInfoCarDistance, d, kTableCarDistance) {}
    void Reset(const InfoRaceValues& v) override;
    void Update(float dt, const InfoRaceValues& v) override;
    void Draw() const override;
    // The room left before a limit is broken.
    float Margin() const;
    // The knob's share of its travel (0 ... 1).
    float KnobShare() const;

    int32_t targetCar = -1;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float shownDistance = 0.0f;
    float distance = 0.0f;
    float blinkPhase = 0.0f;

private:
    float Measure(const InfoRaceValues& v) const;
};

}  // namespace bm

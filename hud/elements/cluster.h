#pragma once
// The instrument cluster ('comb') at the bottom-right corner of the safe area
// of every race view: the speed as digits with its unit label, the gear, a
// shift hint, the nitro and rev needles and a flame while nitro burns, all
// pieces of the cluster texture placed by the cluster's layout table, for
// the car the view follows. It also turns the car's speed marker (set by
// the mission script) into an event message.
//
// Main thread.

#include <cstdint>
#include <vector>

#include "hud/core/hud.h"

namespace bm {

struct CombiDescription;
struct HudCars;
struct HudElementData;

// The speed digits of a number (at least one: "0" for 0) from the most
// significant; none for a negative number.
std::vector<int32_t> SpeedDigits(int32_t value);

// The corners of a needle quad in design units (P0 ... P3: inner left,
// outer left, outer right, inner right) and its texture corners.
struct NeedleQuad {
    float p[4][2] = {};
    float t[4][2] = {};
};
NeedleQuad MakeNeedleQuad(const float center[2], float innerRadius, float outerRadius, float angle,
                          const float coords[4], float aspect);

// The rev needle's angle: the red line at the red-line angle, held between
// the scale's ends.
float RevNeedleAngle(const CombiDescription& d, float rpm, float revLimit);

class HudCombi final : public HudElement {
public:
    HudCombi(const HudElementData* data, const HudCars& cars) : data_(data), cars_(&cars) {
        tag = kHudTagCluster;
    }

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    int32_t speedValue = 0;
    int32_t markerValue = 0;
    bool markerShown = false;
    float rpm = 0.0f;
    float revLimit = 0.0f;
    float nitro = 0.0f;
    float flameAlpha = 0.0f;
    float flamePhase = 0.0f;
    int32_t gear = 0;
    bool shiftHint = false;

private:
    int32_t Car() const;
    void ShowSpeedMarker(int32_t value);

    const HudElementData* data_;
    const HudCars* cars_;
};

}  // namespace bm

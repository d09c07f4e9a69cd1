#pragma once
// The waypoint arrow (tag 'wayp'): in a race with one view, a 3D arrow
// floats just in front of the camera, below the centre of the view, and
// points from the followed car towards its current target (the career's
// selected location, the nearest waypoint objective or else the nearest
// objective target, or the next waypoint of the race's route); the
// distance to the target is written in metres at the bottom centre. When
// the target jumps, the old arrow slides away and fades while the new one
// slides in. The arrow is drawn into the scene in PreRender (before the
// view's 2D HUD), the distance in Draw.
//
// Main thread; made and reset on the race loading thread while the main
// thread waits.

#include <cstdint>
#include <span>

#include "hud/core/hud.h"

namespace bm {

class HudScene;

// An objective's or another target the arrow may point at.
struct ArrowCandidate {
    float position[3] = {};  // game units
    bool waypointObjective = false;
};

// The candidate the arrow takes: the first, replaced by a later one that is
// a waypoint objective when the taken one is not, or that is nearer the car
// while it is a waypoint objective or the taken one is not (so waypoint
// objectives win, and among equals the nearest). -1 when there is none.
int32_t ChooseArrowCandidate(std::span<const ArrowCandidate> candidates, const float carPosition[3]);

// The arrow's orientation (rows right, up, forward as MatrixFromDirectionUp
// makes them) towards a target from the car's position and forward axis,
// all in game units: it points along the way to the target, flattened
// within 150 units of it, plus 30 units of the car's forward axis; its up
// axis leans towards s x the view's forward axis - 2.5 x its up axis, s
// being the arrow's distance in front of the camera.
void ArrowOrientation(const float target[3], const float carPosition[3], const float carForward[3],
                      const float viewForward[3], const float viewUp[3], float s, float out[9]);

// What the arrow reads of the race in one frame.
struct WaypointArrowFrame {
    bool enabled = true;  // the arrow's option
    bool hasCandidate = false;
    float candidate[3] = {};    // game units
    float carPosition[3] = {};  // the followed car, game units
    float carForward[3] = {0.0f, 0.0f, 1.0f};
    int32_t model = -1;         // the arrow model; -1: none was loaded
    float nearPlane = 2.0f;     // the cameras' default near-plane distance
    int32_t raceView = 0;       // the race view the arrow is drawn into
    HudScene* scene = nullptr;  // draws the arrow into the view's scene; null: not drawn
};

class WaypointArrowSource {
public:
    virtual ~WaypointArrowSource() = default;
    virtual const WaypointArrowFrame& Read(const RenderView* view) = 0;
};

class HudWaypointArrow final : public HudElement {
public:
    explicit HudWaypointArrow(WaypointArrowSource* source) : source_(source) { tag = kHudTagWaypointArrow; }

    void Reset() override;
    void Update(float dt) override;
    void PreRender() override;
    void Draw() override;

    // The state (tests).
    float oldArrowOrientation[9] = {};
    float target[3] = {};
    float oldTarget[3] = {};
    bool hasTarget = false;
    bool oldFading = false;
    float newFade = 0.0f;
    float oldFade = 0.0f;
    float distance = 0.0f;  // metres from the car to the target

private:
    WaypointArrowSource* source_;
};

// The distance text: "%i m" of the metres rounded to the nearest.
void FormatArrowDistance(float metres, char (&text)[32]);

}  // namespace bm

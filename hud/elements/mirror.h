#pragma once
// The rear-view mirror (tag 'mirr'): in a race with one view, a box at the
// top centre of the screen in which the scene behind the player's car is
// rendered live, on a dark rounded plate. The mirror has a render target,
// a depth surface and a camera record of its own; every frame its Draw has
// the race render the rear view into the target, then draws the plate and
// the picture. It fades and slides in and out (from 50 layout units further
// out) with the mirror setting, and pushes the race HUD's top texts down
// while it shows (pushDown).
//
// Main thread; made and reset on the race loading thread while the main
// thread waits.

#include <cstdint>

#include "camera/render_view.h"
#include "hud/core/hud.h"

namespace bm {

class DepthSurface;
class HudScene;
class RenderTarget;
class Texture;

// What the mirror reads of the race in one frame.
struct MirrorFrame {
    // The mirror option is on or the mission script asked for the mirror,
    // no cockpit is drawn and the free camera is off.
    bool wanted = false;
    bool freeCamera = false;  // the picture is not rendered again
    int32_t raceView = 0;     // the race view whose car the mirror looks back from
    // Renders the scene behind the car and tells its tint (null: the last
    // picture stays, untinted).
    HudScene* scene = nullptr;
};

class MirrorSource {
public:
    virtual ~MirrorSource() = default;
    virtual const MirrorFrame& Read(const RenderView* view) = 0;
};

// The texture's edge for a box side of `units` layout units at `unitScale`
// pixels a unit: the side less 10 units at each end in pixels, plus 2 to
// 17 pixels to a multiple of 16.
int32_t MirrorTargetEdge(float units, float unitScale);
// How far the box lies outside its place at the fade `alpha`, along the
// way from the screen centre to the box centre (cx, cy), in layout units:
// 50 (1 - alpha)^2 in total.
void MirrorSlide(float cx, float cy, float alpha, float& dx, float& dy);
// The plate's edges (bit 0 left, 1 top, 2 right, 3 bottom) that carry a rim:
// those more than a tenth of the screen away from its edge.
uint32_t MirrorPlateEdges(float left, float top, float right, float bottom, float layoutWidth,
                          float layoutHeight);

class HudMirror final : public HudElement {
public:
    explicit HudMirror(MirrorSource* source);
    ~HudMirror() override;

    void CreateResources() override;
    void ReleaseResources() override;
    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    // Pixels the race HUD's top texts move down (0 when hidden, 50 units
    // when shown).
    float pushDown() const { return pushDown_; }
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    Texture* texture() const { return texture_; }
    const RenderView& mirrorView() const { return mirrorView_; }
    // The drawn box in layout units (after the slide), the last Draw's.
    float drawnLeft = 0.0f;
    float drawnTop = 0.0f;
    float drawnRight = 0.0f;
    float drawnBottom = 0.0f;

private:
    MirrorSource* source_;
    Texture* texture_ = nullptr;
    RenderTarget* target_ = nullptr;
    DepthSurface* depth_ = nullptr;
    RenderView mirrorView_;
    float pushDown_ = 0.0f;
};

}  // namespace bm

#pragma once
// RenderView: one camera together with the screen area it is drawn into. The
// cameras write its position and orientation, the projection routines
// (platform/view_math.h) derive its extents, projection and frustum, the
// renderer and the sound read it, and the view's HUD screen hangs at its end.
//
// The record is plain data but for its HUD element list, which it owns; the
// view globals live in camera/render_view.cpp.

#include <cstdint>

#include "camera/hud_screen.h"
#include "platform/rect.h"

namespace bm {

enum class ViewKind : int32_t {
    Plain = 0,
    Chase = 1,
    Hood = 3,
    Bumper = 4,
};

// Offsets into RenderView::frustum: the viewing direction, then the inward
// normals of the left, right, top and bottom planes (three floats each). The
// planes pass through the camera position; a point p is inside when
// n · (p − camera) ≥ 0 for all five normals.
enum FrustumSlot : int {
    kFrustumForward = 0,
    kFrustumLeft = 3,
    kFrustumRight = 6,
    kFrustumTop = 9,
    kFrustumBottom = 12,
};

struct RenderView {
    // Construction gives an empty element list; destruction deletes the
    // list's elements. Copies share no elements (see HudElementList).
    RenderView();
    ~RenderView();
    RenderView(const RenderView&) = default;
    RenderView& operator=(const RenderView&) = default;

    // The viewport as the render device takes it.
    struct DeviceViewport {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        float minDepth = 0.0f;
        float maxDepth = 1.0f;
    };

    float position[3] = {};           // eye point in game units
    float previousPosition[3] = {};   // eye point at the end of the previous frame
    float alternatePosition[3] = {};  // eye point of the view matrix while shadowView is set
    // 3×3 rotation stored row by row; its columns are the view's right, up
    // and viewing direction.
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Distance of the near plane; with a fixed window width it also acts as
    // the focal length, so a larger value gives a narrower picture.
    float projectionDistance = 0.0f;
    float horizontalExtent = 0.0f;  // derived: window width at the projection distance
    float fieldWidth = 0.0f;        // window width at the projection distance on a full 4:3 screen
    float verticalExtent = 0.0f;    // derived: window height at the projection distance
    float pixelScaleX = 0.0f;       // derived: viewport width / horizontal extent
    float pixelScaleY = 0.0f;       // derived: viewport height / vertical extent
    float viewportX = 0.0f;         // viewport origin in pixels
    float viewportY = 0.0f;
    float viewportWidth = 0.0f;  // viewport size in pixels
    float viewportHeight = 0.0f;
    float screenWidth = 0.0f;  // size of the whole screen or render target in pixels
    float screenHeight = 0.0f;
    float frustum[15] = {};         // see FrustumSlot
    float velocity[3] = {};         // camera velocity in metres per second, mean of the samples
    float velocitySamples[9] = {};  // the last three per-frame velocities, oldest first
    // The motion-blur mask the race camera chose: 0 no motion blur, 1
    // "BlurMask.tga", 2 and 3 "BlurMask_MH.tga", 4 "BlurMask_ST.tga", any
    // other value "BlurMask.tga".
    int32_t BlurMode = 0;
    ViewKind kind = ViewKind::Plain;
    bool cut = false;  // the camera jumped; the next frame restarts the velocity history
    DeviceViewport deviceViewport;
    int32_t followedCar = 0;  // index of the car this view shows
    bool mirrored = false;    // the picture is flipped left to right (rear-view mirror)
    bool reduced = false;     // the world pass draws a reduced scene (environment cube)
    bool map = false;         // the view is the map view
    // An orthographic shadow view: the view matrix uses alternatePosition,
    // horizontalExtent and verticalExtent are the size of its box, and the
    // world pass draws only the shadow casters.
    bool shadowView = false;
    int32_t shadowCascade = 0;  // the cascade a shadow view draws
    // The point the frustum planes pass through: the position in every view
    // but a shadow view, whose cascade sets it (the world pass keeps it).
    float frustumOrigin[3] = {};
    // The smoothed first and last track segment whose track objects the world
    // pass draws; kept from frame to frame.
    float trackWindow[2] = {};
    // The viewport inset by 4 pixels and clipped to the given screen area,
    // written by ComputeViewRect.
    IntRect screenRect;
    float renderValues[8] = {};  // values of the world renderer, among them two fade ranges
    // Where the race frame's cancel hint stands: the bottom-left corner of its
    // 32 x 32 square in layout units relative to the view (the race view
    // set-up puts it in the top-right corner of the view's safe area).
    float hintAnchor[2] = {};
    HudScreen hud;
};

// Copies a whole view: its camera fields, then its HUD screen part with
// AssignHudScreen. Returns the destination.
RenderView& CopyCamera(const RenderView& source, RenderView& destination);

// Makes a HUD screen part an empty list with the source's settings. For a
// part that holds no elements yet; any it holds are deleted.
void CopyHudScreen(HudScreen& destination, const HudScreen& source);

// Deletes every element of the destination's list (each unlinks itself),
// then copies the source's settings; the list stays the destination's own.
void AssignHudScreen(HudScreen& destination, const HudScreen& source);

// The five race views: view 0 is the full-screen view of a single-player
// race; in a split-screen race views 1 to 4 are the players' views.
inline constexpr int kRaceViewCount = 5;
extern RenderView RaceViews[kRaceViewCount];
// The map shown behind the in-race menu.
extern RenderView MapView;
// Number of race views drawn, 1 to 4.
extern int32_t ViewCount;
// Deletes every HUD element of the five race views and the map view and
// starts their update counters at 0 (race load, scenario unload, shutdown).
void DeleteAllViewHudElements();
// Camera mode of the previous frame, one per input port (-1: none).
extern int32_t LastCameraMode[5];
// The camera mode each input port chose (0 bumper, 1 near chase, 2 far
// chase, 3 cockpit, 4 hood, 5 rear); the player control cycles it, the
// options set port 0's. 1 for a port that chose none.
extern int32_t CameraSetting[5];
// Set whenever a camera's picture jumps (a cut); the race sound reads it.
extern bool CameraCutFlag;

}  // namespace bm

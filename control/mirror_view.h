#pragma once
// The rear-view mirror of the cockpit view: while the camera of a race view
// sits in the cockpit of the player's car and the cockpit has a mirror,
// the rear view from that car is rendered into the mirror target (the
// texture the cockpit's "__mirror.tga" material shows) before the view
// itself: the world with the other cars, their flames, clouds, flares and
// particles and the car markers, flipped left to right, on opaque black.
// The player's own car never shows in it. Afterwards the view's target,
// viewport, culling, colour channels and "ShadowsFlag" are as before.
//
// The mirror changes nothing the race's simulation reads: the index of the
// player's car it sets is the frame's copy (RaceViewState::FramePlayerCar).
//
// Main thread only.

#include <cstdint>

namespace bm {

class DepthSurface;
class RenderTarget;
struct RaceViewFrame;
struct RenderView;

// Whether the race view gets a mirror this frame: the mirror target exists;
// the view shows the cockpit of the race's player car (CockpitViewShown:
// the view is neither a mirror nor a shadow view, the car is still in the
// race, no menu idles, no free camera or replay runs, its player chose the
// cockpit and the view's camera sits in it); the driver does not look back
// and the cockpit has a mirror.
bool MirrorViewWanted(const RenderView& view);

// The rear view the mirror of a race view shows, of the given size: race
// view 0's camera copied, flipped left to right, following the view's car
// and placed by the race camera at that car looking back, its frustum
// worked out. Sets ProjectionMatrix to the mirror's projection.
void PlaceMirrorView(const RenderView& view, int32_t width, int32_t height, RenderView& mirror);

// The rear view of the race view's car rendered into a target and its depth
// surface over (0, 0, width, height): `mirror` placed by PlaceMirrorView,
// opaque black behind the world without shadows, the car's flames, clouds,
// flares, particles and the markers, colour written to red, green and blue
// only. Afterwards the target, depth surface, viewport, culling, colour
// channels, projection and "ShadowsFlag" are the race view's again.
void RenderRearView(const RenderView& view, const RaceViewFrame& frame, RenderView& mirror,
                    RenderTarget* target, DepthSurface* depth, int32_t width, int32_t height);

// Renders the mirror for the race view when wanted; true when it did.
[[nodiscard]] bool RenderMirrorView(const RenderView& view, const RaceViewFrame& frame);

}  // namespace bm

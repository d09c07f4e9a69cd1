#pragma once
// View, projection and frustum math of a RenderView, and the screen
// rectangles and layout units of a view. Matrices follow platform/math3d.h:
// row vectors, translation in the last row.
//
// Projections are left-handed perspectives with the far plane fixed at 16384
// units; depth runs from 0 at the near plane to 1 at the far plane.

#include <cstdint>

#include "camera/render_view.h"
#include "platform/rect.h"

namespace bm {

// The current view matrix, written by BuildViewMatrix.
extern float ViewMatrix[16];
// The current projection matrix, written by SetOffCenterProjection and by the
// callers that pass it to UpdateProjection.
extern float ProjectionMatrix[16];

// Xres / Yres (4/3 while no resolution is set).
float GetScreenAspect();

// ViewMatrix from the view's orientation and its position (the alternate
// position while the view selects it): the orientation in the upper 3×3 and
// the translation t_j = −(p · column j).
void BuildViewMatrix(const RenderView& view);

// Frustum of an orthographic (shadow) view: the forward axis, then the normals
// −right, right, up, −up.
void UpdateOrthoFrustumPlanes(RenderView& view);

// Frustum of a perspective view: the forward axis, then the inward normals of
// the left, right, top and bottom planes through the eye and the edges of the
// view window at the projection distance. A mirrored view (whose rotation was
// mirrored with ExtractMirroredRotationMatrix4) keeps inward normals.
void UpdateFrustumPlanes(RenderView& view);

// The view's extents and pixel scales from its projection distance n, field
// width f and viewport W × H, and, when matrix is not null, its projection.
// Usually the vertical extent is that of a 4:3 screen (0.75 f) and wider
// screens see more at the sides; keepHorizontal keeps the horizontal extent f.
RenderView& UpdateProjection(RenderView& view, float matrix[16], bool keepHorizontal);

// The view's extents and scales with the horizontal extent kept, and
// ProjectionMatrix for the part (x0, y0)–(x1, y1) of the view (fractions
// 0 … 1, y downward). The whole view (0, 0, 1, 1) gives the centred projection.
RenderView& SetOffCenterProjection(RenderView& view, float x0, float y0, float x1, float y1);

// The view's screen rectangle (the viewport inset by 4 pixels and clipped to
// clip) and the layout geometry of its HUD screen: view size, size in layout
// units, pixels per layout unit, and the inset and safe-area rectangles
// relative to the viewport in pixels and layout units. The safe area is the
// screen inset by 5 % (at least 4 pixels) on each side, clipped to clip.
// Returns the left edge of the safe area within the viewport, in absolute
// pixels.
int32_t ComputeViewRect(RenderView& view, const IntRect& clip);

// A perspective view filling a width × height screen from eye towards
// target (projection distance 1.2, a little narrower than 90 degrees): the
// old position kept as the previous one, orientation, viewport, the
// projection into ProjectionMatrix, the frustum and its origin.
void PlaceLookAtView(RenderView& view, const float eye[3], const float target[3], int32_t width,
                     int32_t height);

}  // namespace bm

#pragma once
// The rotor disc: a render texture that takes the place of "rotor.tga" in
// every loaded model, into which the rotor image is drawn each race frame
// turned by a running angle, so that every surface textured with it shows
// a spinning rotor without animated geometry.
//
// Uses: the rotor image holds one use of the loaded "rotor.tga"; the render
// texture one of its own; each material that shows the disc one of the
// render texture in place of its use of its loaded texture.
//
// Main thread, except CreateRotorDisc (race load, loading thread; the main
// thread draws no race meanwhile).

#include <cstdint>

namespace bm {

class Texture;
class RenderTarget;
struct RenderView;

inline constexpr uint32_t kRotorDiscEdge = 128;
inline constexpr int32_t kRotorDiscLevels = 3;

struct RotorDiscState {
    float Angle = 0.0f;  // radians, [0, 2 pi)
    Texture* Image = nullptr;
    Texture* Target = nullptr;
    RenderTarget* Surfaces[kRotorDiscLevels] = {};
};
extern RotorDiscState RotorDisc;

// After the race's models are loaded: the render texture (128 x 128, three
// levels, A8R8G8B8 with sRGB writes) in the place of every textured
// material's "rotor.tga"; nothing stays made when no material uses it.
void CreateRotorDisc();
// Once per race and replay frame before the views: the angle advances by ten
// radians per second of frameTime and the image is drawn turned into every
// level of the render texture; the bound target, depth surface and the
// viewport of the view (the frame's current one) are restored.
void DrawRotorDisc(const RenderView& view, float frameTime);
// Race unload: the materials get the rotor image back (so no material holds
// the render texture when its model is freed), then the image, the render
// texture and its surfaces are released.
void ReleaseRotorDisc();
// Graphics shutdown: the same.
void RestoreRotorTexture();

}  // namespace bm

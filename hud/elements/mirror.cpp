/*
 * Renders the view behind the car into an off-screen target and lays it over a dark plate on the
 * HUD. Reset sizes the target from the element's box, creates the resources and prepares the
 * camera; Update steps the fade, and Draw renders and composes with what Reset set up. The same
 * fade value drives the slide, the opacity and the distance the top texts are pushed down. Update
 * may delete the element.
 */
#include "hud/elements/mirror.h"

#include <algorithm>
#include <cmath>

#include "camera/view_math.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "gfx/textures.h"
#include "hud/core/hud_batch.h"
#include "platform/rect.h"
#include "race/race_interfaces.h"

namespace bm {
namespace {

constexpr float kMirrorNear = 2.5f;
constexpr float kPictureInset = 13.0f;  // layout units between the box and the picture
constexpr float kSlideUnits = 50.0f;

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, where a plain cast would
// cut towards zero.
int32_t Round(float v) {
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

uint32_t Channel(float v) {
    return static_cast<uint32_t>(std::clamp(Round(v * 255.0f), 0, 255));
}

}  // namespace

int32_t MirrorTargetEdge(float units, float unitScale) {
    // For 276 units at 1.5 pixels a unit this is 256 x 1.5 = 384, and (384 + 17) / 16 x 16 gives
    // 400. Draw's picture is only 250 units wide, 375 pixels, so it fits inside.
    const float pixels = std::ceil(std::fabs(units - 20.0f) * unitScale);
    // The negated test also catches NaN, which must not reach the integer cast. The 0 returned
    // makes CreateResources stop without a target.
    if (!(pixels < 8192.0f)) return 0;
    return ((static_cast<int32_t>(pixels) + 17) / 16) * 16;
}

void MirrorSlide(float cx, float cy, float alpha, float& dx, float& dy) {
    dx = dy = 0.0f;
    const float d = std::sqrt(cx * cx + cy * cy);
    // A box at the screen's centre has no direction to slide in, so it stays in place and the
    // division by d is avoided.
    if (!(d > 0.000001f)) return;
    // Dividing by d makes (cx, cy) a unit direction. For (0, -200) at alpha 0.5, k is 50 x 0.25 /
    // 200 = 0.0625 and dy becomes -12.5.
    const float k = kSlideUnits * (1.0f - alpha) * (1.0f - alpha) / d;
    dx = cx * k;
    dy = cy * k;
}

uint32_t MirrorPlateEdges(float left, float top, float right, float bottom, float layoutWidth,
                          float layoutHeight) {
    if (!(layoutWidth > 0.0f) || !(layoutHeight > 0.0f)) return 0;
    uint32_t edges = 0;
    if (left / layoutWidth > 0.1f) edges |= 1u;
    // A top of 20 in a layout 480 high gives 0.042, so this bit stays clear and Draw extends the
    // plate to y = 0.
    if (top / layoutHeight > 0.1f) edges |= 2u;
    if (right / layoutWidth < 0.9f) edges |= 4u;
    if (bottom / layoutHeight < 0.9f) edges |= 8u;
    return edges;
}

HudMirror::HudMirror(MirrorSource* source) : source_(source) {
    tag = kHudTagMirror;
}

HudMirror::~HudMirror() {
    ReleaseResources();
}

void HudMirror::ReleaseResources() {
    RefCounted::Release(depth_);
    RefCounted::Release(target_);
    RefCounted::Release(texture_);
    // The pointers are cleared because this runs again from CreateResources and the destructor,
    // and Draw tests texture_ to see whether there is a picture.
    depth_ = nullptr;
    target_ = nullptr;
    texture_ = nullptr;
}

void HudMirror::CreateResources() {
    ReleaseResources();
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || targetWidth <= 0 || targetHeight <= 0) return;
    const auto w = static_cast<uint32_t>(targetWidth);
    const auto h = static_cast<uint32_t>(targetHeight);
    texture_ = device->CreateTexture(w, h, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    if (texture_ != nullptr) target_ = texture_->GetRenderTargetSurface(0);
    depth_ = device->CreateDepthSurface(w, h, 0);
    // The mirror needs all three.
    if (texture_ == nullptr || target_ == nullptr || depth_ == nullptr) ReleaseResources();
}

void HudMirror::Reset() {
    HudElement::Reset();
    pushDown_ = 0.0f;
    const HudScreen* screen = owner();
    if (screen == nullptr) return;
    targetWidth = MirrorTargetEdge(right - left, screen->unitScaleX);
    targetHeight = MirrorTargetEdge(bottom - top, screen->unitScaleY);
    CreateResources();
    // The camera record starts as the screen's view's, the mirror's size.
    if (const RenderView* v = view()) CopyCamera(*v, mirrorView_);
    // Set after the copy, so that the mirror's own values stand whatever the screen's camera
    // brought along.
    mirrorView_.projectionDistance = kMirrorNear;
    mirrorView_.deviceViewport = {0, 0, targetWidth, targetHeight, 0.0f, 1.0f};
    mirrorView_.viewportX = mirrorView_.viewportY = 0.0f;
    mirrorView_.viewportWidth = static_cast<float>(targetWidth);
    mirrorView_.viewportHeight = static_cast<float>(targetHeight);
    mirrorView_.mirrored = true;
    ComputeViewRect(mirrorView_, IntRect{0, 0, targetWidth, targetHeight});
}

void HudMirror::Update(float dt) {
    const HudScreen* screen = owner();
    if (screen == nullptr) return;
    const bool wanted = source_ != nullptr && source_->Read(view()).wanted;
    StepFade(*screen, wanted, dt);
    // This is 50 x (1 - (1 - alpha)^2) units in pixels, the counterpart of MirrorSlide: at alpha
    // 0.5 the texts are 37.5 units down while the box is 12.5 units from its place.
    pushDown_ = (2.0f * alpha - alpha * alpha) * screen->unitScaleY * kSlideUnits;
    // This has to stay the last statement, as no member may be used after it. A caller must not
    // use the element again once it has ended this way.
    if (hidden && alpha == 0.0f) delete this;
}

void HudMirror::Draw() {
    const HudScreen* screen = owner();
    if (screen == nullptr || alpha == 0.0f) return;
    const float sx = screen->unitScaleX;
    const float sy = screen->unitScaleY;
    // The picture's size in pixels: the box less 13 units on each side.
    const int32_t pictureWidth = Round((right - kPictureInset) * sx) - Round((left + kPictureInset) * sx);
    // Both sizes come from the box at rest, so the picture keeps one size during the slide;
    // rounding the edges of the moving box could change it by a pixel from frame to frame.
    const int32_t pictureHeight = Round((bottom - kPictureInset) * sy) - Round((top + kPictureInset) * sy);
    // The slide away from the screen centre while fading.
    float dx = 0.0f;
    float dy = 0.0f;
    MirrorSlide((left + right) * 0.5f - screen->layoutWidth * 0.5f,
                (top + bottom) * 0.5f - screen->layoutHeight * 0.5f, alpha, dx, dy);
    drawnLeft = left + dx;
    drawnTop = top + dy;
    drawnRight = right + dx;
    drawnBottom = bottom + dy;
    // The drawn box is already stored here, so it is current even for a mirror without resources.
    if (texture_ == nullptr) return;

    const int32_t x = Round((drawnLeft + kPictureInset) * sx);
    const int32_t y = Round((drawnTop + kPictureInset) * sy);
    const int32_t w = std::clamp(pictureWidth, 0, targetWidth);
    const int32_t h = std::clamp(pictureHeight, 0, targetHeight);
    const MirrorFrame* frame = source_ != nullptr ? &source_->Read(view()) : nullptr;
    if (frame != nullptr && !frame->freeCamera && frame->scene != nullptr && w > 0 && h > 0) {
        // Quads queued so far go out before the rear view is rendered into its own target.
        FlushHudBatch();
        frame->scene->RenderRearView(frame->raceView, mirrorView_, target_, depth_, w, h);
    }
    // The plate is given in layout units, so this material is set after the rear view has
    // rendered.
    SetHudMaterialLayout(*screen);

    // The plate: edges near the screen's edge run onto it, hard.
    const uint32_t edges = MirrorPlateEdges(drawnLeft, drawnTop, drawnRight, drawnBottom, screen->layoutWidth,
                                            screen->layoutHeight);
    const float x0 = (edges & 1u) != 0 ? drawnLeft : 0.0f;
    const float y0 = (edges & 2u) != 0 ? drawnTop : 0.0f;
    const float x1 = (edges & 4u) != 0 ? drawnRight : screen->layoutWidth;
    const float y1 = (edges & 8u) != 0 ? drawnBottom : screen->layoutHeight;
    // The plate is black and never opaque: a full fade gives alpha 115 of 255, half a fade 58.
    const uint32_t plateAlpha = static_cast<uint32_t>(std::clamp(Round(alpha * 115.2f), 0, 255));
    DrawHudRoundedRect(x0, y0, x1, y1, edges, 3.0f, 10.0f, 8, plateAlpha << 24, true);

    // The picture, in pixels, tinted by the scenario's mirror colour.
    if (w > 0 && h > 0) {
        float tint[3] = {1.0f, 1.0f, 1.0f};
        if (frame != nullptr && frame->scene != nullptr) frame->scene->MirrorTint(tint);
        const uint32_t colour =
            (Channel(alpha) << 24) | (Channel(tint[0]) << 16) | (Channel(tint[1]) << 8) | Channel(tint[2]);
        SetHudMaterialPixels(*screen);
        // Only the part of the target that was rendered is shown: 375 pixels of a 400 pixel edge
        // end at texture coordinate 0.9375.
        DrawHudQuad(texture_, colour, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                    static_cast<float>(y + h), 0.0f, 0.0f,
                    static_cast<float>(w) / static_cast<float>(targetWidth),
                    static_cast<float>(h) / static_cast<float>(targetHeight), true);
    }
    // The picture is in pixels, so it goes out before the material returns to layout units for
    // what follows.
    FlushHudBatch();
    SetHudMaterialLayout(*screen);
}

}  // namespace bm

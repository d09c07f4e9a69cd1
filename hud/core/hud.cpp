/*
 * Keeps the HUD elements of the race views and the map view in linked lists, one per screen, and
 * runs them through a frame. UpdateAll moves the screen's alpha, which caps that of its elements,
 * and updates the elements from the head. PreRenderAll and DrawAll walk from the tail, so the head
 * is painted last. CreateRaceElements hands new elements to the lists and DeleteAllElements ends
 * them. CreateResources makes the shared batch buffers before the elements' own resources.
 */
#include "hud/core/hud.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "gfx/render_device.h"
#include "hud/core/hud_batch.h"

namespace bm {

// HudElement::owner() turns the address of the list into the address of its screen, which holds
// only while the list is the first member of a standard-layout type.
static_assert(std::is_standard_layout_v<HudScreen>);
static_assert(offsetof(HudScreen, elements) == 0, "a screen is reached from its element list");

void HudElement::Reset() {
    alpha = 0.0f;
    hidden = false;
}

void HudElement::Update(float dt) {
    if (const HudScreen* screen = owner()) StepFade(*screen, true, dt);
}

void HudElement::StepFade(const HudScreen& screen, bool wanted, float dt) {
    if (screen.shown && wanted && !hidden) {
        alpha = std::min(alpha + dt, 1.0f);
    } else {
        alpha = std::max(alpha - dt, 0.0f);
    }
    // The cap comes last, so an element cannot outshine its screen: with alpha 0.5, dt 0.1 and a
    // screen alpha of 0.3 the sum 0.6 is cut to 0.3.
    alpha = std::min(alpha, screen.alpha);
}

HudScreen* HudElement::owner() const {
    return reinterpret_cast<HudScreen*>(list());
}

const RenderView* HudElement::view() const {
    const HudScreen* screen = owner();
    for (int32_t s = 0; screen != nullptr && s < kHudScreenCount; ++s) {
        if (&HudScreenView(s).hud == screen) return &HudScreenView(s);
    }
    return nullptr;
}

RenderView& HudScreenView(int32_t index) {
    return index < kRaceViewCount ? RaceViews[std::max(index, 0)] : MapView;
}

namespace Hud {
namespace {

HudElement* ElementOf(HudElementLink* link) {
    return static_cast<HudElement*>(link);
}

// The HUD is held back while the race is left or a camera sequence runs,
// unless the in-race menu is open.
bool HeldBack(const HudFrameInputs& frame) {
    // HudOff and countdownHold do not count here: they fade the screen out through UpdateAll, and
    // its elements are still walked meanwhile.
    return (frame.LeavingRace || frame.FlyBy || frame.StuntCamera) && !frame.InRaceMenu;
}

}  // namespace

// On false the caller still owns the element.
bool AttachElement(HudElement* element, HudElement* after, HudScreen& screen) {
    if (element == nullptr || element->owner() != nullptr) return false;
    if (after != nullptr && after->owner() != &screen) return false;
    element->InsertAfter(screen.elements, after);
    // The element takes the list's current order number, so one attached during UpdateAll counts
    // as updated and waits for the next frame. Reset is virtual and runs last, when owner()
    // already gives the new screen.
    element->set_order(screen.elements.order);
    element->Reset();
    return true;
}

HudElement* FindElement(const HudScreen& screen, uint32_t tag) {
    for (HudElementLink* e = screen.elements.first; e != nullptr; e = e->next()) {
        if (ElementOf(e)->tag == tag) return ElementOf(e);
    }
    return nullptr;
}

void UpdateAll(HudScreen& screen, const RenderView& view, const HudFrameInputs& frame) {
    const float dt = frame.FrameTime;
    const bool alwaysShow = view.map;
    // 1. and 2.
    bool visible = true;
    if (frame.LeavingRace || frame.FlyBy || frame.StuntCamera || frame.HudOff || screen.countdownHold)
        visible = alwaysShow;
    // shown still holds the previous frame's result here, so a fade-in starts one frame late and a
    // fade-out at once. If the screen is held off in frame 1 and free in frame 2, alpha still
    // falls in frame 2 and rises from frame 3.
    screen.shown = screen.shown && visible;
    // 3.
    if (frame.LeavingRace && !alwaysShow) {
        screen.alpha = 0.0f;
    } else if (screen.shown) {
        screen.alpha = std::min(screen.alpha + dt, 1.0f);
    } else {
        screen.alpha = std::max(screen.alpha - dt, 0.0f);
    }
    // 4.
    HudElementList& list = screen.elements;
    ++list.order;
    // 5. The next element is taken before the update, so an element may
    // destroy itself; walks repeat until one updates nothing, so an element
    // moved towards the head is still updated, and none twice.
    bool updated = true;
    while (updated) {
        updated = false;
        for (HudElementLink* link = list.first; link != nullptr;) {
            HudElementLink* next = link->next();
            if (link->order() != list.order) {
                // Stamped before Update, because the link may no longer exist when Update returns.
                link->set_order(list.order);
                ElementOf(link)->Update(dt);
                updated = true;
            }
            link = next;
        }
    }
    // 6.
    screen.shown = visible;
}

void PreRenderAll(HudScreen& screen, const HudFrameInputs& frame) {
    if (HeldBack(frame)) return;
    for (HudElementLink* link = screen.elements.last; link != nullptr;) {
        HudElementLink* previous = link->previous();
        ElementOf(link)->PreRender();
        link = previous;
    }
}

void DrawAll(HudScreen& screen, const RenderView& view, const HudFrameInputs& frame) {
    if (HeldBack(frame)) return;
    RenderDevice* device = CurrentRenderDevice;
    // 1.
    if (device != nullptr) {
        device->PushRenderTarget(device->back_buffer());
        const RenderView::DeviceViewport& v = view.deviceViewport;
        // Negative values are raised to 0 before the cast, since -1 as uint32_t would be
        // 4294967295.
        device->SetViewport(Viewport{static_cast<uint32_t>(std::max(v.x, 0)),
                                     static_cast<uint32_t>(std::max(v.y, 0)),
                                     static_cast<uint32_t>(std::max(v.width, 0)),
                                     static_cast<uint32_t>(std::max(v.height, 0)), v.minDepth, v.maxDepth});
    }
    // 2.
    SetHudMaterialLayout(screen);
    // 3.
    for (HudElementLink* link = screen.elements.last; link != nullptr;) {
        HudElementLink* previous = link->previous();
        ElementOf(link)->Draw();
        link = previous;
    }
    // Elements may leave the batch open for the next one, so what is pending has to be drawn while
    // the back buffer and this viewport are still set.
    FlushHudBatch();
    // 4.
    if (device != nullptr) device->PopRenderTarget();
}

void CreateResources() {
    CreateHudBuffers();
    for (int32_t s = 0; s < kHudScreenCount; ++s) {
        // The next link is read after the call here, so CreateResources must not unlink or delete
        // its element.
        for (HudElementLink* link = HudScreenView(s).hud.elements.first; link != nullptr; link = link->next())
            ElementOf(link)->CreateResources();
    }
}

void ReleaseResources() {
    for (int32_t s = 0; s < kHudScreenCount; ++s) {
        for (HudElementLink* link = HudScreenView(s).hud.elements.last; link != nullptr;
             link = link->previous())
            ElementOf(link)->ReleaseResources();
    }
    ReleaseHudBuffers();
}

void DeleteAllElements() {
    DeleteAllViewHudElements();
}

namespace {

// Takes over the element: the screen's list gets it, or it is deleted when attaching fails. The
// rectangle is set before the attach, so an override of Reset already sees it.
void Place(HudElement* element, float left, float top, float right, float bottom, HudScreen& screen) {
    if (element == nullptr) return;
    element->left = left;
    element->top = top;
    element->right = right;
    element->bottom = bottom;
    if (!AttachElement(element, nullptr, screen)) delete element;
}

}  // namespace

void CreateRaceElements(const HudRaceLayout& layout) {
    // 1.
    DeleteAllElements();
    // Starting as shown lets the first UpdateAll begin the fade-in at once instead of a frame
    // later.
    for (int32_t s = 0; s < kHudScreenCount; ++s)
        HudScreenView(s).hud.shown = true;
    HudElementMaker* maker = layout.Maker;
    if (maker == nullptr) return;
    if (!layout.SplitScreen) {
        // 2. Attached at the head one after another: the final order from the
        // head is countdown, cluster, minimap, waypoint arrow, action
        // indicator, mirror, info box.
        RenderView& view = RaceViews[0];
        HudScreen& s = view.hud;
        const float mid = s.layoutWidth * 0.5f;
        Place(maker->MakeInfoBox(1.0f), s.safe.left, s.safe.top, s.safe.left, s.safe.top, s);
        Place(maker->MakeMirror(), mid - 160.0f, s.inner.top, mid + 160.0f, s.inner.top + 80.0f, s);
        Place(maker->MakeActionIndicator(), s.safe.right - 32.0f, s.safe.top, s.safe.right,
              s.safe.top + 32.0f, s);
        Place(maker->MakeWaypointArrow(), mid - 160.0f, s.layoutHeight - 220.0f, mid + 160.0f,
              s.layoutHeight - 160.0f, s);
        Place(maker->MakeMinimap(1.0f, 1.0f), s.safe.left, s.safe.bottom - maker->MinimapHeight(),
              s.safe.left + maker->MinimapWidth(), s.safe.bottom, s);
        Place(maker->MakeCluster(1.0f), s.safe.right - maker->ClusterWidth(),
              s.safe.bottom - maker->ClusterHeight(), s.safe.right, s.safe.bottom, s);
        Place(maker->MakeCountdown(view.followedCar), mid - 75.0f, 100.0f, mid + 75.0f, 250.0f, s);
    } else {
        // 3.
        const int32_t n = std::clamp(layout.ViewCount, 1, 4);
        // Views 1 and 2 that start at different x stand next to each other; stacked views share
        // the same x.
        const bool sideBySide = n >= 2 && RaceViews[2].viewportX != RaceViews[1].viewportX;
        // k scales the info box and the minimap's zoom, m the size of minimap and cluster. Two
        // stacked views get 0.85 for both, two side by side 0.7 unless the window is wide, and
        // four views get k 0.7 and m 0.65.
        const float k = (n <= 2 && (layout.WideWindow || !sideBySide)) ? 0.85f : 0.7f;
        const float m = n <= 2 ? k : 0.65f;
        for (int32_t i = 1; i <= n; ++i) {
            RenderView& view = RaceViews[i];
            HudScreen& s = view.hud;
            Place(maker->MakeInfoBox(k), s.safe.left, s.safe.top, s.safe.left, s.safe.top, s);
            const float mapW = maker->MinimapWidth() * m;
            const float mapH = maker->MinimapHeight() * m;
            Place(maker->MakeMinimap(m, k), s.safe.left, s.safe.bottom - mapH, s.safe.left + mapW,
                  s.safe.bottom, s);
            const float clusterW = maker->ClusterWidth() * m;
            const float clusterH = maker->ClusterHeight() * m;
            Place(maker->MakeCluster(m), s.safe.right - clusterW, s.safe.bottom - clusterH, s.safe.right,
                  s.safe.bottom, s);
        }
        RenderView& whole = RaceViews[0];
        HudScreen& s = whole.hud;
        const float mid = s.layoutWidth * 0.5f;
        if (n < 3 && sideBySide) {
            Place(maker->MakeCountdown(0), mid - 75.0f, 100.0f, mid + 75.0f, 250.0f, s);
        } else {
            // Centred on the height: a layout 720 units high gives 285 to 435.
            const float middle = s.layoutHeight * 0.5f;
            Place(maker->MakeCountdown(0), mid - 75.0f, middle - 75.0f, mid + 75.0f, middle + 75.0f, s);
        }
    }
    // 4. Final order from the head: icon legend, legend, info overlay.
    HudScreen& map = MapView.hud;
    Place(maker->MakeMapInfoOverlay(), map.inner.left, map.inner.top, map.inner.right, map.inner.bottom, map);
    Place(maker->MakeLegend(), map.inner.right, map.inner.bottom, map.inner.right, map.inner.bottom, map);
    Place(maker->MakeIconLegend(), map.inner.left, map.inner.top, map.inner.left, map.inner.top, map);
}

// ViewCount is the global here, not the layout's. A single view is view 0, while split-screen
// views are 1 to n; if two of them follow the same car, the lower index wins.
HudScreen* FindCarScreen(int32_t car) {
    const int32_t n = std::clamp(ViewCount, 1, 4);
    if (n == 1) return RaceViews[0].followedCar == car ? &RaceViews[0].hud : nullptr;
    for (int32_t i = 1; i <= n; ++i) {
        if (RaceViews[i].followedCar == car) return &RaceViews[i].hud;
    }
    return nullptr;
}

}  // namespace Hud
}  // namespace bm

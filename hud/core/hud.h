#pragma once
// The HUD element framework: the element base class, the screens of the
// views (the HudScreen at the end of each RenderView: the five race views
// and the map view), the per-frame walks that update, pre-render and draw a
// screen, and the building of every screen's elements at race load.
//
// Layout units: x to the right, y down; the reference screen follows the
// display aspect (camera/hud_screen.h), so one unit has the same pixel size
// in every view. Every element kind has a four-character tag by which code
// outside the HUD finds it in a screen's list.
//
// Threads: Hud::CreateRaceElements runs on the race loading thread while the
// main thread leaves the race screens alone (the loading page is shown);
// everything else runs on the main thread.

#include <cstdint>

#include "camera/hud_screen.h"
#include "camera/render_view.h"

namespace bm {

class HudElement;

// A four-character tag, first character in the most significant byte.
constexpr uint32_t HudTag(const char (&name)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}
inline constexpr uint32_t kHudTagInfo = HudTag("info");  // info box; on the map screen the info overlay
inline constexpr uint32_t kHudTagMirror = HudTag("mirr");
inline constexpr uint32_t kHudTagActionIndicator = HudTag("aind");
inline constexpr uint32_t kHudTagWaypointArrow = HudTag("wayp");
inline constexpr uint32_t kHudTagMinimap = 0x006D6170u;  // 'map': three characters, the first in byte 2
inline constexpr uint32_t kHudTagCluster = HudTag("comb");
inline constexpr uint32_t kHudTagCountdown = HudTag("cdwn");
inline constexpr uint32_t kHudTagEvent = HudTag("evnt");
inline constexpr uint32_t kHudTagLegend = HudTag("lgnd");
inline constexpr uint32_t kHudTagIconLegend = HudTag("icon");

// What the HUD reads of the frame around it: the frame time and the
// conditions that hide the race screens.
struct HudFrameInputs {
    float FrameTime = 0.0f;
    bool LeavingRace = false;  // the front end's leave-race flag
    bool FlyBy = false;        // the fly-by camera runs
    bool StuntCamera = false;  // a stunt-camera sequence runs
    bool HudOff = false;       // switched off by the mission script
    bool InRaceMenu = false;   // the in-race menu is open
};

// The base of every HUD element. Deleting an element unlinks it from its
// screen; the list order (the link's order word) is the update stamp.
class HudElement : public HudElementLink {
public:
    HudElement() = default;
    ~HudElement() override = default;

    virtual void CreateResources() {}
    virtual void ReleaseResources() {}
    // Called when the element is attached: alpha 0, not hidden.
    virtual void Reset();
    // The fade: towards 1 while the screen is shown and the element not
    // hidden, else towards 0, by dt per second; never above the screen's
    // alpha.
    virtual void Update(float dt);
    virtual void PreRender() {}
    virtual void Draw() {}

    // The screen whose list holds the element; null while detached.
    HudScreen* owner() const;
    // The view whose screen that is (a race view or the map view); null
    // while detached.
    const RenderView* view() const;
    uint32_t updateStamp() const { return order(); }
    // One step of the fade: towards 1 while the screen is shown, the
    // element wanted there and not hidden, else towards 0, by dt per second;
    // never above the screen's alpha.
    void StepFade(const HudScreen& screen, bool wanted, float dt);

    float left = 0.0f;  // the rectangle in layout units of its screen
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    uint32_t tag = 0;
    float alpha = 0.0f;
    bool hidden = false;
};

// The element kinds Hud::CreateRaceElements builds, made by the elements'
// own code. A kind that returns null is left out.
class HudElementMaker {
public:
    virtual ~HudElementMaker() = default;
    virtual HudElement* MakeInfoBox(float /*scale*/) { return nullptr; }
    virtual HudElement* MakeMirror() { return nullptr; }
    virtual HudElement* MakeActionIndicator() { return nullptr; }
    virtual HudElement* MakeWaypointArrow() { return nullptr; }
    // Width and height from the map description; zoom limits scaled by zoomScale.
    virtual HudElement* MakeMinimap(float /*sizeScale*/, float /*zoomScale*/) { return nullptr; }
    virtual HudElement* MakeCluster(float /*sizeScale*/) { return nullptr; }
    virtual HudElement* MakeCountdown(int32_t /*car*/) { return nullptr; }
    virtual HudElement* MakeMapInfoOverlay() { return nullptr; }
    virtual HudElement* MakeLegend() { return nullptr; }
    virtual HudElement* MakeIconLegend() { return nullptr; }
    // The sizes in layout units the descriptions give (0 before they are read).
    virtual float MinimapWidth() const { return 0.0f; }
    virtual float MinimapHeight() const { return 0.0f; }
    virtual float ClusterWidth() const { return 0.0f; }
    virtual float ClusterHeight() const { return 0.0f; }
};

// The race set-up Hud::CreateRaceElements builds for.
struct HudRaceLayout {
    bool SplitScreen = false;
    int32_t ViewCount = 1;             // race views of a split-screen race, 1 to 4
    bool WideWindow = false;           // the 16:9 window of the configuration
    HudElementMaker* Maker = nullptr;  // null: no elements
};

namespace Hud {

// Inserts the element after `after` (at the head when null) of the screen's
// list and resets it. False, changing nothing, when the element is null or
// already attached, or `after` is not null and belongs to another screen.
[[nodiscard]] bool AttachElement(HudElement* element, HudElement* after, HudScreen& screen);
// The first element from the head with the tag, or null.
HudElement* FindElement(const HudScreen& screen, uint32_t tag);
// The screen's fade and the update of every element not yet updated this
// frame; `view` is the view the screen belongs to (its always-show flag: the
// map view).
void UpdateAll(HudScreen& screen, const RenderView& view, const HudFrameInputs& frame);
// PreRender of every element from the tail to the head.
void PreRenderAll(HudScreen& screen, const HudFrameInputs& frame);
// Draws every element from the tail to the head (the head is on top) into
// the back buffer over the view's viewport, in layout units.
void DrawAll(HudScreen& screen, const RenderView& view, const HudFrameInputs& frame);
// At program start, after the render device: the HUD's buffers, then every
// element's resources. At program end the reverse.
void CreateResources();
void ReleaseResources();
// Deletes every element of the six screens and starts their counters at 0.
void DeleteAllElements();
// Race load (loading thread): every screen's elements anew.
void CreateRaceElements(const HudRaceLayout& layout);
// The screen of the view that follows the car, or null.
HudScreen* FindCarScreen(int32_t car);

}  // namespace Hud

// The six screens: race views 0 to 4, then the map view.
inline constexpr int32_t kHudScreenCount = kRaceViewCount + 1;
RenderView& HudScreenView(int32_t index);

}  // namespace bm

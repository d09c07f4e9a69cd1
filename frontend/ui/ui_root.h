#pragma once
// The root of the widget system: what every widget reaches through its
// root pointer - the resource manager, the painter, the input state and
// the text database (owned by the front-end object), the top-level widgets
// (the root page first), the sounds that are playing and the menu sounds.

#include <atomic>
#include <cstdint>
#include <thread>

#include "frontend/ui/resources.h"

namespace bm {

class FrontEndTextDatabase;
class PainterInterface;
struct RaceMenuState;
class UiInput;
class Widget;

class UiRoot {
public:
    UiRoot() = default;
    // Destroys the top widget (and every page with it), releases the
    // playing sounds and unlinks the resource manager, painter and input.
    ~UiRoot();
    UiRoot(const UiRoot&) = delete;
    UiRoot& operator=(const UiRoot&) = delete;

    // Links an object owned elsewhere (null unlinks); an object linked
    // before is detached first.
    void LinkResources(ResourceManager* manager);
    void LinkPainter(PainterInterface* painter);
    void LinkInput(UiInput* input);

    ResourceManager* resources = nullptr;
    PainterInterface* painter = nullptr;
    UiInput* input = nullptr;
    FrontEndTextDatabase* textDb = nullptr;
    Widget* topWidget = nullptr;  // further top-level widgets follow it as siblings
    PlayingSoundList playing;
    float soundVolume = 1.0f;  // of the menu sounds, 0 ... 1
    const char* soundNames[4] = {"Sounds\\MenuClick.wav", "Sounds\\MenuStep.wav", "Sounds\\MenuCancel.wav",
                                 "Sounds\\MenuScroll.wav"};
    // The display aspect the pages are laid out for (width / height).
    float screenAspect = 16.0f / 9.0f;
    // The flags shared with the race (the page backgrounds over it, the
    // letterbox state); null: no race to tell.
    RaceMenuState* raceMenu = nullptr;
    // The angle the page backgrounds' ring stands at, kept from page to page.
    float backgroundAngle = 0.0f;
    // The letterbox bars: the state last asked for, and the aspect taken at
    // the first request and kept for the run.
    bool letterboxShown = false;
    bool letterboxAspectKnown = false;
    float letterboxAspect = 16.0f / 9.0f;
    // A letterbox request from another thread (the race loader), taken by
    // the main thread's next frame: -1 none, 0 hide, 1 show.
    std::atomic<int32_t> pendingLetterbox{-1};
    // The thread the widget tree belongs to (the one that made the root).
    std::thread::id mainThread = std::this_thread::get_id();

    // The walks in progress over sibling chains (innermost first): a widget
    // destroyed while a pass stands on it or on its predecessor moves the
    // walk on instead of leaving it on a freed widget.
    struct Walk {
        Widget* current = nullptr;  // cleared when destroyed
        Widget* next = nullptr;     // moved on to its next sibling when destroyed
        Walk* outer = nullptr;
    };
    Walk* walks = nullptr;
};

// Plays a sound resource once at a volume (0 ... 1): looked up through the
// resources, started, and its use released (the playing list keeps one
// until it ends). A name that is not a sound plays nothing.
void PlayUiSound(ResourceProvider* resources, const char* name, float volume);

}  // namespace bm

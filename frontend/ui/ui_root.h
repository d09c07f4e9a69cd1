#pragma once
// The root of the widget system: what every widget reaches through its
// root pointer - the resource manager, the painter, the input state and
// the text database (owned by the front-end object), the top-level widgets
// (the root page first), the sounds that are playing and the menu sounds.

#include <cstdint>

#include "frontend/ui/resources.h"

namespace bm {

class FrontEndTextDatabase;
class PainterInterface;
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

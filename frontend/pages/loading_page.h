#pragma once
// The loading page: it starts the race the setup describes when it opens
// and stays on screen while the race loads, with the pulsing title and, on
// a full load, one hint after another sliding in from the right, resting
// seven seconds and leaving to the left. "LoadReadyRace" closes it.
//
// Thread rule: main thread only (the loader never touches the page).

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class FrontEnd;
class TextLabel;

class LoadingPage final : public PlainPage {
public:
    LoadingPage(Widget* parent, FrontEnd& frontEnd);

    bool Update(float dt) override;
    // The page takes no keys.
    void OnKey(int32_t, int32_t) override {}
    // "LoadReadyRace": the page closes.
    void OnNotify(int32_t value) override;

    TextLabel* title = nullptr;
    TextLabel* hint = nullptr;  // null after a quick start
    float pulse = 0.0f;         // 0 ... 1, once round per second
    float hintTime = 0.0f;      // the current hint's rest; -1000 while it slides
    float switchTime = -1000.0f;
    bool slideIn = false;  // the slide running brings a new hint in

private:
    FrontEnd& frontEnd_;
};

// The title's colour at a pulse phase: white at 0, 0xFFF2DAA8 at 0.5.
uint32_t LoadingTitleColour(float phase);

// Starts the race of the front end's setup under the parent (the root page);
// null without a parent.
LoadingPage* CreateLoadingPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm

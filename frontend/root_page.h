#pragma once
// The top of the widget tree: the root page with the virtual screen that
// every page is laid out in, and the invisible widget that keeps the
// resources every page uses loaded for the whole run.
//
// The virtual screen is 1280 x 720 units for a 16:9 display; narrower
// displays get more height (4:3: 1280 x 960) and wider ones more width
// (21:9: 1680 x 720). The 1280 x 720 design area of the pages sits in its
// middle.

#include <cstdint>

#include "frontend/ui/menu_page.h"

namespace bm {

class Rsc;

struct VirtualScreen {
    float width = 1280.0f;
    float height = 720.0f;
    float x = 0.0f;  // the design area's position in it
    float y = 0.0f;
};

// The virtual screen of a display aspect (width / height).
VirtualScreen ComputeVirtualScreen(float aspect);

// The aspect the front end lays out for: the configured resolution's own,
// else 16:9 with the wide-window option, else 4:3.
float FrontEndAspect();

class RootPage final : public MenuPage {
public:
    // A top-level widget of the root (no parent).
    RootPage(UiRoot* root, const VirtualScreen& screen);
    // Never takes a current item.
    bool AcceptsInput() override { return false; }
    // The projection at the virtual screen, then the pages.
    void Draw(PainterInterface& painter) override;

    float VirtualWidth;
    float VirtualHeight;
};

// The 15 resources every page uses, loaded once and held until the widget
// goes; it draws nothing.
class SharedResources final : public Widget {
public:
    static constexpr int kCount = 15;
    static const char* const kNames[kCount];

    explicit SharedResources(Widget* parent);
    ~SharedResources() override;

    Rsc* resources[kCount] = {};
};

// The factory of the shared-resources widget under a parent.
Widget* CreateSharedResources(Widget* parent);

// The language row of the text database (2 German, 3 English, 4 French):
// the one the global options file stores when it has one, else the user's
// language from the locale text (LANG's form, "de_DE.UTF-8"): German and
// French by their codes, English for anything else.
int32_t ChooseLanguage(int32_t storedLanguage, const char* locale);

}  // namespace bm

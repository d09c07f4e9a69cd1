/*
 * Builds the top of the widget tree and settles the display and language values the front end
 * starts from. An aspect ratio from the configuration goes through ComputeVirtualScreen, whose
 * result gives RootPage its projection size and the position of its layout area. SharedResources
 * hangs below a parent widget and holds its loaded resources from construction to destruction, so
 * pages can count on them in between. ChooseLanguage stands apart and touches no widget.
 */
#include "frontend/root_page.h"

#include <cstring>
#include <new>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_root.h"
#include "platform/config.h"

namespace bm {

namespace {
constexpr float kDesignWidth = 1280.0f;
constexpr float kDesignHeight = 720.0f;
constexpr float kWideAspect = 1.7777778f;
}  // namespace

// The aspect must be above zero, since the narrow branch divides by it. One axis keeps its design
// size and the other grows, so the design area is never cropped.
VirtualScreen ComputeVirtualScreen(float aspect) {
    VirtualScreen s;
    if (aspect <= kWideAspect) {
        s.width = kDesignWidth;
        s.height = kWideAspect / aspect * kDesignHeight;
    } else {
        s.width = aspect * 0.5625f * kDesignWidth;
        s.height = kDesignHeight;
    }
    // Half of the surplus goes on each side: 4:3 gives y = (960 - 720) / 2 = 120, and 21:9 gives x
    // = (1680 - 1280) / 2 = 200.
    s.x = (s.width - kDesignWidth) * 0.5f;
    s.y = (s.height - kDesignHeight) * 0.5f;
    return s;
}

float FrontEndAspect() {
    if (Config.Xres > 0 && Config.Yres > 0)
        return static_cast<float>(Config.Xres) / static_cast<float>(Config.Yres);
    return Config.WideWindow ? kWideAspect : 1.3333334f;
}

RootPage::RootPage(UiRoot* rootIn, const VirtualScreen& screen)
    : MenuPage(nullptr), VirtualWidth(screen.width), VirtualHeight(screen.height) {
    // A top-level widget: linked into the root by hand (the page base
    // takes its root from a parent).
    root = rootIn;
    if (root != nullptr) {
        if (root->topWidget == nullptr) {
            root->topWidget = this;
        } else {
            // Appended behind the last sibling, so top-level widgets keep their order of creation.
            Widget* last = root->topWidget;
            while (last->nextSibling != nullptr)
                last = last->nextSibling;
            last->nextSibling = this;
            previousSibling = last;
        }
    }
    layout = {screen.x, screen.y, kDesignWidth, kDesignHeight};
    drawn = layout;
}

void RootPage::Draw(PainterInterface& painter) {
    painter.SetProjection(VirtualWidth, VirtualHeight);
    DrawChildren(painter);
}

// A name's position here is also its index in resources, so reordering the list changes what each
// index holds.
const char* const SharedResources::kNames[kCount] = {
    "BGrounds\\BoxLeftBott.tga",  "BGrounds\\BoxRightBott.tga", "BGrounds\\Fleck.tga",
    "Fonts\\VecFontNu.vtf",       "Fonts\\VecFontNu_B.vtf",     "Fonts\\BmpFont.btf",
    "Fonts\\Glyphs.btf",          "BGrounds\\Overlay.tga",      "BGrounds\\Kreiselement.tga",
    "BGrounds\\kreisstuecke.tga", "BGrounds\\Team_Icon.tga",    "Sounds\\MenuClick.wav",
    "Sounds\\MenuStep.wav",       "Sounds\\MenuCancel.wav",     "Sounds\\MenuScroll.wav",
};

SharedResources::SharedResources(Widget* parentIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {
    flags &= ~widget_flag::kVisible;
    ResourceManager* manager = root != nullptr ? root->resources : nullptr;
    // Without a manager the entries keep their null initial value.
    if (manager == nullptr) return;
    for (int i = 0; i < kCount; ++i)
        resources[i] = manager->Load(kNames[i], nullptr);
}

SharedResources::~SharedResources() {
    for (Rsc*& r : resources)
        ReleaseAndClear(r);
}

Widget* CreateSharedResources(Widget* parent) {
    return new (std::nothrow) SharedResources(parent);
}

int32_t ChooseLanguage(int32_t storedLanguage, const char* locale) {
    if (storedLanguage >= 2 && storedLanguage <= 4) return storedLanguage;
    // Only the first two characters count, in lower case: "de_AT" gives 2, "DE" falls through to
    // 3.
    if (locale != nullptr && std::strncmp(locale, "de", 2) == 0) return 2;
    if (locale != nullptr && std::strncmp(locale, "fr", 2) == 0) return 4;
    return 3;
}

}  // namespace bm

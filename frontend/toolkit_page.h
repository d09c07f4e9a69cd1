#pragma once
// A page that shows what the UI toolkit draws with the pack's front-end
// content: a framed panel, texts of the text database in the bitmap font
// with button glyphs, the shared background pictures, and rounded boxes.
// It stands in for the menu pages (the main menu and the pages after it)
// until they exist, and is what the toolkit's reference picture shows.

#include "frontend/ui/widget.h"

namespace bm {

class Rsc;
class RscFont;
class RscImage;

class ToolkitPage final : public Widget {  // Stand-in: ToolkitPage.
public:
    // Under the root page, in its design area.
    explicit ToolkitPage(Widget* parent);
    ~ToolkitPage() override;
    void Draw(PainterInterface& painter) override;

private:
    RscFont* font_ = nullptr;
    RscFont* glyphs_ = nullptr;
    RscImage* images_[4] = {};
    Rsc* loaded_[6] = {};
};

}  // namespace bm

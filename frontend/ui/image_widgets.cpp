/*
 * Draws images and text as widgets and handles typing into a one-line field. The factories create
 * a widget under a parent, place it, and load its picture or fonts through the root's resources.
 * Those resources are counted: a widget holds a use of its own and gives it back in its
 * destructor. Turning and scrolling a picture change its four texture corners while the drawn
 * rectangle stays as it is. Labels and fields share one routine for their text passes.
 */
#include "frontend/ui/image_widgets.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
constexpr float kSmallestNormal = std::numeric_limits<float>::min();
constexpr const char* kGlyphFontName = "Fonts\\Glyphs.btf";

// A resource of a kind by name through the widget's root; one use for the
// caller, or null.
template <typename T>
T* LoadAs(const Widget* widget, const char* name) {
    if (widget == nullptr || widget->root == nullptr || widget->root->resources == nullptr || name == nullptr)
        return nullptr;
    Rsc* loaded = widget->root->resources->Load(name, nullptr);
    T* typed = ResourceCast<T>(loaded);
    // The load has given a use; a resource of another kind is not returned to the caller, so that
    // use is given back here.
    if (typed == nullptr) RefCounted::Release(loaded);
    return typed;
}

void PlaceNew(Widget* w, float x, float y, float width, float height) {
    w->layout = {x, y, width, height};
    w->drawn = w->layout;
}

float TextSizeFor(const RscFont* font, float height) {
    // The text size is a ratio to the font's nominal size: height 70 with a nominal 35 gives 2.
    // The early return also keeps a nominal size of 0 out of the division.
    if (font == nullptr || font->NominalSize() <= 0.0f) return 10.0f;
    return height / font->NominalSize();
}

// The text passes of a label or field: the drop shadow (moved further the
// more the widget is scaled), the outline (a bold copy in the shadow colour)
// when asked for, then the text.
void DrawTextPasses(const Widget& w, PainterInterface& painter, const RscFont* font, const RscFont* glyphFont,
                    const std::string& text, uint32_t textFlags, float textSize, bool outline) {
    const WidgetRect& d = w.drawn;
    const float rect[4] = {d.x, d.y, d.x + d.width, d.y + d.height};
    const float size = textSize * w.scale;
    if (w.Has(widget_flag::kDropShadow)) {
        // At scale 1 the factor is 1, at 1.5 it is 2 and at 2 it is 3, so an offset of 2 becomes 6
        // at double size.
        const float k = (w.scale - 1.0f) * 2.0f + 1.0f;
        const float dx = w.shadowOffset[0] * k;
        const float dy = w.shadowOffset[1] * k;
        const float shadow[4] = {rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy};
        painter.DrawText(font, glyphFont, text.c_str(), shadow, size, w.shadowColour, textFlags, 0, false);
    }
    if (outline)
        painter.DrawText(font, glyphFont, text.c_str(), rect, size, w.shadowColour, textFlags, 0, true);
    painter.DrawText(font, glyphFont, text.c_str(), rect, size, TextColourOf(w), textFlags, 0, false);
}

}  // namespace

uint32_t TextColourOf(const Widget& widget) {
    const bool lit = widget.Has(widget_flag::kFocused) && widget.Has(widget_flag::kHighlightOnFocus);
    return lit ? widget.highlightColour : widget.colour;
}

// ---- ImageWidget --------------------------------------------------------------------

ImageWidget::ImageWidget(UiRoot* rootIn, Widget* parentIn) : Widget(rootIn, parentIn) {}

ImageWidget::~ImageWidget() {
    ReleaseAndClear(image);
}

void ImageWidget::SetTextureRect(const float rect[4]) {
    // rect is left, top, right, bottom, and the corners run bottom left, top left, top right,
    // bottom right as in Draw. Clearing tiled ends the wrapping that ScrollTexture began; angle
    // and pivot are left alone.
    corners[0][0] = rect[0];
    corners[0][1] = rect[3];
    corners[1][0] = rect[0];
    corners[1][1] = rect[1];
    corners[2][0] = rect[2];
    corners[2][1] = rect[1];
    corners[3][0] = rect[2];
    corners[3][1] = rect[3];
    tiled = false;
}

void ImageWidget::SetImage(RscImage* value, const float rect[4]) {
    // The new use is taken before the old one is released, so setting the image already held
    // cannot free it in between. A null value leaves the widget without a picture, and Draw then
    // draws only the children.
    if (value != nullptr) value->AddRef();
    RscImage* old = image;
    image = value;
    RefCounted::Release(old);
    SetTextureRect(rect);
    pivot[0] = (rect[2] - rect[0]) / 2.0f;
    pivot[1] = (rect[3] - rect[1]) / 2.0f;
}

void ImageWidget::Draw(PainterInterface& painter) {
    if (image != nullptr) {
        const float at[4][2] = {{drawn.x, drawn.y + drawn.height},
                                {drawn.x, drawn.y},
                                {drawn.x + drawn.width, drawn.y},
                                {drawn.x + drawn.width, drawn.y + drawn.height}};
        // Wrapping is a state of the painter, so it is switched off again for whatever is drawn
        // after this image.
        if (tiled) painter.SetTextureWrap(true);
        painter.DrawImageQuad(at, corners, colour, image);
        if (tiled) painter.SetTextureWrap(false);
    }
    DrawChildren(painter);
}

void ImageWidget::Rotate(float delta) {
    if (std::fabs(std::fmod(delta, kFullTurn)) < kSmallestNormal) return;
    angle = std::fmod(angle + delta, kFullTurn);
    rotated = true;
    if (std::fabs(angle) < kSmallestNormal) {
        rotated = false;
        angle = 0.0f;
    }
    const float s = std::sin(delta);
    const float c = std::cos(delta);
    // The texture points turn about the pivot by delta from where they stand; angle is only the
    // running sum. A quarter turn about (0.5, 0.5) takes the bottom left point from (0, 1) to (1,
    // 1), so the picture appears turned clockwise in an unmoved rectangle.
    for (float* corner : corners) {
        const float du = corner[0] - pivot[0];
        const float dv = corner[1] - pivot[1];
        corner[0] = pivot[0] + du * c + dv * s;
        corner[1] = pivot[1] - du * s + dv * c;
    }
}

void ImageWidget::ScrollTexture(float amount) {
    float ul = corners[1][0];
    float ur = corners[3][0];
    const float vt = corners[1][1];
    const float vb = corners[3][1];
    // The amount counts in widths of the shown part. With ul 0.75, ur 1.75 and amount 0.5 the
    // edges move to 1.25 and 2.25; taking off the floor of ul gives 0.25 and 1.25. Both edges lose
    // the same whole number, so the width is kept and the values do not grow as scrolling goes on.
    const float d = (ur - ul) * amount;
    ul += d;
    ur += d;
    const float f = std::floor(ul);
    corners[0][0] = ul - f;
    corners[0][1] = vb;
    corners[1][0] = ul - f;
    corners[1][1] = vt;
    corners[2][0] = ur - f;
    corners[2][1] = vt;
    corners[3][0] = ur - f;
    corners[3][1] = vb;
    // The right edge may lie beyond 1, so Draw has to wrap the texture from now on.
    tiled = true;
}

// ---- ImageGroupWidget ---------------------------------------------------------------

ImageGroupWidget::ImageGroupWidget(Widget* parentIn, const char* name)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn), imageName(name) {
    layout.x = layout.y = 0.0f;
    drawn.x = drawn.y = 0.0f;
}

void ImageGroupWidget::AddPart(const float rect[4], float x, float y, float width, float height) {
    if (partCount >= kMaxParts) return;
    auto* part = new ImageWidget(root, this);
    RscImage* picture = LoadAs<RscImage>(this, imageName);
    if (picture == nullptr) return;  // an empty child, not counted
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    part->SetImage(picture, whole);
    part->SetTextureRect(rect);
    part->pivot[0] = part->pivot[1] = 0.5f;
    PlaceNew(part, x, y, width, height);
    RefCounted::Release(picture);
    // Only parts with a picture get an index, so after a failed load the next part takes the
    // number the failed one would have had.
    parts[partCount++] = part;
}

Animator* ImageGroupWidget::AddAnimatorToPart(Animator* animator, int32_t index) {
    if (index < 0 || index >= partCount || parts[index] == nullptr) return nullptr;
    parts[index]->AddAnimator(animator);
    return animator;
}

// ---- TextLabel ----------------------------------------------------------------------

TextLabel::TextLabel(UiRoot* rootIn, Widget* parentIn) : Widget(rootIn, parentIn) {}

TextLabel::~TextLabel() {
    ReleaseAndClear(font);
    ReleaseAndClear(glyphFont);
}

void TextLabel::Draw(PainterInterface& painter) {
    if (font != nullptr)
        DrawTextPasses(*this, painter, font, glyphFont, text, textFlags, textSize,
                       Has(widget_flag::kTextOutline));
    DrawChildren(painter);
}

void SetLabelText(TextLabel* label, const char* value) {
    if (label == nullptr) return;
    label->text = value != nullptr ? value : "";
}

// ---- TextField ----------------------------------------------------------------------

TextField::TextField(UiRoot* rootIn, Widget* parentIn) : Widget(rootIn, parentIn) {}

TextField::~TextField() {
    ReleaseAndClear(font);
    ReleaseAndClear(glyphFont);
}

void TextField::SetText(const char* value) {
    text.assign(value != nullptr ? value : "");
    if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
    // The caret must stay within 0 to the text's length, since OnKey and OnChar use it as a
    // position in the string.
    if (caret > static_cast<int32_t>(text.size())) caret = static_cast<int32_t>(text.size());
}

void TextField::ClearFresh() {
    // Text still marked fresh is replaced as a whole by the first edit, not extended. Cursor keys
    // count too: Left on a fresh "ABC" leaves an empty field with the caret at 0.
    if (!fresh) return;
    fresh = false;
    text.clear();
    caret = 0;
}

bool TextField::Update(float dt) {
    // The delay counts calls of Update, not time; until it reaches 0, OnKey and OnChar drop their
    // input.
    if (inputDelay > 0) --inputDelay;
    time += dt;
    return true;
}

void TextField::OnKey(int32_t key, int32_t /*slot*/) {
    if (inputDelay > 0) return;
    switch (key) {
        case ui_key::kLeft:
            ClearFresh();
            if (caret > 0) --caret;
            break;
        case ui_key::kRight:
            ClearFresh();
            if (caret < static_cast<int32_t>(text.size())) ++caret;
            break;
        case ui_key::kHome:
            ClearFresh();
            caret = 0;
            break;
        case ui_key::kEnd:
            ClearFresh();
            caret = static_cast<int32_t>(text.size());
            break;
        case ui_key::kDelete:
            ClearFresh();
            if (caret < static_cast<int32_t>(text.size())) text.erase(static_cast<size_t>(caret), 1);
            break;
        default:
            break;
    }
}

void TextField::OnChar(uint8_t c) {
    if (inputDelay > 0) return;
    if (c == 27) {
        // The listener may close the field with its owner: nothing after.
        if (listener != nullptr) listener->OnCancel();
        return;
    }
    if (c == 13) {
        if (listener != nullptr && !text.empty()) listener->OnAccept(text.c_str());
        return;
    }
    if (c == 8) {
        ClearFresh();
        if (caret > 0) {
            text.erase(static_cast<size_t>(caret - 1), 1);
            --caret;
        }
        return;
    }
    // Tested before ClearFresh, so that a character the font cannot show does not wipe a fresh
    // text.
    if (!FontHasGlyph(font, c)) return;
    ClearFresh();
    if (text.size() >= kMaxTextBytes) return;
    // The insertion is tried on a copy, so a character that would make the text wider than the
    // field is dropped without touching text or caret.
    std::string wider = text;
    wider.insert(static_cast<size_t>(caret), 1, static_cast<char>(c));
    const TextExtent extent = MeasureText(font, glyphFont, wider.c_str(), textSize * scale, false, 0.0f);
    if (extent.width > layout.width) return;
    text = std::move(wider);
    ++caret;
}

float TextField::CaretX() const {
    const float size = textSize * scale;
    // A fresh text shows the caret at its end, whatever position is stored.
    const size_t at = fresh ? text.size() : static_cast<size_t>(caret);
    const std::string before = text.substr(0, at);
    const float wp = MeasureText(font, glyphFont, before.c_str(), size, false, 0.0f).width;
    const float wt = MeasureText(font, glyphFont, text.c_str(), size, false, 0.0f).width;
    const uint32_t align = textFlags & text_flag::kAlignMask;
    const float a = align == text_flag::kCentre ? 0.5f : align == text_flag::kRight ? 1.0f : 0.0f;
    // Alignment decides how much spare width lies to the left, then the width before the caret is
    // added: x 100, width 200 and a centred text 80 wide with 30 before the caret give 100 + 60 +
    // 30 = 190.
    return drawn.x + (drawn.width - wt) * a + wp;
}

void TextField::Draw(PainterInterface& painter) {
    if (font != nullptr) {
        // No outline pass.
        DrawTextPasses(*this, painter, font, glyphFont, text, textFlags, textSize, false);
        // The caret shows while the whole part of time * 3.6 is odd: hidden from 0 to about 0.28,
        // shown until about 0.56, and so on.
        if (static_cast<int64_t>(time * 3.6f) % 2 == 1) {
            const float x = CaretX();
            const float size = textSize * scale;
            const float bar[4] = {x, drawn.y - size, x + 2.0f, drawn.y + 2.0f};
            painter.FillRoundedRect(bar, 0, 0.0f, 0.0f, 0, 0x80FFFFFFu);
        }
    }
    DrawChildren(painter);
}

// ---- ColourCycleWidget --------------------------------------------------------------

ColourCycleWidget::ColourCycleWidget(Widget* parentIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {}

void ColourCycleWidget::SetIndex(int32_t value) {
    if (value >= 0 && value < paletteCount) index = value;
}

void ColourCycleWidget::Next() {
    // Wraps at the end: with 8 colours, 7 goes to 0, and Previous takes 0 back to 7.
    index = index + 1 >= paletteCount ? 0 : index + 1;
}

void ColourCycleWidget::Previous() {
    index = index <= 0 ? paletteCount - 1 : index - 1;
}

// ---- Factories ----------------------------------------------------------------------

ImageWidget* CreateImageWidget(Widget* parent, float x, float y, float width, float height,
                               const char* imageName) {
    if (parent == nullptr) return nullptr;
    auto* widget = new ImageWidget(parent->root, parent);
    PlaceNew(widget, x, y, width, height);
    // If the picture cannot be loaded the widget is still returned, placed but empty, so with a
    // parent that is not null callers can use the result unchecked.
    if (RscImage* picture = LoadAs<RscImage>(widget, imageName)) {
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        widget->SetImage(picture, whole);
        RefCounted::Release(picture);
    }
    return widget;
}

TextLabel* CreateTextLabel(Widget* parent, float x, float y, float width, float height, const char* fontName,
                           const char* text, uint32_t colour) {
    if (parent == nullptr) return nullptr;
    auto* label = new TextLabel(parent->root, parent);
    PlaceNew(label, x, y, width, height);
    const FrontEndTextDatabase* texts = label->root != nullptr ? label->root->textDb : nullptr;
    if (texts != nullptr && text != nullptr) {
        // References are expanded once, at creation; a text set later through SetLabelText is
        // stored as given.
        const std::string expanded = texts->ExpandText(text);
        SetLabelText(label, expanded.c_str());
    } else {
        SetLabelText(label, text);
    }
    label->colour = colour;
    label->font = LoadAs<RscFont>(label, fontName);
    label->glyphFont = LoadAs<RscFont>(label, kGlyphFontName);
    // Needs the font, so it comes after the load. The uses of both fonts stay with the label until
    // its destructor.
    label->textSize = TextSizeFor(label->font, height);
    return label;
}

TextField* CreateTextField(Widget* parent, float x, float y, float width, float height, const char* text) {
    if (parent == nullptr) return nullptr;
    auto* field = new TextField(parent->root, parent);
    PlaceNew(field, x, y, width, height);
    const FrontEndTextDatabase* texts = field->root != nullptr ? field->root->textDb : nullptr;
    field->SetText(texts != nullptr ? texts->LookupText(text) : text);
    field->colour = 0xFFF2DAA8u;
    field->font = LoadAs<RscFont>(field, "Fonts\\VecFontNu.vtf");
    field->glyphFont = LoadAs<RscFont>(field, kGlyphFontName);
    field->textSize = TextSizeFor(field->font, height);
    return field;
}

}  // namespace bm

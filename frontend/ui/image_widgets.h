#pragma once
// The leaf widgets of the pages: the image widget (a picture or a part of
// one, which can turn and scroll its texture), the image group (up to 14
// image widgets cut out of one picture), the text label (static text with
// shadow and outline), the text field (one line of editable text with a
// blinking caret) and the colour-cycle base (an index over ten colours).
// Pages make them through the three factories at the end.

#include <cstdint>
#include <string>

#include "frontend/ui/widget.h"

namespace bm {

class RscFont;
class RscImage;

// The colour a label or field draws its text in: the highlight colour while
// focused with HighlightOnFocus, else its colour.
uint32_t TextColourOf(const Widget& widget);

class ImageWidget : public Widget {
public:
    ImageWidget(UiRoot* root, Widget* parent);
    ~ImageWidget() override;  // releases the image

    void Draw(PainterInterface& painter) override;
    // Turns the texture corners about the pivot by delta radians; the
    // picture turns inside the fixed drawn rectangle.
    void Rotate(float delta) override;
    // Moves the texture sideways by amount x its width, the left edge kept
    // in [0, 1); the texture repeats from then on.
    void ScrollTexture(float amount) override;
    float GetRotation() const { return angle; }

    // Holds one use of the image (the old one released) and shows the
    // texture rectangle (left u, top v, right u, bottom v).
    void SetImage(RscImage* image, const float rect[4]);
    // The texture corners from a rectangle, as SetImage sets them.
    void SetTextureRect(const float rect[4]);

    // Texture corners of the drawn rectangle's bottom-left, top-left,
    // top-right and bottom-right corners.
    float corners[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    RscImage* image = nullptr;
    bool tiled = false;
    bool rotated = false;
    float angle = 0.0f;
    float pivot[2] = {0.5f, 0.5f};
};

// Up to 14 image widgets (its children) cut out of one picture.
class ImageGroupWidget : public Widget {
public:
    static constexpr int32_t kMaxParts = 14;
    // The picture's name is kept, not copied.
    ImageGroupWidget(Widget* parent, const char* imageName);

    // A part showing the texture rectangle at a position and size; nothing
    // beyond 14 parts. A picture that cannot be loaded leaves an empty
    // child that is not counted.
    void AddPart(const float rect[4], float x, float y, float width, float height);
    // Attaches the animator to part index and returns it; null (the
    // animator stays the caller's) for an index outside the parts.
    Animator* AddAnimatorToPart(Animator* animator, int32_t index);

    ImageWidget* parts[kMaxParts] = {};
    int32_t partCount = 0;
    const char* imageName;
};

class TextLabel : public Widget {
public:
    TextLabel(UiRoot* root, Widget* parent);
    ~TextLabel() override;  // releases both fonts

    // Shadow pass (DropShadow), outline pass (TextOutline), main pass.
    void Draw(PainterInterface& painter) override;

    RscFont* font = nullptr;
    RscFont* glyphFont = nullptr;
    uint32_t textFlags = 0x10;
    float textSize = 10.0f;
    std::string text;
};

// Replaces the label's text with a copy.
void SetLabelText(TextLabel* label, const char* text);

// What a text field tells its owner: Return with a text, Escape.
class EditFieldListener {
public:
    virtual void OnAccept(const char* text) = 0;
    virtual void OnCancel() = 0;

protected:
    ~EditFieldListener() = default;
};

class TextField : public Widget {
public:
    // The longest text a field holds, in bytes.
    static constexpr size_t kMaxTextBytes = 255;
    // Frames after creation during which keys and characters are ignored
    // (the key that opened the field does not type into it).
    static constexpr int32_t kInputDelayFrames = 3;

    TextField(UiRoot* root, Widget* parent);
    ~TextField() override;

    void Draw(PainterInterface& painter) override;
    bool Update(float dt) override;
    // Caret keys (left, right, home, end, delete); no key reaches the parent.
    void OnKey(int32_t key, int32_t slot) override;
    // Escape, Return, backspace and the characters the font has.
    void OnChar(uint8_t c) override;

    // Copies the text (cut to the longest text); caret and fresh state stay.
    void SetText(const char* value);
    // The caret's x in the drawn rectangle's coordinates of the parent.
    float CaretX() const;

    RscFont* font = nullptr;
    RscFont* glyphFont = nullptr;
    uint32_t textFlags = 0;
    float textSize = 10.0f;
    std::string text;
    int32_t caret = 0;
    bool fresh = true;  // the text came from outside: the first edit replaces it
    int32_t inputDelay = kInputDelayFrames;
    float time = 0.0f;  // drives the caret's blink
    EditFieldListener* listener = nullptr;

private:
    void ClearFresh();
};

// An index over a palette of ten colours (the base of the car list).
class ColourCycleWidget : public Widget {
public:
    explicit ColourCycleWidget(Widget* parent);
    // Ignores every key; nothing goes to the parent.
    void OnKey(int32_t, int32_t) override {}
    virtual void SetIndex(int32_t value);
    virtual void Next();
    virtual void Previous();
    bool IsVisible() const { return Has(widget_flag::kVisible); }

    int32_t index = 0;
    uint32_t palette[10] = {0xFF000000u, 0xFFFFFFFFu, 0xFF8A8A8Au, 0xFF225689u, 0xFF171D5Cu,
                            0xFF9F2F2Fu, 0xFF4A1212u, 0xFFC8B96Eu, 0xFFBF7149u, 0xFF314F25u};
    int32_t paletteCount = 10;
};

// ---- Factories (null without a parent) ----------------------------------------------

// An image widget showing the whole picture (none when it cannot be loaded).
ImageWidget* CreateImageWidget(Widget* parent, float x, float y, float width, float height,
                               const char* imageName);
// A label of the expanded text in the font (the glyph font is the button
// glyphs); its text size is its height over the font's nominal size.
TextLabel* CreateTextLabel(Widget* parent, float x, float y, float width, float height, const char* fontName,
                           const char* text, uint32_t colour);
// A field of the looked-up text in the menu's vector font.
TextField* CreateTextField(Widget* parent, float x, float y, float width, float height, const char* text);

}  // namespace bm

#pragma once
// The base of every panel of the info box and the drawing steps the panels
// share: the mapping of a table's reference rectangle onto the panel, the
// background, icon and rating stars, the outlined panel text, the colour
// operations and the value-and-count pair.
//
// A panel is made by the box or an objective, added to a box (which resets
// it), updated and drawn by the box and destroyed by it: at once, or after
// fading out once it is closing. Deleting a panel unlinks it from its box.
//
// Main thread.

#include <cstdint>
#include <string_view>

#include "hud/infobox/info_description.h"
#include "hud/infobox/info_values.h"

namespace bm {

class HudInfoBox;
struct HudScreen;
class TextureBase;

inline constexpr float kInfoFadeSpeed = 3.0f;  // per second, panels and stars

class HudInfoPanel {
public:
    HudInfoPanel(uint32_t kind, const InfoDescriptions& descriptions, InfoTable table);
    virtual ~HudInfoPanel();
    HudInfoPanel(const HudInfoPanel&) = delete;
    HudInfoPanel& operator=(const HudInfoPanel&) = delete;

    // Base: the stars start empty.
    virtual void Reset(const InfoRaceValues& v);
    // Base: the star animation.
    virtual void Update(float dt, const InfoRaceValues& v);
    virtual void Draw() const {}

    // Objectives rate their result: count held to 0 ... 5, stars shown.
    void SetStars(int32_t count);
    const InfoPanelDescription& description() const { return *description_; }
    const InfoDescriptions& descriptions() const { return *descriptions_; }
    // The base background colour: the marked colour of the colour slot, or
    // the table's.
    uint32_t BaseColour() const;

    uint32_t kind = 0;
    int32_t order = 10;
    float rect[4] = {};  // left, top, right, bottom in layout units
    float alpha = 0.0f;  // -1 ... 1; drawn above 0
    float width = 0.0f;
    float height = 0.0f;
    bool hidden = false;
    bool closing = false;
    int32_t colourSlot = -1;
    int32_t starsEarned = 0;
    bool starsShown = false;
    float starValue = 0.0f;
    float starTimer = 0.0f;
    HudScreen* screen = nullptr;
    HudInfoBox* box = nullptr;
    HudInfoPanel* prev = nullptr;
    HudInfoPanel* next = nullptr;
    bool newlyAdded = false;

private:
    const InfoDescriptions* descriptions_;
    const InfoPanelDescription* description_;
};

// ---- Colours (0xAARRGGBB).
// The alpha byte A becomes floor(A x f + 0.5).
uint32_t ScaleAlpha(uint32_t colour, float f);
// From b (t = 0) to a (t = 1), t held to 0 ... 1; the alpha channel is then
// scaled by f.
uint32_t LerpColour(uint32_t a, uint32_t b, float f, float t);
// The opacity byte of a panel alpha: floor(alpha x 255 + 0.5), held to 0 ... 255.
uint32_t PanelAlphaByte(float alpha);
// Minutes, seconds and hundredths of a time in seconds: "1:23.45" (cut, not rounded).
void FormatPanelTime(float seconds, char (&out)[32]);

// The reference rectangle onto the panel's rectangle. Invalid when the
// reference has no width or no height: such a panel draws nothing.
struct ReferenceMapping {
    float sx = 0.0f, ox = 0.0f, sy = 0.0f, oy = 0.0f;
    bool valid = false;
    float X(float x) const { return x * sx + ox; }
    float Y(float y) const { return y * sy + oy; }
};
ReferenceMapping MapReference(const HudInfoPanel& panel);

// ---- The shared drawing steps, all in the HUD info texture.
TextureBase* InfoTexture();
void DrawPanelQuad(const ReferenceMapping& m, const float position[4], const float coords[4],
                   uint32_t colour);
void DrawPanelBackground(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t colour);
void DrawPanelIcon(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t alphaByte);
void DrawPanelStars(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t alphaByte);
// Background, icon and stars in that order.
void DrawPanelFrame(const HudInfoPanel& panel, const ReferenceMapping& m, uint32_t background);
// A text in the bold vector font, over the table's outline when there is one.
void DrawPanelText(const InfoDescriptions& d, std::string_view text, float x, float y, float size,
                   uint32_t colour, uint32_t flags);
// A single text of a table at its place, its colour's alpha scaled by f.
void DrawPanelTextAt(const InfoDescriptions& d, const InfoText& t, std::string_view text,
                     const ReferenceMapping& m, float f);
// The large number with its count text, colours' alpha scaled by f.
void DrawValueAndCount(const InfoDescriptions& d, const InfoValueCount& p, std::string_view value,
                       std::string_view count, const ReferenceMapping& m, float f);

}  // namespace bm

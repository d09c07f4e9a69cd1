#pragma once
// The credits roll: the text of "Videos\Credits" with its tags for size,
// colour, bold, italic and underline, laid out once in centred lines with
// the HUD's vector fonts and scrolled from the bottom of the screen to the
// top in a loop of its own. A key or a controller button skips it; the loop
// keeps polling the input and pumping the window's messages, so the window
// stays responsive and closing it ends the roll.
//
// Thread rule: main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class FrontEnd;
struct HudScreen;
struct VectorFont;

// Style bits of a run.
inline constexpr uint32_t kCreditsBold = 1;
inline constexpr uint32_t kCreditsItalic = 2;
inline constexpr uint32_t kCreditsUnderline = 4;

// A stretch of visible characters of one line between tags.
struct CreditsRun {
    std::string text;
    float x = 0.0f;
    float y = 0.0f;  // the baseline
    float size = 20.0f;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t style = 0;
    float width = 0.0f;
    float ascent = 0.0f;  // of its font at its size
    float descent = 0.0f;
};

// The text's current state while it is walked.
struct CreditsMarkup {
    float size = 20.0f;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t style = 0;
    // Applies a tag's text (between "[" and "]"); unknown tags change nothing.
    void Apply(std::string_view tag);
};

// The four fonts by the bold and italic bits (none, bold, italic, both).
struct CreditsFonts {
    const VectorFont* fonts[4] = {};
    const VectorFont* For(uint32_t style) const { return fonts[style & 3u]; }
};

struct CreditsLayout {
    std::vector<CreditsRun> runs;
    float height = 0.0f;  // of the whole text
};

// Lays the text out for a screen `width` units wide.
CreditsLayout LayoutCredits(std::string_view text, const CreditsFonts& fonts, float width);

// The step of a frame from the last two frame intervals in milliseconds:
// their mean in seconds, at most 0.2 s.
float CreditsFrameStep(uint32_t thisInterval, uint32_t previousInterval);

// What the roll's loop needs of the program, so that it can run without a
// device.
class CreditsFrames {
public:
    virtual ~CreditsFrames() = default;
    // The millisecond clock.
    virtual uint32_t Ticks() = 0;
    // One frame of the visible runs, scrolled up by `offset`.
    virtual void Draw(const CreditsLayout& layout, size_t firstRun, float offset, float screenHeight) = 0;
    // Polls the input (pumping the window's messages); true when the player
    // skips the roll.
    virtual bool PollSkip() = 0;
};

// The roll's loop over a laid-out text on a screen `screenHeight` units
// high: true when it ran to its end or the program was asked to quit,
// false when the player skipped it.
bool RollCredits(const CreditsLayout& layout, float screenHeight, CreditsFrames& frames);

// One frame of the visible runs from `firstRun` on, scrolled up by
// `offset`, in the layout units of `screen`, the HUD batch closed. The text
// is drawn opaque in its runs' colours: the race's HUD fades and pixel
// scales are arguments of the race HUD's own drawing, so nothing of theirs
// reaches the roll or is left behind by it.
void DrawCreditsFrame(const CreditsLayout& layout, const CreditsFonts& fonts, const HudScreen& screen,
                      size_t firstRun, float offset, float screenHeight);
// The four HUD vector fonts (loaded at start-up).
CreditsFonts HudCreditsFonts();
// The whole of "Videos\Credits"; false (logged) when it cannot be read.
bool ReadCreditsText(std::string& text);

// Reads "Videos\Credits", lays it out on the first race view's HUD screen
// and rolls it. False when the file cannot be read or the player skipped.
bool RunCreditsRoll(FrontEnd& frontEnd);

}  // namespace bm
